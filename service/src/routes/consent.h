#pragma once

// The stand-in provider pages: sign-in (oauth.cpp) and connecting a mailbox
// (mailbox_connect.cpp) share their look and their one-time states.

#include "db/database.h"

#include <cstdint>
#include <string>

namespace velko::consent {

// A small consent page in the service's own look.
std::string page(const std::string &title, const std::string &content);

// The state must have been handed out for this provider, not be used and not be
// stale. `consume` marks it used so a consent cannot be replayed.
bool validState(Connection &db, std::int64_t now, const std::string &providerId, const std::string &state,
                bool consume);

} // namespace velko::consent
