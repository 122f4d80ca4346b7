// The event-stream reader: which lines count, the order of a payload's fields, how the
// stream ends, and that chunk borders (inside lines and characters) change nothing.

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "eventstreamparser.h"
#include "jsontext.h"

using namespace velko;
using State = EventStreamParser::State;

namespace {

// Everything the reader reports, in order, as one comparable list.
struct Recording
{
    // Each handler call is stored as "kind:text" in the order it arrives, so one list comparison
    // checks both which status, token and revision callbacks fired and their order.
    QStringList events;
    // Always overwritten by run; the Open default only matters for a Recording that was never
    // filled.
    State state = State::Open;
    QString metadata;
    QString error;
};

// The expected rows rely on jsontext::toText giving a string value without quotes ("status:s") and
// any other value as compact JSON ("status:{\"step\":2}", "token:5").
QString describe(const QJsonValue &value)
{
    return jsontext::toText(value);
}

// The handlers are given in the order status, token, revision; the token handler receives a
// QString, the other two a QJsonValue. The events list must outlive the parser that holds these
// lambdas.
EventStreamParser::Handlers recorder(QStringList *events)
{
    return {[events](const QJsonValue &v) { events->append("status:" + describe(v)); },
            [events](const QString &v) { events->append("token:" + v); },
            [events](const QJsonValue &v) { events->append("revision:" + describe(v)); }};
}

// Feeds the chunks in order and then calls finish() to mark the end of the body; with finish false
// it reads state() instead, leaving the stream open.
Recording run(const QList<QByteArray> &chunks, bool finish = true)
{
    Recording r;
    EventStreamParser parser(recorder(&r.events));
    for (const QByteArray &chunk : chunks)
        parser.feed(chunk);
    r.state = finish ? parser.finish() : parser.state();
    // A null lastMetadata becomes an empty QString, so rows without metadata expect QString()
    // rather than the text of a JSON null.
    r.metadata = parser.lastMetadata().isNull() ? QString() : describe(parser.lastMetadata());
    r.error = parser.errorText();
    return r;
}

// A stream with two- and four-byte characters, "\r\n" and "\n" endings, an escaped token
// and lines that are not data, so that any split point lands somewhere meaningful.
const QByteArray MixedStream = "data: {\"status\":\"Skriver svar…\"}\r\n"
                               ": keep-alive\r\n"
                               "data: {\"token\":\"Kære Søren, \"}\n"
                               "data:{\"token\":\"tak for mødet 👍\\n\"}\n"
                               "event: ignored\n"
                               "data: {\"revision\":{\"n\":2},\"metadata\":{\"draft_id\":\"æ-1\"}}\r\n"
                               "data: [DONE]\n"
                               "data: {\"token\":\"after the end\"}\n";

} // namespace

class TestEventStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // streams_data fills the rows that streams reads through QFETCH and QTEST, so each column name
    // there must match a name used in streams.
    void streams_data();
    void streams();
    void everySplitPointGivesTheSameResult();
    void inputAfterTheEndIsIgnored();
    void aSplitLineIsKeptUntilItsEnd();
};

