#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace velko {

// Carries exactly one answer from the main thread to a waiting worker. Whatever comes after
// the first answer, after the sender end was closed, or after the worker stopped waiting is
// discarded, so a late sheet can never answer a call that already ended.
template<typename T>
class ReplyChannel
{
public:
    enum class End { Answered, TimedOut, Closed };
    struct Received
    {
        End end;
        std::optional<T> value;
    };

    // False when the answer was not taken (see above).
    bool send(T value)
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Open)
            return false;
        m_value = std::move(value);
        m_state = State::Sent;
        m_changed.notify_all();
        return true;
    }

    // The sender end goes away without an answer: the worker wakes at once.
    void close()
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Open)
            return;
        m_state = State::Closed;
        m_changed.notify_all();
    }

    // Waits for the answer until the deadline. The steady clock is monotonic: a change of
    // the wall clock neither shortens nor stretches the wait.
    Received receive(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_until(lock, deadline, [this] { return m_state != State::Open; });
        switch (m_state) {
        case State::Sent:
            m_state = State::Taken;
            return {End::Answered, std::move(m_value)};
        case State::Open:
            m_state = State::GaveUp;
            return {End::TimedOut, std::nullopt};
        case State::Closed:
        case State::Taken:
        case State::GaveUp:
            break;
        }
        return {End::Closed, std::nullopt};
    }

    [[nodiscard]] bool isOpen() const
    {
        std::lock_guard lock(m_mutex);
        return m_state == State::Open;
    }

private:
    enum class State { Open, Sent, Taken, Closed, GaveUp };
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Open;
    std::optional<T> m_value;
};

} // namespace velko
