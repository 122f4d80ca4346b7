/*
 * Checks whether an IMAP or SMTP server accepts a login by speaking just enough of each protocol
 * over one Channel. The Channel connects to a resolved address that passes the internal-address
 * filter, then switches to TLS, either at once or after STARTTLS. It then sends the credentials
 * and reads the tagged or coded answer. Channel owns the socket, the OpenSSL context and session,
 * and a line buffer; write and readLine go through TLS once startTls has succeeded and through the
 * raw socket before that. Every step shares one deadline fixed at construction, so each check
 * needs a fresh Channel, and connect must succeed before startTls, write or readLine. Failures
 * come back as user-facing text that never includes the password.
 */
#include "mail/imap.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

namespace velko::mail::imap {

namespace {

std::string where(const Endpoint &e) { return e.host + ":" + std::to_string(e.port); }

// True when host parses as an IPv4 or IPv6 literal; startTls then checks the certificate's IP
// address instead of sending SNI and matching a host name. The buffer is sized for in6_addr, which
// also fits an in_addr.
bool isIpLiteral(const std::string &host)
{
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Takes the address in host byte order. Each in(net, bits) compares only the top bits of the
// address and net, by shifting both right by 32 - bits; with bits 16, two addresses match when
// their first two octets are equal, whatever follows. No listed bits value is 0, so the shift
// always stays below 32.
bool internalV4(std::uint32_t a)
{
    auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0x7F000000, 8) || in(0xA9FE0000, 16)
        || in(0xAC100000, 12) || in(0xC0000000, 24) || in(0xC0A80000, 16) || in(0xC6120000, 15) || in(0xE0000000, 4)
        || in(0xF0000000, 4);
}

// One connection to a mail server, plain until startTls().
class Channel {
public:
    // The whole check ends within a few read timeouts, however slowly a server drips
    // its bytes: each read and write gets only the time that is left.
    explicit Channel(const Options &options)
        : m_options(options),
          m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::int64_t(options.imapTimeoutMs) * 3))
    {
    }
    // Frees in reverse order of creation: the TLS session is shut down and freed before its
    // context, and the socket closes last because the session uses its descriptor. Each member is
    // checked, so a Channel that failed halfway frees only what it made.
    ~Channel()
    {
        if (m_ssl) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        if (m_ctx)
            SSL_CTX_free(m_ctx);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would free the same SSL objects and close the same descriptor a second time.
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    // Resolves the host and port for every address family and tries the results in order, stopping
    // at the first that connects. Internal addresses are skipped unless imapAllowLocal is set.
    // Returns an error text, or nullopt on success; m_fd is set only by a successful connectTo.
    std::optional<std::string> connect(const Endpoint &server)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (getaddrinfo(server.host.c_str(), std::to_string(server.port).c_str(), &hints, &found) != 0 || !found)
            return "Serveren " + server.host + " kunne ikke findes";
        std::optional<std::string> failure;
        bool refusedInternal = false;
        for (addrinfo *ai = found; ai; ai = ai->ai_next) {
            char text[INET6_ADDRSTRLEN] = {};
            // Renders the address as numeric text so isInternalAddress can parse it; text that
            // does not parse as an address counts as internal there.
            getnameinfo(ai->ai_addr, ai->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
            if (!m_options.imapAllowLocal && isInternalAddress(text)) {
                refusedInternal = true;
                continue;
            }
            failure = connectTo(ai, server);
            if (!failure)
                break;
        }
        freeaddrinfo(found);
        // The internal-address refusal is reported only when no address was attempted at all; if
        // any attempt failed, the last attempt's error is returned instead.
        if (m_fd < 0 && !failure && refusedInternal)
            return "Serveren " + server.host + " ligger på en intern adresse og kan ikke bruges";
        return m_fd < 0 ? failure.value_or("Kunne ikke forbinde til " + where(server)) : std::optional<std::string>();
    }

    // Wraps the connected socket in TLS 1.2 or newer and verifies the peer against the default CA
    // paths, plus imapCaFile when it is set. For a name, SNI is sent and the certificate must
    // match that name; for an IP literal, the certificate must carry that IP.
    std::optional<std::string> startTls(const std::string &host)
    {
        m_ctx = SSL_CTX_new(TLS_client_method());
        if (!m_ctx)
            return std::string("Krypteret forbindelse kunne ikke startes");
        SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
        SSL_CTX_set_default_verify_paths(m_ctx);
        if (!m_options.imapCaFile.empty())
            SSL_CTX_load_verify_locations(m_ctx, m_options.imapCaFile.c_str(), nullptr);
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_fd);
        if (isIpLiteral(host)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), host.c_str());
        } else {
            SSL_set_tlsext_host_name(m_ssl, host.c_str());
            SSL_set1_host(m_ssl, host.c_str());
        }
        // The handshake is bounded by the deadline too. On failure, the verify result separates a
        // rejected certificate from any other handshake error, and the OpenSSL error queue is
        // cleared so later calls start with it empty.
        if (!armTimeout() || SSL_connect(m_ssl) != 1) {
            const long verify = SSL_get_verify_result(m_ssl);
            ERR_clear_error();
            if (verify != X509_V_OK)
                return std::string("Serverens certifikat kunne ikke godkendes: ")
                    + X509_verify_cert_error_string(verify);
            return "Krypteret forbindelse til " + host + " mislykkedes";
        }
        // Bytes buffered from the plaintext phase must not be mixed with what arrives over the
        // encrypted channel.
        m_buffer.clear();
        return std::nullopt;
    }

    // Loops until every byte is sent, because one call may accept only part of the data; each pass
    // re-arms the timeout from what is left of the deadline. MSG_NOSIGNAL stops a closed peer from
    // raising SIGPIPE. Returns false on any failure or timeout.
    bool write(std::string_view data)
    {
        while (!data.empty()) {
            if (!armTimeout())
                return false;
            const long n = m_ssl ? SSL_write(m_ssl, data.data(), int(data.size()))
                                 : ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data.remove_prefix(std::size_t(n));
        }
        return true;
    }

    // Returns the next line without its CRLF and keeps any bytes after it for the next call. Reads
    // 2048-byte chunks until a CRLF appears. Gives nullopt on timeout or a closed connection, or
    // once more than 16 KiB has arrived without a line end, which caps the buffer near 18 KiB.
    std::optional<std::string> readLine()
    {
        for (;;) {
            const auto end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                return line;
            }
            if (m_buffer.size() > 16 * 1024)
                return std::nullopt;
            char chunk[2048];
            if (!armTimeout())
                return std::nullopt;
            const long n = m_ssl ? SSL_read(m_ssl, chunk, sizeof chunk) : ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, std::size_t(n));
        }
    }

