#pragma once

#include "http.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velko {
class Connection;
struct Options;
}

namespace velko::sessions {

struct Tokens {
    std::string access;
    std::string refresh;
    std::int64_t expiresIn = 0;
    std::int64_t tenantId = 0;
    std::int64_t userId = 0;
};

// Starts a new token family for the user. Call inside the caller's transaction or
// on its own.
Tokens issue(Connection &db, const Options &options, std::int64_t now, std::int64_t tenantId,
             std::int64_t userId);

// The sign-in answer: token, refresh_token, tenant_id, user_id, expires_in.
json toJson(const Tokens &tokens);

// The identity behind an access token; throws HttpError(401) for an unknown,
// revoked or expired one.
Identity authenticate(Connection &db, std::int64_t now, std::string_view accessToken);

// Trades a refresh token for a new pair in the same family. A token that was
// already traded (or whose family was revoked) is refused, and presenting a traded
// token again revokes the family: whoever holds the newer token loses it too,
// because one of the two holders is not the user.
Tokens rotate(Connection &db, const Options &options, std::int64_t now, std::string_view refreshToken);

// Ends every session of the user except those of `keepFamily` (0: end all).
void revokeAll(Connection &db, std::int64_t now, std::int64_t tenantId, std::int64_t userId,
               std::int64_t keepFamily = 0);

} // namespace velko::sessions
