// Sign-up, sign-in, token renewal and password reset. These are called without a
// session, so every answer here is careful about what it reveals.

#include "auth/accounts.h"
#include "auth/crypto.h"
#include "auth/sessions.h"
#include "log.h"
#include "routes/routes.h"
#include "server.h"

namespace velko {

namespace {

// Seconds a reset token stays valid; the reset mail says one hour, so both must change together.
constexpr std::int64_t kResetTokenLifetime = 3600;

// Answers only whether the normalised address belongs to an account.
Response checkEmail(Request &req)
{
    const auto email = accounts::normaliseEmail(requireString(req.json(), "email", 320));
    return Response::json({{"exists", accounts::findByEmail(req.db(), email).has_value()}});
}

// An absent accept_terms counts as accepted; only an explicit false is refused. A blank
// tenant_name falls back to the user's name.
Response signup(Request &req)
{
    const json &body = req.json();
    accounts::NewAccount account;
    account.email = accounts::normaliseEmail(requireString(body, "email", 320));
    accounts::requireEmail(account.email);
    const std::string password = requireString(body, "password", 4096);
    accounts::requirePassword(password);
    account.name = requireString(body, "name", 200);
    if (account.name.find_first_not_of(" \t") == std::string::npos)
        throw HttpError(422, "Field 'name' is required");
    if (!optionalBool(body, "accept_terms").value_or(true))
        throw HttpError(422, "The terms must be accepted");
    account.termsVersion = optionalString(body, "terms_version", 20).value_or("1.0");
    account.tenantName = optionalString(body, "tenant_name", 200).value_or("");
    if (account.tenantName.find_first_not_of(" \t") == std::string::npos)
        account.tenantName = account.name;

    Connection &db = req.db();
    // Refuse a taken address before spending a password hash on it.
    if (accounts::findByEmail(db, account.email))
        throw HttpError(409, "An account with this email already exists");
    account.passwordHash = crypto::hashPassword(password, req.server().options().passwordCost);

    const auto now = req.server().clock().now();
    // Account and first session are created in one transaction, so a failure in either leaves
    // neither behind.
    Transaction tx(db);
    const auto ids = accounts::create(db, now, account);
    const auto tokens = sessions::issue(db, req.server().options(), now, ids.tenantId, ids.userId);
    tx.commit();
    log::info("account created: tenant " + idText(ids.tenantId) + ", user " + idText(ids.userId));
    return Response::json(sessions::toJson(tokens), 201);
}

Response login(Request &req)
{
    const json &body = req.json();
    const auto email = accounts::normaliseEmail(requireString(body, "email", 320));
    const std::string password = requireString(body, "password", 4096);
    const auto cost = req.server().options().passwordCost;
    Connection &db = req.db();

    std::optional<accounts::Ids> ids;
    std::optional<std::string> hash;
    {
        auto st = db.query("SELECT tenant_id, id, password_hash FROM users WHERE email = ?", email);
        if (st.step()) {
            ids = accounts::Ids{st.int64(0), st.int64(1)};
            // optText yields nothing for a NULL hash, so an account without a password takes the
            // same path as an unknown address.
            hash = st.optText(2);
        }
    }
    // Unknown address, provider-only account and wrong password look the same from
    // outside, in text and in time.
    if (!hash) {
        // Spends the cost of one verification at the configured cost, so the failure takes about
        // as long as a wrong password.
        crypto::burnVerification(cost);
        throw HttpError(401, "Invalid email or password");
    }
    if (!crypto::verifyPassword(*hash, password))
        throw HttpError(401, "Invalid email or password");

    const auto now = req.server().clock().now();
    // The stored hash is renewed with the current cost; only possible here, where the verified
    // plain password is at hand.
    if (crypto::needsRehash(*hash, cost)) {
        db.exec("UPDATE users SET password_hash = ? WHERE id = ? AND tenant_id = ?",
                crypto::hashPassword(password, cost), ids->userId, ids->tenantId);
    }
    const auto tokens = sessions::issue(db, req.server().options(), now, ids->tenantId, ids->userId);
    return Response::json(sessions::toJson(tokens));
}

Response refresh(Request &req)
{
    const auto token = requireString(req.json(), "refresh_token", 200);
    const auto tokens = sessions::rotate(req.db(), req.server().options(), req.server().clock().now(), token);
    return Response::json(sessions::toJson(tokens));
}

// The answer is the same 202 whether or not an account exists. Only the token's digest is stored;
// resetPassword later looks it up by digest, with expiry at now + kResetTokenLifetime.
Response forgotPassword(Request &req)
{
    const auto email = accounts::normaliseEmail(requireString(req.json(), "email", 320));
    accounts::requireEmail(email);
    Connection &db = req.db();
    if (auto ids = accounts::findByEmail(db, email)) {
        const auto now = req.server().clock().now();
        const std::string token = crypto::randomToken("vkp_");
        std::string name;
        {
            auto st = db.query("SELECT name FROM users WHERE id = ?", ids->userId);
            if (st.step())
                name = st.text(0);
        }
        // The reset row and its mail are written together, so a mail never carries a token that
        // was not stored.
        Transaction tx(db);
        db.exec("INSERT INTO password_resets (tenant_id, user_id, token_hash, expires_at, created_at)"
                " VALUES (?, ?, ?, ?, ?)",
                ids->tenantId, ids->userId, crypto::tokenDigest(token), now + kResetTokenLifetime, now);
        // The mail is the one place the token exists in clear: it is what the user
        // receives. The service keeps only its digest.
        db.exec("INSERT INTO outbox (tenant_id, user_id, kind, recipient, subject, body, created_at)"
                " VALUES (?, ?, 'password_reset', ?, ?, ?, ?)",
                ids->tenantId, ids->userId, email, "Nulstil din adgangskode til Velko",
                "Hej " + name
                    + ",\n\nVi har modtaget en anmodning om at nulstille adgangskoden til din Velko-konto.\n\n"
                      "Nulstillingskode: "
                    + token
                    + "\n\nKoden udløber om en time. Har du ikke bedt om at nulstille adgangskoden, kan du se "
                      "bort fra denne mail.\n\nVenlig hilsen\nVelko",
                now);
        tx.commit();
        log::info("reset requested for user " + idText(ids->userId));
    }
    return Response::json({{"success", true},
                           {"message", "If an account exists for this address, instructions to reset the "
                                       "password have been sent."}},
                          202);
}

// The token is first looked up outside the transaction, and the password hashed before taking it.
Response resetPassword(Request &req)
{
    const json &body = req.json();
    const auto token = requireString(body, "token", 200);
    const auto password = requireString(body, "new_password", 4096);
    accounts::requirePassword(password);
    Connection &db = req.db();
    const auto now = req.server().clock().now();

    std::int64_t resetId = 0, tenantId = 0, userId = 0;
    {
        auto st = db.query("SELECT id, tenant_id, user_id FROM password_resets"
                           " WHERE token_hash = ? AND used_at IS NULL AND expires_at > ?",
                           crypto::tokenDigest(token), now);
        if (!st.step())
            throw HttpError(400, "Invalid or expired reset token");
        resetId = st.int64(0);
        tenantId = st.int64(1);
        userId = st.int64(2);
    }
    const auto hash = crypto::hashPassword(password, req.server().options().passwordCost);
    Transaction tx(db);
    // The used_at IS NULL guard makes the token single-use: of two requests racing with one token,
    // only one changes a row; the other gets 400 and its new hash is discarded.
    if (db.exec("UPDATE password_resets SET used_at = ? WHERE id = ? AND used_at IS NULL", now, resetId) != 1)
        throw HttpError(400, "Invalid or expired reset token");
    db.exec("UPDATE users SET password_hash = ? WHERE id = ? AND tenant_id = ?", hash, userId, tenantId);
    // Whoever knew the old password is signed out everywhere.
    sessions::revokeAll(db, now, tenantId, userId);
    tx.commit();
    log::info("password reset for user " + idText(userId));
    return Response::json({{"success", true}, {"message", "Password has been reset"}});
}

} // namespace

void registerAuthRoutes(Server &server)
{
    server.route(Method::Post, "/auth/check-email", Access::Public, checkEmail);
    server.route(Method::Post, "/auth/signup", Access::Public, signup);
    server.route(Method::Post, "/auth/login", Access::Public, login);
    server.route(Method::Post, "/auth/refresh", Access::Public, refresh);
    server.route(Method::Post, "/auth/forgot-password", Access::Public, forgotPassword);
    server.route(Method::Post, "/auth/reset-password", Access::Public, resetPassword);
}

} // namespace velko