void TestEventStream::streams_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("metadata");
    QTest::addColumn<QString>("error");

    // States are stored in the rows as int, and streams compares them against int(r.state).
    const int done = int(State::Done), ended = int(State::Ended), failed = int(State::Failed);

    QTest::newRow("token, metadata, done")
        << QList<QByteArray>{"data: {\"token\":\"Hej\"}\ndata: {\"metadata\":{\"id\":7}}\ndata: [DONE]\n"}
        << QStringList{"token:Hej"} << done << R"({"id":7})" << QString();
    // Once the error line is read the stream is Failed, so the later "b" token and [DONE] produce
    // no events.
    QTest::newRow("error line fails with its text and stops")
        << QList<QByteArray>{"data: {\"token\":\"a\"}\ndata: {\"error\":\"Model overloaded\"}\n"
                             "data: {\"token\":\"b\"}\ndata: [DONE]\n"}
        << QStringList{"token:a"} << failed << QString() << "Model overloaded";
    QTest::newRow("an object error is given as JSON text")
        << QList<QByteArray>{"data: {\"error\":{\"code\":5}}\n"} << QStringList{} << failed << QString()
        << R"({"code":5})";
    // Only lines that begin exactly with lowercase "data:" at column zero are read. Every other
    // line, including the blank one, is skipped, and with no [DONE] finish() gives Ended.
    QTest::newRow("lines without the prefix are ignored")
        << QList<QByteArray>{"event: token\n: comment\nid: 4\nretry: 100\n{\"token\":\"bare\"}\n"
                             "Data: {\"token\":\"case\"}\n data: {\"token\":\"indented\"}\ntoken: x\n\n"
                             "data: {\"token\":\"ok\"}\n"}
        << QStringList{"token:ok"} << ended << QString() << QString();
    QTest::newRow("\\r\\n endings")
        << QList<QByteArray>{"data: {\"token\":\"x\"}\r\ndata: {\"metadata\":\"m\"}\r\ndata: [DONE]\r\n"}
        << QStringList{"token:x"} << done << "m" << QString();
    // lastMetadata keeps only the most recent metadata, so {"v":2} replaces {"v":1}.
    QTest::newRow("end of body without done gives the last metadata")
        << QList<QByteArray>{"data: {\"metadata\":{\"v\":1}}\ndata: {\"token\":\"t\"}\ndata: {\"metadata\":{\"v\":2}}\n"}
        << QStringList{"token:t"} << ended << R"({"v":2})" << QString();
    QTest::newRow("data: without the blank, and with extra blanks")
        << QList<QByteArray>{"data:{\"token\":\"a\"}\ndata:   {\"token\":\"b\"}  \ndata:[DONE]\n"}
        << QStringList{"token:a", "token:b"} << done << QString() << QString();
    // Whatever the key order in the object, handlers fire as status, token, revision. The metadata
    // is still recorded and the error still ends in Failed.
    QTest::newRow("fields in the fixed order whatever the object's order")
        << QList<QByteArray>{"data: {\"error\":\"e\",\"metadata\":1,\"revision\":\"r\",\"token\":\"t\",\"status\":\"s\"}\n"}
        << QStringList{"status:s", "token:t", "revision:r"} << failed << "1" << "e";
    QTest::newRow("non-string values are handed over as they are")
        << QList<QByteArray>{"data: {\"status\":{\"step\":2},\"token\":5}\n"} << QStringList{"status:{\"step\":2}", "token:5"}
        << ended << QString() << QString();
    QTest::newRow("null fields count as absent")
        << QList<QByteArray>{"data: {\"token\":\"t\",\"error\":null,\"metadata\":null}\n"} << QStringList{"token:t"}
        << ended << QString() << QString();
    // A payload that is not a JSON object is dropped without failing the stream, so the later
    // "kept" token still arrives.
    QTest::newRow("payloads that are not objects are skipped")
        << QList<QByteArray>{"data: not json\ndata: {\"token\":\ndata: [1,2]\ndata: \"text\"\ndata: 42\ndata:\n"
                             "data: {\"token\":\"kept\"}\n"}
        << QStringList{"token:kept"} << ended << QString() << QString();
    QTest::newRow("escapes and white space inside the object")
        << QList<QByteArray>{"data: { \"token\" : \"a\\\"b\\u00e6\\n\" }\ndata: {\"token\" :\"c\"}\n"}
        << QStringList{"token:a\"bæ\n", "token:c"} << ended << QString() << QString();
    // A last line without a newline is never parsed, so its error does not fail the stream.
    QTest::newRow("an unterminated last line is dropped")
        << QList<QByteArray>{"data: {\"token\":\"a\"}\ndata: {\"error\":\"cut\"}"} << QStringList{"token:a"} << ended
        << QString() << QString();
    // The byte-order mark is split across the two chunks and must still be recognised.
    QTest::newRow("a byte-order mark before the first line")
        << QList<QByteArray>{"\xEF\xBB", "\xBF" "data: {\"token\":\"a\"}\n"} << QStringList{"token:a"} << ended
        << QString() << QString();
    // The no-break space and the em space around the payload are trimmed, and so is the no-break
    // space before [DONE].
    QTest::newRow("Unicode white space around the payload")
        << QList<QByteArray>{"data: \xC2\xA0{\"token\":\"a\"}\xE2\x80\x83\ndata: \xC2\xA0[DONE]\n"}
        << QStringList{"token:a"} << done << QString() << QString();
    // The lone \xC3 is a cut-off two-byte sequence and decodes to a single U+FFFD.
    QTest::newRow("broken UTF-8 is read with replacement characters")
        << QList<QByteArray>{"data: {\"token\":\"a\xFF" "b\"}\ndata: {\"status\":\"\xC3\"}\n"}
        << QStringList{QString("token:a\uFFFDb"), QString("status:\uFFFD")} << ended << QString() << QString();
}

