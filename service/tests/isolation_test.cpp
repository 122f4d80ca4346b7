#include "routes/notifications.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace velko::test {
namespace {

std::int64_t toId(const std::string &text) { return std::stoll(text); }

// Two accounts in two tenants; the second tries to read and change the first's
// data with every id it can get hold of.
TEST(TenantIsolation, AnotherAccountCannotReadOrChangeData)
{
    TestService svc;
    const auto a = svc.signup("anna@example.dk", "correct horse battery", "Anna");
    const auto b = svc.signup("bo@example.dk", "correct horse battery", "Bo");
    ASSERT_NE(a.tenantId, b.tenantId);

    std::int64_t annasNote = 0;
    {
        auto db = svc.database().lease();
        annasNote = notifications::add(*db, toId(a.tenantId), toId(a.userId), "hot_lead", "Kun til Anna", "",
                                       json::object(), svc.server().clock().now());
    }
    svc.send("POST", "/api/auth/push-tokens", {{"expo_push_token", "ExponentPushToken[anna]"}}, a.token);
    svc.send("PATCH", "/api/auth/preferences", {{"theme_preference", "dark"}}, a.token);

    // Reads.
    EXPECT_TRUE(svc.get("/api/auth/notifications", b.token).data()["notifications"].empty());
    EXPECT_EQ(svc.get("/api/auth/notifications/unread-count", b.token).data()["count"], 0);
    EXPECT_TRUE(svc.get("/api/auth/push-tokens", b.token).data()["tokens"].empty());
    EXPECT_EQ(svc.get("/api/auth/preferences", b.token).data()["theme_preference"], "system");
    EXPECT_EQ(svc.get("/api/auth/profile", b.token).data()["email"], "bo@example.dk");

    // Changes aimed at Anna's rows.
    const std::string path = "/api/auth/notifications/" + std::to_string(annasNote) + "/read";
    EXPECT_EQ(svc.send("PATCH", path, nullptr, b.token).status, 404);
    EXPECT_EQ(svc.send("POST", "/api/auth/notifications/mark-all-read", nullptr, b.token).data()["updated"], 0);
    EXPECT_EQ(svc.send("DELETE", "/api/auth/push-tokens", {{"expo_push_token", "ExponentPushToken[anna]"}}, b.token).status,
              404);
    EXPECT_EQ(svc.send("PATCH", "/api/auth/tenant", {{"name", "Overtaget"}}, b.token).status, 200);

    // Naming Anna's tenant or user beside Bo's token is refused outright.
    EXPECT_EQ(svc.get("/api/auth/profile", b.token, {{"X-Tenant-ID", a.tenantId}}).status, 403);
    EXPECT_EQ(svc.get("/api/auth/tenant", b.token, {{"X-User-ID", a.userId}}).status, 403);
    EXPECT_EQ(svc.get("/api/auth/profile", b.token, {{"X-Tenant-ID", b.tenantId}, {"X-User-ID", b.userId}}).status,
              200);

    // Anna's data is as she left it.
    EXPECT_EQ(svc.get("/api/auth/notifications/unread-count", a.token).data()["count"], 1);
    EXPECT_EQ(svc.get("/api/auth/tenant", a.token).data()["name"], "Anna ApS");
    EXPECT_EQ(svc.get("/api/auth/push-tokens", a.token).data()["tokens"].size(), 1u);
    EXPECT_EQ(svc.get("/api/auth/preferences", a.token).data()["theme_preference"], "dark");

    // Deleting Bo's account leaves Anna's tenant alone.
    ASSERT_EQ(svc.send("DELETE", "/api/auth/profile", nullptr, b.token).status, 200);
    EXPECT_EQ(svc.get("/api/auth/notifications/unread-count", a.token).data()["count"], 1);
}

} // namespace
} // namespace velko::test
