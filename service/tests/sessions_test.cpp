/*
 * Tests the life of sign-in tokens: refresh rotation and reuse detection, expiry driven by the
 * server's test clock, which Authorization headers are accepted, and that secrets reach the
 * database only as digests. Each test starts a fresh TestService and signs up its own user.
 */
#include "test_support.h"

#include <gtest/gtest.h>

namespace velko::test {
namespace {

// A refresh trades the pair for a new one that has the same user and an access lifetime of 3600
// seconds.
TEST(Sessions, RefreshRotatesAndAReusedTokenEndsTheFamily)
{
    TestService svc;
    const auto first = svc.signup("rotation@example.dk");

    auto reply = svc.send("POST", "/api/auth/refresh", {{"refresh_token", first.refresh}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto second = sessionFrom(reply.data());
    EXPECT_NE(second.token, first.token);
    EXPECT_NE(second.refresh, first.refresh);
    EXPECT_EQ(second.userId, first.userId);
    EXPECT_EQ(reply.data()["expires_in"], 3600);
    EXPECT_EQ(svc.get("/api/auth/profile", second.token).status, 200);

    // The traded token is refused, and presenting it revokes what it was traded for.
    EXPECT_EQ(svc.send("POST", "/api/auth/refresh", {{"refresh_token", first.refresh}}).status, 401);
    // second.refresh was never reused, so its refusal can only come from the reuse of
    // first.refresh just above.
    EXPECT_EQ(svc.send("POST", "/api/auth/refresh", {{"refresh_token", second.refresh}}).status, 401);
    EXPECT_EQ(svc.get("/api/auth/profile", second.token).status, 401);

    // Other sign-ins of the same user are other families and stay.
    const auto other = svc.login("rotation@example.dk", "correct horse battery");
    EXPECT_EQ(svc.get("/api/auth/profile", other.token).status, 200);
}

TEST(Sessions, ExpiredTokensAreRefused)
{
    TestService svc;
    const auto s = svc.signup("expiry@example.dk");
    // The server runs on an adjustable clock. Moving it one second past the access lifetime
    // expires the token without any real waiting.
    svc.server().clock().advance(svc.options().tokenLifetime + 1);

    const auto expired = svc.get("/api/auth/profile", s.token);
    EXPECT_EQ(expired.status, 401);
    EXPECT_FALSE(expired.detail().empty());

    // The refresh token outlives the access token...
    auto reply = svc.send("POST", "/api/auth/refresh", {{"refresh_token", s.refresh}});
    ASSERT_EQ(reply.status, 200);
    const auto renewed = sessionFrom(reply.data());
    EXPECT_EQ(svc.get("/api/auth/profile", renewed.token).status, 200);

    // ...but not for ever.
    svc.server().clock().advance(svc.options().refreshLifetime + 1);
    // This advance adds to the earlier one. renewed.refresh was issued after the first advance, so
    // it is now exactly one second past its own lifetime.
    EXPECT_EQ(svc.send("POST", "/api/auth/refresh", {{"refresh_token", renewed.refresh}}).status, 401);
}

// Every header here must draw 401 with a detail. This includes a refresh token presented as an
// access token and "Bearer " followed by nothing.
TEST(Sessions, OnlyAValidBearerTokenIsAccepted)
{
    TestService svc;
    const auto s = svc.signup("bearer@example.dk");
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"no header", ""},
        {"other scheme", "Basic " + s.token},
        {"unknown token", "Bearer vka_notatoken"},
        {"refresh token as access token", "Bearer " + s.refresh},
        {"empty token", "Bearer "},
    };
    for (const auto &[what, header] : cases) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (!header.empty())
            headers.emplace_back("Authorization", header);
        const auto reply = svc.get("/api/auth/profile", {}, headers);
        EXPECT_EQ(reply.status, 401) << what;
        EXPECT_FALSE(reply.detail().empty()) << what;
    }
    // Both the header name and the Bearer scheme are matched without regard to case.
    EXPECT_EQ(svc.get("/api/auth/profile", {}, {{"authorization", "bearer " + s.token}}).status, 200);
}

TEST(Sessions, SecretsAreStoredOnlyAsDigests)
{
    TestService svc;
    const auto s = svc.signup("digest@example.dk", "plain text password");
    // lease() hands out a database connection for direct SQL, which bypasses the HTTP API.
    auto db = svc.database().lease();
    for (const auto &secret : {s.token, s.refresh, std::string("plain text password")}) {
        // ?1 binds the same secret in all three places. The LIKE test also catches a password that
        // appears anywhere inside the stored hash text.
        auto st = db->query("SELECT COUNT(*) FROM sessions s JOIN users u ON u.id = s.user_id"
                            " WHERE s.access_hash = ?1 OR s.refresh_hash = ?1 OR u.password_hash LIKE '%' || ?1 || '%'",
                            secret);
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.int64(0), 0);
    }
    auto st = db->query("SELECT password_hash FROM users");
    ASSERT_TRUE(st.step());
    // The stored password hash must carry the argon2id format prefix.
    EXPECT_TRUE(st.text(0).starts_with("$argon2id$"));
}

} // namespace
} // namespace velko::test
