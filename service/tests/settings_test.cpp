/*
 * Tests per-user settings records, notifications, push tokens and the demo seed through the HTTP
 * API. kRecords drives one generic test: read the defaults of a new account, write a change, then
 * check both the write's answer and a fresh read. Notification rows are inserted straight into the
 * database with notifications::add, so paging and unread counts work on known data. Other tests
 * cover refused values, single-entry switches and running the seed twice.
 */
#include "routes/notifications.h"
#include "seed/seed.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace velko::test {
namespace {

// Describes one settings endpoint, which is read with GET and written with writeMethod. defaults
// and expected list only the fields that are checked, not the whole record.
struct Record {
    const char *path;
    const char *writeMethod;
    json defaults;  // fields a new account reads
    json write;     // what is sent
    json expected;  // fields read back afterwards
};

// Where write and expected differ, the service normalises the value. "22:00" comes back as
// "22:00:00" on push preferences, while activity preferences turn "06:45:00" into "06:45". Entries
// in expected that were not written, such as draft_ready_enabled or completedGuides, must keep
// their defaults.
const Record kRecords[] = {
    {"/api/auth/preferences", "PATCH", {{"theme_preference", "system"}, {"dark_mode", false}},
     {{"theme_preference", "dark"}, {"dark_mode", true}, {"app_mode", "email"}},
     {{"theme_preference", "dark"}, {"dark_mode", true}, {"app_mode", "email"}}},
    {"/api/user/reply-language", "PATCH", {{"reply_language", "auto"}}, {{"reply_language", "sv"}},
     {{"reply_language", "sv"}}},
    {"/api/auth/push-notifications/preferences", "PATCH",
     {{"morning_ready_enabled", true}, {"briefing_time", "08:00:00"}, {"quiet_hours_start", nullptr}},
     {{"quiet_hours_start", "22:00"}, {"quiet_hours_end", "07:00:00"}, {"hot_leads_enabled", false}},
     {{"quiet_hours_start", "22:00:00"}, {"quiet_hours_end", "07:00:00"}, {"hot_leads_enabled", false},
      {"draft_ready_enabled", true}}},
    {"/api/user/activity-preferences", "PUT",
     {{"booking_auto_suggest_times", true}, {"daily_summary_enabled", false}, {"daily_summary_time", "08:00"}},
     {{"daily_summary_enabled", true}, {"daily_summary_time", "06:45:00"}},
     {{"daily_summary_enabled", true}, {"daily_summary_time", "06:45"}, {"booking_send_reminders", true}}},
    {"/api/auth/onboarding-status", "PATCH", {{"completedGuides", json::array()}, {"dismissedWelcome", false}},
     {{"dismissedWelcome", true}}, {{"dismissedWelcome", true}, {"completedGuides", json::array()}}},
    {"/api/auth/dashboard-preferences", "PUT", json::object(),
     {{"widgets", {"briefing", "tasks"}}, {"collapsed", {{"deals", true}}}},
     {{"widgets", {"briefing", "tasks"}}, {"collapsed", {{"deals", true}}}}},
};

TEST(Settings, RecordsStartFromDefaultsAndKeepWhatIsSaved)
{
    TestService svc;
    const auto s = svc.signup("settings@example.dk");
    for (const auto &r : kRecords) {
        const json before = svc.get(r.path, s.token).data();
        for (const auto &[field, value] : r.defaults.items())
            EXPECT_EQ(before[field], value) << r.path << " " << field;

        const auto saved = svc.send(r.writeMethod, r.path, r.write, s.token);
        ASSERT_EQ(saved.status, 200) << r.path << ": " << saved.body;
        const json after = svc.get(r.path, s.token).data();
        for (const auto &[field, value] : r.expected.items()) {
            // Both the write's own answer and a new read must show each expected field.
            EXPECT_EQ(saved.data()[field], value) << r.path << " " << field;
            EXPECT_EQ(after[field], value) << r.path << " " << field;
        }
    }
}

TEST(Settings, InvalidValuesAreRefusedAndChangeNothing)
{
    TestService svc;
    const auto s = svc.signup("invalid@example.dk");
    // Each case holds a wrong value, an unknown field or a missing field, and each must draw 422.
    const std::vector<std::tuple<const char *, const char *, json>> cases = {
        {"/api/auth/preferences", "PATCH", {{"theme_preference", "blue"}}},
        {"/api/auth/preferences", "PATCH", {{"dark_mode", "yes"}}},
        {"/api/auth/preferences", "PATCH", {{"app_mode", "crm"}}},
        {"/api/auth/preferences", "PATCH", {{"theme", "dark"}}},
        {"/api/user/reply-language", "PATCH", {{"reply_language", "fr"}}},
        {"/api/auth/push-notifications/preferences", "PATCH", {{"briefing_time", "25:00:00"}}},
        {"/api/auth/push-notifications/preferences", "PATCH", {{"quiet_hours_start", 22}}},
        {"/api/auth/onboarding-status", "PATCH", {{"completedGuides", "welcome_wizard"}}},
        {"/api/user/tool-preferences", "PATCH", {{"tool", "spam"}, {"enabled", false}}},
        {"/api/user/tool-preferences", "PATCH", {{"tool", "deal"}}},
    };
    for (const auto &[path, method, body] : cases) {
        const auto reply = svc.send(method, path, body, s.token);
        EXPECT_EQ(reply.status, 422) << path << " " << body.dump();
        EXPECT_FALSE(reply.detail().empty());
    }
    // After all the refusals, the preferences still hold their defaults, so no refused write was
    // stored even in part. app_mode stays absent because nothing ever set it.
    EXPECT_EQ(svc.get("/api/auth/preferences", s.token).data()["theme_preference"], "system");
    EXPECT_FALSE(svc.get("/api/auth/preferences", s.token).data().contains("app_mode"));
}

TEST(Settings, ToolSwitchesAndGuidesChangeOneEntryEach)
{
    TestService svc;
    const auto s = svc.signup("tools@example.dk");
    // Turning one tool off leaves the other tools enabled.
    auto tools = svc.send("PATCH", "/api/user/tool-preferences", {{"tool", "deal"}, {"enabled", false}}, s.token).data();
    EXPECT_EQ(tools["deal_enabled"], false);
    EXPECT_EQ(tools["faq_enabled"], true);
    EXPECT_EQ(tools["draft_sync_to_provider_enabled"], true);

    // Marking the same guide twice stores it once, and guides stay in the order in which they were
    // first marked.
    for (int i = 0; i < 2; ++i)
        svc.send("POST", "/api/auth/onboarding-status/mark-completed", {{"guideId", "welcome_wizard"}}, s.token);
    svc.send("POST", "/api/auth/onboarding-status/mark-completed", {{"guideId", "inbox"}}, s.token);
    EXPECT_EQ(svc.get("/api/auth/onboarding-status", s.token).data()["completedGuides"],
              json({"welcome_wizard", "inbox"}));
}

TEST(Notifications, PagesCountsAndReadMarks)
{
    TestService svc;
    const auto s = svc.signup("bell@example.dk");
    const auto now = svc.server().clock().now();
    {
        auto db = svc.database().lease();
        // Inserts 25 reminders one second apart, numbered from oldest to newest. The last argument
        // is true for the first five, which leaves 20 unread.
        for (int i = 1; i <= 25; ++i)
            notifications::add(*db, std::stoll(s.tenantId), std::stoll(s.userId), "task_reminder",
                               "Påmindelse " + std::to_string(i), "", {{"task_id", std::to_string(i)}}, now - 3600 + i,
                               i <= 5);
    }
    // With page size 20, page 1 holds the 20 newest (25 down to 6) and page 2 holds the other 5 (5
    // down to 1).
    auto page1 = svc.get("/api/auth/notifications?page=1&page_size=20", s.token).data();
    auto page2 = svc.get("/api/auth/notifications?page=2&page_size=20", s.token).data();
    ASSERT_EQ(page1["notifications"].size(), 20u);
    ASSERT_EQ(page2["notifications"].size(), 5u);
    EXPECT_EQ(page1["notifications"][0]["title"], "Påmindelse 25") << "newest first";
    EXPECT_EQ(page2["notifications"][4]["title"], "Påmindelse 1");
    EXPECT_EQ(page1["unread_count"], 20);
    const json first = page1["notifications"][0];
    for (const char *field : {"id", "notification_type", "title", "body", "created_at", "is_read", "read_at", "data"})
        EXPECT_TRUE(first.contains(field)) << field;
    EXPECT_EQ(first["data"]["task_id"], "25");
    EXPECT_EQ(svc.get("/api/auth/notifications", s.token).data()["notifications"].size(), 20u) << "default page size";

    const std::string id = first["id"];
    // The second mark is not checked for its status, but it must not lower the count again: 20
    // goes to 19 only once.
    auto marked = svc.send("PATCH", "/api/auth/notifications/" + id + "/read", nullptr, s.token);
    ASSERT_EQ(marked.status, 200);
    svc.send("PATCH", "/api/auth/notifications/" + id + "/read", nullptr, s.token);
    auto count = svc.get("/api/auth/notifications/unread-count", s.token).data();
    EXPECT_EQ(count["count"], 19);
    EXPECT_EQ(count["unread_count"], 19);

    // Both an unknown id and a non-numeric id answer 404.
    EXPECT_EQ(svc.send("PATCH", "/api/auth/notifications/999999/read", nullptr, s.token).status, 404);
    EXPECT_EQ(svc.send("PATCH", "/api/auth/notifications/abc/read", nullptr, s.token).status, 404);
    // updated counts only the rows that were still unread, which is 19 here.
    EXPECT_EQ(svc.send("POST", "/api/auth/notifications/mark-all-read", nullptr, s.token).data()["updated"], 19);
    EXPECT_EQ(svc.get("/api/auth/notifications/unread-count", s.token).data()["count"], 0);

    // Pages start at 1 and page_size runs from 1 to 100. Anything outside those ranges, or a
    // non-numeric value, draws 422.
    for (const char *bad : {"page=0", "page_size=0", "page_size=101", "page=abc"})
        EXPECT_EQ(svc.get(std::string("/api/auth/notifications?") + bad, s.token).status, 422) << bad;
}

TEST(Notifications, PushTokensRegisterOnceAndUnregister)
{
    TestService svc;
    const auto s = svc.signup("push@example.dk");
    const json device = {{"expo_push_token", "ExponentPushToken[abc]"}, {"platform", "macos"}, {"device_name", "Mac"}};
    // Registering the same token twice answers 201 both times but keeps one entry. Deleting it
    // twice gives 200 and then 404.
    EXPECT_EQ(svc.send("POST", "/api/auth/push-tokens", device, s.token).status, 201);
    EXPECT_EQ(svc.send("POST", "/api/auth/push-tokens", device, s.token).status, 201);
    EXPECT_EQ(svc.get("/api/auth/push-tokens", s.token).data()["tokens"].size(), 1u);
    const json token = {{"expo_push_token", "ExponentPushToken[abc]"}};
    EXPECT_EQ(svc.send("DELETE", "/api/auth/push-tokens", token, s.token).status, 200);
    EXPECT_EQ(svc.send("DELETE", "/api/auth/push-tokens", token, s.token).status, 404);
    EXPECT_TRUE(svc.get("/api/auth/push-tokens", s.token).data()["tokens"].empty());
}

TEST(DemoSeed, DemoAccountHasDanishContent)
{
    TestService svc(TestService::Setup{.seedDemo = true});
    const auto s = svc.login("demo@velko.example", "velko-demo-2026");
    const auto tenant = svc.get("/api/auth/tenant", s.token).data();
    EXPECT_EQ(tenant["industry_category"], "carpentry");
    const auto list = svc.get("/api/auth/notifications", s.token).data();
    EXPECT_GE(list["notifications"].size(), 10u);
    EXPECT_GT(list["unread_count"].get<int>(), 0);
    EXPECT_EQ(svc.get("/api/auth/preferences", s.token).data()["app_mode"], "full");

    // Seeding again (a restart with --seed demo) adds nothing.
    seedDemo(svc.database(), svc.options(), svc.server().clock().now());
    EXPECT_EQ(svc.get("/api/auth/notifications", s.token).data()["total"], list["total"]);
}

} // namespace
} // namespace velko::test
