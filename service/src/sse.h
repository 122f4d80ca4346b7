#pragma once

// Event-stream answers: one "data: {json}" line per event, each sent to the client
// as soon as it is written, and "data: [DONE]" once the producer returns.
//
//   return Response::eventStream([](EventSink &out) {
//       out.send({{"status", "thinking"}});
//       for (const auto &word : words) {
//           if (!out.send({{"token", word}})) return;  // client went away
//           out.pause(std::chrono::milliseconds(20));
//       }
//       out.send({{"metadata", {{"draft_id", "12"}}}});
//   });

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace velko {

class EventSink {
public:
    virtual ~EventSink() = default;

    // Sends one event; false once the stream is closed (client gone, server stopping,
    // or a fault cut it), after which the producer should return.
    bool send(const nlohmann::json &event);
    // Sends a raw payload after "data: " (for example a deliberately broken line).
    bool sendPayload(std::string_view payload);
    // Waits between events; returns early (false) when the server is stopping.
    virtual bool pause(std::chrono::milliseconds duration) = 0;
    [[nodiscard]] virtual bool open() const = 0;

protected:
    // Writes "data: <payload>\n\n" and flushes it.
    virtual bool writeEvent(std::string_view payload) = 0;
};

// Adapts a byte writer to EventSink; used by the server and by tests.
class WriterEventSink : public EventSink {
public:
    using Writer = std::function<bool(std::string_view bytes)>;
    using Pauser = std::function<bool(std::chrono::milliseconds)>;

    // `cutAfter`: the stream counts as broken after this many events (fault switch).
    WriterEventSink(Writer writer, Pauser pauser, int cutAfter = -1);

    // Fault switch: after `events` events the stream fails with {"error": detail}
    // (then "[DONE]"), whatever the producer still had to say.
    void failAfter(int events, std::string detail);

    bool pause(std::chrono::milliseconds duration) override;
    [[nodiscard]] bool open() const override { return m_open; }
    [[nodiscard]] bool cut() const { return m_cut; }
    // Writes the closing "[DONE]" unless the stream was closed or cut.
    bool finish();

protected:
    bool writeEvent(std::string_view payload) override;

private:
    Writer m_writer;
    Pauser m_pauser;
    int m_cutAfter;
    int m_failAfter = -1;
    std::string m_failDetail;
    bool m_failed = false;
    int m_sent = 0;
    bool m_open = true;
    bool m_cut = false;
};

} // namespace velko
