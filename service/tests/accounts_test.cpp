/*
 * End-to-end tests of the account endpoints, each on a fresh TestService: signup, login, profile
 * and tenant reads and edits, password reset and change, and deletion. Requests go through
 * send/get as JSON. Replies are checked by status and body, and where side effects matter, the
 * database is read directly: the outbox of queued mail and table row counts.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace velko::test {
namespace {

TEST(Accounts, SignupThenLoginThenProfile)
{
    TestService svc;
    // The address is sent with surrounding spaces and mixed case; the profile later shows it
    // trimmed and lowercased.
    auto signup = svc.send("POST", "/api/auth/signup",
                           {{"email", "  Lene.Bach@Example.DK "}, {"password", "korrekt hest"}, {"name", "Lene Bach"},
                            {"tenant_name", "Bach Design"}, {"accept_terms", true}, {"terms_version", "1.0"}});
    ASSERT_EQ(signup.status, 201) << signup.body;
    const json created = signup.data();
    for (const char *field : {"token", "refresh_token", "tenant_id", "user_id"})
        EXPECT_TRUE(created[field].is_string() && !created[field].get<std::string>().empty()) << field;
    EXPECT_EQ(created["expires_in"], 3600);

    // The address is matched however it is typed.
    const auto session = svc.login("lene.bach@example.dk", "korrekt hest");
    EXPECT_EQ(session.userId, created["user_id"]);
    // A login issues a new token rather than reusing the signup one.
    EXPECT_NE(session.token, created["token"]);

    const auto profile = svc.get("/api/auth/profile", session.token);
    ASSERT_EQ(profile.status, 200);
    EXPECT_EQ(profile.data()["email"], "lene.bach@example.dk");
    EXPECT_EQ(profile.data()["name"], "Lene Bach");
    EXPECT_EQ(profile.data()["tenant_id"], session.tenantId);
    EXPECT_EQ(profile.data()["terms_version"], "1.0");

    const auto tenant = svc.get("/api/auth/tenant", session.token);
    ASSERT_EQ(tenant.status, 200);
    EXPECT_EQ(tenant.data()["name"], "Bach Design");
    // A new tenant has no industry until one is set.
    EXPECT_TRUE(tenant.data()["industry_category"].is_null());
}

TEST(Accounts, SignupRefusesBadInput)
{
    TestService svc;
    svc.signup("taken@example.dk");
    // Valid in every field. Each case changes one field through a JSON merge patch, so its status
    // comes from that field alone. A null in the patch removes the key, as in "no address".
    const json valid = {{"email", "new@example.dk"}, {"password", "long enough"}, {"name", "Ny Bruger"},
                        {"tenant_name", ""}, {"accept_terms", true}, {"terms_version", "1.0"}};
    struct Case {
        const char *what;
        json patch;
        int status;
    };
    // 409 marks an address already taken, matched without regard to case; all other cases are
    // validation errors with 422.
    const Case cases[] = {
        {"no address", {{"email", nullptr}}, 422},
        {"not an address", {{"email", "new-at-example.dk"}}, 422},
        {"short password", {{"password", "kort"}}, 422},
        {"blank name", {{"name", "   "}}, 422},
        {"terms declined", {{"accept_terms", false}}, 422},
        {"password of wrong type", {{"password", 12345678}}, 422},
        {"address taken, other case", {{"email", "TAKEN@example.dk"}}, 409},
    };
    for (const auto &c : cases) {
        json body = valid;
        body.merge_patch(c.patch);
        const auto reply = svc.send("POST", "/api/auth/signup", body);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        // Every refusal carries a non-empty detail message.
        EXPECT_FALSE(reply.detail().empty()) << c.what;
    }
}

TEST(Accounts, FailedLoginsLookAlike)
{
    TestService svc;
    svc.signup("known@example.dk", "the right one");
    const auto wrong = svc.send("POST", "/api/auth/login", {{"email", "known@example.dk"}, {"password", "not it!!"}});
    const auto unknown = svc.send("POST", "/api/auth/login", {{"email", "nobody@example.dk"}, {"password", "x"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(unknown.status, 401);
    // A wrong password and an unknown address give byte-identical bodies.
    EXPECT_EQ(wrong.body, unknown.body);

    EXPECT_EQ(svc.send("POST", "/api/auth/check-email", {{"email", "Known@Example.dk"}}).data()["exists"], true);
    EXPECT_EQ(svc.send("POST", "/api/auth/check-email", {{"email", "nobody@example.dk"}}).data()["exists"], false);
}

// Reads the newest outbox mail to the recipient and returns the first vkp_-prefixed token in its
// body. Returns empty when there is no mail or no match.
std::string resetTokenFromOutbox(TestService &svc, const std::string &recipient)
{
    auto st = svc.database().lease()->query("SELECT body FROM outbox WHERE recipient = ? ORDER BY id DESC", recipient);
    if (!st.step())
        return {};
    std::smatch m;
    const std::string body = st.text(0);
    return std::regex_search(body, m, std::regex("vkp_[A-Za-z0-9_-]+")) ? m.str() : std::string();
}

TEST(Accounts, ForgotPasswordAnswersAlikeAndResetReplacesThePassword)
{
    TestService svc;
    const auto old = svc.signup("glemsom@example.dk", "old password");

    const auto known = svc.send("POST", "/api/auth/forgot-password", {{"email", "glemsom@example.dk"}});
    const auto unknown = svc.send("POST", "/api/auth/forgot-password", {{"email", "ukendt@example.dk"}});
    // Known and unknown addresses get the same status and body; the difference shows only in the
    // outbox.
    EXPECT_EQ(known.status, unknown.status);
    EXPECT_EQ(known.body, unknown.body);
    EXPECT_TRUE(known.status == 200 || known.status == 202);

    {
        auto st = svc.database().lease()->query("SELECT COUNT(*) FROM outbox");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.int64(0), 1) << "only the known address gets mail";
    }
    const auto token = resetTokenFromOutbox(svc, "glemsom@example.dk");
    ASSERT_FALSE(token.empty());

    // A short new password is refused with 422 without spending the token, as the next call still
    // succeeds with it.
    EXPECT_EQ(svc.send("POST", "/api/auth/reset-password", {{"token", token}, {"new_password", "kort"}}).status, 422);
    EXPECT_EQ(svc.send("POST", "/api/auth/reset-password", {{"token", token}, {"new_password", "new password"}}).status,
              200);
    // Single use, and the old password and sessions are gone.
    EXPECT_EQ(svc.send("POST", "/api/auth/reset-password", {{"token", token}, {"new_password", "another one"}}).status,
              400);
    EXPECT_EQ(svc.send("POST", "/api/auth/login", {{"email", "glemsom@example.dk"}, {"password", "old password"}}).status,
              401);
    // The session opened at signup was ended by the reset.
    EXPECT_EQ(svc.get("/api/auth/profile", old.token).status, 401);
    EXPECT_NO_THROW(svc.login("glemsom@example.dk", "new password"));
}

TEST(Accounts, ChangePasswordKeepsThisSessionAndEndsTheOthers)
{
    TestService svc;
    const auto here = svc.signup("skift@example.dk", "first password");
    // Two sessions for one user: here makes the change, and elsewhere must be ended by it.
    const auto elsewhere = svc.login("skift@example.dk", "first password");

    // A wrong current password must not read as an ended session (401).
    auto reply = svc.send("POST", "/api/auth/password",
                          {{"current_password", "wrong password"}, {"new_password", "second password"}}, here.token);
    EXPECT_EQ(reply.status, 400);
    reply = svc.send("POST", "/api/auth/password", {{"current_password", "first password"}, {"new_password", "short"}},
                     here.token);
    EXPECT_EQ(reply.status, 422);
    reply = svc.send("POST", "/api/auth/password",
                     {{"current_password", "first password"}, {"new_password", "second password"}}, here.token);
    ASSERT_EQ(reply.status, 200) << reply.body;

    // The session that made the change keeps working; the other one is ended.
    EXPECT_EQ(svc.get("/api/auth/profile", here.token).status, 200);
    EXPECT_EQ(svc.get("/api/auth/profile", elsewhere.token).status, 401);
    EXPECT_NO_THROW(svc.login("skift@example.dk", "second password"));
}

TEST(Accounts, ProfileEditsAreChecked)
{
    TestService svc;
    const auto s = svc.signup("profil@example.dk");
    auto reply = svc.send("PATCH", "/api/auth/profile", {{"name", "Nyt Navn"}, {"language", "en"}}, s.token);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.data()["name"], "Nyt Navn");
    EXPECT_EQ(reply.data()["language"], "en");
    // An unsupported language and an email change through this endpoint are both refused.
    EXPECT_EQ(svc.send("PATCH", "/api/auth/profile", {{"language", "fr"}}, s.token).status, 422);
    EXPECT_EQ(svc.send("PATCH", "/api/auth/profile", {{"email", "other@example.dk"}}, s.token).status, 422);

    reply = svc.send("PATCH", "/api/auth/tenant", {{"industry_category", "plumbing"}, {"industry_detection_source", "manual"}},
                     s.token);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.data()["industry_category"], "plumbing");
    // Empty text clears the industry and its source.
    reply = svc.send("PATCH", "/api/auth/tenant", {{"industry_category", ""}}, s.token);
    EXPECT_TRUE(reply.data()["industry_category"].is_null());
    EXPECT_TRUE(reply.data()["industry_detection_source"].is_null());
    // Categories outside the accepted set are refused.
    EXPECT_EQ(svc.send("PATCH", "/api/auth/tenant", {{"industry_category", "astrology"}}, s.token).status, 422);
}

TEST(Accounts, DeletingTheAccountRemovesItsTenantAndData)
{
    TestService svc;
    const auto s = svc.signup("farvel@example.dk", "goodbye world");
    // Stores a preference so user_settings holds a row that deletion must remove.
    svc.send("PATCH", "/api/auth/preferences", {{"theme_preference", "dark"}}, s.token);
    ASSERT_EQ(svc.send("DELETE", "/api/auth/profile", nullptr, s.token).status, 200);

    EXPECT_EQ(svc.get("/api/auth/profile", s.token).status, 401);
    EXPECT_EQ(svc.send("POST", "/api/auth/login", {{"email", "farvel@example.dk"}, {"password", "goodbye world"}}).status,
              401);
    auto db = svc.database().lease();
    // Each TestService has its own database, so a count of zero shows none of this account's rows
    // remain.
    for (const char *table : {"tenants", "users", "sessions", "user_settings"}) {
        auto st = db->query(std::string("SELECT COUNT(*) FROM ") + table);
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.int64(0), 0) << table;
    }
    // The address is free again.
    EXPECT_NO_THROW(svc.signup("farvel@example.dk"));
}

} // namespace
} // namespace velko::test