private:
    // Milliseconds left for the whole check (at least 1 while any is left, else 0).
    int remainingMs() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        return left.count() <= 0 ? 0 : int(std::max<std::int64_t>(1, left.count()));
    }

    // The socket's read and write limits for the next step: the per-read limit or what is
    // left of the whole, whichever is shorter. False once nothing is left.
    bool armTimeout()
    {
        const int left = remainingMs();
        if (left == 0 || m_fd < 0)
            return false;
        const int ms = std::min(m_options.imapTimeoutMs, left);
        // Splits the milliseconds into seconds and microseconds: 2500 ms becomes {2, 500000}.
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        return true;
    }

    // Connects in non-blocking mode so poll can bound the wait by the shorter of the per-read
    // limit and the time left. Blocking mode is restored afterwards because later reads and writes
    // rely on SO_RCVTIMEO and SO_SNDTIMEO. The socket is closed on every failure path and kept in
    // m_fd only on success.
    std::optional<std::string> connectTo(addrinfo *ai, const Endpoint &server)
    {
        const int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return "Kunne ikke forbinde til " + where(server);
        const int flags = fcntl(fd, F_GETFL, 0);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is read from
        // SO_ERROR once the socket is writable.
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            rc = ::poll(&p, 1, std::min(m_options.imapTimeoutMs, remainingMs()));
            if (rc == 0) {
                ::close(fd);
                return "Serveren " + where(server) + " svarer ikke";
            }
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            // errno takes the SO_ERROR value, so the branch below maps a delayed failure to the
            // same messages as an immediate one.
            errno = error;
            rc = error == 0 ? 0 : -1;
        }
        if (rc != 0) {
            const int error = errno;
            ::close(fd);
            if (error == ECONNREFUSED)
                return "Forbindelsen til " + where(server) + " blev afvist";
            if (error == ETIMEDOUT)
                return "Serveren " + where(server) + " svarer ikke";
            return "Kunne ikke forbinde til " + where(server);
        }
        fcntl(fd, F_SETFL, flags);
        m_fd = fd;
        return std::nullopt;
    }

    // Held by reference, so the Options passed in must outlive the Channel.
    const Options &m_options;
    std::chrono::steady_clock::time_point m_deadline;
    int m_fd = -1;
    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    // Bytes received but not yet returned as a line.
    std::string m_buffer;
};

