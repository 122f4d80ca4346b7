// Starts velko-service in this process on a loopback port with the demo account
// (or uses a running one given with --service), lets N clients sign in at once and
// then read their profile as fast as they can for a bounded time and count, and
// prints requests per second and latency percentiles.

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
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using velko::json;

// Run settings. port 0 means an in-process service is started; --service sets host and port to use
// a running one instead.
struct Settings {
    int clients = 50;
    double seconds = 10;
    long maxRequests = 500'000;  // over all clients
    int loginEvery = 0;          // 0: sign in once per client
    velko::PasswordCost cost = velko::PasswordCost::Interactive;
    std::string host = "127.0.0.1";
    int port = 0;  // 0: start an in-process service
    std::string email = "demo@velko.example";
    std::string password = "velko-demo-2026";
};

const char *kUsage =
    "usage: bench_service_load [options]\n"
    "  --clients N              concurrent clients (default 50, at most 500)\n"
    "  --seconds S              length of the read phase (default 10, at most 300)\n"
    "  --max-requests N         stop the read phase after N requests in all (default 500000)\n"
    "  --login-every N          each client signs in again after every N reads (default 0: once)\n"
    "  --password-hash-cost C   interactive (default) or fast, for the in-process service\n"
    "  --service URL            use a running service on loopback instead, e.g. http://127.0.0.1:8000\n"
    "  --email E --password P   account to sign in with (default: the demo account)\n";

// Returns false for --help or -h. Unknown options and missing values throw std::invalid_argument,
// and std::stoi/stod/stol throw on non-numbers; main catches all of these as std::exception.
// Numeric options are clamped rather than rejected, e.g. --clients 900 becomes 500.
bool parse(int argc, char **argv, Settings &s)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument as this option's value by advancing the shared loop index.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument("missing value for " + arg);
            return argv[++i];
        };
        if (arg == "--clients")
            s.clients = std::clamp(std::stoi(next()), 1, 500);
        else if (arg == "--seconds")
            s.seconds = std::clamp(std::stod(next()), 0.5, 300.0);
        else if (arg == "--max-requests")
            s.maxRequests = std::clamp(std::stol(next()), 1L, 50'000'000L);
        else if (arg == "--login-every")
            s.loginEvery = std::max(0, std::stoi(next()));
        else if (arg == "--password-hash-cost") {
            const auto v = next();
            if (v == "fast")
                s.cost = velko::PasswordCost::Fast;
            else if (v == "interactive")
                s.cost = velko::PasswordCost::Interactive;
            else
                throw std::invalid_argument("unknown cost " + v);
        } else if (arg == "--service") {
            // Loopback only: this tool floods whatever it is pointed at.
            std::smatch m;
            const auto url = next();
            if (!std::regex_match(url, m, std::regex(R"(http://(127\.\d+\.\d+\.\d+|localhost):(\d+)/?)")))
                throw std::invalid_argument("--service must be http://127.x.x.x:PORT or http://localhost:PORT");
            s.host = m[1];
            s.port = std::stoi(m[2]);
        } else if (arg == "--email")
            s.email = next();
        else if (arg == "--password")
            s.password = next();
        else if (arg == "--help" || arg == "-h")
            return false;
        else
            throw std::invalid_argument("unknown option " + arg);
    }
    return true;
}

// Each client thread writes only its own element, so no locking is needed. main reads them after
// every thread has joined.
struct ClientResult {
    std::vector<double> loginMs;
    std::vector<double> readMs;
    long failures = 0;
};

