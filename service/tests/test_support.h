#pragma once

#include "db/database.h"
#include "options.h"
#include "server.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Client;
}

namespace velko::test {

using json = nlohmann::json;

struct Reply {
    int status = 0;  // 0: no answer at all
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    [[nodiscard]] json data() const;  // parsed body; discarded value when not JSON
    [[nodiscard]] std::string header(const std::string &name) const;
    [[nodiscard]] std::string detail() const { return data().value("detail", ""); }
};

struct Session {
    std::string token;
    std::string refresh;
    std::string tenantId;
    std::string userId;
};

// A service on a free loopback port with a fresh database, run in this process so
// tests can reach its clock, database and routes.
class TestService {
public:
    struct Setup {
        bool faultInjection = false;
        bool seedDemo = false;
        std::size_t maxBodyBytes = 64 * 1024;
        std::function<void(Server &)> extraRoutes;
        // Further options (sizes, synchronisation speed, IMAP test settings).
        std::function<void(Options &)> configure;
    };

    TestService();
    explicit TestService(Setup setup);
    ~TestService();

    Server &server() { return *m_server; }
    Database &database() { return *m_database; }
    const Options &options() const { return m_options; }

    // Plain requests. `token` adds the bearer header; `headers` are added as given.
    Reply get(const std::string &path, const std::string &token = {},
              const std::vector<std::pair<std::string, std::string>> &headers = {});
    Reply send(const std::string &method, const std::string &path, const json &body, const std::string &token = {},
               const std::vector<std::pair<std::string, std::string>> &headers = {});
    Reply sendRaw(const std::string &method, const std::string &path, const std::string &body,
                  const std::string &contentType, const std::string &token = {});

    // A new account (its own tenant) signed in.
    Session signup(const std::string &email, const std::string &password = "correct horse battery",
                   const std::string &name = "Test Person");
    Session login(const std::string &email, const std::string &password);

    [[nodiscard]] std::string baseUrl() const;

private:
    std::string m_dir;
    Options m_options;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<Server> m_server;
    std::unique_ptr<httplib::Client> m_client;
    std::thread m_thread;
};

Session sessionFrom(const json &answer);

} // namespace velko::test
