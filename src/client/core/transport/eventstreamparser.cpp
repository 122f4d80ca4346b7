#include "eventstreamparser.h"

#include "jsontext.h"

#include <QJsonObject>

#include <cstring>

namespace velko {

namespace {

constexpr QByteArrayView DataPrefix = "data:";
constexpr QByteArrayView DonePayload = "[DONE]";
constexpr QByteArrayView Bom = "\xEF\xBB\xBF";

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

QByteArrayView trimAscii(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isAsciiSpace(bytes[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

// A plain JSON string body: no escapes, no control characters, no closing quote.
qsizetype plainStringEnd(QByteArrayView bytes, qsizetype from)
{
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '"')
            return i;
        if (c == '\\' || c < 0x20)
            return -1;
    }
    return -1;
}

qsizetype skipSpace(QByteArrayView bytes, qsizetype i)
{
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    return i;
}

// Nearly every line of a stream is {"token":"…"}. Reading that shape directly skips the
// general JSON reader, which costs several times more than the rest of the line's work.
// Anything else (escapes, several fields, other value types) goes the general way, which
// gives the same result.
bool splitSingleStringField(QByteArrayView payload, QByteArrayView *key, QByteArrayView *value)
{
    qsizetype i = 0;
    if (payload.isEmpty() || payload[i++] != '{')
        return false;
    i = skipSpace(payload, i);
    if (i >= payload.size() || payload[i++] != '"')
        return false;
    const qsizetype keyEnd = plainStringEnd(payload, i);
    if (keyEnd < 0)
        return false;
    *key = payload.sliced(i, keyEnd - i);
    i = skipSpace(payload, keyEnd + 1);
    if (i >= payload.size() || payload[i++] != ':')
        return false;
    i = skipSpace(payload, i);
    if (i >= payload.size() || payload[i++] != '"')
        return false;
    const qsizetype valueEnd = plainStringEnd(payload, i);
    if (valueEnd < 0)
        return false;
    *value = payload.sliced(i, valueEnd - i);
    i = skipSpace(payload, valueEnd + 1);
    return i == payload.size() - 1 && payload[i] == '}';
}

// A field that holds null counts as absent: services write unset optional fields as null.
QJsonValue field(const QJsonObject &object, QLatin1StringView name)
{
    const QJsonValue value = object.value(name);
    return value.isUndefined() ? QJsonValue() : value;
}

} // namespace

EventStreamParser::EventStreamParser(Handlers handlers)
    : m_handlers(std::move(handlers))
{
}

EventStreamParser::State EventStreamParser::feed(QByteArrayView chunk)
{
    if (m_state != State::Open || chunk.isEmpty())
        return m_state;

    if (m_atStart) {
        // Decoding drops a byte-order mark that opens the body; it may come split.
        m_pending.append(chunk);
        if (m_pending.size() < Bom.size() && Bom.startsWith(m_pending))
            return m_state;
        m_atStart = false;
        if (m_pending.startsWith(Bom))
            m_pending.remove(0, Bom.size());
        const QByteArray buffered = std::exchange(m_pending, {});
        return feed(buffered);
    }

    const char *data = chunk.data();
    const qsizetype size = chunk.size();
    qsizetype pos = 0;

    if (!m_pending.isEmpty()) {
        const void *newline = std::memchr(data, '\n', size_t(size));
        if (!newline) {
            m_pending.append(chunk);
            return m_state;
        }
        const qsizetype end = static_cast<const char *>(newline) - data;
        m_pending.append(data, end);
        processLine(m_pending);
        m_pending.resize(0); // keeps the capacity for the next split line
        pos = end + 1;
    }

    while (m_state == State::Open && pos < size) {
        const void *newline = std::memchr(data + pos, '\n', size_t(size - pos));
        if (!newline) {
            m_pending.append(data + pos, size - pos);
            break;
        }
        const qsizetype end = static_cast<const char *>(newline) - data;
        processLine(QByteArrayView(data + pos, end - pos));
        pos = end + 1;
    }
    return m_state;
}

EventStreamParser::State EventStreamParser::finish()
{
    if (m_state == State::Open)
        m_state = State::Ended;
    m_pending.clear();
    m_pending.squeeze();
    return m_state;
}

void EventStreamParser::processLine(QByteArrayView line)
{
    if (!line.startsWith(DataPrefix))
        return;
    // Whatever follows "data:" is trimmed, which also takes the "\r" of "\r\n" endings and
    // the optional blank after the colon.
    QByteArrayView payload = trimAscii(line.sliced(DataPrefix.size()));
    if (!payload.isEmpty()
        && (static_cast<unsigned char>(payload.front()) >= 0x80 || static_cast<unsigned char>(payload.back()) >= 0x80)) {
        // Rare: Unicode white space around the payload. Trim it the same way, in UTF-16.
        const QString text = QString::fromUtf8(payload);
        const QByteArray bytes = jsontext::trimmed(text).toUtf8();
        processPayload(bytes);
        return;
    }
    processPayload(payload);
}

void EventStreamParser::processPayload(QByteArrayView payload)
{
    if (payload == DonePayload) {
        m_state = State::Done;
        return;
    }

    QByteArrayView key;
    QByteArrayView value;
    if (splitSingleStringField(payload, &key, &value)) {
        if (key == "token") {
            // The hot path: no JSON value is built for a token.
            if (m_handlers.onToken)
                m_handlers.onToken(QString::fromUtf8(value));
            return;
        }
        const QJsonValue text(QString::fromUtf8(value));
        const QJsonValue none;
        if (key == "status")
            dispatch(text, none, none, none, none);
        else if (key == "revision")
            dispatch(none, none, text, none, none);
        else if (key == "metadata")
            dispatch(none, none, none, text, none);
        else if (key == "error")
            dispatch(none, none, none, none, text);
        return;
    }

    // Payloads that are not JSON objects carry nothing for us.
    const std::optional<QJsonObject> object = jsontext::parseObject(payload);
    if (!object)
        return;
    dispatch(field(*object, QLatin1StringView("status")), field(*object, QLatin1StringView("token")),
             field(*object, QLatin1StringView("revision")), field(*object, QLatin1StringView("metadata")),
             field(*object, QLatin1StringView("error")));
}

void EventStreamParser::dispatch(const QJsonValue &status, const QJsonValue &token, const QJsonValue &revision,
                                 const QJsonValue &metadata, const QJsonValue &error)
{
    if (!status.isNull() && m_handlers.onStatus)
        m_handlers.onStatus(status);
    if (!token.isNull() && m_handlers.onToken)
        m_handlers.onToken(jsontext::toText(token));
    if (!revision.isNull() && m_handlers.onRevision)
        m_handlers.onRevision(revision);
    if (!metadata.isNull())
        m_metadata = metadata;
    if (!error.isNull()) {
        m_error = jsontext::toText(error);
        m_state = State::Failed;
    }
}

} // namespace velko
