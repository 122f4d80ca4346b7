#pragma once

#include "db/database.h"
#include "options.h"
#include "server.h"

#include <nlohmann/json.hpp>

#include <chrono>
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

// An event-stream answer read line by line as it arrives.
struct StreamRead {
    int status = 0;
    std::string contentType;
    std::vector<std::string> lines;  // the non-empty lines, in order
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    bool complete = false;  // the body ended properly (not broken off)

    // The JSON objects of the "data: " lines, in order ("[DONE]" and broken lines left out).
    [[nodiscard]] std::vector<json> events() const;
    // The `token` pieces put together.
    [[nodiscard]] std::string text() const;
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
    // A POST with a JSON body whose answer is read as an event stream.
    StreamRead stream(const std::string &path, const json &body, const std::string &token = {});
    // A multipart/form-data POST with one file in the part `field`.
    Reply upload(const std::string &path, const std::string &field, const std::string &filename,
                 const std::string &content, const std::string &token = {});
    // A multipart/form-data POST with one "files" part per (name, content).
    Reply uploadFiles(const std::string &path, const std::vector<std::pair<std::string, std::string>> &files,
                      const std::string &token = {});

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
