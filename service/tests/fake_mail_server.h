#pragma once

// A loopback IMAP or SMTP server for the connection checks: plain greeting, then
// STARTTLS with a certificate made for the test, then one login.

#include <atomic>
#include <string>
#include <thread>

namespace velko::test {

// A self-signed certificate for 127.0.0.1 and its key, written as PEM files into `dir`.
struct TestCertificate {
    std::string certFile;
    std::string keyFile;
    static TestCertificate make(const std::string &dir);
};

class FakeMailServer {
public:
    enum class Protocol { Imap, Smtp };
    struct Setup {
        Protocol protocol = Protocol::Imap;
        bool offerStartTls = true;
        std::string user;
        std::string password;
        TestCertificate certificate;
    };

    explicit FakeMailServer(Setup setup);
    ~FakeMailServer();
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] int logins() const { return m_logins; }

private:
    void serve(int client);

    Setup m_setup;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_logins{0};
    std::thread m_thread;
};

} // namespace velko::test