// Nearest-rank percentile, with p in percent, sorting values in place. For 10 values, p = 99 gives
// ceil(9.9) − 1 = index 9, the largest, and p = 50 gives index 4. The in-place sort is what lets
// main take reads.back() as the maximum.
double percentile(std::vector<double> &values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(p / 100.0 * double(values.size()))) - 1;
    return values[std::min(rank, values.size() - 1)];
}

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    Settings s;
    try {
        if (!parse(argc, argv, s)) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n\n%s", e.what(), kUsage);
        return 2;
    }

    std::unique_ptr<velko::Database> database;
    std::unique_ptr<velko::Server> server;
    std::thread serverThread;
    std::string dir;
    // The database, seed and server are set up only when no external service was given.
    if (s.port == 0) {
        velko::crypto::init();
        velko::log::setLevel(velko::LogLevel::Warn);
        char pattern[] = "/tmp/velko-bench-XXXXXX";
        dir = mkdtemp(pattern);
        velko::Options options;
        options.port = 0;
        options.dbPath = dir + "/bench.db";
        options.passwordCost = s.cost;
        // The demo account is seeded with the email and password the clients will sign in with.
        options.demoEmail = s.email;
        options.demoPassword = s.password;
        database = std::make_unique<velko::Database>(options.dbPath);
        velko::seedDemo(*database, options, velko::Clock().now());
        server = std::make_unique<velko::Server>(options, *database);
        velko::registerAllRoutes(*server);
        s.port = server->bind();
        serverThread = std::thread([&] { server->run(); });
    }

    std::printf("service_load: %d clients, loopback %s:%d, %s service, password hashing %s\n", s.clients,
                s.host.c_str(), s.port, server ? "in-process" : "external",
                s.cost == velko::PasswordCost::Fast ? "fast" : "interactive");
    // Flushes so the header is shown before the run, which can take minutes.
    std::fflush(stdout);

    const std::string credentials = json({{"email", s.email}, {"password", s.password}}).dump();
    std::vector<ClientResult> results(std::size_t(s.clients));
    // Each read claims one unit with fetch_sub and goes ahead only if the previous value was
    // positive, so all clients together make at most maxRequests reads. The counter can end below
    // zero.
    std::atomic<long> budget{s.maxRequests};
    // Both barriers count the main thread as one participant. start releases every client's
    // sign-in at the same moment; signedIn lets main time the round and set the deadline.
    std::barrier start(s.clients + 1);
    std::barrier signedIn(s.clients + 1);
    // Written by the main thread once every client has signed in.
    std::atomic<Clock::rep> deadline{Clock::time_point::max().time_since_epoch().count()};
    std::vector<std::thread> clients;

    for (int c = 0; c < s.clients; ++c) {
        clients.emplace_back([&, c] {
            ClientResult &r = results[std::size_t(c)];
            httplib::Client http(s.host, s.port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            // Requests that get no reply within 30 s fail and are counted as failures.
            http.set_read_timeout(30, 0);
            httplib::Headers auth;
            auto signIn = [&] {
                const auto t = Clock::now();
                auto res = http.Post("/api/auth/login", credentials, "application/json");
                r.loginMs.push_back(millisSince(t));
                if (!res || res->status != 200) {
                    ++r.failures;
                    return false;
                }
                // A reply without a token yields a bare "Bearer " header. The profile reads that
                // follow then fail and are counted.
                auth = {{"Authorization", "Bearer " + json::parse(res->body).value("token", "")}};
                return true;
            };
            start.arrive_and_wait();
            const bool ok = signIn();
            // Even a client whose sign-in failed arrives at the barrier before leaving, so the
            // main thread is never left waiting for it.
            signedIn.arrive_and_wait();
            if (!ok)
                return;
            // The deadline is checked before the budget, so once the time is up no more budget is
            // taken. n counts this client's reads from 1.
            for (long n = 1; Clock::now().time_since_epoch().count() < deadline.load() && budget.fetch_sub(1) > 0; ++n) {
                const auto t = Clock::now();
                auto res = http.Get("/api/auth/profile", auth);
                r.readMs.push_back(millisSince(t));
                if (!res || res->status != 200)
                    ++r.failures;
                // Every loginEvery reads the client signs in again, and that time goes into
                // loginMs as well. A failed re-sign-in ends this client's reads.
                if (s.loginEvery > 0 && n % s.loginEvery == 0 && !signIn())
                    return;
            }
        });
    }

    start.arrive_and_wait();
    const auto loginStart = Clock::now();
    signedIn.arrive_and_wait();
    // Covers the first round only: from main's arrival at start until every client has arrived at
    // signedIn.
    const double loginWall = millisSince(loginStart);
    const auto readStart = Clock::now();
    deadline = (readStart + std::chrono::milliseconds(long(s.seconds * 1000))).time_since_epoch().count();
    for (auto &t : clients)
        t.join();
    // Runs until the last thread joins, so it can exceed --seconds by the requests still in flight
    // at the deadline.
    const double readWall = millisSince(readStart) / 1000.0;

    std::vector<double> logins, reads;
    long failures = 0;
    for (auto &r : results) {
        logins.insert(logins.end(), r.loginMs.begin(), r.loginMs.end());
        reads.insert(reads.end(), r.readMs.begin(), r.readMs.end());
        failures += r.failures;
    }
    const double loginP50 = percentile(logins, 50), loginP99 = percentile(logins, 99);
    std::printf("sign-in:      %zu requests (%d clients at once first), first round done in %.0f ms, p50 %.1f ms, "
                "p99 %.1f ms\n",
                logins.size(), s.clients, loginWall, loginP50, loginP99);
    const double p50 = percentile(reads, 50), p99 = percentile(reads, 99);
    // reads was sorted by the percentile call above, so back() is the slowest read.
    const double max = reads.empty() ? 0.0 : reads.back();
    std::printf("profile read: %zu requests in %.1f s, %.0f req/s, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                reads.size(), readWall, double(reads.size()) / readWall, p50, p99, max);
    std::printf("failures:     %ld\n", failures);
    std::printf("target:       p99 under 20 ms at 50 clients: %s (p99 %.2f ms)\n", p99 < 20.0 ? "met" : "NOT met", p99);

    // Tears down only an in-process service: stop, join, server before database, then the
    // temporary directory.
    if (server) {
        server->stop();
        serverThread.join();
        server.reset();
        database.reset();
        std::filesystem::remove_all(dir);
    }
    return failures == 0 ? 0 : 1;
}
