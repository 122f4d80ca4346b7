// The signed-in user's own account: profile, tenant, password, terms and the
// sign-in providers linked to it.

#include "auth/accounts.h"
#include "auth/crypto.h"
#include "auth/sessions.h"
#include "log.h"
#include "routes/routes.h"
#include "server.h"

#include <array>

namespace velko {

namespace {

// Allowed industry_category values; patchTenant compares the request text with these exactly, so
// case must match.
constexpr std::array kIndustries = {
    "construction", "carpentry", "plumbing",   "electrician", "painting",  "it_consulting",
    "accounting",   "legal",     "marketing",  "design",      "photography", "cleaning",
    "gardening",    "transport", "automotive", "healthcare",  "retail",    "food_service",
    "real_estate",  "education", "finance",    "manufacturing",
};

// Language codes patchProfile accepts, compared exactly.
constexpr std::array kLanguages = {"da", "en", "no", "sv", "de"};

// Sign-in provider names linkProvider accepts.
constexpr std::array kProviders = {"microsoft", "apple", "google", "facebook"};

// Compares a string_view with each C string in turn and stops at the first exact match; no listed
// entry is empty, so empty text never matches.
template<std::size_t N>
bool oneOf(const std::array<const char *, N> &values, std::string_view value)
{
    for (const char *v : values) {
        if (value == v)
            return true;
    }
    return false;
}

Response getProfile(Request &req)
{
    const auto &me = req.user();
    return Response::json(accounts::profile(req.db(), me.tenantId, me.userId));
}

// Both fields are optional and are checked and written one after the other, and the answer is the
// profile read back afterwards. A name made only of spaces and tabs is refused, but an accepted
// name is stored untrimmed.
Response patchProfile(Request &req)
{
    const auto &me = req.user();
    const json &body = req.json();
    rejectUnknownFields(body, {"name", "language"});
    Connection &db = req.db();
    if (auto name = optionalString(body, "name", 200)) {
        if (name->find_first_not_of(" \t") == std::string::npos)
            throw HttpError(422, "Field 'name' must not be empty");
        db.exec("UPDATE users SET name = ? WHERE id = ? AND tenant_id = ?", *name, me.userId, me.tenantId);
    }
    if (auto language = optionalString(body, "language", 10)) {
        if (!oneOf(kLanguages, *language))
            throw HttpError(422, "Field 'language' must be one of da, en, no, sv, de");
        db.exec("UPDATE users SET language = ? WHERE id = ? AND tenant_id = ?", *language, me.userId, me.tenantId);
    }
    return Response::json(accounts::profile(db, me.tenantId, me.userId));
}

// The user delete runs first inside the transaction, so the NOT EXISTS test in the second
// statement no longer counts this user; with two users in the tenant only the first statement
// changes anything.
Response deleteProfile(Request &req)
{
    const auto &me = req.user();
    Connection &db = req.db();
    Transaction tx(db);
    // Everything the user owns goes with the row (foreign keys cascade); the tenant
    // goes too once nobody is left in it.
    db.exec("DELETE FROM users WHERE id = ? AND tenant_id = ?", me.userId, me.tenantId);
    db.exec("DELETE FROM tenants WHERE id = ? AND NOT EXISTS (SELECT 1 FROM users WHERE tenant_id = ?)",
            me.tenantId, me.tenantId);
    tx.commit();
    log::info("account deleted: user " + idText(me.userId));
    return Response::json({{"success", true}, {"message", "Account deleted"}});
}

// Reads the stored hash and confirms the current password only when a hash exists. It then checks
// the new password's rules and hashes it at the configured cost. The store and the session
// revocation then share one transaction. Hashing is done before the transaction opens, so the slow
// step does not run while it is held.
Response changePassword(Request &req)
{
    const auto &me = req.user();
    const json &body = req.json();
    rejectUnknownFields(body, {"current_password", "new_password"});
    const auto newPassword = requireString(body, "new_password", 4096);
    Connection &db = req.db();
    std::optional<std::string> hash;
    {
        auto st = db.query("SELECT password_hash FROM users WHERE id = ? AND tenant_id = ?", me.userId, me.tenantId);
        if (!st.step())
            throw HttpError(404, "User not found");
        hash = st.optText(0);
    }
    // An account made through a sign-in provider has no password to confirm yet.
    if (hash) {
        // A missing current_password is passed on as empty text instead of being rejected as a
        // missing field.
        const auto current = optionalString(body, "current_password", 4096).value_or("");
        // 400, not 401: a wrong current password must not look like an ended session.
        if (!crypto::verifyPassword(*hash, current))
            throw HttpError(400, "Current password is incorrect");
    }
    accounts::requirePassword(newPassword);
    const auto newHash = crypto::hashPassword(newPassword, req.server().options().passwordCost);
    const auto now = req.server().clock().now();
    Transaction tx(db);
    db.exec("UPDATE users SET password_hash = ? WHERE id = ? AND tenant_id = ?", newHash, me.userId, me.tenantId);
    // Sessions are revoked in the same transaction as the hash change, so both are committed
    // together.
    sessions::revokeAll(db, now, me.tenantId, me.userId, me.familyId);
    tx.commit();
    return Response::json({{"success", true}, {"message", "Password changed"}});
}

Response getTenant(Request &req)
{
    return Response::json(accounts::tenant(req.db(), req.user().tenantId));
}

// All tenant updates share one transaction, committed only after every sent field has passed its
// checks.
Response patchTenant(Request &req)
{
    const auto &me = req.user();
    const json &body = req.json();
    rejectUnknownFields(body, {"name", "company_name", "industry_category", "industry_detection_source"});
    Connection &db = req.db();
    Transaction tx(db);
    if (auto name = optionalString(body, "name", 200)) {
        if (name->find_first_not_of(" \t") == std::string::npos)
            throw HttpError(422, "Field 'name' must not be empty");
        db.exec("UPDATE tenants SET name = ? WHERE id = ?", *name, me.tenantId);
    }
    // The key's presence, not its value, triggers this update, so it is written even when
    // optionalString yields no value.
    if (body.contains("company_name"))
        db.exec("UPDATE tenants SET company_name = ? WHERE id = ?", optionalString(body, "company_name", 200),
                me.tenantId);
    if (body.contains("industry_category")) {
        // Empty text (or null) clears the industry, and with it where it came from.
        const auto category = optionalString(body, "industry_category", 50).value_or("");
        if (category.empty()) {
            db.exec("UPDATE tenants SET industry_category = NULL, industry_detection_source = NULL WHERE id = ?",
                    me.tenantId);
        } else {
            if (!oneOf(kIndustries, category))
                throw HttpError(422, "Unknown industry '" + category + "'");
            db.exec("UPDATE tenants SET industry_category = ? WHERE id = ?", category, me.tenantId);
        }
    }
    // Runs after the industry step, so a source sent together with an empty industry_category is
    // written back after being cleared.
    if (auto source = optionalString(body, "industry_detection_source", 50))
        db.exec("UPDATE tenants SET industry_detection_source = ? WHERE id = ?", *source, me.tenantId);
    tx.commit();
    return Response::json(accounts::tenant(db, me.tenantId));
}

// Any version text up to 20 characters is stored; the same now is written to the row and returned
// as accepted_at, so the two agree.
Response acceptTerms(Request &req)
{
    const auto &me = req.user();
    const auto version = requireString(req.json(), "terms_version", 20);
    const auto now = req.server().clock().now();
    req.db().exec("UPDATE users SET terms_version = ?, terms_accepted_at = ? WHERE id = ? AND tenant_id = ?",
                  version, now, me.userId, me.tenantId);
    return Response::json({{"success", true}, {"terms_version", version}, {"accepted_at", isoTime(now)}});
}

// Lists the linked providers sorted by name, together with has_password; unlinkProvider uses both
// to decide whether a removal would leave no way to sign in. has_password is also false when the
// user row is not found.
json providerList(Connection &db, const Identity &me)
{
    json providers = json::array();
    auto st = db.query("SELECT provider, provider_user_id, email, created_at FROM auth_providers"
                       " WHERE user_id = ? AND tenant_id = ? ORDER BY provider",
                       me.userId, me.tenantId);
    while (st.step()) {
        providers.push_back({{"provider", st.text(0)},
                             {"provider_user_id", st.text(1)},
                             {"email", st.optText(2) ? json(*st.optText(2)) : json(nullptr)},
                             {"created_at", isoTime(st.int64(3))}});
    }
    bool hasPassword = false;
    auto pw = db.query("SELECT password_hash IS NOT NULL FROM users WHERE id = ? AND tenant_id = ?", me.userId,
                       me.tenantId);
    if (pw.step())
        hasPassword = pw.int64(0) != 0;
    return {{"providers", providers}, {"has_password", hasPassword}};
}

Response getProviders(Request &req)
{
    return Response::json(providerList(req.db(), req.user()));
}

Response linkProvider(Request &req)
{
    const auto &me = req.user();
    const json &body = req.json();
    const auto provider = requireString(body, "provider", 20);
    if (!oneOf(kProviders, provider))
        throw HttpError(422, "Unknown sign-in provider '" + provider + "'");
    const auto providerUserId = requireString(body, "provider_user_id", 200);
    const auto email = optionalString(body, "email", 320);
    Connection &db = req.db();
    Transaction tx(db);
    {
        auto st = db.query("SELECT user_id FROM auth_providers WHERE provider = ? AND provider_user_id = ?", provider,
                           providerUserId);
        // A provider identity can belong to only one user; the message tells whether the caller
        // already holds it.
        if (st.step())
            throw HttpError(409, st.int64(0) == me.userId ? "This sign-in is already linked to your account"
                                                          : "This sign-in is linked to another account");
    }
    {
        // Each user may link at most one sign-in per provider, even with a different
        // provider_user_id.
        auto st = db.query("SELECT 1 FROM auth_providers WHERE user_id = ? AND provider = ?", me.userId, provider);
        if (st.step())
            throw HttpError(409, "A " + provider + " sign-in is already linked to your account");
    }
    db.exec("INSERT INTO auth_providers (tenant_id, user_id, provider, provider_user_id, email, created_at)"
            " VALUES (?, ?, ?, ?, ?, ?)",
            me.tenantId, me.userId, provider, providerUserId,
            email ? std::optional(accounts::normaliseEmail(*email)) : std::nullopt, req.server().clock().now());
    tx.commit();
    return Response::json(providerList(db, me), 201);
}

// The provider from the path is not checked against kProviders; an unknown name finds nothing
// linked and yields 404. With no password and exactly one linked provider, which must be this one,
// the removal is refused with 409.
Response unlinkProvider(Request &req)
{
    const auto &me = req.user();
    const std::string &provider = req.param(0);
    Connection &db = req.db();
    const json current = providerList(db, me);
    bool linked = false;
    for (const auto &p : current["providers"])
        linked = linked || p["provider"] == provider;
    if (!linked)
        throw HttpError(404, "No " + provider + " sign-in is linked to your account");
    if (!current["has_password"].get<bool>() && current["providers"].size() == 1)
        throw HttpError(409, "Set a password before removing your only way to sign in");
    db.exec("DELETE FROM auth_providers WHERE user_id = ? AND tenant_id = ? AND provider = ?", me.userId,
            me.tenantId, provider);
    return Response::json({{"success", true}});
}

} // namespace

// Every route here needs a signed-in user (Access::User), and the handlers take the caller's
// identity from req.user().
void registerAccountRoutes(Server &server)
{
    server.route(Method::Get, "/auth/profile", Access::User, getProfile);
    server.route(Method::Patch, "/auth/profile", Access::User, patchProfile);
    server.route(Method::Delete, "/auth/profile", Access::User, deleteProfile);
    server.route(Method::Post, "/auth/password", Access::User, changePassword);
    server.route(Method::Get, "/auth/tenant", Access::User, getTenant);
    server.route(Method::Patch, "/auth/tenant", Access::User, patchTenant);
    server.route(Method::Post, "/auth/terms/accept", Access::User, acceptTerms);
    server.route(Method::Get, "/auth/providers", Access::User, getProviders);
    server.route(Method::Post, "/auth/providers", Access::User, linkProvider);
    server.route(Method::Delete, "/auth/providers/{provider}", Access::User, unlinkProvider);
}

} // namespace velko
