/*
 * Builds two readings of an event stream and the inputs to compare them with. referenceRead reads
 * a whole stream line by line with QJsonDocument, while parsedRead feeds chunks to
 * EventStreamParser; both fill a StreamOutcome, so callers test agreement with ==. bodiesHoldUp
 * runs the answer-body readers on one input and reports whether each gave a result. randomStream,
 * mutate and randomChunks draw from a QRandomGenerator to build a stream of known pieces, damage
 * some bytes and cut the result into chunks for the parser.
 */
#pragma once

// Inputs shared by the randomised test and the libFuzzer targets: what the readers must
// survive, and a plain second reading of a stream to compare the fast one against.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include "eventstreamparser.h"
#include "jsontext.h"
#include "responsebody.h"

namespace velko::fuzz {

// Events keep their order, each text prefixed with its kind ("token:", "status:", "revision:").
// state holds an EventStreamParser::State as an int, and the defaulted == compares all four
// fields.
struct StreamOutcome
{
    QStringList events;
    int state = 0;
    QString metadata;
    QString error;

    bool operator==(const StreamOutcome &) const = default;
};

inline QString eventText(const QJsonValue &value)
{
    // Both readings turn values into text through the same function, so equal values compare as
    // equal text.
    return jsontext::toText(value);
}

// The stream read whole, line by line, with the general JSON reader and nothing clever.
inline StreamOutcome referenceRead(QByteArrayView stream)
{
    using State = EventStreamParser::State;
    StreamOutcome out;
    // Ended stands for a stream that ran out without "[DONE]" or an error.
    out.state = int(State::Ended);
    QJsonValue metadata;
    const QByteArrayView body = jsontext::withoutBom(stream);
    // With no newline, lastIndexOf gives -1 and complete is 0, so nothing is read. For "data:
    // a\ndata: b", complete is 8 and only the first line counts.
    const qsizetype complete = body.lastIndexOf('\n') + 1; // the unterminated tail never counts
    const QList<QByteArray> lines = body.first(complete).toByteArray().split('\n');
    for (const QByteArray &line : lines) {
        // The prefix match is case-sensitive, so "Data:" lines, comments such as ": keep-alive"
        // and "event:" lines are skipped.
        if (!line.startsWith("data:"))
            continue;
        const QString payload = jsontext::trimmed(QString::fromUtf8(line.mid(5))).toString();
        if (payload == QLatin1StringView("[DONE]")) {
            out.state = int(State::Done);
            break;
        }
        // Invalid JSON or a non-object payload gives an empty object, so such a line adds nothing.
        const QJsonObject object = QJsonDocument::fromJson(payload.toUtf8()).object();
        const auto given = [&](const char *name) { return object.value(QLatin1StringView(name)); };
        const auto present = [](const QJsonValue &v) { return !v.isNull() && !v.isUndefined(); };
        // Within one line, events are added as status, token, revision. A null value counts as
        // absent.
        if (present(given("status")))
            out.events.append(QStringLiteral("status:") + eventText(given("status")));
        if (present(given("token")))
            out.events.append(QStringLiteral("token:") + eventText(given("token")));
        if (present(given("revision")))
            out.events.append(QStringLiteral("revision:") + eventText(given("revision")));
        // A later metadata value replaces an earlier one, so the outcome holds the last one.
        if (present(given("metadata")))
            metadata = given("metadata");
        // An error ends reading as Failed, after any status, token or revision on the same line
        // has already been added.
        if (present(given("error"))) {
            out.state = int(State::Failed);
            out.error = eventText(given("error"));
            break;
        }
    }
    out.metadata = metadata.isNull() ? QString() : eventText(metadata);
    return out;
}

// The parser fed the given chunks.
inline StreamOutcome parsedRead(const QList<QByteArrayView> &chunks)
{
    StreamOutcome out;
    // The callbacks take status, token and revision in that order. A token arrives as text and is
    // appended without conversion.
    EventStreamParser parser({[&](const QJsonValue &v) { out.events.append(QStringLiteral("status:") + eventText(v)); },
                              [&](const QString &v) { out.events.append(QStringLiteral("token:") + v); },
                              [&](const QJsonValue &v) { out.events.append(QStringLiteral("revision:") + eventText(v)); }});
    for (const QByteArrayView chunk : chunks)
        parser.feed(chunk);
    out.state = int(parser.finish());
    out.metadata = parser.lastMetadata().isNull() ? QString() : eventText(parser.lastMetadata());
    out.error = parser.errorText();
    return out;
}

// Every reader of answer bodies on one input; none may crash, and each has a result.
inline bool bodiesHoldUp(QByteArrayView body, int status)
{
    // Returns true only if the error reader yields a non-empty message and a 200 "text/html" body
    // yields null. The JSON reading at the given status only has to not crash; its result is
    // discarded.
    const ErrorBodyMessage message = extractErrorMessage(body, status, u"");
    const QJsonValue html = successBodyValue(200, "text/html", "", body);
    (void)successBodyValue(status, "application/json", "", body);
    return !message.message.isEmpty() && html.isNull();
}

// Random pieces a stream is made of: well-formed lines of every kind, near misses and noise.
inline QByteArray randomStream(QRandomGenerator &random)
{
    static const QByteArray pieces[] = {
        "data: {\"token\":\"Hej \"}", "data:{\"token\":\"æøå 👍\"}", "data: {\"token\":\"a\\n\\\"b\\u00e6\"}",
        "data: {\"status\":\"Skriver…\"}", "data: {\"status\":{\"step\":1}}", "data: {\"revision\":{\"n\":2}}",
        "data: {\"metadata\":{\"id\":\"m-1\"}}", "data: {\"metadata\":\"x\",\"token\":\"y\",\"status\":null}",
        "data: {\"error\":\"Model overloaded\"}", "data: {\"error\":null,\"token\":3}", "data: [DONE]",
        "data:  [DONE] ", "data: {\"token\":", "data: [1,2]", "data: 7", "data:", ": keep-alive", "event: x",
        "Data: {\"token\":\"no\"}", "{\"token\":\"bare\"}", "data: {\"token\" : \"spaced\" }", "\xEF\xBB\xBF",
        "data: \xC2\xA0{\"token\":\"nbsp\"}", "data: {\"token\":\"\xFF\xC3\"}", "\r", "",
    };
    QByteArray stream;
    // bounded(1, 12) excludes its upper end, so a stream has 1 to 11 pieces.
    const int lines = int(random.bounded(1, 12));
    for (int i = 0; i < lines; ++i) {
        stream += pieces[random.bounded(int(std::size(pieces)))];
        const quint32 end = random.bounded(10);
        // Of ten draws, six end the piece with LF, three with CRLF and one with nothing, which
        // joins it to the next piece.
        stream += end < 6 ? "\n" : end < 9 ? "\r\n" : "";
    }
    return stream;
}

// Some bytes overwritten, dropped or repeated.
inline void mutate(QByteArray &bytes, QRandomGenerator &random)
{
    // One to three edits are made, and the loop stops early once every byte has been removed.
    const int edits = int(random.bounded(1, 4));
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
        const qsizetype at = random.bounded(int(bytes.size()));
        switch (random.bounded(3)) {
        case 0:
            bytes[at] = char(random.bounded(256));
            break;
        case 1:
            bytes.remove(at, 1);
            break;
        default:
            // Repeats 1 to 7 bytes starting at at, fewer near the end, by inserting a copy of them
            // in front of themselves.
            bytes.insert(at, bytes.mid(at, random.bounded(1, 8)));
            break;
        }
    }
}

inline QList<QByteArrayView> randomChunks(QByteArrayView bytes, QRandomGenerator &random)
{
    QList<QByteArrayView> chunks;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // Chunks are 1 to 39 bytes long, and the last is cut to what remains, so every byte lands
        // in exactly one chunk.
        const qsizetype size = std::min<qsizetype>(random.bounded(1, 40), bytes.size() - at);
        chunks.append(bytes.sliced(at, size));
        at += size;
    }
    return chunks;
}

} // namespace velko::fuzz