// Also used when credentialsUsable rejects the input before any connection, so the user sees the
// same text either way.
const char *const kLoginRefused =
    "Login afvist – tjek e-mailadressen og adgangskoden (brug en app-specifik adgangskode)";

std::string unexpected(const Endpoint &server) { return "Uventet svar fra serveren " + where(server); }

// Reads untagged lines until the one with `tag`; its status word ("OK", "NO", "BAD").
std::optional<std::string> tagged(Channel &channel, const std::string &tag)
{
    // Reads at most 200 lines, so an endless run of untagged lines cannot stall the check. For the
    // line "a1 OK done" and tag "a1", the result is "OK".
    for (int lines = 0; lines < 200; ++lines) {
        auto line = channel.readLine();
        if (!line)
            return std::nullopt;
        if (line->starts_with(tag + " ")) {
            const std::string rest = line->substr(tag.size() + 1);
            return rest.substr(0, rest.find(' '));
        }
    }
    return std::nullopt;
}

// Rejects empty values and any CR, LF or NUL: CR or LF would end an SMTP line early, and NUL
// separates the AUTH PLAIN fields. The set is built with length 3 because a plain string literal
// would stop at the embedded NUL.
bool credentialsUsable(const std::string &user, const std::string &password)
{
    for (const std::string *s : {&user, &password}) {
        if (s->empty() || s->find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            return false;
    }
    return true;
}

// SMTP answers: the code of the last line of a (possibly multi-line) reply, and
// the lines themselves.
std::optional<int> smtpReply(Channel &channel, std::vector<std::string> *lines = nullptr)
{
    for (int n = 0; n < 100; ++n) {
        auto line = channel.readLine();
        if (!line || line->size() < 3)
            return std::nullopt;
        if (lines)
            lines->push_back(*line);
        // Continuation lines read "250-..." and the last reads "250 ..." or a bare "250". For
        // "250-host", "250-STARTTLS" and "250 SIZE", the result is 250 and all three lines are
        // collected.
        if (line->size() == 3 || (*line)[3] == ' ')
            return std::atoi(line->substr(0, 3).c_str());
    }
    return std::nullopt;
}

// Uses the standard alphabet with padding. The size libsodium asks for includes a terminating NUL,
// so the result is trimmed at it: "abc" encodes to "YWJj".
std::string base64(const std::string &data)
{
    std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char *>(data.data()), data.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

} // namespace

// IPv4 goes through internalV4. IPv6 is checked for the unspecified and loopback addresses, for
// IPv4-mapped and NAT64 forms, and for the listed prefixes. Any text that parses as neither family
// counts as internal.
bool isInternalAddress(const std::string &address)
{
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return internalV4(ntohl(v4.s_addr));
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return true;  // not an address at all: never trust it
    const unsigned char *b = v6.s6_addr;
    static const unsigned char zero[16] = {};
    if (std::memcmp(b, zero, 15) == 0 && (b[15] == 0 || b[15] == 1))
        return true;  // :: and ::1
    const bool mapped = std::memcmp(b, zero, 10) == 0 && b[10] == 0xFF && b[11] == 0xFF;
    const bool nat64 = b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B;
    // The last four bytes form the embedded IPv4 value, with byte 12 highest, and get the same
    // rules as a plain IPv4 address.
    if (mapped || nat64)
        return internalV4(std::uint32_t(b[12]) << 24 | std::uint32_t(b[13]) << 16 | std::uint32_t(b[14]) << 8 | b[15]);
    return (b[0] & 0xFE) == 0xFC               // unique local fc00::/7
        || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)  // link-local fe80::/10
        || (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0)  // site-local fec0::/10
        || b[0] == 0xFF                             // multicast
        || (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8);  // documentation
}

