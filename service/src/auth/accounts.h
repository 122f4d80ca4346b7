#pragma once

#include "http.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velko::accounts {

// Addresses are compared trimmed and lower-cased.
std::string normaliseEmail(std::string_view email);
// Throws HttpError(422) unless the (normalised) address looks like one.
void requireEmail(std::string_view normalised);
// Throws HttpError(422) unless the password is acceptable for a new account.
void requirePassword(std::string_view password);

struct NewAccount {
    std::string email;  // normalised
    std::string name;
    std::string tenantName;
    std::optional<std::string> passwordHash;  // none for provider-only accounts
    std::optional<std::string> termsVersion;
    std::string language = "da";
};

struct Ids {
    std::int64_t tenantId = 0;
    std::int64_t userId = 0;
};

// A new tenant with the account as its first user; call inside a transaction.
// Throws HttpError(409) when the address is taken.
Ids create(Connection &db, std::int64_t now, const NewAccount &account);

std::optional<Ids> findByEmail(Connection &db, std::string_view normalisedEmail);

json profile(Connection &db, std::int64_t tenantId, std::int64_t userId);
json tenant(Connection &db, std::int64_t tenantId);

} // namespace velko::accounts
