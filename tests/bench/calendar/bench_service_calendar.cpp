// Starts velko-service in this process with the demo account and 3 000 generated calendar
// events (--seed-size), signs in, and times what the calendar screen asks over loopback:
// GET /calendar/events for the six weeks the generated events fill (a month view's reach)
// and for one week, and POST /calendar/suggest-times. Prints median, p90 and worst.
// Targets: the month of 3 000 events within 30 ms, suggestions within 50 ms.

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
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using velko::json;

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::clamp(p / 100.0 * double(values.size() - 1), 0.0, double(values.size() - 1)));
    return values[index];
}

std::string isoDay(std::time_t t)
{
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT00:00:00Z", &utc);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 30;
    if (argc > 2 && std::string(argv[1]) == "--runs")
        runs = std::max(1, std::atoi(argv[2]));
    velko::crypto::init();
    velko::log::setLevel(velko::LogLevel::Warn);
    char pattern[] = "/tmp/velko-bench-calendar-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    velko::Options options;
    options.port = 0;
    options.dbPath = dir + "/bench.db";
    options.passwordCost = velko::PasswordCost::Fast;
    options.seedSize = 1;  // any size adds the 3 000 calendar events
    options.syncStepMs = 0;
    auto database = std::make_unique<velko::Database>(options.dbPath);
    velko::seedDemo(*database, options, velko::Clock().now());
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
    const std::time_t now = std::time(nullptr);
    const std::string from = isoDay(now - 15 * 86400), to = isoDay(now + 29 * 86400);
    const std::string weekTo = isoDay(now + 7 * 86400);

    struct Kind {
        const char *name;
        const char *method;
        std::string path;
        double target;
    };
    const std::vector<Kind> kinds = {
        {"events, six weeks", "GET", "/api/calendar/events?start=" + from + "&end=" + to, 30},
        {"events, one week", "GET", "/api/calendar/events?start=" + isoDay(now) + "&end=" + weekTo, 30},
        {"suggest-times (5 x 30 min)", "POST", "/api/calendar/suggest-times", 50},
    };
    int failures = 0;
    bool met = true;
    std::printf("service_calendar: demo calendar + 3000 generated events, %d runs per request\n", runs);
    for (const Kind &k : kinds) {
        std::vector<double> ms;
        std::size_t rows = 0;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            const auto reply = std::string(k.method) == "GET"
                ? client.Get(k.path, auth)
                : client.Post(k.path, auth, R"({"duration_minutes":30,"num_suggestions":5,"days_ahead":14})",
                              "application/json");
            const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!reply || reply->status != 200) {
                ++failures;
                continue;
            }
            ms.push_back(took);
            if (i == 0) {
                const json body = json::parse(reply->body);
                rows = body.is_array() ? body.size() : body["suggestions"].size();
            }
        }
        if (ms.empty())
            continue;
        const double median = percentile(ms, 50);
        met = met && median <= k.target;
        std::printf("%-28s %5zu rows  median %6.2f ms  p90 %6.2f ms  worst %6.2f ms  (target %.0f ms: %s)\n", k.name, rows,
                    median, percentile(ms, 90), percentile(ms, 100), k.target, median <= k.target ? "met" : "NOT met");
    }
    std::printf("failures: %d\n", failures);
    server->stop();
    serverThread.join();
    server.reset();
    database.reset();
    std::filesystem::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
