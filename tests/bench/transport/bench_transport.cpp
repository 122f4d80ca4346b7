// Event-stream reading: throughput on a drafted reply's token stream, and the cost per
// token when the network hands over each line on its own.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonValue>
#include <QList>

#include "eventstreamparser.h"

using namespace velko;

namespace {

constexpr int TokenCount = 20000;

// Tokens the way a model streams them: word pieces with Danish letters, some with escaped
// line breaks and quotes (which take the general JSON path).
QByteArray tokenStream(bool withEscapes)
{
    static const char *const pieces[] = {"Kære", " Søren", ",", " tak", " for", " mødet", " i", " går", ".",
                                         " Jeg", " vender", " tilbage", " med", " et", " overslag", " på",
                                         " økonomien", " før", " fredag", " 👍"};
    QByteArray stream = "data: {\"status\":\"Skriver svar…\"}\n";
    for (int i = 0; i < TokenCount; ++i) {
        stream += "data: {\"token\":\"";
        stream += pieces[i % std::size(pieces)];
        if (withEscapes && i % 10 == 9)
            stream += "\\n\\n\\\"";
        stream += "\"}\n";
    }
    stream += "data: {\"metadata\":{\"draft_id\":\"d-1\",\"tokens\":20000}}\ndata: [DONE]\n";
    return stream;
}

void run(benchmark::State &state, const QList<QByteArrayView> &chunks, qsizetype bytes)
{
    qint64 tokens = 0;
    for (auto _ : state) {
        EventStreamParser parser({{}, [&tokens](const QString &token) {
                                      benchmark::DoNotOptimize(token);
                                      ++tokens;
                                  }, {}});
        for (const QByteArrayView chunk : chunks)
            parser.feed(chunk);
        benchmark::DoNotOptimize(parser.finish());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["tokens"] = double(tokens) / double(state.iterations());
    state.counters["per_token"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

QList<QByteArrayView> fixedChunks(const QByteArray &stream, qsizetype size)
{
    QList<QByteArrayView> chunks;
    for (qsizetype i = 0; i < stream.size(); i += size)
        chunks.append(QByteArrayView(stream).sliced(i, std::min(size, stream.size() - i)));
    return chunks;
}

QList<QByteArrayView> lineChunks(const QByteArray &stream)
{
    QList<QByteArrayView> chunks;
    qsizetype start = 0;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        if (stream[i] == '\n') {
            chunks.append(QByteArrayView(stream).sliced(start, i + 1 - start));
            start = i + 1;
        }
    }
    return chunks;
}

// 4 KiB reads: chunk borders fall inside lines and characters.
void BM_StreamIn4KChunks(benchmark::State &state)
{
    const QByteArray stream = tokenStream(false);
    run(state, fixedChunks(stream, 4096), stream.size());
}
BENCHMARK(BM_StreamIn4KChunks);

// One line per read, as a loopback service delivers them.
void BM_StreamLinePerChunk(benchmark::State &state)
{
    const QByteArray stream = tokenStream(false);
    run(state, lineChunks(stream), stream.size());
}
BENCHMARK(BM_StreamLinePerChunk);

// Every tenth token with escapes: those go through the general JSON reader.
void BM_StreamWithEscapes(benchmark::State &state)
{
    const QByteArray stream = tokenStream(true);
    run(state, fixedChunks(stream, 4096), stream.size());
}
BENCHMARK(BM_StreamWithEscapes);

} // namespace

BENCHMARK_MAIN();
