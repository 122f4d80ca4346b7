/*
 * Tests calendar, booking-link and time-zone behaviour against a TestService seeded with demo
 * data. Demo logs in as the seeded demo user and wraps GET calls under /api; dayOf and holds let
 * tests ask whether an event id appears on a UTC day. Tests act through mail, bookings or direct
 * event writes, then read events back through /calendar/events. They also check that other
 * accounts reach none of it, and read the outbox for mail sent to attendees and guests. The last
 * test checks Zone::toUtc across Copenhagen's daylight-saving changes.
 */
#include "test_support.h"

#include "calendar/zone.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace velko::test {
namespace {

// Each test builds its own seeded service. Members initialise in declaration order, so svc exists
// before me logs in.
struct Demo {
    TestService svc{TestService::Setup{.faultInjection = true, .seedDemo = true}};
    Session me = svc.login(svc.options().demoEmail, svc.options().demoPassword);

    Reply get(const std::string &path, const std::string &token) { return svc.get("/api" + path, token); }
    // GETs with the demo session. It records a failure unless the status is 200, and returns the
    // reply's data either way.
    json ok(const std::string &path)
    {
        auto reply = get(path, me.token);
        EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
        return reply.data();
    }
    // The events of the UTC day a time falls on.
    json dayOf(const std::string &iso, const std::string &extra = "")
    {
        const std::string day = iso.substr(0, 10);
        return ok("/calendar/events?start=" + day + "T00:00:00.000Z&end=" + day + "T23:59:59.999Z" + extra);
    }
    // Linear search for an event with the given id.
    static bool holds(const json &events, const std::string &id)
    {
        for (const auto &e : events)
            if (e["id"] == id)
                return true;
        return false;
    }
};

TEST(Calendar, TheMailboxIsThePrimaryCalendarAndItsInvitationsItsEvents)
{
    Demo demo;
    const json calendars = demo.ok("/calendar/connected");
    // The seeded demo has two connected calendars; the first listed is primary and is keyed by the
    // demo mailbox address.
    ASSERT_EQ(calendars.size(), 2u);
    EXPECT_EQ(calendars[0]["id"], "mette@holmogsoen.dk");
    EXPECT_EQ(calendars[0]["provider"], "outlook");
    EXPECT_EQ(calendars[0]["isPrimary"], true);
    EXPECT_EQ(calendars[1]["isPrimary"], false);

    json invitation;
    // Picks an unanswered meeting request outside trash. Later matches overwrite earlier ones, so
    // the last one listed is used.
    for (const auto &m : demo.ok("/emails?folder=all&limit=200"))
        if (m["message_type"] == "meetingRequest" && m["meeting_response_status"].is_null() && m["folder"] != "trash")
            invitation = m;
    ASSERT_TRUE(invitation.is_object());
    const std::string start = invitation["meeting_start"];
    // Invitation events carry the id "meeting-" plus the mail's id.
    const std::string eventId = "meeting-" + invitation["id"].get<std::string>();
    const json day = demo.dayOf(start);
    ASSERT_TRUE(Demo::holds(day, eventId)) << day.dump();
    for (const auto &e : day) {
        // Every event on the day, not only the invitation, must have the full set of fields.
        for (const char *field : {"id", "title", "start", "end", "allDay", "provider", "calendarId", "location", "attendees"})
            EXPECT_TRUE(e.contains(field)) << field;
        if (e["id"] == eventId) {
            EXPECT_EQ(e["title"], invitation["subject"]);
            EXPECT_EQ(e["start"], start);
            EXPECT_EQ(e["calendarId"], "mette@holmogsoen.dk");
        }
    }
    // Asked by the calendar's id it is there; by another id, or the day after, it is not.
    EXPECT_TRUE(Demo::holds(demo.dayOf(start, "&calendar_ids=x@y.dk,mette@holmogsoen.dk"), eventId));
    EXPECT_FALSE(Demo::holds(demo.dayOf(start, "&calendar_ids=x@y.dk"), eventId));
    EXPECT_FALSE(Demo::holds(demo.dayOf(start, "&providers=gmail"), eventId));
    // Two days after the start falls on another UTC date, so dayOf asks for a day without the
    // event's start.
    const std::string next = isoTime(*parseIsoTime(start) + 2 * 86400);
    EXPECT_FALSE(Demo::holds(demo.dayOf(next), eventId));

    // A declined invitation leaves the calendar.
    const std::string path = "/api/emails/" + invitation["id"].get<std::string>() + "/meeting-response";
    // Declining goes through the mail's meeting-response endpoint, not the calendar.
    ASSERT_EQ(demo.svc.send("POST", path, {{"action", "decline"}}, demo.me.token).status, 200);
    EXPECT_FALSE(Demo::holds(demo.dayOf(start), eventId));
}

TEST(Calendar, AnAcceptedBookingIsAnEvent)
{
    Demo demo;
    std::string mailId;
    // Finds the seeded mail by its exact subject, so the test depends on the demo data holding it.
    for (const auto &m : demo.ok("/emails?folder=all&limit=200"))
        if (m["subject"] == "Tilbygning på Fyrrevej – 24 m²")
            mailId = m["id"];
    ASSERT_FALSE(mailId.empty());
    const json bookings = demo.ok("/emails/" + mailId + "/suggested-bookings")["suggested_bookings"];
    ASSERT_EQ(bookings.size(), 1u);
    // Re-printing through isoTime gives a UTC time, so its first ten characters are the UTC date
    // that dayOf needs.
    const std::string start = isoTime(*parseIsoTime(bookings[0]["start_time"].get<std::string>()));
    const auto accepted = demo.svc.send("POST", "/api/bookings/" + bookings[0]["id"].get<std::string>() + "/accept",
                                        nullptr, demo.me.token);
    ASSERT_EQ(accepted.status, 200) << accepted.body;
    const json day = demo.dayOf(start);
    // An accepted booking shows as an event with the id "booking-" plus the event_id the accept
    // reply returns.
    ASSERT_TRUE(Demo::holds(day, "booking-" + accepted.data()["event_id"].get<std::string>())) << day.dump();
}

TEST(Calendar, AsksForAValidDayAndKeepsToTheCaller)
{
    Demo demo;
    struct Case {
        const char *query;
        int status;
    };
    // A missing start or end, an unreadable start, and an end before the start are each 422 with a
    // detail.
    for (const Case c : {Case{"", 422}, Case{"?start=2025-03-14T00:00:00Z", 422},
                         Case{"?start=i%20dag&end=2025-03-14T23:59:59Z", 422},
                         Case{"?start=2025-03-15T00:00:00Z&end=2025-03-14T00:00:00Z", 422}}) {
        const auto reply = demo.get(std::string("/calendar/events") + c.query, demo.me.token);
        EXPECT_EQ(reply.status, c.status) << c.query;
        EXPECT_FALSE(reply.detail().empty()) << c.query;
    }
    // Without a token both calendar endpoints answer 401.
    EXPECT_EQ(demo.get("/calendar/connected", "").status, 401);
    EXPECT_EQ(demo.get("/calendar/events?start=2020-01-01T00:00:00Z&end=2040-01-01T00:00:00Z", "").status, 401);
    // Someone else has no mailbox, so no calendar and none of the demo's events.
    const Session other = demo.svc.signup("ida@andetfirma.dk");
    EXPECT_TRUE(demo.get("/calendar/connected", other.token).data().empty());
    const auto all = demo.get("/calendar/events?start=2000-01-01T00:00:00Z&end=2100-01-01T00:00:00Z", other.token);
    EXPECT_EQ(all.status, 200);
    EXPECT_TRUE(all.data().empty());
    EXPECT_FALSE(demo.ok("/calendar/events?start=2000-01-01T00:00:00Z&end=2100-01-01T00:00:00Z").empty());
}

// Outbox mails to one recipient as (kind, body) pairs, oldest first.
std::vector<std::pair<std::string, std::string>> outboxFor(TestService &svc, const std::string &recipient)
{
    std::vector<std::pair<std::string, std::string>> out;
    auto st = svc.database().lease()->query("SELECT kind, body FROM outbox WHERE recipient = ? ORDER BY id", recipient);
    while (st.step())
        out.emplace_back(st.text(0), st.text(1));
    return out;
}

TEST(Calendar, WrittenEventsAreChangedAndCancelledWithTheirAttendeesTold)
{
    Demo demo;
    // The title holds angle brackets to test escaping on the public page, and the times carry a
    // +01:00 offset.
    const json event{{"title", "Tilbud <Lystrup>"}, {"start", "2030-03-04T09:00:00+01:00"},
                     {"end", "2030-03-04T10:00:00+01:00"}, {"provider", "outlook"}, {"calendar_id", "primary"},
                     {"attendees", json::array({"kunde@lystrup.dk"})}, {"location", "Lystrup"}};
    const auto created = demo.svc.send("POST", "/api/calendar/events", event, demo.me.token);
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string id = created.data()["id"];
    json found;
    for (const auto &e : demo.dayOf("2030-03-04T08:00:00Z"))
        if (e["id"] == id)
            found = e;
    ASSERT_TRUE(found.is_object());
    EXPECT_EQ(found["start"], "2030-03-04T08:00:00Z");  // the offset was kept
    EXPECT_EQ(found["calendarId"], "mette@holmogsoen.dk");

    // The event's page is public, read-only and escapes what the user wrote.
    const std::string link = found["htmlLink"];
    // htmlLink must be an absolute link under the service's base URL; the path after it is fetched
    // without a token.
    ASSERT_EQ(link.rfind(demo.svc.baseUrl() + "/event/", 0), 0u) << link;
    const auto page = demo.svc.get(link.substr(demo.svc.baseUrl().size()));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Tilbud &lt;Lystrup&gt;"), std::string::npos);
    EXPECT_EQ(page.body.find("<Lystrup>"), std::string::npos);
    // Attendee addresses are not shown on the public page.
    EXPECT_EQ(page.body.find("kunde@lystrup.dk"), std::string::npos);
    EXPECT_EQ(demo.svc.get("/event/ev_unknown").status, 404);

    // Update, then delete; each step mails the attendee.
    ASSERT_EQ(demo.svc.send("PUT", "/api/calendar/events/" + id,
                            {{"title", "Tilbud"}, {"start", "2030-03-04T11:00:00Z"}, {"end", "2030-03-04T11:30:00Z"},
                             {"provider", "outlook"}, {"calendar_id", "primary"}},
                            demo.me.token).status,
              200);
    ASSERT_EQ(demo.svc.send("DELETE", "/api/calendar/events/" + id + "?provider=outlook&calendar_id=primary", nullptr,
                            demo.me.token).status,
              200);
    EXPECT_FALSE(Demo::holds(demo.dayOf("2030-03-04T08:00:00Z"), id));
    const auto mails = outboxFor(demo.svc, "kunde@lystrup.dk");
    // Create, update and cancel each queue one mail, in that order, with the matching METHOD line.
    // The update's body carries the new start in UTC.
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[0].first, "calendar_invitation");
    EXPECT_NE(mails[0].second.find("METHOD:REQUEST"), std::string::npos);
    EXPECT_EQ(mails[1].first, "calendar_update");
    EXPECT_NE(mails[1].second.find("DTSTART:20300304T110000Z"), std::string::npos);
    EXPECT_EQ(mails[2].first, "calendar_cancellation");
    EXPECT_NE(mails[2].second.find("METHOD:CANCEL"), std::string::npos);