void TestEventStream::streams()
{
    QFETCH(QList<QByteArray>, chunks);
    const Recording r = run(chunks);
    QTEST(r.events, "events");
    QTEST(int(r.state), "state");
    QTEST(r.metadata, "metadata");
    QTEST(r.error, "error");
}

// Every pair of cuts i <= j splits the stream into three chunks, some of them empty. For n bytes
// that is (n+1)(n+2)/2 runs, each compared with the reading of the whole stream.
void TestEventStream::everySplitPointGivesTheSameResult()
{
    const Recording whole = run({MixedStream});
    // The token after [DONE] is missing from this list, and the revision is reported without the
    // metadata that shares its object.
    QCOMPARE(whole.events, (QStringList{"status:Skriver svar…", "token:Kære Søren, ", "token:tak for mødet 👍\n",
                                        "revision:{\"n\":2}"}));
    QCOMPARE(whole.state, State::Done);
    QCOMPARE(whole.metadata, R"({"draft_id":"æ-1"})");

    // Two cuts anywhere, including inside "…", "æ", "ø" and the four bytes of "👍".
    for (qsizetype i = 0; i <= MixedStream.size(); ++i) {
        for (qsizetype j = i; j <= MixedStream.size(); ++j) {
            // When i == j, or a cut falls at either end, a chunk is empty, so feed must accept
            // empty input.
            const Recording split = run({MixedStream.left(i), MixedStream.mid(i, j - i), MixedStream.mid(j)});
            if (split.events != whole.events || split.state != whole.state || split.metadata != whole.metadata)
                QFAIL(qPrintable(QStringLiteral("cut at %1 and %2 gives %3").arg(i).arg(j).arg(split.events.join(u'|'))));
        }
    }

    // In the one-byte-per-chunk run only events and metadata are compared.
    QList<QByteArray> bytes;
    for (const char c : MixedStream)
        bytes.append(QByteArray(1, c));
    const Recording single = run(bytes);
    QCOMPARE(single.events, whole.events);
    QCOMPARE(single.metadata, whole.metadata);
}

// After Done, feed keeps returning Done. The later lines call no handler and do not replace
// lastMetadata, so it stays "first".
void TestEventStream::inputAfterTheEndIsIgnored()
{
    QStringList events;
    EventStreamParser parser(recorder(&events));
    QCOMPARE(parser.feed("data: {\"metadata\":\"first\"}\ndata: [DONE]\n"), State::Done);
    QCOMPARE(parser.feed("data: {\"token\":\"late\"}\ndata: {\"metadata\":\"late\"}\n"), State::Done);
    QCOMPARE(parser.finish(), State::Done);
    // Metadata fires no handler, so the list stays empty even for the "first" line read before
    // [DONE].
    QVERIFY(events.isEmpty());
    QCOMPARE(parser.lastMetadata(), QJsonValue("first"));

    // Reuses the same events list. After Failed, a later [DONE] does not turn the state into Done,
    // and the error text stays "no".
    EventStreamParser failed(recorder(&events));
    failed.feed("data: {\"error\":\"no\"}\n");
    QCOMPARE(failed.feed("data: {\"token\":\"late\"}\ndata: [DONE]\n"), State::Failed);
    QCOMPARE(failed.finish(), State::Failed);
    QCOMPARE(failed.errorText(), "no");
    QVERIFY(events.isEmpty());
}

void TestEventStream::aSplitLineIsKeptUntilItsEnd()
{
    // A long line arriving in many small chunks (a slow connection) is read once, whole.
    QStringList events;
    EventStreamParser parser(recorder(&events));
    const QByteArray line = "data: {\"token\":\"" + QByteArray(10000, 'x') + "\"}\n";
    // Pieces of 7 bytes leave part of the line pending across feeds, and each feed, including the
    // one that completes the line, must return Open.
    for (qsizetype i = 0; i < line.size(); i += 7)
        QCOMPARE(parser.feed(line.mid(i, 7)), State::Open);
    QCOMPARE(events.size(), 1);
    // 6 is the length of "token:", so the token arrived as all 10000 characters in a single event.
    QCOMPARE(events.first().size(), 6 + 10000);
    // finish() is never called, so the parser is still Open after the complete line.
    QCOMPARE(parser.state(), State::Open);
}

QTEST_GUILESS_MAIN(TestEventStream)
#include "tst_transport_eventstream.moc"
