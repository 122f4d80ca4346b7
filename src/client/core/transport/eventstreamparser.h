#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <functional>

namespace velko {

// Reads a streamed answer ("text/event-stream") chunk by chunk as the network delivers it.
// Only "data:" lines count; each carries one JSON object whose fields are handed out in a
// fixed order: status, token, revision, metadata (remembered), error (ends the stream).
// The payload "[DONE]" ends the stream as well. Once ended, further input is ignored.
//
// Chunks may split a line, or a UTF-8 character, anywhere: lines are cut as bytes at "\n"
// (which never occurs inside a multi-byte character) and decoded only when complete.
class EventStreamParser
{
public:
    enum class State {
        Open,   // more input may follow
        Done,   // "[DONE]" received
        Ended,  // the body ended without "[DONE]"
        Failed, // a payload carried `error`
    };

    struct Handlers
    {
        std::function<void(const QJsonValue &)> onStatus;
        // Tokens are text; any other value arrives as its JSON text ("5", "{…}").
        std::function<void(const QString &)> onToken;
        std::function<void(const QJsonValue &)> onRevision;
    };

    EventStreamParser() = default;
    explicit EventStreamParser(Handlers handlers);

    // Hands a chunk of the body in. Gives the state afterwards.
    State feed(QByteArrayView chunk);
    // The body ended. An unterminated last line is dropped: the service had not finished
    // writing it, and the event-stream format discards unfinished events too.
    State finish();

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool isOpen() const { return m_state == State::Open; }
    // The stream's result when it ended well: the last `metadata` received (null if none).
    [[nodiscard]] const QJsonValue &lastMetadata() const { return m_metadata; }
    // The `error` text when the state is Failed.
    [[nodiscard]] const QString &errorText() const { return m_error; }

private:
    void processLine(QByteArrayView line);
    void processPayload(QByteArrayView payload);
    void dispatch(const QJsonValue &status, const QJsonValue &token, const QJsonValue &revision,
                  const QJsonValue &metadata, const QJsonValue &error);

    Handlers m_handlers;
    QByteArray m_pending; // the start of a line whose end has not arrived yet
    State m_state = State::Open;
    bool m_atStart = true; // a byte-order mark may open the body
    QJsonValue m_metadata;
    QString m_error;
};

} // namespace velko
