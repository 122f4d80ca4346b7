/*
 * Writes one timestamped line per message to standard error and drops messages below a
 * process-wide level that any thread may change.
 */
#include "log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace velko::log {

namespace {
// Atomic so setLevel and enabled can race without a lock; relaxed order is enough because only the
// value itself is read.
std::atomic<LogLevel> g_level{LogLevel::Info};
std::mutex g_mutex;

const char *name(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
    }
    return "?";
}
} // namespace

void setLevel(LogLevel level) { g_level = level; }

// Passes levels at or above the set one, by the enum's declared order.
bool enabled(LogLevel level) { return level >= g_level.load(std::memory_order_relaxed); }

void write(LogLevel level, std::string_view message)
{
    if (!enabled(level))
        return;
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(millis));
    std::string line;
    line.reserve(message.size() + 40);
    line.append(stamp).append(" ").append(name(level)).append(" ").append(message).append("\n");
    // The line is built before locking, so the lock guards only the write and whole lines never
    // interleave across threads.
    std::lock_guard lock(g_mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace velko::log
