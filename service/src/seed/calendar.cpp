// A carpenter's calendar around the day the service starts: site visits, customer
// meetings, deliveries (on a second calendar), the Monday meeting, overlapping meetings,
// an all-day delivery, a three-day site job, a delivery across midnight; three booking
// links with weekday hours 07:00-15:00 and bookings by the people the mail comes from.

#include "calendar/bookings.h"
#include "options.h"
#include "seed/seed.h"

namespace velko {

namespace {

// Turns a week offset, a day offset from this week's Monday and a clock text into a UTC time in
// the account's zone.
struct Place {
    std::int64_t monday = 0;  // local days since the epoch of this week's Monday
    const zone::Zone *zone = nullptr;
    std::int64_t at(int week, int day, const std::string &clock) const
    {
        // A clock text that parseClock rejects falls back to minute 0, the start of that day; week
        // 1, day 2 is the local day monday + 9.
        return zone->toUtc(monday + week * 7 + day, bookings::parseClock(clock).value_or(0));
    }
};

} // namespace

void seedDemoCalendar(SeedContext &c)
{
    const json data = seedFile("seed/calendar.json");
    Connection &db = c.db;
    const calendar::Owner me{c.tenantId, c.userId};
    auto calendars = calendar::calendarsOf(db, me);
    // Without any calendar there is nothing to attach events to, so the whole calendar seeding is
    // skipped.
    if (calendars.empty())
        return;
    // The first calendar returned is used as the primary one, and the second calendar is inserted
    // under the same integration.
    const calendar::Calendar primary = calendars.front();
    const json &second = data.at("second_calendar");
    db.exec("INSERT INTO calendars (tenant_id, user_id, integration_id, calendar_id, name, color) VALUES (?, ?, ?, ?, ?, ?)",
            c.tenantId, c.userId, primary.integrationId, second.at("id").get<std::string>(),
            second.at("name").get<std::string>(), second.at("color").get<std::string>());
    // The list is read again so calendarNamed can also find the calendar just inserted.
    calendars = calendar::calendarsOf(db, me);
    // Looks a calendar up by its id; an unknown id falls back to the primary calendar.
    const auto calendarNamed = [&](const std::string &id) {
        for (const auto &cal : calendars)
            if (cal.id == id)
                return cal;
        return primary;
    };

    const zone::Zone &zone = calendar::accountZone();
    const std::int64_t today = zone.localDays(c.now);
    // If weekday counts Sunday as 0, (weekday + 6) % 7 is the number of days back to Monday: a
    // Wednesday (3) gives 2, a Sunday (0) gives 6.
    Place place{today - (zone::weekday(today) + 6) % 7, &zone};

    const auto add = [&](const json &e, int week) {
        calendar::EventInput in;
        in.title = e.at("title").get<std::string>();
        in.location = e.value("location", "");
        in.description = e.value("description", "");
        for (const auto &a : e.value("attendees", json::array()))
            in.attendees.push_back(a.get<std::string>());
        in.allDay = e.value("all_day", false);
        in.start = place.at(week, e.at("day").get<int>(), e.at("start").get<std::string>());
        in.end = in.start + e.at("minutes").get<std::int64_t>() * 60;
        // An all-day event ends at 00:00 after the whole days it covers: day 2 with 1440 minutes
        // ends at the start of day 3, and 4320 minutes (three days) ends at the start of day 5.
        if (in.allDay)
            in.end = place.at(week, e.at("day").get<int>() + int(e.at("minutes").get<int>() / 1440), "00:00");
        // Events are dated as created two weeks ago; an entry without "calendar" goes to the
        // primary calendar.
        calendar::createEvent(db, me, calendarNamed(e.value("calendar", primary.id)), in, c.now - 14 * 86400);
    };
    // A weekly entry is added once for each week from from_week to to_week inclusive; a range with
    // to_week below from_week adds nothing.
    for (const auto &w : data.at("weekly"))
        for (int week = w.at("from_week").get<int>(); week <= w.at("to_week").get<int>(); ++week)
            add(w, week);
    for (const auto &e : data.at("events"))
        add(e, e.at("week").get<int>());

    // The people the mail comes from book the meetings.
    std::vector<std::pair<std::string, std::string>> guests;
    {
        // At most 12 distinct sender addresses that have a name, ordered by their first mail.
        auto st = db.query("SELECT from_name, from_email FROM emails WHERE user_id = ? AND direction = 'incoming'"
                           " AND from_name <> '' GROUP BY from_email ORDER BY MIN(id) LIMIT 12",
                           c.userId);
        while (st.step())
            guests.emplace_back(st.text(0), st.text(1));
    }
    // A single fixed guest is used when no named incoming mail exists, which also keeps the modulo
    // below from dividing by zero.
    if (guests.empty())
        guests.emplace_back("Jens Kristensen", "jens@kristensen-ejendomme.dk");

    const std::string handle = bookings::handleFor(db, me);
    std::vector<std::pair<std::int64_t, json>> links;
    for (const auto &l : data.at("links")) {
        // Each link is dated 20 days after the one before: the first 90 days ago, the second 70,
        // the third 50.
        db.exec("INSERT INTO booking_links (tenant_id, user_id, handle, slug, name, description, duration_minutes,"
                " location, is_active, calendar_integration_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                c.tenantId, c.userId, handle, l.at("slug").get<std::string>(), l.at("name").get<std::string>(),
                l.value("description", ""), l.at("minutes").get<int>(), l.value("location", ""), l.value("active", true),
                primary.integrationId, c.now - (90 - std::int64_t(links.size()) * 20) * 86400);
        const std::int64_t id = db.lastInsertId();
        // Every link gets a row for all seven day numbers with 07:00-15:00; only day numbers 1 to
        // 5 are enabled.
        for (int d = 0; d < 7; ++d)
            db.exec("INSERT INTO booking_availability (link_id, day_of_week, start_time, end_time, is_enabled)"
                    " VALUES (?, ?, '07:00', '15:00', ?)",
                    id, d, d >= 1 && d <= 5);
        links.emplace_back(id, l);
    }
    std::size_t n = 0;
    for (const auto &b : data.at("bookings")) {
        // "link" indexes the links in file order; links.at throws for an index past the end.
        const auto &[linkId, link] = links.at(b.at("link").get<std::size_t>());
        // Guests are handed out in turn: with 3 guests the fourth booking gets the first guest
        // again.
        const auto &[name, email] = guests[n++ % guests.size()];
        calendar::EventInput in;
        in.title = link.at("name").get<std::string>() + ": " + name;
        in.location = link.value("location", "");
        in.attendees = {email};
        in.start = place.at(b.at("week").get<int>(), b.at("day").get<int>(), b.at("start").get<std::string>());
        in.end = in.start + link.at("minutes").get<std::int64_t>() * 60;
        // The event and its booking are both dated 20 days ago, and the booking row points to the
        // new event.
        const std::int64_t eventId = calendar::createEvent(db, me, primary, in, c.now - 20 * 86400);
        db.exec("INSERT INTO bookings (tenant_id, user_id, link_id, event_id, guest_name, guest_email, scheduled_start,"
                " scheduled_end, status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'confirmed', ?)",
                c.tenantId, c.userId, linkId, eventId, name, email, in.start, in.end, c.now - 20 * 86400);
    }

    // The e-mail assistant books meetings: its calendar_booking switch is on.
    {
        auto st = db.query("SELECT config FROM agents WHERE user_id = ? AND agent_type = 'vevavuzure'", c.userId);
        // Parsing does not throw; malformed text yields a discarded value, and a missing row
        // yields an empty object.
        json config = st.step() ? json::parse(st.text(0), nullptr, false) : json::object();
        // The UPDATE branch is taken only when the row exists and its config parsed as an object.
        const bool exists = !config.is_discarded() && config.is_object() && db.query(
            "SELECT 1 FROM agents WHERE user_id = ? AND agent_type = 'vevavuzure'", c.userId).step();
        if (!config.is_object())
            config = json::object();
        // Only the calendar_booking key is replaced; any other keys of an existing object config
        // are kept.
        config["calendar_booking"] = {{"enabled", true}};
        if (exists)
            db.exec("UPDATE agents SET config = ? WHERE user_id = ? AND agent_type = 'vevavuzure'", config.dump(), c.userId);
        else
            db.exec("INSERT INTO agents (tenant_id, user_id, name, agent_type, config, created_at, updated_at)"
                    " VALUES (?, ?, 'E-mail-assistent', 'vevavuzure', ?, ?, ?)",
                    c.tenantId, c.userId, config.dump(), c.now, c.now);
    }

    // A large calendar for the benchmarks: 3 000 events over this month and the next.
    if (c.options.seedSize > 0) {
        // Every third generated event goes to the second calendar, the rest to the primary one.
        const auto vaerksted = calendarNamed(second.at("id").get<std::string>());
        for (int i = 0; i < 3000; ++i) {
            calendar::EventInput in;
            in.title = "Opgave " + std::to_string(i + 1);
            in.location = "Plads " + std::to_string(i % 40 + 1);
            // day cycles over 42 days from last week's Monday, six weeks in all.
            const int day = i % 42;
            // Start minutes step by 37 within the 12 hours from 06:00 and are rounded down to a
            // quarter hour: i = 1 gives 397, stored as 390 (06:30).
            const int minute = 6 * 60 + (i * 37) % (12 * 60);
            in.start = zone.toUtc(place.monday - 7 + day, minute - minute % 15);
            // Durations cycle through 30, 45, 60 and 75 minutes.
            in.end = in.start + (30 + (i % 4) * 15) * 60;
            calendar::createEvent(db, me, i % 3 == 0 ? vaerksted : primary, in, c.now);
        }
    }
}

} // namespace velko