    // Invitations belong to their organiser; other accounts reach nothing.
    EXPECT_EQ(demo.svc.send("PUT", "/api/calendar/events/meeting-1", {{"title", "x"}}, demo.me.token).status, 409);
    // An account without a connected calendar cannot create the event (422), and deleting the
    // demo's event from it answers 404.
    const Session other = demo.svc.signup("ida@andetfirma.dk");
    EXPECT_EQ(demo.svc.send("POST", "/api/calendar/events", event, other.token).status, 422);
    const auto again = demo.svc.send("POST", "/api/calendar/events", event, demo.me.token);
    EXPECT_EQ(demo.svc.send("DELETE", "/api/calendar/events/" + again.data()["id"].get<std::string>(), nullptr,
                            other.token).status,
              404);
    // An end before its start is refused.
    json backwards = event;
    backwards["end"] = "2030-03-04T08:00:00Z";
    EXPECT_EQ(demo.svc.send("POST", "/api/calendar/events", backwards, demo.me.token).status, 422);
}

TEST(Calendar, SuggestedTimesAreFreeWorkingHoursSpreadOverDays)
{
    Demo demo;
    // Asks for five 30-minute suggestions within the next 14 days.
    const auto reply = demo.svc.send("POST", "/api/calendar/suggest-times",
                                     {{"duration_minutes", 30}, {"num_suggestions", 5}, {"days_ahead", 14}},
                                     demo.me.token);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const json suggestions = reply.data()["suggestions"];
    ASSERT_EQ(suggestions.size(), 5u);
    // Each suggestion is checked in Copenhagen local time: weekday numbers 1 to 5, and no overlap
    // with any timed event.
    const auto zone = *zone::Zone::named("Europe/Copenhagen");
    std::set<std::int64_t> days;
    for (const auto &s : suggestions) {
        const auto start = *parseIsoTime(s["start"].get<std::string>());
        const auto end = *parseIsoTime(s["end"].get<std::string>());
        EXPECT_EQ(end - start, 1800);
        const int weekday = zone::weekday(zone.localDays(start));
        EXPECT_TRUE(weekday >= 1 && weekday <= 5) << s;
        // Local minutes of the day: 7 * 60 = 420 is 07:00 and 16 * 60 = 960 is 16:00. Since start
        // + 30 must be at most 960, the latest start is 15:30.
        EXPECT_GE(zone.localMinute(start), 7 * 60) << s;
        EXPECT_LE(zone.localMinute(start) + 30, 16 * 60) << s;
        EXPECT_FALSE(s["reasons"][0].get<std::string>().empty());
        days.insert(zone.localDays(start));
        // Events from three days either side are fetched so any event overlapping the slot is
        // seen; all-day events are not counted as busy.
        const std::string from = isoTime(start - 3 * 86400), to = isoTime(end + 3 * 86400);
        for (const auto &e : demo.ok("/calendar/events?start=" + from + "&end=" + to)) {
            if (e["allDay"] == true)
                continue;
            const auto es = *parseIsoTime(e["start"].get<std::string>());
            const auto ee = *parseIsoTime(e["end"].get<std::string>());
            // Two intervals overlap when each starts before the other ends; touching ends are
            // allowed.
            EXPECT_FALSE(es < end && ee > start) << s << " overlaps " << e["title"];
        }
    }
    // The five suggestions fall on at least three distinct local days.
    EXPECT_GE(days.size(), 3u);
}

