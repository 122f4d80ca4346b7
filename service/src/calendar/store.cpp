/*
 * Reads and writes one owner's calendar data: the calendars available to them, busy time gathered
 * from events, meeting requests and bookings, and stored events together with the invitation mail
 * queued for them. busyBetween returns intervals sorted by start, which overlapsAny relies on.
 * openSlots and suggestTimes turn those intervals and a time zone into free start times.
 */
#include "calendar/store.h"

#include "auth/crypto.h"
#include "mail/samples.h"

#include <algorithm>

namespace velko::calendar {

std::vector<Calendar> calendarsOf(Connection &db, const Owner &me)
{
    std::vector<Calendar> out;
    {
        // Each mail integration counts as a primary calendar whose id is its address and whose
        // name is the display name, or the address when that is empty, with no colour.
        auto st = db.query("SELECT id, integration_type, email, COALESCE(NULLIF(display_name, ''), email) FROM integrations"
                           " WHERE user_id = ? AND tenant_id = ? AND integration_type IN ('outlook', 'gmail')"
                           " ORDER BY id",
                           me.userId, me.tenantId);
        while (st.step())
            out.push_back({st.int64(0), st.text(1), st.text(2), st.text(3), "", true});
    }
    // Calendars stored under an integration come next, taking their provider from the joined
    // integration, and are never primary.
    auto st = db.query("SELECT c.integration_id, i.integration_type, c.calendar_id, c.name, COALESCE(c.color, '')"
                       " FROM calendars c JOIN integrations i ON i.id = c.integration_id"
                       " WHERE c.user_id = ? AND c.tenant_id = ? ORDER BY c.id",
                       me.userId, me.tenantId);
    while (st.step())
        out.push_back({st.int64(0), st.text(1), st.text(2), st.text(3), st.text(4), false});
    return out;
}

std::optional<Calendar> resolveCalendar(const std::vector<Calendar> &calendars, const std::string &provider,
                                        const std::string &calendarId)
{
    for (const Calendar &c : calendars) {
        // An empty provider matches any entry; "primary" picks the first primary entry, and any
        // other id must match exactly, with calendarsOf's order deciding among several matches.
        if (!provider.empty() && c.provider != provider)
            continue;
        if (calendarId == "primary" ? c.primary : c.id == calendarId)
            return c;
    }
    return std::nullopt;
}

std::vector<Interval> busyBetween(Connection &db, const Owner &me, std::int64_t from, std::int64_t to)
{
    std::vector<Interval> out;
    const auto collect = [&](Statement st) {
        while (st.step())
            out.push_back({st.int64(0), std::max(st.int64(1), st.int64(0))});
    };
    // An all-day entry (a delivery, a holiday) marks the day, it does not fill it.
    collect(db.query("SELECT start_time, end_time FROM calendar_events WHERE user_id = ? AND tenant_id = ?"
                     " AND all_day = 0 AND start_time < ? AND end_time > ?",
                     me.userId, me.tenantId, to, from));
    // A meeting request without an end counts as 1800 seconds long; requests that are trashed or
    // declined are not busy.
    collect(db.query("SELECT meeting_start, COALESCE(meeting_end, meeting_start + 1800) FROM emails"
                     " WHERE user_id = ? AND tenant_id = ? AND message_type = 'meetingRequest'"
                     " AND folder <> 'trash' AND meeting_start IS NOT NULL"
                     " AND COALESCE(meeting_response_status, '') <> 'declined'"
                     " AND meeting_start < ? AND COALESCE(meeting_end, meeting_start + 1800) > ?",
                     me.userId, me.tenantId, to, from));
    collect(db.query("SELECT start_time, end_time FROM calendar_bookings WHERE user_id = ? AND tenant_id = ?"
                     " AND start_time < ? AND end_time > ?",
                     me.userId, me.tenantId, to, from));
    // The list is sorted by start only and the ends stay unordered, which is why overlapsAny scans
    // every earlier entry.
    std::sort(out.begin(), out.end(), [](const Interval &a, const Interval &b) { return a.start < b.start; });
    return out;
}

std::int64_t createEvent(Connection &db, const Owner &me, const Calendar &calendar, const EventInput &input,
                         std::int64_t now)
{
    json attendees = json::array();
    for (const auto &address : input.attendees)
        attendees.push_back(address);
    // Attendees are stored as JSON array text, and each event gets a random public token with the
    // prefix "ev_".
    db.exec("INSERT INTO calendar_events (tenant_id, user_id, integration_id, calendar_id, title, description, location,"
            " attendees, start_time, end_time, all_day, public_token, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            me.tenantId, me.userId, calendar.integrationId, calendar.id, input.title, input.description, input.location,
            attendees.dump(), input.start, input.end, input.allDay, crypto::randomToken("ev_"), now, now);
    return db.lastInsertId();
}

namespace {

constexpr const char *kEventColumns =
    "SELECT id, integration_id, calendar_id, title, description, location, attendees, start_time, end_time, all_day,"
    " public_token, sequence FROM calendar_events ";

StoredEvent readEvent(Statement &st)
{
    StoredEvent e;
    e.id = st.int64(0);
    e.integrationId = st.int64(1);
    e.calendarId = st.text(2);
    e.fields.title = st.text(3);
    e.fields.description = st.text(4);
    e.fields.location = st.text(5);
    // Parsing without exceptions turns malformed text into a discarded value; anything but an
    // array yields no attendees, and items that are not strings are skipped.
    const json attendees = json::parse(st.text(6), nullptr, false);
    if (attendees.is_array())
        for (const auto &a : attendees)
            if (a.is_string())
                e.fields.attendees.push_back(a.get<std::string>());
    e.fields.start = st.int64(7);
    e.fields.end = st.int64(8);
    e.fields.allDay = st.int64(9) != 0;
    e.publicToken = st.text(10);
    e.sequence = int(st.int64(11));
    return e;
}

} // namespace

std::optional<StoredEvent> findEvent(Connection &db, const Owner &me, std::int64_t id)
{
    auto st = db.query(std::string(kEventColumns) + "WHERE id = ? AND user_id = ? AND tenant_id = ?", id, me.userId,
                       me.tenantId);
    if (!st.step())
        return std::nullopt;
    return readEvent(st);
}

std::optional<StoredEvent> findEventByToken(Connection &db, std::string_view token)
{
    // There is no owner filter here: the public token alone finds the event.
    auto st = db.query(std::string(kEventColumns) + "WHERE public_token = ?", token);
    if (!st.step())
        return std::nullopt;
    return readEvent(st);
}

void notifyAttendees(Connection &db, const Owner &me, const StoredEvent &event, const std::string &method,
                     std::int64_t now)
{
    if (event.fields.attendees.empty())
        return;
    std::string organizerName, organizerEmail;
    {
        auto st = db.query("SELECT COALESCE(NULLIF(display_name, ''), email), email FROM integrations WHERE id = ?",
                           event.integrationId);
        // Without a matching integration row, the organizer name and address stay empty.
        if (st.step()) {
            organizerName = st.text(0);
            organizerEmail = st.text(1);
        }
    }
    // Kind and subject prefix are chosen alike: cancellation for CANCEL, update once sequence is
    // above 0, invitation otherwise.
    const std::string kind = method == "CANCEL" ? "calendar_cancellation"
                           : event.sequence > 0 ? "calendar_update"
                                                : "calendar_invitation";
    const std::string subject = (method == "CANCEL" ? "Aflyst: " : event.sequence > 0 ? "Ændret: " : "Invitation: ")
        + event.fields.title;
    for (const auto &address : event.fields.attendees) {
        if (address == organizerEmail)
            continue;
        mail::samples::Invitation inv;
        inv.method = method;
        // The uid depends only on the event id, so every message for one event carries the same
        // uid and sequence orders them.
        inv.uid = "velko-event-" + idText(event.id);
        inv.summary = event.fields.title;
        inv.location = event.fields.location;
        inv.description = event.fields.description;
        inv.start = event.fields.start;
        inv.end = event.fields.end;
        inv.stamp = now;
        inv.organizerName = organizerName;
        inv.organizerEmail = organizerEmail;
        inv.attendeeName = address;
        inv.attendeeEmail = address;
        inv.sequence = event.sequence;
        // One outbox row per attendee, with the iCalendar text as its body; the attendee's address
        // also serves as their name.
        db.exec("INSERT INTO outbox (tenant_id, user_id, kind, recipient, subject, body, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?)",
                me.tenantId, me.userId, kind, address, subject, mail::samples::ics(inv), now);
    }
}

const zone::Zone &accountZone()
{
    // Built on the first call and shared by all later ones.
    static const zone::Zone zone = *zone::Zone::named("Europe/Copenhagen");
    return zone;
}

bool overlapsAny(const std::vector<Interval> &busy, std::int64_t start, std::int64_t end)
{
    // Sorted by start: only entries that start before `end` can overlap.
    const auto last = std::lower_bound(busy.begin(), busy.end(), end,
                                       [](const Interval &i, std::int64_t t) { return i.start < t; });
    for (auto it = busy.begin(); it != last; ++it)
        if (it->end > start)
            return true;
    return false;
}

std::vector<std::int64_t> openSlots(const std::vector<Interval> &busy, std::int64_t localDay, int windowStart,
                                    int windowEnd, int durationMinutes, int stepMinutes, const zone::Zone &zone,
                                    std::int64_t notBefore)
{
    std::vector<std::int64_t> out;
    // A step of 0 or less would never advance the loop, so such input returns nothing.
    if (durationMinutes <= 0 || stepMinutes <= 0)
        return out;
    // A start fits only when its whole length ends by the window end: a window from 540 to 1020
    // with 30-minute length and step gives the starts 540, 570 and so on up to 990, sixteen in
    // all.
    for (int minute = windowStart; minute + durationMinutes <= windowEnd; minute += stepMinutes) {
        const std::int64_t start = zone.toUtc(localDay, minute);
        // A start moved by the spring change is not the time the window names.
        if (zone.localMinute(start) != minute || start < notBefore)
            continue;
        const std::int64_t end = start + std::int64_t(durationMinutes) * 60;
        if (!overlapsAny(busy, start, end))
            out.push_back(start);
    }
    return out;
}

std::vector<Suggestion> suggestTimes(const std::vector<Interval> &busy, std::int64_t now, int durationMinutes,
                                     int count, int daysAhead, const zone::Zone &zone)
{
    // Suggestions fall between 07:00 and 16:00 local time in 30-minute steps, on weekdays within
    // daysAhead days of today, never before now.
    constexpr int kDayStart = 7 * 60;
    constexpr int kDayEnd = 16 * 60;
    struct Day {
        std::vector<std::int64_t> free;
        bool wholeDay = false;
        std::size_t taken = 0;
    };
    std::vector<Day> days;
    const std::int64_t today = zone.localDays(now);
    for (std::int64_t d = today; d < today + daysAhead; ++d) {
        const int wd = zone::weekday(d);
        if (wd == 0 || wd == 6)
            continue;
        Day day;
        day.free = openSlots(busy, d, kDayStart, kDayEnd, durationMinutes, 30, zone, now);
        // wholeDay holds when no busy interval touches 07:00 to 16:00; days without any free slot
        // are left out.
        day.wholeDay = !overlapsAny(busy, zone.toUtc(d, kDayStart), zone.toUtc(d, kDayEnd));
        if (!day.free.empty())
            days.push_back(std::move(day));
    }
    std::vector<Suggestion> out;
    // Round by round: each day's earliest free time, then one from its other half of
    // the day, so the suggestions reach over several days and both halves of a day.
    for (int round = 0; int(out.size()) < count; ++round) {
        bool any = false;
        for (Day &day : days) {
            if (int(out.size()) >= count)
                break;
            std::int64_t chosen = -1;
            if (round == 0) {
                chosen = day.free.front();
            } else {
                // Prefer a time at least two hours after what this day gave already.
                for (std::int64_t slot : day.free) {
                    bool clear = true;
                    // The two-hour distance is checked against every suggestion so far, from any
                    // day.
                    for (const Suggestion &s : out)
                        if (std::llabs(s.start - slot) < 2 * 3600)
                            clear = false;
                    if (clear) {
                        chosen = slot;
                        break;
                    }
                }
            }
            if (chosen < 0)
                continue;
            any = true;
            const int minute = zone.localMinute(chosen);
            // The reason names the whole day when it is untouched, else the half of the day the
            // start falls in, split at 12:00 local time.
            std::string reason = day.wholeDay ? "Hele dagen ledig"
                               : minute < 12 * 60 ? "Ledig formiddag"
                                                  : "Ledig eftermiddag";
            out.push_back({chosen, chosen + std::int64_t(durationMinutes) * 60, std::move(reason)});
            // Removing the chosen start keeps later rounds from offering it again.
            std::erase(day.free, chosen);
        }
        if (!any || round > 8)
            break;
    }
    // Rounds interleave days, so the results are sorted by start before they are returned.
    std::sort(out.begin(), out.end(), [](const Suggestion &a, const Suggestion &b) { return a.start < b.start; });
    return out;
}

} // namespace velko::calendar
