/*
 * Tests OAuth sign-in, in which this service serves its own consent page per provider and
 * redirects the desktop client to an app-scheme callback with the session in the query.
 * startSignIn asks for an authorization URL, and answer posts the consent form with the state
 * taken from that URL, so each test starts a sign-in before answering it. The tests cover linking
 * by address, states that are single-use and bound to one provider, expiry on the server clock,
 * and native Apple sign-in with test-adapter tokens.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace velko::test {
namespace {

// Splits the URL at its first '?' and parses the rest as a form body; a URL without '?' gives an
// empty map.
std::map<std::string, std::string> queryOf(const std::string &url)
{
    std::map<std::string, std::string> out;
    const auto q = url.find('?');
    if (q == std::string::npos)
        return out;
    for (const auto &[k, v] : parseFormBody(url.substr(q + 1)))
        out[k] = v;
    return out;
}

// Gives an empty string when the URL has no state.
std::string stateOf(const std::string &authUrl) { return queryOf(authUrl)["state"]; }

struct Consent {
    std::string provider;
    std::string authUrl;
};

// Starts a desktop login flow; auth_url is empty if the reply lacks it.
Consent startSignIn(TestService &svc, const std::string &provider)
{
    auto reply = svc.get("/api/oauth/" + provider + "/authorize?flow=login&platform=desktop");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return {provider, reply.data().value("auth_url", "")};
}

// Posts the consent form as the page would: the URL-encoded state from the authorize URL, the
// decision, the address and a fixed non-ASCII name.
Reply answer(TestService &svc, const Consent &consent, const std::string &decision, const std::string &email)
{
    return svc.sendRaw("POST", "/api/oauth/" + consent.provider + "/consent",
                       "state=" + urlEncode(stateOf(consent.authUrl)) + "&decision=" + decision
                           + "&email=" + urlEncode(email) + "&name=" + urlEncode("Søren Å"),
                       "application/x-www-form-urlencoded");
}

TEST(OAuth, AuthorizeLeadsToAConsentPageOnThisService)
{
    TestService svc;
    // Each consent URL must point back to this service, and the page it names must be HTML showing
    // the same state.
    for (const std::string provider : {"microsoft", "apple", "google", "facebook"}) {
        const auto consent = startSignIn(svc, provider);
        ASSERT_TRUE(consent.authUrl.starts_with(svc.baseUrl() + "/api/oauth/" + provider + "/consent?state="))
            << consent.authUrl;
        const auto page = svc.get(consent.authUrl.substr(svc.baseUrl().size()));
        EXPECT_EQ(page.status, 200) << provider;
        EXPECT_TRUE(page.header("Content-Type").starts_with("text/html"));
        EXPECT_NE(page.body.find(stateOf(consent.authUrl)), std::string::npos);
    }
    EXPECT_EQ(svc.get("/api/oauth/myspace/authorize").status, 404);
}

TEST(OAuth, AcceptingRedirectsToTheClientWithAWorkingSession)
{
    TestService svc;
    const auto consent = startSignIn(svc, "microsoft");
    // A mixed-case address comes back lower-cased on the profile.
    const auto reply = answer(svc, consent, "accept", "Ny.Kunde@Example.dk");
    ASSERT_EQ(reply.status, 302) << reply.body;
    const std::string location = reply.header("Location");
    ASSERT_TRUE(location.starts_with("velko://oauth-callback/microsoft?")) << location;

    auto q = queryOf(location);
    EXPECT_EQ(q["status"], "success");
    // Tokens last 3600 seconds, and both the token and the refresh token from the callback must
    // work.
    EXPECT_EQ(q["expires_in"], "3600");
    // The app matches the callback to its attempt by the state it opened the page with.
    EXPECT_EQ(q["state"], stateOf(consent.authUrl));
    const auto profile = svc.get("/api/auth/profile", q["token"]);
    ASSERT_EQ(profile.status, 200);
    EXPECT_EQ(profile.data()["email"], "ny.kunde@example.dk");
    EXPECT_EQ(profile.data()["name"], "Søren Å");
    EXPECT_EQ(profile.data()["tenant_id"], q["tenant_id"]);
    EXPECT_EQ(profile.data()["user_id"], q["user_id"]);
    EXPECT_EQ(svc.send("POST", "/api/auth/refresh", {{"refresh_token", q["refresh_token"]}}).status, 200);

    // The same consent cannot be replayed.
    EXPECT_EQ(answer(svc, consent, "accept", "ny.kunde@example.dk").status, 400);

    // Signing in again with the provider reaches the same account, now linked.
    const auto again = queryOf(answer(svc, startSignIn(svc, "microsoft"), "accept", "ny.kunde@example.dk").header("Location"));
    // at throws for a missing key, so a callback without user_id fails the test here.
    EXPECT_EQ(again.at("user_id"), q["user_id"]);
    const auto providers = svc.get("/api/auth/providers", again.at("token")).data();
    ASSERT_EQ(providers["providers"].size(), 1u);
    EXPECT_EQ(providers["providers"][0]["provider"], "microsoft");
    // The account was created only through a provider, so it has no password.
    EXPECT_EQ(providers["has_password"], false);
}

TEST(OAuth, ExistingAccountIsLinkedByAddress)
{
    TestService svc;
    const auto existing = svc.signup("fast@example.dk");
    const auto q = queryOf(answer(svc, startSignIn(svc, "google"), "accept", "fast@example.dk").header("Location"));
    EXPECT_EQ(q.at("user_id"), existing.userId);
}

TEST(OAuth, DecliningOrAStaleStateSignsNobodyIn)
{
    TestService svc;
    // Declining still redirects to the callback, with an error and the state but no token.
    const auto declined = answer(svc, startSignIn(svc, "apple"), "decline", "x@example.dk");
    ASSERT_EQ(declined.status, 302);
    auto q = queryOf(declined.header("Location"));
    EXPECT_TRUE(declined.header("Location").starts_with("velko://oauth-callback/apple?"));
    EXPECT_EQ(q["status"], "error");
    EXPECT_FALSE(q["error"].empty());
    EXPECT_EQ(q.count("token"), 0u);
    EXPECT_FALSE(q["state"].empty());

    // A made-up state, a state used with the wrong provider and one older than ten minutes (600
    // seconds, passed by advancing the clock 601) are all refused with 400.
    EXPECT_EQ(answer(svc, Consent{"apple", "x?state=vks_forged"}, "accept", "x@example.dk").status, 400);
    // A state handed out for one provider does not open another.
    auto consent = startSignIn(svc, "google");
    consent.provider = "microsoft";
    EXPECT_EQ(answer(svc, consent, "accept", "x@example.dk").status, 400);
    // Stale after ten minutes.
    const auto stale = startSignIn(svc, "google");
    svc.server().clock().advance(601);
    EXPECT_EQ(answer(svc, stale, "accept", "x@example.dk").status, 400);
}

TEST(OAuth, NativeAppleSignInTakesTheTestAdaptersTokens)
{
    TestService svc;
    const json record = {{"identity_token", "test-apple:001234.abcdef.0042"},
                         {"user_identifier", "001234.abcdef.0042"},
                         {"email", "apple.user@example.dk"},
                         {"full_name", "Æble Bruger"},
                         {"authorization_code", "code"}};
    // The test adapter accepts an identity token made of the test-apple: prefix followed by the
    // user identifier.
    auto reply = svc.send("POST", "/api/oauth/apple/native", record);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto first = sessionFrom(reply.data());
    EXPECT_EQ(svc.get("/api/auth/profile", first.token).data()["name"], "Æble Bruger");

    // Apple shares the address only the first time; the identifier finds the account.
    json later = record;
    later["email"] = "";
    later["full_name"] = "";
    // The later call, with an empty email and name, must reach the same user.
    EXPECT_EQ(svc.send("POST", "/api/oauth/apple/native", later).data()["user_id"], first.userId);

    // Each case merge-patches one part of the good record: a token without the test prefix, an
    // identifier that does not match the token, and an empty subject.
    const std::vector<std::pair<const char *, json>> refused = {
        {"not a test token", {{"identity_token", "eyJhbGciOi.real.jwt"}}},
        {"other user", {{"user_identifier", "someone.else"}}},
        {"empty subject", {{"identity_token", "test-apple:"}, {"user_identifier", ""}}},
    };
    for (const auto &[what, patch] : refused) {
        json body = record;
        body.merge_patch(patch);
        reply = svc.send("POST", "/api/oauth/apple/native", body);
        EXPECT_EQ(reply.status, 401) << what;
        // The client reads `error` from this operation's failures.
        EXPECT_FALSE(reply.data().value("error", "").empty()) << what;
    }
}

} // namespace
} // namespace velko::test