// Port 993 uses implicit TLS, with the handshake first and then the greeting. Any other port needs
// a plaintext greeting starting "* OK" and an OK to "a0 STARTTLS" before the handshake. LOGIN
// under tag a1 succeeds only on a tagged OK; any other status is a refused login, and no tagged
// answer at all is an unexpected reply.
Result login(const Options &options, const Endpoint &server, const std::string &user, const std::string &password)
{
    if (!credentialsUsable(user, password))
        return {false, kLoginRefused};
    Channel channel(options);
    if (auto error = channel.connect(server))
        return {false, *error};
    if (server.port == 993) {
        if (auto error = channel.startTls(server.host))
            return {false, *error};
        // The greeting read after the handshake only has to arrive; its content is not checked.
        if (!channel.readLine())
            return {false, unexpected(server)};
    } else {
        auto greeting = channel.readLine();
        if (!greeting || !greeting->starts_with("* OK"))
            return {false, unexpected(server)};
        if (!channel.write("a0 STARTTLS\r\n"))
            return {false, unexpected(server)};
        if (tagged(channel, "a0") != "OK")
            return {false, "Serveren " + where(server) + " tilbyder ikke en krypteret forbindelse (STARTTLS)"};
        if (auto error = channel.startTls(server.host))
            return {false, *error};
    }
    // Literals carry any byte of the address and password without quoting rules.
    auto literal = [&](const std::string &value, const std::string &after) {
        // Sends {size} and CRLF, reads one line (the server's continuation, whose content is not
        // checked), then sends the bytes. The user literal ends with a space so the password
        // follows as LOGIN's second argument.
        return channel.write("{" + std::to_string(value.size()) + "}\r\n") && channel.readLine().has_value()
            && channel.write(value + after);
    };
    if (!channel.write("a1 LOGIN ") || !literal(user, " ") || !literal(password, "\r\n"))
        return {false, unexpected(server)};
    const auto status = tagged(channel, "a1");
    if (!status)
        return {false, unexpected(server)};
    if (*status != "OK")
        return {false, kLoginRefused};
    // LOGOUT is sent without waiting for its answer, since the result is already known.
    channel.write("a2 LOGOUT\r\n");
    return {true, {}};
}

// Port 465 starts TLS at once and reads the 220 greeting inside it. Any other port needs the
// plaintext greeting, an EHLO whose lines advertise STARTTLS, and a 220 to STARTTLS before the
// handshake. EHLO is sent again over TLS before AUTH PLAIN. Only 235 means the login was accepted;
// any other code is a refusal.
Result smtpLogin(const Options &options, const Endpoint &server, const std::string &user,
                 const std::string &password)
{
    if (!credentialsUsable(user, password))
        return {false, kLoginRefused};
    Channel channel(options);
    if (auto error = channel.connect(server))
        return {false, *error};
    if (server.port == 465) {
        if (auto error = channel.startTls(server.host))
            return {false, *error};
        if (smtpReply(channel) != 220)
            return {false, unexpected(server)};
    } else {
        if (smtpReply(channel) != 220)
            return {false, unexpected(server)};
        std::vector<std::string> extensions;
        if (!channel.write("EHLO velko.local\r\n") || smtpReply(channel, &extensions) != 250)
            return {false, unexpected(server)};
        bool startTls = false;
        for (const auto &line : extensions)
            startTls = startTls || line.find("STARTTLS") != std::string::npos;
        if (!startTls || !channel.write("STARTTLS\r\n") || smtpReply(channel) != 220)
            return {false, "Serveren " + where(server) + " tilbyder ikke en krypteret forbindelse (STARTTLS)"};
        if (auto error = channel.startTls(server.host))
            return {false, *error};
    }
    if (!channel.write("EHLO velko.local\r\n") || smtpReply(channel) != 250)
        return {false, unexpected(server)};
    // The payload is an empty authorisation identity, NUL, user, NUL and password; for user "u"
    // and password "p", that is the four bytes \0 u \0 p before base64.
    std::string plain;
    plain.push_back('\0');
    plain += user;
    plain.push_back('\0');
    plain += password;
    const bool sent = channel.write("AUTH PLAIN " + base64(plain) + "\r\n");
    // The copy holding the password is wiped right after the write, whether or not the write
    // succeeded.
    sodium_memzero(plain.data(), plain.size());
    // When the write failed, no reply is read and the result counts as an unexpected reply.
    const auto code = sent ? smtpReply(channel) : std::nullopt;
    if (!code)
        return {false, unexpected(server)};
    if (*code != 235)
        return {false, kLoginRefused};
    channel.write("QUIT\r\n");
    return {true, {}};
}

} // namespace velko::mail::imap
