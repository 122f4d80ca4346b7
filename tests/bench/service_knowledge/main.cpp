// Starts velko-service in this process with the demo account, adds N document chunks
// and M FAQ entries of generated Danish trade text through the knowledge store (the
// same writes an upload makes), signs in, and times POST /api/knowledge/search as the
// search tester sends it: the first query after the start (cold) and then each kind
// of query R times. Prints median, p90 and worst per kind. Target: 100 ms per search
// over 10 000 chunks and 2 000 FAQ entries.

#include "auth/crypto.h"
#include "benchstats.h"
#include "db/database.h"
#include "knowledge/store.h"
#include "log.h"
#include "options.h"
#include "routes/routes.h"
#include "seed/seed.h"
#include "server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
using velko::json;

const char *kUsage = "usage: bench_service_knowledge [--chunks N] [--faqs M] [--runs R]\n"
                     "  --chunks N  generated document chunks (default 10000)\n"
                     "  --faqs M    generated FAQ entries (default 2000)\n"
                     "  --runs R    requests per kind of query (default 30)\n";

// Word pool shared by the generated text and the FAQ keywords.
const char *const kWords[] = {
    "terrasse", "tagrende", "vindue", "dør", "strøer", "brædder", "skruer", "fundament", "isolering", "loft",
    "køkken", "bordplade", "gulv", "parket", "lister", "facade", "beklædning", "carport", "udhus", "tag",
    "spær", "lægter", "undertag", "inddækning", "zink", "stål", "hårdttræ", "fyr", "lærk", "komposit",
    "garanti", "tilbud", "pris", "timepris", "materialer", "levering", "montering", "besigtigelse", "aflevering",
    "faktura", "betaling", "fradrag", "forsikring", "stormskade", "vandskade", "råd", "svamp", "fugt", "maling",
    "olie", "vedligehold", "kunde", "opgave", "uge", "dag", "måned", "sommer", "vinter", "efterår", "forår",
    "hurtigt", "grundigt", "ordentligt", "præcist", "billigt", "dyrt", "stærkt", "let", "tungt", "bredt",
    "vi", "monterer", "leverer", "udskifter", "reparerer", "bygger", "maler", "isolerer", "tjekker", "måler",
    "og", "med", "til", "på", "for", "af", "i", "fra", "efter", "inden"};

// Picks words uniformly, with repeats, from the pool, capitalises the first byte, and ends with ".
// ". Every caller here asks for 7 or more words.
std::string sentence(std::mt19937 &rng, int words)
{
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    std::string out;
    for (int i = 0; i < words; ++i) {
        if (i)
            out += ' ';
        out += kWords[pick(rng)];
    }
    out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out + ". ";
}

