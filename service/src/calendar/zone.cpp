/*
 * Converts between civil dates, day numbers counted from 1970-01-01 and local wall-clock time for
 * a fixed table of zones, computing summer time from the EU rule instead of a time-zone database.
 * Zone::named copies one table entry's standard offset and summer flag, and offsetAt, toUtc,
 * localDays and localMinute derive everything from those two fields. parseDate and dateText go
 * through the same civil conversions.
 */
#include "calendar/zone.h"

#include <array>
#include <cstdio>

namespace velko::zone {

std::int64_t daysFromCivil(const Civil &date)
{
    // Howard Hinnant's days_from_civil.
    const int y = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned mp = unsigned(date.month + (date.month > 2 ? -3 : 9));
    const unsigned doy = (153 * mp + 2) / 5 + unsigned(date.day) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

Civil civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {int(std::int64_t(yoe) + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

// The +7 keeps the remainder non-negative before the epoch: weekday(0) is (0 + 7 + 4) % 7 = 4,
// Thursday, and weekday(-1) is (-1 + 11) % 7 = 3, Wednesday.
int weekday(std::int64_t days)
{
    // 1970-01-01 was a Thursday.
    return int(((days % 7) + 7 + 4) % 7);
}

namespace {

// The last Sunday of a month, 01:00 UTC: when EU summer time starts (March) and ends (October).
std::int64_t lastSundayOneUtc(int year, int month)
{
    const std::int64_t firstOfNext = daysFromCivil({month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1});
    // Sunday is 0, so stepping back weekday(last) days lands on the last Sunday: a Tuesday 31st
    // moves back two days to the 29th.
    std::int64_t last = firstOfNext - 1;
    last -= weekday(last);
    return last * 86400 + 3600;
}

// Standard offset in whole hours east of UTC, and whether the EU rule adds an hour in summer.
struct Known {
    const char *name;
    int offsetHours;
    bool summerTime;
};

constexpr std::array<Known, 12> kZones{{
    {"UTC", 0, false},
    {"Etc/UTC", 0, false},
    {"GMT", 0, false},
    {"Europe/London", 0, true},
    {"Europe/Dublin", 0, true},
    {"Europe/Copenhagen", 1, true},
    {"Europe/Oslo", 1, true},
    {"Europe/Stockholm", 1, true},
    {"Europe/Berlin", 1, true},
    {"Europe/Amsterdam", 1, true},
    {"Europe/Paris", 1, true},
    {"Europe/Helsinki", 2, true},
}};

} // namespace

std::optional<Zone> Zone::named(std::string_view name)
{
    for (const Known &known : kZones) {
        // The match is exact and case-sensitive, so "europe/berlin" finds nothing and gives
        // nullopt.
        if (name == known.name) {
            Zone zone;
            zone.m_name = known.name;
            zone.m_standardOffset = known.offsetHours * 3600;
            zone.m_summerTime = known.summerTime;
            return zone;
        }
    }
    return std::nullopt;
}

std::int64_t Zone::offsetAt(std::int64_t utc) const
{
    if (!m_summerTime)
        return m_standardOffset;
    // The division floors, so instants before the epoch fall on the previous day. Both change
    // instants are fixed in UTC, so the comparison needs no local conversion.
    const int year = civilFromDays(utc >= 0 ? utc / 86400 : (utc - 86399) / 86400).year;
    const bool summer = utc >= lastSundayOneUtc(year, 3) && utc < lastSundayOneUtc(year, 10);
    return m_standardOffset + (summer ? 3600 : 0);
}

std::int64_t Zone::toUtc(std::int64_t localDays, int minuteOfDay) const
{
    const std::int64_t wall = localDays * 86400 + std::int64_t(minuteOfDay) * 60;
    // Try the earlier offset first (the first occurrence of a repeated time), then the other.
    const std::int64_t summer = m_standardOffset + (m_summerTime ? 3600 : 0);
    // The larger offset is tried first because it gives the earlier instant. In Copenhagen on the
    // autumn day, 02:30 local maps to 00:30 UTC, which is still summer, so the first occurrence
    // wins. On the spring day, 02:30 fails both tries and falls through to 01:30 UTC, which reads
    // as 03:30 local.
    for (const std::int64_t offset : {summer, std::int64_t(m_standardOffset)}) {
        const std::int64_t utc = wall - offset;
        if (offsetAt(utc) == offset)
            return utc;
    }
    // Skipped by the spring change: the hour that does not exist moves forward by the gap.
    return wall - m_standardOffset;
}

std::int64_t Zone::localDays(std::int64_t utc) const
{
    const std::int64_t local = utc + offsetAt(utc);
    // This floors instead of truncating, so one second before the epoch, local -1, is day -1
    // rather than day 0.
    return local >= 0 ? local / 86400 : (local - 86399) / 86400;
}

int Zone::localMinute(std::int64_t utc) const
{
    const std::int64_t local = utc + offsetAt(utc);
    return int((local - localDays(utc) * 86400) / 60);
}

std::optional<std::int64_t> parseDate(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    int y = 0, m = 0, d = 0;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    // stoi cannot throw here because every position it reads was checked to be a digit.
    y = std::stoi(std::string(text.substr(0, 4)));
    m = std::stoi(std::string(text.substr(5, 2)));
    d = std::stoi(std::string(text.substr(8, 2)));
    // Allowing any day up to 31 is only a first filter; the round trip below rejects 2026-02-30,
    // which converts to 2 March and reads back as month 3.
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1970 || y > 2200)
        return std::nullopt;
    const std::int64_t days = daysFromCivil({y, m, d});
    const Civil back = civilFromDays(days);
    if (back.month != m || back.day != d)
        return std::nullopt;
    return days;
}

std::string dateText(std::int64_t days)
{
    const Civil c = civilFromDays(days);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
    return text;
}

} // namespace velko::zone
