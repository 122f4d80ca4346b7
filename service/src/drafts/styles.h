#pragma once

// Writing styles (tone profiles): the ready-made ones every user sees and the user's
// own, which one is chosen, and the style the writer uses for an id.

#include "drafts/writer.h"
#include "mail/store.h"

#include <optional>
#include <string>

namespace velko::drafts {

// Per user, in user_settings "writing_styles": the chosen style and whether the
// ready-made styles are offered at all.
struct StyleSettings {
    std::string activeId;
    bool globalStyles = true;
};

StyleSettings styleSettings(Connection &db, mail::Owner owner);
void saveStyleSettings(Connection &db, mail::Owner owner, const StyleSettings &settings, std::int64_t now);

// {"global_styles": [...], "personal_styles": [...]} of the styles the user sees.
json listStyles(Connection &db, mail::Owner owner);
// One style the user sees, or nothing (another user's, hidden, unknown).
std::optional<json> styleJson(Connection &db, mail::Owner owner, std::string_view id);
// The writer's view of a style the user sees; nothing when the user cannot see it.
std::optional<Style> writerStyle(Connection &db, mail::Owner owner, std::string_view id);

} // namespace velko::drafts
