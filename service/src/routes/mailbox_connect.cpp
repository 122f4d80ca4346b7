// Connecting and disconnecting mailboxes. Microsoft 365 goes through the service's
// stand-in consent page; IMAP accounts are checked against the real server over TLS
// and their password is kept sealed with the service key.
//
// Whose mailbox it is always comes from the bearer token (or, on the consent page,
// from the state the token's owner was handed); tenant_id and user_id in a query
// are only checked against it.

#include "auth/accounts.h"
#include "auth/crypto.h"
#include "log.h"
#include "mail/imap.h"
#include "mail/secrets.h"
#include "mail/store.h"
#include "mail/sync.h"
#include "routes/consent.h"
#include "routes/routes.h"
#include "server.h"

namespace velko {

namespace {

// A connect state stays valid for 600 seconds, ten minutes after authorize is called.
constexpr std::int64_t kStateLifetime = 600;
// The app's callback address. Every answer of the consent form, success or error, redirects here.
const std::string kCallback = "velko://oauth-callback/outlook";

// The client also names the account in the query; it must be the token's.
void requireSameAccount(Request &req, const json *body = nullptr)
{
    // Each id given in the query, and in the body when one is passed, must equal the token's id
    // written as text. An absent or empty value is accepted. For token user 42, user_id=42 passes
    // and user_id=43 gives 403.
    const auto &me = req.user();
    auto check = [&](const std::optional<std::string> &given, std::int64_t actual) {
        if (given && !given->empty() && *given != idText(actual))
            throw HttpError(403, "Tenant or user does not match the signed-in account");
    };
    check(req.query("tenant_id"), me.tenantId);
    check(req.query("user_id"), me.userId);
    if (body) {
        // Body values longer than 40 characters are rejected by optionalString.
        check(optionalString(*body, "tenant_id", 40), me.tenantId);
        check(optionalString(*body, "user_id", 40), me.userId);
    }
}

std::optional<std::int64_t> integrationOf(Connection &db, std::int64_t userId, const std::string &type,
                                          const std::string &email)
{
    // The email is compared exactly, so callers pass the normalised address. The result is nullopt
    // when the user has no such integration.
    auto st = db.query("SELECT id FROM integrations WHERE user_id = ? AND integration_type = ? AND email = ?", userId,
                       type, email);
    return st.step() ? std::optional(st.int64(0)) : std::nullopt;
}

// ---- Microsoft 365 -----------------------------------------------------------

Response outlookAuthorize(Request &req)
{
    requireSameAccount(req);
    const auto &me = req.user();
    // The raw state goes only into the returned URL. The table keeps its digest, so later lookups
    // hash the state they are given. The platform comes from the query and may be absent.
    const std::string state = crypto::randomToken("vks_");
    req.db().exec("INSERT INTO oauth_states (state_hash, provider, flow, platform, expires_at, tenant_id, user_id)"
                  " VALUES (?, 'outlook', 'connect', ?, ?, ?, ?)",
                  crypto::tokenDigest(state), req.query("platform"), req.server().clock().now() + kStateLifetime,
                  me.tenantId, me.userId);
    // The authorisation URL points at this service's own consent route, with the state attached.
    return Response::json({{"auth_url", req.publicBaseUrl() + "/api/oauth/outlook/consent?state=" + state},
                           {"provider", "outlook"}});
}

Response expired()
{
    // Used for any state that is unknown, expired or fails validation. It is always an HTML page
    // with status 400.
    return Response::html(consent::page("Forbindelsen er udløbet",
                                        "<h1>Anmodningen er udløbet</h1><p>Gå tilbage til Velko og prøv at forbinde"
                                        " Microsoft 365 igen.</p>"),
                          400);
}

Response outlookConsentPage(Request &req)
{
    const auto state = req.query("state").value_or("");
    Connection &db = req.db();
    // Both consent routes are public. The state handed out by outlookAuthorize is the only thing
    // tying this page to the account that asked.
    if (!consent::validState(db, req.server().clock().now(), "outlook", state, false))
        return expired();
    std::string email;
    {
        // The email box is prefilled with the address of the user who started the attempt. It
        // stays empty when no row matches.
        auto st = db.query("SELECT u.email FROM oauth_states s JOIN users u ON u.id = s.user_id WHERE s.state_hash = ?",
                           crypto::tokenDigest(state));
        if (st.step())
            email = st.text(0);
    }
    const std::string title = "Forbind Microsoft 365";
    // The state and the email are HTML-escaped because they go into attribute values.
    return Response::html(consent::page(
        title, "<h1>" + title
                   + "</h1><p>Velko beder om adgang til at læse og sende e-mail og se din kalender i Microsoft 365."
                     "</p><form method=\"post\" action=\"/api/oauth/outlook/consent\"><input type=\"hidden\""
                     " name=\"state\" value=\""
                   + htmlEscape(state)
                   + "\"><label for=\"email\">Microsoft 365-konto</label><input id=\"email\" name=\"email\""
                     " type=\"email\" value=\""
                   + htmlEscape(email)
                   + "\"><div class=\"buttons\"><button type=\"submit\" name=\"decision\" value=\"decline\">Afvis"
                     "</button><button class=\"primary\" type=\"submit\" name=\"decision\" value=\"accept\">"
                     "Tillad</button></div></form>"));
}

Response outlookConsentAnswer(Request &req)
{
    auto form = parseFormBody(req.body());
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    const std::string state = form["state"];
    std::optional<mail::Owner> owner;
    {
        auto st = db.query("SELECT tenant_id, user_id FROM oauth_states WHERE state_hash = ? AND provider = 'outlook'",
                           crypto::tokenDigest(state.substr(0, 200)));
        // An owner is set only when the state row names both a tenant and a user. Otherwise the
        // request is answered as expired.
        if (st.step() && !st.isNull(0) && !st.isNull(1))
            owner = mail::Owner{st.int64(0), st.int64(1)};
    }
    // validState runs only after the owner lookup has found a row, and here it gets true where the
    // page gets false.
    if (!owner || !consent::validState(db, now, "outlook", state, true))
        return expired();
    // The state goes back with every answer: the app takes a callback only for the
    // attempt it started.
    const auto back = [&state](const std::string &query) {
        // Callers pass a query that already starts with '?', so the state is appended with '&'.
        return Response::redirect(kCallback + query + "&state=" + urlEncode(state));
    };
    // Any decision other than "accept", a missing one included, redirects as refused.
    if (form["decision"] != "accept")
        return back("?status=error&error=" + urlEncode("Forbindelsen blev afvist"));

    const auto email = accounts::normaliseEmail(form["email"]);
    try {
        accounts::requireEmail(email);
    } catch (const HttpError &e) {
        // The validation message goes back to the app URL-encoded in the error parameter.
        return back("?status=error&error=" + urlEncode(e.what()));
    }
    // An address already connected is reported as a success with a message. No row is added and no
    // sync is started.
    if (integrationOf(db, owner->userId, "outlook", email))
        return back("?status=success&provider=outlook&email=" + urlEncode(email)
                                  + "&message=" + urlEncode("Microsoft 365 er allerede tilsluttet"));
    std::int64_t id = 0;
    {
        // The integration row and its system folders are created in one transaction, committed
        // before the sync starts.
        Transaction tx(db);
        db.exec("INSERT INTO integrations (tenant_id, user_id, integration_type, email, created_at)"
                " VALUES (?, ?, 'outlook', ?, ?)",
                owner->tenantId, owner->userId, email, now);
        id = db.lastInsertId();
        mail::ensureSystemFolders(db, *owner, id, "outlook");
        tx.commit();
    }
    // The first synchronisation starts at once, as the real service does.
    mail::sync::start(req.server(), db, *owner, id, "full");
    // Only the integration id is logged, not the address.
    log::info("mailbox connected through the consent page: integration " + idText(id));
    return back("?status=success&provider=outlook&email=" + urlEncode(email));
}

Response status(Request &req, const char *type)
{
    requireSameAccount(req);
    const auto &me = req.user();
    Connection &db = req.db();
    // Reports the integration of this type with the lowest id. With none, the answer is connected
    // false.
    auto st = db.query("SELECT id, email, last_sync_at FROM integrations WHERE user_id = ? AND tenant_id = ?"
                       " AND integration_type = ? ORDER BY id LIMIT 1",
                       me.userId, me.tenantId, type);
    if (!st.step())
        return Response::json({{"connected", false}, {"provider", type}});
    const auto id = st.int64(0);
    const json metadata = mail::sync::metadata(db, id);
    return Response::json({{"connected", true},
                           {"provider", type},
                           {"integration_id", idText(id)},
                           {"email", st.text(1)},
                           {"last_sync_at", isoTimeOrNull(st.optInt64(2))},
                           {"sync_status", metadata["sync_status"]}});
}

// ---- IMAP ----------------------------------------------------------------------

struct ImapSettings {
    // The address and password to log in with and the two servers to try. readSettings builds it,
    // and imapConnect seals the password before storing it.
    std::string email;
    std::string password;
    mail::imap::Endpoint imap;
    mail::imap::Endpoint smtp;
};

// Fixed hosts for well-known mail domains. No IMAP port is listed, so IMAP stays on 993 unless the
// body gives another.
struct KnownProvider {
    std::initializer_list<const char *> domains;
    const char *imapHost;
    const char *smtpHost;
    int smtpPort;
};

// A domain must match one of these names exactly; a subdomain gets the generic guess.
const KnownProvider kKnown[] = {
    {{"icloud.com", "me.com", "mac.com"}, "imap.mail.me.com", "smtp.mail.me.com", 587},
    {{"gmail.com", "googlemail.com"}, "imap.gmail.com", "smtp.gmail.com", 465},
    {{"yahoo.com", "yahoo.dk", "ymail.com"}, "imap.mail.yahoo.com", "smtp.mail.yahoo.com", 465},
    {{"outlook.com", "hotmail.com", "live.com", "live.dk"}, "outlook.office365.com", "smtp.office365.com", 587},
};

// A missing, null or empty-string field gives the fallback. An integer, or a string of at most
// five digits, must lie from 1 to 65535. Anything else, such as 1.5, "-1" or "99999", gives 422.
// "993" gives 993.
int portField(const json &body, const char *field, int fallback)
{
    auto it = body.find(field);
    if (it == body.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()))
        return fallback;
    std::int64_t port = -1;
    if (it->is_number_integer())
        port = it->get<std::int64_t>();
    else if (it->is_string() && it->get<std::string>().find_first_not_of("0123456789") == std::string::npos
             && it->get<std::string>().size() <= 5)
        port = std::stoll(it->get<std::string>());
    if (port < 1 || port > 65535)
        throw HttpError(422, std::string("Field '") + field + "' must be a port number from 1 to 65535");
    return int(port);
}

std::string hostField(const json &body, const char *field, const std::string &fallback)
{
    // The value goes through accounts::normaliseEmail before the check, which then allows only
    // lowercase letters, digits, dots, hyphens and colons. Empty gives the fallback.
    auto host = accounts::normaliseEmail(optionalString(body, field, 253).value_or(""));
    if (host.empty())
        return fallback;
    if (host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-:") != std::string::npos)
        throw HttpError(422, std::string("Field '") + field + "' must be a host name");
    return host;
}

ImapSettings readSettings(Request &req)
{
    const json &body = req.json();
    // tenant_id and user_id are allowed in the body only so that requireSameAccount can compare
    // them with the token.
    rejectUnknownFields(body, {"email", "password", "imap_host", "imap_port", "smtp_host", "smtp_port", "provider",
                               "tenant_id", "user_id"});
    requireSameAccount(req, &body);
    ImapSettings s;
    s.email = accounts::normaliseEmail(requireString(body, "email", 320));
    accounts::requireEmail(s.email);
    s.password = requireString(body, "password", 1024);
    if (s.password.empty())
        throw HttpError(422, "Field 'password' is required");
    // requireEmail has passed above, so the address holds an '@' and the domain is everything
    // after it.
    const std::string domain = s.email.substr(s.email.find('@') + 1);
    // For an unknown domain the hosts are guessed as imap. and smtp. plus the domain, with SMTP on
    // 587.
    std::string imapHost = "imap." + domain, smtpHost = "smtp." + domain;
    int smtpPort = 587;
    // No domain appears in two entries, so at most one entry matches. gmail.com, for example,
    // gives imap.gmail.com and smtp.gmail.com on 465.
    for (const auto &known : kKnown) {
        for (const char *d : known.domains) {
            if (domain == d) {
                imapHost = known.imapHost;
                smtpHost = known.smtpHost;
                smtpPort = known.smtpPort;
            }
        }
    }
    // Hosts and ports given in the body replace the guesses. IMAP defaults to port 993.
    s.imap = {hostField(body, "imap_host", imapHost), portField(body, "imap_port", 993)};
    s.smtp = {hostField(body, "smtp_host", smtpHost), portField(body, "smtp_port", smtpPort)};
    return s;
}

// Both servers must take the login; the first failure is the answer.
std::optional<std::string> check(const Options &options, const ImapSettings &s)
{
    // SMTP is tried only after the IMAP login succeeds. Each error is prefixed with the protocol
    // that failed.
    const auto imap = mail::imap::login(options, s.imap, s.email, s.password);
    if (!imap.ok)
        return "IMAP: " + imap.error;
    const auto smtp = mail::imap::smtpLogin(options, s.smtp, s.email, s.password);
    if (!smtp.ok)
        return "SMTP: " + smtp.error;
    return std::nullopt;
}

json serverJson(const ImapSettings &s)
{
    // The hosts and ports actually used are returned, so the client sees the guesses even when the
    // login fails.
    return {{"imap_host", s.imap.host}, {"imap_port", s.imap.port}, {"smtp_host", s.smtp.host}, {"smtp_port", s.smtp.port}};
}

Response imapTest(Request &req)
{
    const auto settings = readSettings(req);
    json answer = serverJson(settings);
    // Nothing is stored. A failed login is still a normal answer, with success false and the error
    // text.
    if (auto error = check(req.server().options(), settings)) {
        answer["success"] = false;
        answer["error"] = *error;
    } else {
        answer["success"] = true;
        answer["message"] = "Forbindelsen virker";
    }
    return Response::json(answer);
}

Response imapConnect(Request &req)
{
    const auto settings = readSettings(req);
    const auto &me = req.user();
    json answer = serverJson(settings);
    answer["email"] = settings.email;
    // A failed check returns connected false before anything is sealed or written.
    if (auto error = check(req.server().options(), settings)) {
        answer["connected"] = false;
        answer["error"] = *error;
        return Response::json(answer);
    }
    const mail::Owner owner{me.tenantId, me.userId};
    // The password is sealed before the transaction, with a context built from tenant, user and
    // address.
    const auto sealed = mail::secrets::seal(req.server().options(), settings.password,
                                            mail::secrets::context(me.tenantId, me.userId, settings.email));
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    std::int64_t id = 0;
    {
        Transaction tx(db);
        // Reconnecting the same address updates the servers and the secret in place, so the
        // integration id and its mail are kept.
        if (auto existing = integrationOf(db, me.userId, "imap", settings.email)) {
            id = *existing;
            db.exec("UPDATE integrations SET imap_host = ?, imap_port = ?, smtp_host = ?, smtp_port = ?, secret = ?"
                    " WHERE id = ?",
                    settings.imap.host, settings.imap.port, settings.smtp.host, settings.smtp.port, sealed, id);
        } else {
            db.exec("INSERT INTO integrations (tenant_id, user_id, integration_type, email, imap_host, imap_port,"
                    " smtp_host, smtp_port, secret, created_at) VALUES (?, ?, 'imap', ?, ?, ?, ?, ?, ?, ?)",
                    me.tenantId, me.userId, settings.email, settings.imap.host, settings.imap.port, settings.smtp.host,
                    settings.smtp.port, sealed, now);
            id = db.lastInsertId();
        }
        // The system folders are ensured on both paths, for an updated integration as for a new
        // one.
        mail::ensureSystemFolders(db, owner, id, "imap");
        tx.commit();
    }
    // The sync starts after the commit, and its history id is returned so the client can follow
    // it.
    const auto started = mail::sync::start(req.server(), db, owner, id, "full");
    answer["connected"] = true;
    answer["integration_id"] = idText(id);
    answer["sync_history_id"] = idText(started.historyId);
    return Response::json(answer);
}

// ---- Disconnecting ---------------------------------------------------------------

Response disconnect(Request &req)
{
    requireSameAccount(req);
    const auto &me = req.user();
    // The type is required, and every integration of that type for this user goes.
    const auto type = req.query("integration_type").value_or("");
    if (type.empty())
        throw HttpError(422, "Query parameter 'integration_type' is required");
    // Only the literal value "true" deletes mail and tasks. Any other value keeps them.
    const bool deleteData = req.query("delete_emails_and_tasks") == "true";
    Connection &db = req.db();
    Transaction tx(db);
    std::vector<std::int64_t> ids;
    {
        auto st = db.query("SELECT id FROM integrations WHERE user_id = ? AND tenant_id = ? AND integration_type = ?",
                           me.userId, me.tenantId, type);
        while (st.step())
            ids.push_back(st.int64(0));
    }
    if (ids.empty())
        throw HttpError(404, "Integration not found");
    int emails = 0, tasks = 0;
    for (auto id : ids) {
        if (deleteData) {
            // Tasks go before emails, because the subquery finds tasks through this integration's
            // emails, which must still exist. Tasks tied to the integration directly go too.
            tasks += db.exec("DELETE FROM tasks WHERE user_id = ? AND (integration_id = ? OR email_id IN"
                             " (SELECT id FROM emails WHERE integration_id = ?))",
                             me.userId, id, id);
            // exec returns the number of rows deleted, and these are added up for the answer.
            emails += db.exec("DELETE FROM emails WHERE user_id = ? AND integration_id = ?", me.userId, id);
        }
        // The integration row is deleted in any case. Without deleteData, its emails and tasks
        // stay.
        db.exec("DELETE FROM integrations WHERE id = ? AND user_id = ?", id, me.userId);
    }
    tx.commit();
    return Response::json({{"success", true},
                           {"integration_type", type},
                           {"disconnected", ids.size()},
                           {"deleted_emails", emails},
                           {"deleted_tasks", tasks}});
}

} // namespace

void registerMailboxConnectRoutes(Server &server)
{
    // authorize, the status routes, the IMAP routes and disconnect need a signed-in user. Both
    // consent routes are public and rely on the state.
    server.route(Method::Get, "/oauth/outlook/authorize", Access::User, outlookAuthorize);
    server.route(Method::Get, "/oauth/outlook/consent", Access::Public, outlookConsentPage);
    server.route(Method::Post, "/oauth/outlook/consent", Access::Public, outlookConsentAnswer);
    server.route(Method::Get, "/oauth/outlook/status", Access::User, [](Request &req) { return status(req, "outlook"); });
    server.route(Method::Get, "/oauth/gmail/status", Access::User, [](Request &req) { return status(req, "gmail"); });
    server.route(Method::Get, "/oauth/imap/status", Access::User, [](Request &req) { return status(req, "imap"); });
    server.route(Method::Post, "/oauth/imap/test", Access::User, imapTest);
    server.route(Method::Post, "/oauth/imap/connect", Access::User, imapConnect);
    server.route(Method::Delete, "/oauth/disconnect", Access::User, disconnect);
}

} // namespace velko
