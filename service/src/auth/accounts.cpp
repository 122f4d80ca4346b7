/*
 * Validates and normalises sign-up input, creates a tenant together with its first user, and reads
 * users and tenants back as JSON. Lookups match stored text exactly, so callers pass addresses
 * through normaliseEmail before requireEmail, findByEmail or create. create checks for a taken
 * address, then inserts the tenant and the user that points at it, so both rows belong in one
 * transaction.
 */
#include "auth/accounts.h"

#include "db/database.h"

#include <algorithm>

namespace velko::accounts {

std::string normaliseEmail(std::string_view email)
{
    const auto first = email.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = email.find_last_not_of(" \t\r\n");
    std::string out(email.substr(first, last - first + 1));
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

void requireEmail(std::string_view email)
{
    const auto at = email.find('@');
    const bool ok = !email.empty() && email.size() <= 254 && at != std::string_view::npos && at > 0
        && email.find('@', at + 1) == std::string_view::npos && email.find('.', at + 2) != std::string_view::npos
        && email.back() != '.' && email.find_first_of(" \t\r\n<>\"") == std::string_view::npos;
    if (!ok)
        throw HttpError(422, "Enter a valid email address");
}

void requirePassword(std::string_view password)
{
    // Both limits count bytes, so a multi-byte character counts once per byte.
    if (password.size() < 8)
        throw HttpError(422, "Password must be at least 8 characters");
    if (password.size() > 512)
        throw HttpError(422, "Password is too long");
}

Ids create(Connection &db, std::int64_t now, const NewAccount &account)
{
    if (findByEmail(db, account.email))
        throw HttpError(409, "An account with this email already exists");
    // The tenant name fills both name and company_name.
    db.exec("INSERT INTO tenants (name, company_name, created_at) VALUES (?, ?, ?)", account.tenantName,
            account.tenantName, now);
    Ids ids;
    ids.tenantId = db.lastInsertId();
    db.exec("INSERT INTO users (tenant_id, email, name, password_hash, language, terms_version, terms_accepted_at,"
            " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            ids.tenantId, account.email, account.name, account.passwordHash, account.language, account.termsVersion,
            account.termsVersion ? std::optional<std::int64_t>(now) : std::nullopt, now);
    ids.userId = db.lastInsertId();
    return ids;
}

std::optional<Ids> findByEmail(Connection &db, std::string_view email)
{
    auto st = db.query("SELECT tenant_id, id FROM users WHERE email = ?", email);
    if (!st.step())
        return std::nullopt;
    return Ids{st.int64(0), st.int64(1)};
}

json profile(Connection &db, std::int64_t tenantId, std::int64_t userId)
{
    // Filtering on tenant as well as id makes a user of another tenant answer 404 like a missing
    // one; the last column is 1 or 0 for whether a password hash is stored.
    auto st = db.query("SELECT id, tenant_id, email, name, language, created_at, terms_version, terms_accepted_at,"
                       " password_hash IS NOT NULL FROM users WHERE id = ? AND tenant_id = ?",
                       userId, tenantId);
    if (!st.step())
        throw HttpError(404, "User not found");
    // id and user_id carry the same value.
    return {{"id", idText(st.int64(0))},
            {"user_id", idText(st.int64(0))},
            {"tenant_id", idText(st.int64(1))},
            {"email", st.text(2)},
            {"name", st.text(3)},
            {"language", st.text(4)},
            {"created_at", isoTime(st.int64(5))},
            {"terms_version", st.optText(6) ? json(*st.optText(6)) : json(nullptr)},
            {"terms_accepted_at", isoTimeOrNull(st.optInt64(7))},
            {"has_password", st.int64(8) != 0}};
}

json tenant(Connection &db, std::int64_t tenantId)
{
    auto st = db.query("SELECT id, name, company_name, industry_category, industry_detection_source, created_at"
                       " FROM tenants WHERE id = ?",
                       tenantId);
    if (!st.step())
        throw HttpError(404, "Tenant not found");
    auto orNull = [](const std::optional<std::string> &v) { return v ? json(*v) : json(nullptr); };
    return {{"id", idText(st.int64(0))},
            {"tenant_id", idText(st.int64(0))},
            {"name", st.text(1)},
            {"company_name", orNull(st.optText(2))},
            {"industry_category", orNull(st.optText(3))},
            {"industry_detection_source", orNull(st.optText(4))},
            {"created_at", isoTime(st.int64(5))}};
}

} // namespace velko::accounts
