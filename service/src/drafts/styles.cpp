/*
 * Keeps each user's writing-style choice in user_settings under kind 'writing_styles' and reads
 * the tone_profiles rows that user may see. listStyles, styleJson and writerStyle each load the
 * settings first: the active id marks the default row, and the globalStyles flag fills the first
 * placeholder of the visibility filter, so switching ready-made styles off hides them from every
 * read. Ids come in as text and pass through rowId before any query runs, so a malformed id
 * answers the same as an unknown one.
 */
#include "drafts/styles.h"

#include <charconv>

namespace velko::drafts {

namespace {

// Both readers fetch columns by position (1 is is_global, 5 style_descriptors, 11 created_at), so
// reordering this list means updating rowJson and writerStyle with it.
constexpr const char *kColumns =
    "id, is_global, name, language, register, style_descriptors, preferred_opening, preferred_closing,"
    " email_signature, email_address, emails_analyzed, created_at";

// Rows the user may see: the ready-made ones (unless switched off) and their own.
constexpr const char *kVisible = " WHERE ((is_global = 1 AND ?) OR (user_id = ? AND tenant_id = ?))";

// Accepts only a whole, positive decimal: "12" gives 12, while "", "0", "-3", "12x", " 12" and
// values past int64 all give nothing, because from_chars must consume every character without
// error.
std::optional<std::int64_t> rowId(std::string_view text)
{
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size() || id <= 0)
        return std::nullopt;
    return id;
}

// is_default compares the row id as text with the stored active id, so "7" matches row 7 but "07"
// never would. The sharing fields are always false here.
json rowJson(const Statement &st, const std::string &activeId)
{
    const std::string id = idText(st.int64(0));
    const bool global = st.int64(1) != 0;
    // Parsing without exceptions yields a discarded value on bad JSON, which is not an array, so
    // broken or non-list descriptors come out as an empty list.
    auto list = json::parse(st.text(5), nullptr, false);
    auto opt = [&](int column) { return st.isNull(column) ? json(nullptr) : json(st.text(column)); };
    return {
        {"id", id},
        {"name", st.text(2)},
        {"is_default", id == activeId},
        {"is_global", global},
        {"language", st.text(3)},
        {"style_descriptors", list.is_array() ? list : json::array()},
        {"preferred_opening", opt(6)},
        {"preferred_closing", opt(7)},
        {"email_signature", opt(8)},
        {"email_address", opt(9)},
        {"emails_analyzed", st.int64(10)},
        {"created_at", isoTime(st.int64(11))},
        {"shared_with_organization", false},
        {"is_organization_shared", false},
    };
}

} // namespace

// With no settings row, or a stored value that is not a JSON object, the defaults stand: no active
// style and ready-made styles shown. A missing key also keeps its default.
StyleSettings styleSettings(Connection &db, mail::Owner owner)
{
    StyleSettings settings;
    auto st = db.query("SELECT value FROM user_settings WHERE user_id = ? AND tenant_id = ? AND kind = 'writing_styles'",
                       owner.userId, owner.tenantId);
    if (st.step()) {
        auto value = json::parse(st.text(0), nullptr, false);
        if (value.is_object()) {
            settings.activeId = value.value("active_id", "");
            settings.globalStyles = value.value("global_styles", true);
        }
    }
    return settings;
}

// The upsert conflicts on (user_id, kind), and the whole value is replaced, so callers must pass
// both fields, not just the one that changed.
void saveStyleSettings(Connection &db, mail::Owner owner, const StyleSettings &settings, std::int64_t now)
{
    const json value = {{"active_id", settings.activeId}, {"global_styles", settings.globalStyles}};
    db.exec("INSERT INTO user_settings (tenant_id, user_id, kind, value, updated_at) VALUES (?, ?, 'writing_styles', ?, ?)"
            " ON CONFLICT (user_id, kind) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
            owner.tenantId, owner.userId, value.dump(), now);
}

json listStyles(Connection &db, mail::Owner owner)
{
    const auto settings = styleSettings(db, owner);
    json global = json::array(), personal = json::array();
    // Bind order follows kVisible (globals allowed, user, tenant). Sorting is_global DESC lists
    // ready-made rows first, then each group by id; column 1 splits them into the two arrays.
    auto st = db.query(std::string("SELECT ") + kColumns + " FROM tone_profiles" + kVisible + " ORDER BY is_global DESC, id",
                       settings.globalStyles, owner.userId, owner.tenantId);
    while (st.step())
        (st.int64(1) ? global : personal).push_back(rowJson(st, settings.activeId));
    return {{"global_styles", global}, {"personal_styles", personal}};
}

std::optional<json> styleJson(Connection &db, mail::Owner owner, std::string_view id)
{
    // An id that does not parse answers nothing, exactly like an id the user cannot see.
    const auto row = rowId(id);
    if (!row)
        return std::nullopt;
    const auto settings = styleSettings(db, owner);
    auto st = db.query(std::string("SELECT ") + kColumns + " FROM tone_profiles" + kVisible + " AND id = ?",
                       settings.globalStyles, owner.userId, owner.tenantId, *row);
    if (!st.step())
        return std::nullopt;
    return rowJson(st, settings.activeId);
}

std::optional<Style> writerStyle(Connection &db, mail::Owner owner, std::string_view id)
{
    const auto row = rowId(id);
    if (!row)
        return std::nullopt;
    const auto settings = styleSettings(db, owner);
    auto st = db.query(std::string("SELECT ") + kColumns + " FROM tone_profiles" + kVisible + " AND id = ?",
                       settings.globalStyles, owner.userId, owner.tenantId, *row);
    if (!st.step())
        return std::nullopt;
    Style style;
    style.id = idText(st.int64(0));
    style.language = st.text(3);
    const std::string reg = st.text(4);
    // Only the exact texts "formal" and "friendly" select those registers; any other stored text
    // falls back to neutral.
    style.reg = reg == "formal" ? Register::Formal : reg == "friendly" ? Register::Friendly : Register::Neutral;
    // A NULL opening, closing or signature becomes an empty string, which the writer treats as
    // unset and replaces with its own phrases.
    style.opening = st.optText(6).value_or("");
    style.closing = st.optText(7).value_or("");
    style.signature = st.optText(8).value_or("");
    return style;
}

} // namespace velko::drafts
