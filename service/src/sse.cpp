/*
 * Frames events as event-stream lines over a byte writer. Every event goes through writeEvent(),
 * which counts events that were written and closes the stream for good once a cut or fail
 * threshold is reached or the writer or pauser fails. finish() writes the end marker only if the
 * stream is still open.
 */
#include "sse.h"

#include <string>

namespace velko {

bool EventSink::send(const nlohmann::json &event)
{
    // Compact one-line output keeps a newline from splitting the data line; invalid UTF-8 is
    // replaced instead of throwing, and non-ASCII stays unescaped.
    return writeEvent(event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool EventSink::sendPayload(std::string_view payload) { return writeEvent(payload); }

WriterEventSink::WriterEventSink(Writer writer, Pauser pauser, int cutAfter)
    : m_writer(std::move(writer)), m_pauser(std::move(pauser)), m_cutAfter(cutAfter)
{
}

void WriterEventSink::failAfter(int events, std::string detail)
{
    m_failAfter = events;
    m_failDetail = std::move(detail);
}

bool WriterEventSink::pause(std::chrono::milliseconds duration)
{
    if (!m_open)
        return false;
    if (!m_pauser(duration))
        m_open = false;
    return m_open;
}

bool WriterEventSink::writeEvent(std::string_view payload)
{
    if (!m_open)
        return false;
    if (m_cutAfter >= 0 && m_sent >= m_cutAfter) {
        m_open = false;
        m_cut = true;
        return false;
    }
    // With failAfter(2, d), the third event becomes the error line plus [DONE] and the stream
    // closes; m_failed makes this fire once.
    if (m_failAfter >= 0 && m_sent >= m_failAfter && !m_failed) {
        m_failed = true;
        const std::string error = nlohmann::json({{"error", m_failDetail}}).dump();
        const bool written = m_writer("data: " + error + "\n\n");
        m_open = false;
        if (written)
            m_writer("data: [DONE]\n\n");
        m_cut = !written;
        return false;
    }
    std::string line;
    line.reserve(payload.size() + 8);
    line.append("data: ").append(payload).append("\n\n");
    if (!m_writer(line)) {
        m_open = false;
        return false;
    }
    ++m_sent;
    return true;
}

bool WriterEventSink::finish()
{
    // A failed stream already wrote its own [DONE] if the error line got through, so the result
    // only reflects that write.
    if (m_failed)
        return !m_cut;
    if (!m_open)
        return false;
    // The end marker counts as a line for a cut: a stream cut after all its events
    // still ends without it, which is what a dropped connection looks like.
    return writeEvent("[DONE]");
}

} // namespace velko
