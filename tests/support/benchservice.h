#pragma once

// velko-service inside the benchmark's own process: a seeded demo account in a scratch
// database, served on a loopback port from a thread, and a kept-alive client signed in as
// the demo user. Lets a service benchmark time the routes without a process in between.

#include "auth/crypto.h"
#include "db/database.h"
#include "log.h"
#include "options.h"
#include "routes/routes.h"
#include "seed/seed.h"
#include "server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace velko::bench {

class InProcessService
{
public:
    // `seedSize`: the service's --seed-size (generated records besides the demo's).
    explicit InProcessService(int seedSize)
    {
        crypto::init();
        log::setLevel(LogLevel::Warn);
        std::string pattern = (std::filesystem::temp_directory_path() / "velko-bench-XXXXXX").string();
        m_dir = mkdtemp(pattern.data());
        Options options;
        options.port = 0;
        options.dbPath = m_dir + "/bench.db";
        options.passwordCost = PasswordCost::Fast;
        options.seedSize = seedSize;
        options.syncStepMs = 0;
        const auto seedStart = std::chrono::steady_clock::now();
        m_database = std::make_unique<Database>(options.dbPath);
        seedDemo(*m_database, options, Clock().now());
        m_seedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - seedStart).count();
        m_server = std::make_unique<Server>(options, *m_database);
        registerAllRoutes(*m_server);
        const int port = m_server->bind();
        m_thread = std::thread([this] { m_server->run(); });
        m_client = std::make_unique<httplib::Client>("127.0.0.1", port);
        m_client->set_keep_alive(true);
        const auto login = m_client->Post(
            "/api/auth/login", json({{"email", options.demoEmail}, {"password", options.demoPassword}}).dump(),
            "application/json");
        if (login && login->status == 200)
            m_auth = {{"Authorization", "Bearer " + json::parse(login->body)["token"].get<std::string>()}};
    }

    ~InProcessService()
    {
        m_client.reset();
        m_server->stop();
        m_thread.join();
        m_server.reset();
        m_database.reset();
        std::filesystem::remove_all(m_dir);
    }

    InProcessService(const InProcessService &) = delete;
    InProcessService &operator=(const InProcessService &) = delete;

    [[nodiscard]] bool signedIn() const { return !m_auth.empty(); }
    [[nodiscard]] const httplib::Headers &auth() const { return m_auth; }
    [[nodiscard]] httplib::Client &client() { return *m_client; }
    [[nodiscard]] double seedSeconds() const { return m_seedSeconds; }

private:
    std::string m_dir;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<Server> m_server;
    std::thread m_thread;
    std::unique_ptr<httplib::Client> m_client;
    httplib::Headers m_auth;
    double m_seedSeconds = 0;
};

} // namespace velko::bench
