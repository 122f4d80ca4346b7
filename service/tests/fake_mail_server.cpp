/*
 * A loopback test server that speaks a minimal IMAP or SMTP dialogue, can upgrade a session to
 * TLS, and counts successful logins. TestCertificate::make writes a self-signed P-256 certificate
 * and key as PEM files, which Wire::tls loads when a client sends STARTTLS. The constructor binds
 * an ephemeral loopback port and starts a thread that accepts one client at a time and passes it
 * to serve. The destructor sets m_stop and joins that thread before closing the listener. m_logins
 * is incremented on the server thread.
 */
#include "fake_mail_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sodium.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velko::test {

TestCertificate TestCertificate::make(const std::string &dir)
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    // Version field is zero-based, so 2 means X.509 v3, which the extensions below require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Validity starts a minute before now so a certificate checked immediately is already valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are both this certificate, matching the self-signed issuer name set
    // above.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    // File names are fixed inside dir, so a second call with the same dir overwrites the earlier
    // pair.
    TestCertificate out{dir + "/mail-cert.pem", dir + "/mail-key.pem"};
    FILE *f = std::fopen(out.certFile.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(out.keyFile.c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

namespace {

// Line and byte reading over a socket that may switch to TLS half-way.
class Wire {
public:
    // The descriptor is not owned; the accept loop closes it after serve returns.
    explicit Wire(int fd) : m_fd(fd) {}
    ~Wire()
    {
        if (m_ssl) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        if (m_ctx)
            SSL_CTX_free(m_ctx);
    }
    // m_buffer is kept, so plaintext bytes already buffered are still returned before any TLS
    // data.
    bool tls(const TestCertificate &cert)
    {
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(m_ctx, cert.certFile.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(m_ctx, cert.keyFile.c_str(), SSL_FILETYPE_PEM);
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_fd);
        return SSL_accept(m_ssl) == 1;
    }
    // MSG_NOSIGNAL stops a peer that has already closed from raising SIGPIPE in the test process.
    void send(const std::string &text)
    {
        if (m_ssl)
            SSL_write(m_ssl, text.data(), int(text.size()));
        else
            ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL);
    }
    // Returns false on end of stream, error or the receive timeout set by the accept loop, which
    // ends the session.
    bool fill()
    {
        char chunk[1024];
        const long n = m_ssl ? SSL_read(m_ssl, chunk, sizeof chunk) : ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, std::size_t(n));
        return true;
    }
    // Returns the text before the next CRLF without the terminator; "a1 LOGIN {4}\r\nuser" yields
    // "a1 LOGIN {4}" and leaves "user" buffered.
    std::optional<std::string> line()
    {
        for (;;) {
            const auto end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                std::string out = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                return out;
            }
            if (!fill())
                return std::nullopt;
        }
    }
    // Used for IMAP literals, whose exact byte count may include CR or LF.
    std::optional<std::string> bytes(std::size_t n)
    {
        while (m_buffer.size() < n) {
            if (!fill())
                return std::nullopt;
        }
        std::string out = m_buffer.substr(0, n);
        m_buffer.erase(0, n);
        return out;
    }

private:
    int m_fd;
    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    std::string m_buffer;
};

// Reads the count after the last '{', so "a1 LOGIN {5}" gives 5 because stoul stops at '}'; a line
// without '{' gives 0.
std::size_t literalLength(const std::string &line)
{
    const auto open = line.rfind('{');
    return open == std::string::npos ? 0 : std::stoul(line.substr(open + 1));
}

} // namespace

// The zeroed address has port 0, so the kernel picks a free port, which getsockname reads back
// into m_port.
FakeMailServer::FakeMailServer(Setup setup) : m_setup(std::move(setup))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listener, 8) != 0)
        throw std::runtime_error("fake mail server cannot listen");
    socklen_t length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The 50 ms poll timeout means m_stop is checked at least that often while no client connects.
    m_thread = std::thread([this] {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            // A five second receive timeout ends serve for a silent client, so the loop and the
            // destructor's join cannot wait forever.
            timeval tv{5, 0};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            serve(client);
            ::close(client);
        }
    });
}

