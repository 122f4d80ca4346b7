// Starts velko-service in this process with the demo account and 3 000 generated calendar
// events (--seed-size), signs in, and times what the calendar screen asks over loopback:
// GET /calendar/events for the six weeks the generated events fill (a month view's reach)
// and for one week, and POST /calendar/suggest-times. Prints median, p90 and worst.
// Targets: the month of 3 000 events within 30 ms, suggestions within 50 ms.

#include "benchservice.h"
#include "benchstats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using velko::json;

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
    velko::bench::InProcessService service(1);  // any size adds the 3 000 calendar events
    if (!service.signedIn()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    httplib::Client &client = service.client();
    const httplib::Headers &auth = service.auth();
    const std::time_t now = std::time(nullptr);
    const std::string from = isoDay(now - 15 * 86400), to = isoDay(now + 29 * 86400);
    const std::string weekTo = isoDay(now + 7 * 86400);

    struct Kind {
        const char *name;
        const char *method;
        std::string path;
        double target;
        bool compressed = false; // asked as the desktop client asks (gzip, deflate, br)
    };
    const std::vector<Kind> kinds = {
        {"events, six weeks", "GET", "/api/calendar/events?start=" + from + "&end=" + to, 30},
        {"events, six weeks, compressed", "GET", "/api/calendar/events?start=" + from + "&end=" + to, 30, true},
        {"events, one week", "GET", "/api/calendar/events?start=" + isoDay(now) + "&end=" + weekTo, 30},
        {"events, one week, compressed", "GET", "/api/calendar/events?start=" + isoDay(now) + "&end=" + weekTo, 30, true},
        {"suggest-times (5 x 30 min)", "POST", "/api/calendar/suggest-times", 50},
    };
    int failures = 0;
    bool met = true;
    std::printf("service_calendar: demo calendar + 3000 generated events, %d runs per request\n", runs);
    for (const Kind &k : kinds) {
        httplib::Headers headers = auth;
        if (k.compressed)
            headers.emplace("Accept-Encoding", "gzip, deflate, br");
        std::vector<double> ms;
        std::size_t rows = 0;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            const auto reply = std::string(k.method) == "GET"
                ? client.Get(k.path, headers)
                : client.Post(k.path, headers, R"({"duration_minutes":30,"num_suggestions":5,"days_ahead":14})",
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
        const double median = velko::bench::median(ms);
        met = met && median <= k.target;
        std::printf("%-30s %5zu rows  median %6.2f ms  p90 %6.2f ms  worst %6.2f ms  (target %.0f ms: %s)\n", k.name, rows,
                    median, velko::bench::percentile(ms, 0.9), velko::bench::worst(ms), k.target, median <= k.target ? "met" : "NOT met");
    }
    std::printf("failures: %d\n", failures);
    return failures == 0 ? 0 : 1;
}
