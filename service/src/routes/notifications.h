#pragma once

#include "http.h"

#include <cstdint>
#include <string_view>

namespace velko::notifications {

// Adds an in-app notification for one user (seed data and later features that
// announce things: new deals, drafts ready...).
std::int64_t add(Connection &db, std::int64_t tenantId, std::int64_t userId, std::string_view type,
                 std::string_view title, std::string_view body, const json &data, std::int64_t createdAt,
                 bool read = false);

} // namespace velko::notifications
