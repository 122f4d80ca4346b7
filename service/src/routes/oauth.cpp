// Sign-in through providers. The service plays the provider itself: the authorize
// address leads to a small consent page on this service, and accepting it
// redirects to the client's callback address with a fresh session. The native
// Apple sign-in accepts the identity tokens of the client's test adapter.

#include "auth/accounts.h"
#include "auth/crypto.h"
#include "auth/sessions.h"
#include "log.h"
#include "routes/consent.h"
#include "routes/routes.h"
#include "server.h"

namespace velko {

namespace consent {

// The state must have been handed out for this provider, not be used and not be
// stale. `consume` marks it used so a consent cannot be replayed.
bool validState(Connection &db, std::int64_t now, const std::string &providerId, const std::string &state,
                bool consume)
{
    // Empty states and states over 200 characters are rejected before hashing and querying.
    if (state.empty() || state.size() > 200)
        return false;
    // The state is looked up only by its digest, the same digest that authorize stores.
    const auto digest = crypto::tokenDigest(state);
    // This check-and-set is a single conditional UPDATE. Exactly one changed row means the state
    // was valid and is now used up. A second consume of the same state finds consumed_at set and
    // returns false.
    if (consume)
        return db.exec("UPDATE oauth_states SET consumed_at = ? WHERE state_hash = ? AND provider = ?"
                       " AND consumed_at IS NULL AND expires_at > ?",
                       now, digest, providerId, now)
            == 1;
    // This read-only check lets the consent page be shown, or reloaded, without using up the
    // state.
    auto st = db.query("SELECT 1 FROM oauth_states WHERE state_hash = ? AND provider = ? AND consumed_at IS NULL"
                       " AND expires_at > ?",
                       digest, providerId, now);
    return st.step();
}

// Only the title is escaped here, and `content` is inserted as given. Callers must escape any
// request values they place in it, as consentPage does.
std::string page(const std::string &title, const std::string &content)
{
    return "<!doctype html>\n<html lang=\"da\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>"
        + htmlEscape(title)
        + "</title><style>"
          "body{font-family:Inter,system-ui,sans-serif;background:#f4f5f7;color:#1f2430;display:flex;"
          "justify-content:center;padding-top:10vh;margin:0}"
          "main{background:#fff;border-radius:12px;box-shadow:0 4px 24px rgba(0,0,0,.08);padding:32px;width:360px}"
          "h1{font-size:20px;margin:0 0 8px}p{color:#5b6170;font-size:14px;line-height:1.5}"
          "label{display:block;font-size:13px;margin:16px 0 4px}"
          "input{width:100%;box-sizing:border-box;padding:8px 10px;border:1px solid #cfd3dc;border-radius:8px;"
          "font-size:14px}"
          ".buttons{display:flex;gap:8px;margin-top:24px}"
          "button{flex:1;padding:10px;border-radius:8px;border:1px solid #cfd3dc;background:#fff;font-size:14px;"
          "cursor:pointer}button.primary{background:#4f46e5;border-color:#4f46e5;color:#fff}"
          "</style></head><body><main>"
        + content + "</main></body></html>\n";
}

} // namespace consent

namespace {

using consent::page;
using consent::validState;

// A new state's expires_at is this value added to the clock's now in authorize, and validState
// compares it with the current now.
constexpr std::int64_t kStateLifetime = 600;
// A native Apple identity token must start with this prefix, and everything after it becomes the
// provider user id.
constexpr std::string_view kAppleTokenPrefix = "test-apple:";

struct ProviderInfo {
    const char *id;
    const char *label;
};

// Each id is both the {provider} path segment and the provider name stored in oauth_states and
// auth_providers.
constexpr ProviderInfo kProviders[] = {
    {"microsoft", "Microsoft"},
    {"apple", "Apple"},
    {"google", "Google"},
    {"facebook", "Facebook"},
};

// The search is linear over the provider table. Any id not in the table becomes a 404 before the
// handler touches the database.
const ProviderInfo &provider(const std::string &id)
{
    for (const auto &p : kProviders) {
        if (id == p.id)
            return p;
    }
    throw HttpError(404, "Unknown sign-in provider");
}

// The app's callback address for one provider: base + query + state is the target of every consent
// redirect.
std::string callbackUrl(const std::string &provider) { return "velko://oauth-callback/" + provider; }

// Finds the account behind a provider identity, links it to the account with the
// same address when there is one, or opens a new account.
sessions::Tokens signIn(Request &req, const std::string &provider, const std::string &providerUserId,
                        const std::string &email, std::string name)
{
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    // The lookup, the possible account creation, the provider link and the session are all written
    // under one transaction. commit is reached only after sessions::issue succeeds.
    Transaction tx(db);
    std::optional<accounts::Ids> ids;
    {
        // An existing provider link wins over any email match, so a changed address at the
        // provider still reaches the same account.
        auto st = db.query("SELECT tenant_id, user_id FROM auth_providers WHERE provider = ? AND provider_user_id = ?",
                           provider, providerUserId);
        if (st.step())
            ids = accounts::Ids{st.int64(0), st.int64(1)};
    }
    if (!ids) {
        // Without a link, the email is needed both to find an account and to create one.
        if (email.empty())
            throw HttpError(422, "The provider did not share an email address");
        ids = accounts::findByEmail(db, email);
        if (!ids) {
            if (name.empty())
                name = email.substr(0, email.find('@'));
            accounts::NewAccount account;
            account.email = email;
            account.name = name;
            account.tenantName = name;
            ids = accounts::create(db, now, account);
            log::info("account created through " + provider + ": user " + idText(ids->userId));
        }
        // OR IGNORE leaves any existing row with the same key as it is instead of failing the
        // transaction.
        db.exec("INSERT OR IGNORE INTO auth_providers (tenant_id, user_id, provider, provider_user_id, email,"
                " created_at) VALUES (?, ?, ?, ?, ?, ?)",
                ids->tenantId, ids->userId, provider, providerUserId, email, now);
    }
    auto tokens = sessions::issue(db, req.server().options(), now, ids->tenantId, ids->userId);
    tx.commit();
    return tokens;
}

Response authorize(Request &req)
{
    const auto &p = provider(req.param(0));
    // Only the digest of the state is stored. The plain value travels to the client inside
    // auth_url and comes back through the consent form.
    const std::string state = crypto::randomToken("vks_");
    const auto now = req.server().clock().now();
    // flow defaults to "login" and is cut to 20 characters. platform is passed as the optional
    // query value.
    req.db().exec("INSERT INTO oauth_states (state_hash, provider, flow, platform, expires_at) VALUES (?, ?, ?, ?, ?)",
                  crypto::tokenDigest(state), p.id, req.query("flow").value_or("login").substr(0, 20),
                  req.query("platform"), now + kStateLifetime);
    // auth_url points at this service's own consent page for the provider, with the plain state in
    // the query.
    return Response::json({{"auth_url", req.publicBaseUrl() + "/api/oauth/" + p.id + "/consent?state=" + state},
                           {"provider", p.id}});
}

Response consentPage(Request &req)
{
    const auto &p = provider(req.param(0));
    const auto state = req.query("state").value_or("");
    // consume is false here, so viewing the page leaves the state usable for the form post.
    if (!validState(req.db(), req.server().clock().now(), p.id, state, false))
        return Response::html(page("Login udløbet", "<h1>Login-anmodningen er udløbet</h1>"
                                                   "<p>Gå tilbage til Velko og prøv at logge ind igen.</p>"),
                              400);
    // The email field is prefilled from login_hint, or from the demoEmail server option when there
    // is none.
    const auto email = req.query("login_hint").value_or(req.server().options().demoEmail);
    const std::string title = std::string("Log ind med ") + p.label;
    // Every request-derived value (state, email) is escaped. The label and id come from
    // kProviders.
    return Response::html(page(
        title, "<h1>" + htmlEscape(title) + "</h1><p>Velko beder om adgang til dit navn og din e-mailadresse hos "
                   + p.label
                   + ".</p><form method=\"post\" action=\"/api/oauth/" + p.id
                   + "/consent\"><input type=\"hidden\" name=\"state\" value=\"" + htmlEscape(state)
                   + "\"><label for=\"email\">E-mail</label><input id=\"email\" name=\"email\" type=\"email\" "
                     "value=\""
                   + htmlEscape(email)
                   + "\"><label for=\"name\">Navn</label><input id=\"name\" name=\"name\" type=\"text\" value=\"\">"
                     "<div class=\"buttons\"><button type=\"submit\" name=\"decision\" value=\"decline\">Afvis"
                     "</button><button class=\"primary\" type=\"submit\" name=\"decision\" value=\"accept\">"
                     "Tillad</button></div></form>"));
}

Response consentAnswer(Request &req)
{
    const auto &p = provider(req.param(0));
    auto form = parseFormBody(req.body());
    const auto now = req.server().clock().now();
    const std::string base = callbackUrl(p.id);
    // This consumes the state. A second post of the same form gets the expired page instead of
    // another session.
    if (!validState(req.db(), now, p.id, form["state"], true))
        return Response::html(page("Login udløbet", "<h1>Login-anmodningen er udløbet</h1>"
                                                   "<p>Gå tilbage til Velko og prøv at logge ind igen.</p>"),
                              400);
    // The state goes back with every answer: the app takes a callback only for the
    // sign-in it started.
    const std::string state = form["state"];
    // The lambda captures base and state by reference, which is valid because every call happens
    // before this function returns. Each redirect ends with &state=..., after the status query.
    const auto back = [&base, &state](const std::string &query) {
        return Response::redirect(base + query + "&state=" + urlEncode(state));
    };
    // Any decision other than "accept" returns to the app as a cancelled sign-in.
    if (form["decision"] != "accept")
        return back("?status=error&error=" + urlEncode("Sign-in was cancelled"));

    // An invalid address makes requireEmail throw HttpError, which the catch below turns into an
    // error redirect.
    const auto email = accounts::normaliseEmail(form["email"]);
    try {
        accounts::requireEmail(email);
        // The simulated provider's user id is stable per address, as a real one is
        // per account.
        const auto tokens = signIn(req, p.id, "sim-" + crypto::tokenDigest(std::string(p.id) + ":" + email).substr(0, 24),
                                   email, form["name"].substr(0, 200));
        // On success the access token, ids, refresh token and expiry travel as query parameters of
        // the app callback, each string value URL-encoded.
        return back("?status=success&token=" + urlEncode(tokens.access)
                                  + "&tenant_id=" + idText(tokens.tenantId) + "&user_id=" + idText(tokens.userId)
                                  + "&refresh_token=" + urlEncode(tokens.refresh)
                                  + "&expires_in=" + std::to_string(tokens.expiresIn));
    } catch (const HttpError &e) {
        // Errors from validation or signIn reach the app as a redirect with status=error, not as
        // an HTTP error status.
        return back("?status=error&error=" + urlEncode(e.what()));
    }
}

Response appleNative(Request &req)
{
    // The client reads `error` from failures of this operation.
    auto failure = [](int status, std::string_view text) {
        // The same message is sent under both "detail" and "error".
        return Response::json({{"detail", text}, {"error", text}}, status);
    };
    try {
        const json &body = req.json();
        const auto identityToken = requireString(body, "identity_token", 4096);
        const auto userIdentifier = optionalString(body, "user_identifier", 500).value_or("");
        // The token must be the prefix plus at least one character, so "test-apple:" alone is
        // rejected.
        if (!identityToken.starts_with(kAppleTokenPrefix) || identityToken.size() == kAppleTokenPrefix.size())
            return failure(401, "Invalid Apple identity token");
        const auto subject = identityToken.substr(kAppleTokenPrefix.size());
        // user_identifier is optional, but when given it must equal the subject taken from the
        // token.
        if (!userIdentifier.empty() && userIdentifier != subject)
            return failure(401, "Apple identity token does not match the user");
        // Email is optional here. It is validated only when present, and an empty email still
        // works if the subject is already linked; otherwise signIn answers 422.
        const auto email = accounts::normaliseEmail(optionalString(body, "email", 320).value_or(""));
        if (!email.empty())
            accounts::requireEmail(email);
        const auto tokens = signIn(req, "apple", subject, email, optionalString(body, "full_name", 200).value_or(""));
        return Response::json(sessions::toJson(tokens));
    } catch (const HttpError &e) {
        // The HttpError status is kept and its message is sent in the failure JSON shape.
        return failure(e.status(), e.what());
    }
}

} // namespace

// All four routes are public, since they run before the caller has a session.
void registerOAuthRoutes(Server &server)
{
    server.route(Method::Get, "/oauth/{provider}/authorize", Access::Public, authorize);
    server.route(Method::Get, "/oauth/{provider}/consent", Access::Public, consentPage);
    server.route(Method::Post, "/oauth/{provider}/consent", Access::Public, consentAnswer);
    server.route(Method::Post, "/oauth/apple/native", Access::Public, appleNative);
}

} // namespace velko
