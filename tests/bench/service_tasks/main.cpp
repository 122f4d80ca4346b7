// Starts velko-service in this process with the demo account and N generated tasks
// (--seed-size), signs in, and times GET /api/tasks over loopback as the tasks screen
// asks for it (the whole list, with and without the archive) and with the filters
// the catalogue knows, and GET /api/deals as the deals board asks for it (one deal per
// five tasks: 1 000 by default). Prints median, p90 and worst per request kind, and the
// row count and answer size. Targets: the whole list of 5 000 rows within 50 ms, and
// the 1 000 deals within 50 ms.

#include "benchservice.h"
#include "benchstats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using velko::json;

const char *kUsage = "usage: bench_service_tasks [--tasks N] [--runs R]\n"
                     "  --tasks N   generated tasks besides the demo's (default 5000)\n"
                     "  --runs R    requests per kind (default 30)\n";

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
    velko::bench::InProcessService service(tasks);
    if (!service.signedIn()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    httplib::Client &client = service.client();
    const httplib::Headers &auth = service.auth();
    const double seedSeconds = service.seedSeconds();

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
                    double(bytes) / 1024.0, velko::bench::median(ms), velko::bench::percentile(ms, 0.9), velko::bench::worst(ms));
        if (std::string(name) == "whole list (the screen)") {
            screenMedian = velko::bench::median(ms);
            screenRows = rows;
        }
        if (std::string(name) == "deals (the board)") {
            dealsMedian = velko::bench::median(ms);
            dealsRows = rows;
        }
    }
    std::printf("failures: %d\n", failures);
    std::printf("target:   GET /tasks with %zu rows within 50 ms: %s (median %.2f ms)\n", screenRows,
                screenMedian <= 50.0 ? "met" : "NOT met", screenMedian);
    std::printf("target:   GET /deals with %zu rows within 50 ms: %s (median %.2f ms)\n", dealsRows,
                dealsMedian <= 50.0 ? "met" : "NOT met", dealsMedian);
    return failures == 0 ? 0 : 1;
}
