#pragma once

// Local time in the few zones the service's users and their guests live in, without a
// time-zone database: UTC and the European zones that share the EU summer-time rule.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velko::zone {

struct Civil {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
};

// Days since 1970-01-01 of a civil date, and back.
std::int64_t daysFromCivil(const Civil &date);
Civil civilFromDays(std::int64_t days);
// 0 Sunday .. 6 Saturday.
int weekday(std::int64_t days);

class Zone {
public:
    // "UTC", "Europe/Copenhagen", ... ; empty for a name this service does not know.
    static std::optional<Zone> named(std::string_view name);

    // Seconds to add to UTC for local time at that instant.
    [[nodiscard]] std::int64_t offsetAt(std::int64_t utc) const;
    // The instant of a local wall-clock time. A time skipped by the spring change moves
    // forward to the first valid one; a repeated autumn time takes its first occurrence.
    [[nodiscard]] std::int64_t toUtc(std::int64_t localDays, int minuteOfDay) const;
    // The local date (days since the epoch) and minute of day of an instant.
    [[nodiscard]] std::int64_t localDays(std::int64_t utc) const;
    [[nodiscard]] int localMinute(std::int64_t utc) const;
    [[nodiscard]] const std::string &name() const { return m_name; }

private:
    std::string m_name;
    int m_standardOffset = 0;  // seconds
    bool m_summerTime = false;
};

// "2026-03-14" → days since the epoch.
std::optional<std::int64_t> parseDate(std::string_view text);
std::string dateText(std::int64_t days);

} // namespace velko::zone