// About 760 characters: one chunk.
std::string paragraph(std::mt19937 &rng)
{
    std::string out;
    while (out.size() < 720)
        out += sentence(rng, 10);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // The chained conditional below selects which of these three ints to assign. A value under 1,
    // or a non-number (atoi gives 0), becomes 1.
    int chunks = 10000, faqs = 2000, runs = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--chunks" || arg == "--faqs" || arg == "--runs") && i + 1 < argc) {
            (arg == "--chunks" ? chunks : arg == "--faqs" ? faqs : runs) = std::max(1, std::atoi(argv[++i]));
        } else {
            // Any other argument, or an option with no value after it, prints the usage. --help
            // writes it to stdout and exits 0; anything else goes to stderr with exit 2.
            std::fputs(kUsage, arg == "--help" ? stdout : stderr);
            return arg == "--help" ? 0 : 2;
        }
    }
    velko::crypto::init();
    velko::log::setLevel(velko::LogLevel::Warn);
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable array.
    char pattern[] = "/tmp/velko-bench-knowledge-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    velko::Options options;
    options.port = 0;
    options.dbPath = dir + "/bench.db";
    // Fast password hashing keeps the single sign-in cheap. Both step delays are set to 0.
    options.passwordCost = velko::PasswordCost::Fast;
    options.syncStepMs = 0;
    options.jobStepMs = 0;
    // The reported set-up time covers opening the database, the demo seed and every generated
    // document and FAQ entry.
    const auto seedStart = SteadyClock::now();
    auto database = std::make_unique<velko::Database>(options.dbPath);
    velko::seedDemo(*database, options, velko::Clock().now());
    {
        auto db = database->lease();
        // Looks up the demo user's tenant and id as the owner of the generated content. The single
        // step() expects the seeded row to be there.
        auto st = db->query("SELECT tenant_id, id FROM users WHERE email = ?", options.demoEmail);
        st.step();
        const velko::knowledge::Owner me{st.int64(0), st.int64(1)};
        // A fixed seed yields the same text on every run, so figures from different runs compare.
        std::mt19937 rng(2026);
        // All generated writes go into one transaction, committed after the FAQ loop.
        velko::Transaction tx(*db);
        constexpr int kChunksPerDocument = 20;
        // Twenty paragraphs per document, so chunks / 20 documents rounded up. The last one is
        // short when chunks is not a multiple of 20. For example, chunks = 10 030 makes 502
        // documents, the last with 10 paragraphs.
        for (int d = 0; d * kChunksPerDocument < chunks; ++d) {
            velko::knowledge::NewDocument document;
            document.filename = "Dokument " + std::to_string(d + 1) + ".txt";
            document.fileType = "txt";
            for (int c = 0; c < kChunksPerDocument && d * kChunksPerDocument + c < chunks; ++c)
                document.text += paragraph(rng) + "\n\n";
            document.sizeBytes = document.text.size();
            velko::knowledge::addDocument(*db, me, document, 1'700'000'000);
        }
        for (int f = 0; f < faqs; ++f) {
            velko::knowledge::NewFaq faq;
            faq.question = sentence(rng, 7) + "?";
            faq.answer = sentence(rng, 20) + sentence(rng, 20);
            // Keywords cycle through the pool by index, so each word is the keyword of about faqs
            // divided by the pool size entries.
            faq.keywords = {kWords[f % std::size(kWords)]};
            velko::knowledge::addFaq(*db, me, faq, 1'700'000'000);
        }
        tx.commit();
    }
    const double seedSeconds = std::chrono::duration<double>(SteadyClock::now() - seedStart).count();
    // The server is built on the database that now holds the seeded content. bind() with port 0
    // returns the port it actually got.
    auto server = std::make_unique<velko::Server>(options, *database);
    velko::registerAllRoutes(*server);
    const int port = server->bind();
    std::thread serverThread([&] { server->run(); });

    httplib::Client client("127.0.0.1", port);
    // Keep-alive reuses one connection, so only the first request pays for connecting.
    client.set_keep_alive(true);
    // A POST goes out as headers and body in two writes; without this the second
    // waits for the service's delayed acknowledgement (40 ms), which is not the search.
    client.set_tcp_nodelay(true);
    const auto login = client.Post("/api/auth/login",
                                   json({{"email", options.demoEmail}, {"password", options.demoPassword}}).dump(),
                                   "application/json");
    if (!login || login->status != 200) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    const httplib::Headers auth = {{"Authorization", "Bearer " + json::parse(login->body)["token"].get<std::string>()}};
    // Returns the round trip in ms, up to the full reply and before parsing, or -1 on a transport
    // error or any status but 200. hits receives the size of the top-level JSON reply.
    auto search = [&](const std::string &query, std::size_t *hits) {
        const auto start = SteadyClock::now();
        const auto reply = client.Post("/api/knowledge/search", auth,
                                       json({{"query", query}, {"scope", "all"}}).dump(), "application/json");
        const double took = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        if (!reply || reply->status != 200)
            return -1.0;
        if (hits)
            *hits = json::parse(reply->body).size();
        return took;
    };

    std::printf("service_knowledge: %d chunks and %d FAQ entries besides the demo's (made in %.1f s), %d runs per "
                "query\n",
                chunks, faqs, seedSeconds, runs);
    // The first search is run once, on its own, and a -1 here counts as one failure.
    const double cold = search("Hvad koster en terrasse i hårdttræ?", nullptr);
    std::printf("%-34s %8.2f ms\n", "first search after start (cold)", cold);
    const std::vector<std::pair<const char *, std::string>> kinds = {
        {"one common word", "terrasse"},
        {"a customer's question", "Hvad koster en terrasse i hårdttræ med levering?"},
        {"part of a compound", "rende"},
        {"rare word", "stormskade"},
        {"no match", "xylofon"},
    };
    int failures = cold < 0 ? 1 : 0;
    double worstMedian = 0;
    for (const auto &[name, query] : kinds) {
        std::vector<double> ms;
        // hits is overwritten on every successful run, so the printed count comes from the last
        // one.
        std::size_t hits = 0;
        for (int i = 0; i < runs; ++i) {
            const double took = search(query, &hits);
            if (took < 0)
                ++failures;
            else
                ms.push_back(took);
        }
        // A kind whose every request failed prints no line and does not count toward the slowest
        // median.
        if (ms.empty())
            continue;
        const double median = velko::bench::median(ms);
        worstMedian = std::max(worstMedian, median);
        std::printf("%-34s %3zu hits  median %7.2f ms  p90 %7.2f ms  worst %7.2f ms\n", name, hits, median,
                    velko::bench::percentile(ms, 0.9), velko::bench::worst(ms));
    }
    std::printf("failures: %d\n", failures);
    // The target needs both the slowest median and the cold search at or under 100 ms.
    std::printf("target:   a search over %d chunks and %d FAQ entries within 100 ms: %s (slowest median %.2f ms)\n",
                chunks, faqs, worstMedian <= 100.0 && cold <= 100.0 ? "met" : "NOT met", worstMedian);

    // Stops and joins the server thread, and destroys the server before the database it was built
    // on, then removes the temporary directory.
    server->stop();
    serverThread.join();
    server.reset();
    database.reset();
    std::filesystem::remove_all(dir);
    // Exit status 1 if any request failed, whatever the timings were.
    return failures == 0 ? 0 : 1;
}
