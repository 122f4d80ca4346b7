#pragma once

// The user's calendars and their events as the service keeps them: the connected
// accounts' primary calendars (and the extra calendars beside them), the events written
// here, the meeting invitations that arrived by mail and the bookings accepted from mail.

#include "calendar/zone.h"
#include "http.h"
#include "mail/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velko::calendar {

using Owner = mail::Owner;

struct Calendar {
    std::int64_t integrationId = 0;
    std::string provider;  // outlook, gmail
    std::string id;        // the account's address for its primary calendar
    std::string name;
    std::string color;     // empty: the client picks one
    bool primary = true;
};

std::vector<Calendar> calendarsOf(Connection &db, const Owner &me);
// The calendar a request names: "primary" is the first primary calendar of that
// provider (of any provider when none is named); nothing when no calendar fits.
std::optional<Calendar> resolveCalendar(const std::vector<Calendar> &calendars, const std::string &provider,
                                        const std::string &calendarId);

struct Interval {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// Every busy time of the user that overlaps [from, to), sorted by start.
std::vector<Interval> busyBetween(Connection &db, const Owner &me, std::int64_t from, std::int64_t to);

struct EventInput {
    std::string title;
    std::string description;
    std::string location;
    std::vector<std::string> attendees;  // addresses
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool allDay = false;
};

struct StoredEvent {
    std::int64_t id = 0;
    std::int64_t integrationId = 0;
    std::string calendarId;
    EventInput fields;
    std::string publicToken;
    int sequence = 0;
};

std::int64_t createEvent(Connection &db, const Owner &me, const Calendar &calendar, const EventInput &input,
                         std::int64_t now);
std::optional<StoredEvent> findEvent(Connection &db, const Owner &me, std::int64_t id);
std::optional<StoredEvent> findEventByToken(Connection &db, std::string_view token);

// The iCalendar message for each attendee of an event (REQUEST for an invitation or a
// change, CANCEL for a cancellation), written to the outbox.
void notifyAttendees(Connection &db, const Owner &me, const StoredEvent &event, const std::string &method,
                     std::int64_t now);

// The zone the account's calendar days follow.
const zone::Zone &accountZone();

struct Suggestion {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::string reason;
};

// Free times of `durationMinutes` on the weekdays from `now` on, between 07:00 and
// 16:00 local time on half hours, spread over the days (each day's earliest first, then
// a second per day, ...), ordered by time. `busy` sorted by start.
std::vector<Suggestion> suggestTimes(const std::vector<Interval> &busy, std::int64_t now, int durationMinutes,
                                     int count, int daysAhead, const zone::Zone &zone);

// Starts on a local day, every `stepMinutes` inside [windowStart, windowEnd) minutes of
// the day, that leave room for `durationMinutes` without touching `busy` and begin at or
// after `notBefore`.
std::vector<std::int64_t> openSlots(const std::vector<Interval> &busy, std::int64_t localDay, int windowStart,
                                    int windowEnd, int durationMinutes, int stepMinutes, const zone::Zone &zone,
                                    std::int64_t notBefore);

bool overlapsAny(const std::vector<Interval> &busy, std::int64_t start, std::int64_t end);

} // namespace velko::calendar