// join waits for any session in progress, which can last up to the receive timeout per read.
FakeMailServer::~FakeMailServer()
{
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

void FakeMailServer::serve(int client)
{
    Wire wire(client);
    if (m_setup.protocol == Protocol::Imap) {
        wire.send("* OK Fake IMAP4rev1 ready\r\n");
        for (;;) {
            auto line = wire.line();
            if (!line)
                return;
            // The tag is the text before the first space, and the command is everything after it.
            const std::string tag = line->substr(0, line->find(' '));
            const std::string command = line->substr(tag.size() + 1);
            if (command == "STARTTLS") {
                if (!m_setup.offerStartTls) {
                    wire.send(tag + " BAD STARTTLS not supported\r\n");
                    continue;
                }
                wire.send(tag + " OK Begin TLS negotiation now\r\n");
                if (!wire.tls(m_setup.certificate))
                    return;
            } else if (command.starts_with("LOGIN ")) {
                wire.send("+ Ready\r\n");
                auto user = wire.bytes(literalLength(command));
                auto rest = wire.line();
                if (!user || !rest)
                    return;
                wire.send("+ Ready\r\n");
                auto password = wire.bytes(literalLength(*rest));
                // Consumes the CRLF that ends the command after the password literal.
                wire.line();
                // A missing optional compares unequal to the expected string, so a short read
                // counts as a failed login.
                const bool ok = user == m_setup.user && password == m_setup.password;
                if (ok)
                    ++m_logins;
                wire.send(ok ? tag + " OK LOGIN completed\r\n" : tag + " NO [AUTHENTICATIONFAILED] Invalid credentials\r\n");
            } else if (command == "LOGOUT") {
                wire.send("* BYE\r\n" + tag + " OK LOGOUT completed\r\n");
                return;
            } else {
                wire.send(tag + " BAD Unknown command\r\n");
            }
        }
    }
    // Reached only for SMTP, since the IMAP loop leaves only by returning.
    wire.send("220 fake.smtp ESMTP ready\r\n");
    for (;;) {
        auto line = wire.line();
        if (!line)
            return;
        if (line->starts_with("EHLO")) {
            // STARTTLS is advertised only when offerStartTls is set, but the command below is
            // accepted either way.
            wire.send(std::string("250-fake.smtp\r\n") + (m_setup.offerStartTls ? "250-STARTTLS\r\n" : "")
                      + "250 AUTH PLAIN\r\n");
        } else if (*line == "STARTTLS") {
            wire.send("220 Ready to start TLS\r\n");
            if (!wire.tls(m_setup.certificate))
                return;
        } else if (line->starts_with("AUTH PLAIN ")) {
            // 11 is the length of "AUTH PLAIN ".
            const std::string encoded = line->substr(11);
            // Base64 decoding never yields more bytes than its input, so this buffer is large
            // enough.
            std::string plain(encoded.size(), '\0');
            std::size_t length = 0;
            sodium_base642bin(reinterpret_cast<unsigned char *>(plain.data()), plain.size(), encoded.data(),
                              encoded.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
            plain.resize(length);
            // SASL PLAIN form is an empty authorisation id, NUL, user, NUL, password; user "a" and
            // password "b" give the four bytes "\0a\0b".
            const bool ok = plain == std::string("\0", 1) + m_setup.user + std::string("\0", 1) + m_setup.password;
            if (ok)
                ++m_logins;
            wire.send(ok ? "235 2.7.0 Authentication successful\r\n" : "535 5.7.8 Authentication failed\r\n");
        } else if (*line == "QUIT") {
            wire.send("221 Bye\r\n");
            return;
        } else {
            // Every other command, including MAIL and RCPT, is rejected.
            wire.send("502 Command not implemented\r\n");
        }
    }
}

} // namespace velko::test