TEST(Bookings, LinksTheirSlugsAndTheWeekAsAList)
{
    Demo demo;
    const json links = demo.ok("/booking-links");
    // Three seeded links. The first builds its public URL from the user and link slugs, and the
    // third is inactive.
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0]["booking_url"], demo.svc.baseUrl() + "/book/mette-holm/besigtigelse");
    EXPECT_EQ(links[2]["is_active"], false);
    struct Case {
        const char *slug;
        int status;
    };
    // The first "ny-tid" is created and the repeat conflicts. A slug of only dashes, one with a
    // space and a non-ASCII letter, and a path-like one are refused.
    for (const Case c : {Case{"ny-tid", 201}, Case{"ny-tid", 409}, Case{"---", 422}, Case{"Mit Møde", 422},
                         Case{"../x", 422}}) {
        const auto reply = demo.svc.send("POST", "/api/booking-links",
                                         {{"name", "Ny tid"}, {"slug", c.slug}, {"duration_minutes", 30}}, demo.me.token);
        EXPECT_EQ(reply.status, c.status) << c.slug << " " << reply.body;
    }
    const std::string id = links[0]["id"];
    // Only days 1 and 6 are sent. The reply lists all seven days indexed by day_of_week, and the
    // others keep their values.
    const json week = json::array({{{"day_of_week", 1}, {"start_time", "08:00"}, {"end_time", "12:00"}, {"is_enabled", true}},
                                   {{"day_of_week", 6}, {"start_time", "09:00"}, {"end_time", "12:00"}, {"is_enabled", true}}});
    ASSERT_EQ(demo.svc.send("PUT", "/api/booking-links/" + id + "/availability", week, demo.me.token).status, 200);
    const json settings = demo.ok("/booking-links/" + id + "/availability")["settings"];
    ASSERT_EQ(settings.size(), 7u);
    EXPECT_EQ(settings[1]["start_time"], "08:00");
    EXPECT_EQ(settings[6]["is_enabled"], true);
    EXPECT_EQ(settings[2]["start_time"], "07:00");  // untouched days keep theirs
    // A day number of 7, a window ending before it starts, and an empty list are each refused.
    for (const json &bad : {json::array({{{"day_of_week", 7}, {"start_time", "08:00"}, {"end_time", "12:00"}, {"is_enabled", true}}}),
                            json::array({{{"day_of_week", 1}, {"start_time", "12:00"}, {"end_time", "08:00"}, {"is_enabled", true}}}),
                            json::array()})
        EXPECT_EQ(demo.svc.send("PUT", "/api/booking-links/" + id + "/availability", bad, demo.me.token).status, 422)
            << bad;
    // Another account gets 404, both for reading the link's bookings and for deleting it.
    const Session other = demo.svc.signup("ida@andetfirma.dk");
    EXPECT_EQ(demo.svc.get("/api/booking-links/" + id + "/bookings", other.token).status, 404);
    EXPECT_EQ(demo.svc.send("DELETE", "/api/booking-links/" + id, nullptr, other.token).status, 404);
}

