#include "test_support.h"

#include <gtest/gtest.h>

namespace velko::test {
namespace {

struct Demo {
    TestService svc{TestService::Setup{.faultInjection = true, .seedDemo = true}};
    Session me = svc.login(svc.options().demoEmail, svc.options().demoPassword);

    Reply get(const std::string &path, const std::string &token) { return svc.get("/api" + path, token); }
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
    ASSERT_EQ(calendars.size(), 1u);
    EXPECT_EQ(calendars[0]["id"], "mette@holmogsoen.dk");
    EXPECT_EQ(calendars[0]["provider"], "outlook");
    EXPECT_EQ(calendars[0]["isPrimary"], true);

    json invitation;
    for (const auto &m : demo.ok("/emails?folder=all&limit=200"))
        if (m["message_type"] == "meetingRequest" && m["meeting_response_status"].is_null() && m["folder"] != "trash")
            invitation = m;
    ASSERT_TRUE(invitation.is_object());
    const std::string start = invitation["meeting_start"];
    const std::string eventId = "meeting-" + invitation["id"].get<std::string>();
    const json day = demo.dayOf(start);
    ASSERT_TRUE(Demo::holds(day, eventId)) << day.dump();
    for (const auto &e : day) {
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
    const std::string next = isoTime(*parseIsoTime(start) + 2 * 86400);
    EXPECT_FALSE(Demo::holds(demo.dayOf(next), eventId));

    // A declined invitation leaves the calendar.
    const std::string path = "/api/emails/" + invitation["id"].get<std::string>() + "/meeting-response";
    ASSERT_EQ(demo.svc.send("POST", path, {{"action", "decline"}}, demo.me.token).status, 200);
    EXPECT_FALSE(Demo::holds(demo.dayOf(start), eventId));
}

TEST(Calendar, AnAcceptedBookingIsAnEvent)
{
    Demo demo;
    std::string mailId;
    for (const auto &m : demo.ok("/emails?folder=all&limit=200"))
        if (m["subject"] == "Tilbygning på Fyrrevej – 24 m²")
            mailId = m["id"];
    ASSERT_FALSE(mailId.empty());
    const json bookings = demo.ok("/emails/" + mailId + "/suggested-bookings")["suggested_bookings"];
    ASSERT_EQ(bookings.size(), 1u);
    const std::string start = isoTime(*parseIsoTime(bookings[0]["start_time"].get<std::string>()));
    const auto accepted = demo.svc.send("POST", "/api/bookings/" + bookings[0]["id"].get<std::string>() + "/accept",
                                        nullptr, demo.me.token);
    ASSERT_EQ(accepted.status, 200) << accepted.body;
    const json day = demo.dayOf(start);
    ASSERT_TRUE(Demo::holds(day, "booking-" + accepted.data()["event_id"].get<std::string>())) << day.dump();
}

TEST(Calendar, AsksForAValidDayAndKeepsToTheCaller)
{
    Demo demo;
    struct Case {
        const char *query;
        int status;
    };
    for (const Case c : {Case{"", 422}, Case{"?start=2025-03-14T00:00:00Z", 422},
                         Case{"?start=i%20dag&end=2025-03-14T23:59:59Z", 422},
                         Case{"?start=2025-03-15T00:00:00Z&end=2025-03-14T00:00:00Z", 422}}) {
        const auto reply = demo.get(std::string("/calendar/events") + c.query, demo.me.token);
        EXPECT_EQ(reply.status, c.status) << c.query;
        EXPECT_FALSE(reply.detail().empty()) << c.query;
    }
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

} // namespace
} // namespace velko::test
