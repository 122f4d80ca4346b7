#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace velko {

// Wall-clock seconds since the Unix epoch. Tests move it forward to expire tokens
// without sleeping; nothing else ever sets it.
class Clock {
public:
    [[nodiscard]] std::int64_t now() const
    {
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count()
            + m_offset.load(std::memory_order_relaxed);
    }

    void advance(std::int64_t seconds) { m_offset.fetch_add(seconds, std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> m_offset{0};
};

} // namespace velko
