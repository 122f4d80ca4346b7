/*
 * Issues, checks, rotates and revokes bearer sessions, stored as rows that keep only digests of
 * the access and refresh tokens. Every row belongs to a family: issue starts one, rotate marks the
 * old row rotated and adds the next pair to the same family, and a second trade of a rotated
 * refresh token revokes the whole family. authenticate finds a session by the digest of the
 * presented access token and checks revocation and expiry against the caller's now.
 */
#include "auth/sessions.h"

#include "auth/crypto.h"
#include "db/database.h"
#include "log.h"
#include "options.h"

namespace velko::sessions {

namespace {

Tokens insertPair(Connection &db, const Options &options, std::int64_t now, std::int64_t tenantId,
                  std::int64_t userId, std::int64_t familyId)
{
    Tokens tokens;
    tokens.access = crypto::randomToken("vka_");
    tokens.refresh = crypto::randomToken("vkr_");
    tokens.expiresIn = options.tokenLifetime;
    tokens.tenantId = tenantId;
    tokens.userId = userId;
    // Only digests reach the database, so the plain tokens exist only in the returned value;
    // access and refresh expiry are now plus their separate lifetimes.
    db.exec("INSERT INTO sessions (tenant_id, user_id, family_id, access_hash, access_expires_at,"
            " refresh_hash, refresh_expires_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            tenantId, userId, familyId, crypto::tokenDigest(tokens.access), now + options.tokenLifetime,
            crypto::tokenDigest(tokens.refresh), now + options.refreshLifetime, now);
    if (familyId == 0) {
        // A new family is named after its first session.
        const std::int64_t id = db.lastInsertId();
        // A new family is inserted with 0 and then pointed at its own row id, so a family started
        // here does not keep 0.
        db.exec("UPDATE sessions SET family_id = ? WHERE id = ?", id, id);
    }
    return tokens;
}

} // namespace

Tokens issue(Connection &db, const Options &options, std::int64_t now, std::int64_t tenantId, std::int64_t userId)
{
    // A savepoint nests inside a caller's transaction and stands alone without one,
    // so the row and its family id land together either way.
    db.exec("SAVEPOINT issue_session");
    try {
        Tokens tokens = insertPair(db, options, now, tenantId, userId, 0);
        db.exec("RELEASE issue_session");
        return tokens;
    } catch (...) {
        // Undoes both statements, then releases the savepoint so an enclosing transaction stays
        // usable, and rethrows.
        db.exec("ROLLBACK TO issue_session");
        db.exec("RELEASE issue_session");
        throw;
    }
}

json toJson(const Tokens &tokens)
{
    return {{"token", tokens.access},
            {"refresh_token", tokens.refresh},
            {"token_type", "bearer"},
            {"expires_in", tokens.expiresIn},
            {"tenant_id", idText(tokens.tenantId)},
            {"user_id", idText(tokens.userId)}};
}

Identity authenticate(Connection &db, std::int64_t now, std::string_view accessToken)
{
    if (accessToken.size() > 200)
        throw HttpError(401, "Invalid token");
    auto st = db.query("SELECT id, tenant_id, user_id, family_id, access_expires_at, revoked_at"
                       " FROM sessions WHERE access_hash = ?",
                       crypto::tokenDigest(accessToken));
    // Unknown and revoked tokens get the same answer; only expiry is reported separately, and a
    // token counts as expired from the second equal to access_expires_at.
    if (!st.step() || !st.isNull(5))
        throw HttpError(401, "Invalid token");
    if (st.int64(4) <= now)
        throw HttpError(401, "Token expired");
    return Identity{st.int64(1), st.int64(2), st.int64(0), st.int64(3)};
}

Tokens rotate(Connection &db, const Options &options, std::int64_t now, std::string_view refreshToken)
{
    if (refreshToken.empty() || refreshToken.size() > 200)
        throw HttpError(401, "Invalid refresh token");
    struct Row {
        std::int64_t id, tenantId, userId, familyId, expiresAt;
        bool rotated, revoked;
    };
    Transaction tx(db);
    std::optional<Row> row;
    {
        auto st = db.query("SELECT id, tenant_id, user_id, family_id, refresh_expires_at, rotated_at, revoked_at"
                           " FROM sessions WHERE refresh_hash = ?",
                           crypto::tokenDigest(refreshToken));
        if (st.step())
            row = Row{st.int64(0), st.int64(1), st.int64(2), st.int64(3), st.int64(4), !st.isNull(5), !st.isNull(6)};
    }
    if (!row)
        throw HttpError(401, "Invalid refresh token");
    // A refresh token already traded once revokes its whole family; the commit comes before the
    // throw, so the revocation is kept even though the request fails.
    if (row->rotated) {
        db.exec("UPDATE sessions SET revoked_at = ? WHERE family_id = ? AND revoked_at IS NULL", now, row->familyId);
        tx.commit();
        log::warn("refresh token presented twice; session family " + std::to_string(row->familyId) + " revoked");
        throw HttpError(401, "Invalid refresh token");
    }
    if (row->revoked)
        throw HttpError(401, "Invalid refresh token");
    if (row->expiresAt <= now)
        throw HttpError(401, "Refresh token expired");
    // Only one caller can set rotated_at from null; a concurrent trade of the same token sees 0
    // changed rows and is refused instead of getting a second pair.
    if (db.exec("UPDATE sessions SET rotated_at = ? WHERE id = ? AND rotated_at IS NULL", now, row->id) != 1)
        throw HttpError(401, "Invalid refresh token");
    Tokens tokens = insertPair(db, options, now, row->tenantId, row->userId, row->familyId);
    tx.commit();
    return tokens;
}

void revokeAll(Connection &db, std::int64_t now, std::int64_t tenantId, std::int64_t userId,
               std::int64_t keepFamily)
{
    // With keepFamily 0, every live session of the user ends; rows that are already revoked keep
    // their first revocation time.
    db.exec("UPDATE sessions SET revoked_at = ? WHERE tenant_id = ? AND user_id = ? AND family_id != ?"
            " AND revoked_at IS NULL",
            now, tenantId, userId, keepFamily);
}

} // namespace velko::sessions
