// Reading cached service data for first paint: a synchronous cache read of a large entry.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include "storage/cachestorage.h"
#include "storage/localstore.h"

namespace {

// About 1 MB of JSON shaped like a list answer.
QJsonArray largeList()
{
    // The loop stops at exactly 4000 rows, each with an index id, a numbered subject and a
    // 180-character snippet, which makes up roughly the megabyte the heading names.
    QJsonArray rows;
    for (int i = 0; rows.size() < 4000; ++i) {
        rows.append(QJsonObject{{"id", QString::number(i)},
                                {"subject", QString("Tilbud på tagrenovering, Vestergade %1").arg(i)},
                                {"snippet", QString(180, QChar('x'))},
                                {"from", "kunde@example.dk"}});
    }
    return rows;
}

void BM_CacheGetSync1MB(benchmark::State &state)
{
    QTemporaryDir dir;
    velko::LocalStore store(dir.filePath("store.sqlite"));
    velko::CacheStorage cache(&store);
    // The entry is written once, before timing starts, so each timed iteration below measures only
    // the read.
    cache.set("deals:list", largeList());
    // Reports the stored entry's size by reading it under its full store key; the result is
    // dereferenced, so CacheStorage must have stored "deals:list" under exactly that name.
    state.counters["entry_bytes"] = double(store.getItemSync("cache:v1:anon:deals:list")->toUtf8().size());
    for (auto _ : state) {
        auto value = cache.getSync("deals:list");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_CacheGetSync1MB)->Unit(benchmark::kMillisecond);

// Each iteration is one synchronous write of a short value.
void BM_PlainStoreWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    velko::LocalStore store(dir.filePath("store.sqlite"));
    int i = 0;
    // The value alternates between "dark" and "light", so no two consecutive writes store the same
    // text.
    for (auto _ : state)
        store.setItemSync("quillary_theme", (++i % 2) ? "dark" : "light");
}
BENCHMARK(BM_PlainStoreWrite)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
