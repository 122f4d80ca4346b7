// Random and mutated streams and bodies, with a fixed seed so a failure repeats. The
// stream reader, fed in random chunks, must agree with a plain whole-stream reading.

#include <QTest>

#include "fuzzinputs.h"

using namespace velko;

// The two fuzz cases share only the `iterations` helper; because `?:` falls back whenever the
// variable is unset, unparsable or zero, VELKO_FUZZ_ITERATIONS=0 still runs the full count.
class TestFuzzTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void streamsAgreeWithAWholeReading();
    void bodiesSurviveAnything();

private:
    // VELKO_FUZZ_ITERATIONS lowers the count for slow runs (valgrind).
    static int iterations(int normal) { return qEnvironmentVariableIntValue("VELKO_FUZZ_ITERATIONS") ?: normal; }
};

// Every input must give the same events and final state from a whole-stream reference read and
// from a parse fed the same bytes in random chunks, so a difference points at chunk boundaries.
// The failure message carries the input index and the percent-encoded stream so the case can be
// replayed.
void TestFuzzTransport::streamsAgreeWithAWholeReading()
{
    // With this fixed seed the sequence of inputs is the same on every run, and a lower iteration
    // count runs just a prefix of it, so the reported index names the same stream each time.
    QRandomGenerator random(20240501);
    const int count = iterations(100000);
    for (int i = 0; i < count; ++i) {
        QByteArray stream = fuzz::randomStream(random);
        // Only odd indices are mutated: half the inputs stay as generated and half are damaged.
        if (i % 2)
            fuzz::mutate(stream, random);
        const fuzz::StreamOutcome expected = fuzz::referenceRead(stream);
        const fuzz::StreamOutcome actual = fuzz::parsedRead(fuzz::randomChunks(stream, random));
        if (!(actual == expected)) {
            QFAIL(qPrintable(QStringLiteral("input ") + QString::number(i) + u' '
                             + QString::fromLatin1(stream.toPercentEncoding()) + QStringLiteral(": got [")
                             + actual.events.join(u'|') + QStringLiteral("] state ") + QString::number(actual.state)
                             + QStringLiteral(", expected [") + expected.events.join(u'|') + QStringLiteral("] state ")
                             + QString::number(expected.state)));
        }
    }
}

// Each iteration starts from one of the seed bodies, mutates it, and asks `bodiesHoldUp` to cope
// with it under a random error status.
void TestFuzzTransport::bodiesSurviveAnything()
{
    // The seeds cover several error shapes: text around JSON, a nested detail object, an array
    // message, plain text, unbalanced braces, leading non-ASCII bytes, bare array and string, deep
    // nesting, and an empty body.
    static const QByteArray seeds[] = {
        "upstream: {\"detail\":\"Gmail not connected\"} trailing", "{\"detail\":{\"message\":\"m\",\"error\":\"e\"}}",
        "{\"message\":[1,{\"a\":null}]}", "Bad Gateway", "{\"error\":\"x\"}}{", "\xEF\xBB\xBF{\"detail\":\"æ\"}",
        "[1,2,3]", "\"text\"", "{{{{}}}}", "",
    };
    QRandomGenerator random(777);
    const int count = iterations(100000);
    for (int i = 0; i < count; ++i) {
        QByteArray body = seeds[random.bounded(int(std::size(seeds)))];
        fuzz::mutate(body, random);
        // `bounded(400, 600)` excludes the upper bound, so the status is 400 to 599.
        if (!fuzz::bodiesHoldUp(body, int(random.bounded(400, 600))))
            QFAIL(qPrintable(QStringLiteral("body ") + QString::fromLatin1(body.toPercentEncoding())));
    }
}

QTEST_GUILESS_MAIN(TestFuzzTransport)
#include "tst_fuzz_transport.moc"
