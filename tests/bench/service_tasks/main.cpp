// Starts velko-service in this process with the demo account and N generated tasks
// (--seed-size), signs in, and times GET /api/tasks over loopback as the tasks screen
// asks for it (the whole list, with and without the archive) and with the filters
// the catalogue knows, and GET /api/deals as the deals board asks for it (one deal per
// five tasks: 1 000 by default). Prints median, p90 and worst per request kind, and the
// row count and answer size. Targets: the whole list of 5 000 rows within 50 ms, and
// the 1 000 deals within 50 ms.

#include "auth/crypto.h"
#include "db/database.h"
#include "log.h"
#include "options.h"
#include "routes/routes.h"
#include "seed/seed.h"
#include "server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using velko::json;

const char *kUsage = "usage: bench_service_tasks [--tasks N] [--runs R]\n"
                     "  --tasks N   generated tasks besides the demo's (default 5000)\n"
                     "  --runs R    requests per kind (default 30)\n";

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::clamp(p / 100.0 * double(values.size() - 1), 0.0, double(values.size() - 1)));
    return values[index];
}

} // namespace

int main(int argc, char **argv)
{
    int tasks = 5000, runs = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--tasks" || arg == "--runs") && i + 1 < argc) {
            (arg == "--tasks" ? tasks : runs) = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fputs(kUsage, arg == "--help" ? stdout : stderr);
            return arg == "--help" ? 0 : 2;
        }
    }
    velko::crypto::init();
    velko::log::setLevel(velko::LogLevel::Warn);
    char pattern[] = "/tmp/velko-bench-tasks-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    velko::Options options;
    options.port = 0;
    options.dbPath = dir + "/bench.db";
    options.passwordCost = velko::PasswordCost::Fast;
    options.seedSize = tasks;
    options.syncStepMs = 0;
    const auto seedStart = Clock::now();
    auto database = std::make_unique<velko::Database>(options.dbPath);
    velko::seedDemo(*database, options, velko::Clock().now());
    const double seedSeconds = std::chrono::duration<double>(Clock::now() - seedStart).count();
    auto server = std::make_unique<velko::Server>(options, *database);
    velko::registerAllRoutes(*server);
    const int port = server->bind();
    std::thread serverThread([&] { server->run(); });

    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    const auto login = client.Post("/api/auth/login",
                                   json({{"email", options.demoEmail}, {"password", options.demoPassword}}).dump(),
                                   "application/json");
    if (!login || login->status != 200) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    const httplib::Headers auth = {{"Authorization", "Bearer " + json::parse(login->body)["token"].get<std::string>()}};

    std::printf("service_tasks: %d generated tasks besides the demo's (seeded in %.1f s), %d runs per request\n", tasks,
                seedSeconds, runs);
    // The desktop client asks for gzip; the figure without it is the service's own work.
    const std::vector<std::pair<const char *, std::string>> kinds = {
        {"whole list (the screen)", "/api/tasks?include_archived=false"},
        {"whole list, gzip", "/api/tasks?include_archived=false"},
        {"whole list with archive", "/api/tasks?include_archived=true"},
        {"open, by priority", "/api/tasks?status=pending,suggested&sort_by=priority"},
        {"one category", "/api/tasks?category=payment"},
        {"one tag", "/api/tasks?tag=vigtigt"},
        {"activities (the screen)", "/api/activities/upcoming?include_overdue=true&include_archived=false"},
        {"deals (the board)", "/api/deals"},
        {"deals, gzip", "/api/deals"},
        {"deal suggestions", "/api/deals/suggestions/pending?limit=50"},
    };
    int failures = 0;
    double screenMedian = 0, dealsMedian = 0;
    std::size_t screenRows = 0, dealsRows = 0;
    for (const auto &[name, path] : kinds) {
        std::vector<double> ms;
        std::size_t rows = 0, bytes = 0;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            httplib::Headers headers = auth;
            if (std::string(name).ends_with("gzip"))
                headers.emplace("Accept-Encoding", "gzip");
            const auto reply = client.Get(path, headers);
            const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!reply || reply->status != 200) {
                ++failures;
                continue;
            }
            ms.push_back(took);
            bytes = reply->body.size();
            if (i == 0)
                rows = json::parse(reply->body).size();
        }
        if (ms.empty())
            continue;
        std::printf("%-26s %5zu rows %8.1f KiB  median %6.2f ms  p90 %6.2f ms  worst %6.2f ms\n", name, rows,
                    double(bytes) / 1024.0, percentile(ms, 50), percentile(ms, 90), percentile(ms, 100));
        if (std::string(name) == "whole list (the screen)") {
            screenMedian = percentile(ms, 50);
            screenRows = rows;
        }
        if (std::string(name) == "deals (the board)") {
            dealsMedian = percentile(ms, 50);
            dealsRows = rows;
        }
    }
    std::printf("failures: %d\n", failures);
    std::printf("target:   GET /tasks with %zu rows within 50 ms: %s (median %.2f ms)\n", screenRows,
                screenMedian <= 50.0 ? "met" : "NOT met", screenMedian);
    std::printf("target:   GET /deals with %zu rows within 50 ms: %s (median %.2f ms)\n", dealsRows,
                dealsMedian <= 50.0 ? "met" : "NOT met", dealsMedian);

    server->stop();
    serverThread.join();
    server.reset();
    database.reset();
    std::filesystem::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