TEST(Bookings, AGuestSeesOnlyFreeTimeAndTwoCannotTakeOneTime)
{
    Demo demo;
    const auto zone = *zone::Zone::named("Europe/Copenhagen");
    // The next Monday a week or more away: inside the seeded bookings' reach, and weekday hours.
    const std::int64_t now = demo.svc.server().clock().now();
    // localDays counts whole local days. Adding 8, then stepping forward to weekday 1, gives the
    // first such day at least eight local days ahead.
    std::int64_t day = zone.localDays(now) + 8;
    while (zone::weekday(day) != 1)
        ++day;
    const std::string date = zone::dateText(day);
    const std::string base = "/api/book/mette-holm/besigtigelse";
    // The public availability endpoint is called without a token.
    const auto open = demo.svc.get(base + "/availability?date=" + date + "&timezone=Europe/Copenhagen");
    ASSERT_EQ(open.status, 200) << open.body;
    const json slots = open.data()["slots"];
    ASSERT_FALSE(slots.empty());
    for (const auto &s : slots) {
        EXPECT_EQ(s.size(), 2u) << s;  // a start and an end, nothing about the calendar
        EXPECT_GE(zone.localMinute(*parseIsoTime(s["start"].get<std::string>())), 7 * 60);
    }
    // A seeded event title must not leak into the guest's reply.
    EXPECT_EQ(open.body.find("Ugemøde"), std::string::npos);
    EXPECT_EQ(demo.svc.get("/api/book/mette-holm/tilbudsmoede").status, 404);  // inactive
    // An unknown time zone and an impossible date are both 422.
    EXPECT_EQ(demo.svc.get(base + "/availability?date=" + date + "&timezone=Mars/Olympus").status, 422);
    EXPECT_EQ(demo.svc.get(base + "/availability?date=2026-02-30").status, 422);

    struct Case {
        json body;
        int status;
    };
    const std::string start = slots[0]["start"];
    // A 201-character name and a malformed address are refused. A start one minute off an offered
    // slot is a conflict (409), not a validation error.
    for (const Case &c : {Case{{{"name", std::string(201, 'a')}, {"email", "a@b.dk"}, {"start", start}}, 422},
                          Case{{{"name", "Ole"}, {"email", "ikke en adresse"}, {"start", start}}, 422},
                          Case{{{"name", "Ole"}, {"email", "a@b.dk"}, {"start", isoTime(*parseIsoTime(start) + 60)}}, 409}})
        EXPECT_EQ(demo.svc.send("POST", base, c.body).status, c.status) << c.body;

    // Two guests ask for the same time at once: one gets it.
    std::vector<int> statuses(2);
    // The threads share statuses by reference, each writing only its own index. After join, the
    // sorted pair must be exactly one 201 and one 409.
    std::vector<std::thread> guests;
    for (int i = 0; i < 2; ++i)
        guests.emplace_back([&, i] {
            statuses[i] = demo.svc.send("POST", base, {{"name", "Gæst " + std::to_string(i)},
                                                       {"email", "gaest" + std::to_string(i) + "@eksempel.dk"},
                                                       {"start", start}}).status;
        });
    for (auto &g : guests)
        g.join();
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{201, 409}));

    // The booking is a calendar event, a confirmed booking of the link and a mail to the guest.
    bool inCalendar = false;
    for (const auto &e : demo.dayOf(start))
        inCalendar = inCalendar || (e["start"] == start && e["title"].get<std::string>().rfind("Besigtigelse: Gæst", 0) == 0);
    EXPECT_TRUE(inCalendar);
    const json booked = demo.ok("/booking-links/" + demo.ok("/booking-links")[0]["id"].get<std::string>() + "/bookings");
    EXPECT_TRUE(std::any_of(booked.begin(), booked.end(), [&](const json &b) { return b["scheduled_start"] == start; }));
    // The taken slot is no longer offered: its start string is absent from the raw reply body.
    const auto later = demo.svc.get(base + "/availability?date=" + date);
    EXPECT_EQ(later.body.find("\"start\":\"" + start + "\""), std::string::npos);

    // The page a guest opens is rendered here with every text escaped.
    ASSERT_EQ(demo.svc.send("PUT", "/api/booking-links/" + demo.ok("/booking-links")[0]["id"].get<std::string>(),
                            {{"description", "<script>x</script>"}}, demo.me.token).status,
              200);
    // The page is fetched after the description is set to a script tag, which must appear escaped
    // and never raw.
    const auto page = demo.svc.get("/book/mette-holm/besigtigelse");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("&lt;script&gt;"), std::string::npos);
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    // The inactive link's page route also answers 404.
    EXPECT_EQ(demo.svc.get("/book/mette-holm/tilbudsmoede").status, 404);
}

TEST(Zone, CopenhagenDaysOf23And25Hours)
{
    // toUtc maps a local date and minute of the day to UTC. Copenhagen is UTC+1 in winter, so
    // 00:00 on 2026-12-15 is 23:00Z the day before.
    const auto zone = *zone::Zone::named("Europe/Copenhagen");
    struct Case {
        const char *date;
        int minute;
        const char *utc;
    };
    for (const Case c : {Case{"2026-03-29", 120, "2026-03-29T01:00:00Z"},   // 01:59 + 1 = skipped: moves on
                         Case{"2026-03-29", 150, "2026-03-29T01:30:00Z"},   // 02:30 does not exist → 03:30
                         Case{"2026-03-29", 180, "2026-03-29T01:00:00Z"},   // 03:00 summer time
                         Case{"2026-10-25", 150, "2026-10-25T00:30:00Z"},   // 02:30 twice: the first
                         Case{"2026-10-25", 240, "2026-10-25T03:00:00Z"},
                         Case{"2026-12-15", 0, "2026-12-14T23:00:00Z"}})
        EXPECT_EQ(isoTime(zone.toUtc(*zone::parseDate(c.date), c.minute)), c.utc) << c.date << " " << c.minute;
}

} // namespace
} // namespace velko::test
