// Small per-user settings records. Each kind is one JSON object in user_settings;
// its fields, types and defaults are declared here, and reads always answer the
// defaults overlaid with what the user saved.

#include "routes/routes.h"
#include "server.h"

#include <regex>

namespace velko {

namespace {

// Keeps small per-user settings records, one JSON object per user and kind, and describes each
// closed kind as typed fields with defaults. Reads overlay the saved object on those defaults;
// writes merge the sent fields into the saved object inside a transaction, validating each against
// its type, then answer with a fresh read. Open kinds skip both steps and are stored and returned
// as sent. Marking an onboarding guide done and switching one tool use their own handlers over the
// same stored records.
enum class Type {
    Bool,
    Enum,          // one of `choices`
    Time,          // "HH:MM" or "HH:MM:SS", stored in the form of the default
    NullableTime,  // Time or null
    StringList,
};

// One declared setting: its type decides validation, fallback is answered while nothing is saved
// for it, and choices is read only for Enum fields.
struct Field {
    const char *name;
    Type type;
    json fallback;  // null: absent until set
    std::vector<std::string> choices = {};
};

// key is the user_settings kind value the record is stored under.
struct Kind {
    const char *key;
    std::vector<Field> fields;
    bool open = false;  // any JSON object, stored as sent (no declared fields)
};

const Kind kPreferences{"preferences",
                        {{"theme_preference", Type::Enum, "system", {"light", "dark", "system"}},
                         {"dark_mode", Type::Bool, false},
                         // Absent until chosen: the client then picks its own default.
                         {"app_mode", Type::Enum, nullptr, {"email", "full"}}}};

// Open, so reads return the stored object without defaults and writes replace it whole.
const Kind kDashboard{"dashboard_preferences", {}, true};

const Kind kOnboarding{"onboarding_status",
                       {{"completedGuides", Type::StringList, json::array()},
                        {"dismissedWelcome", Type::Bool, false}}};

const Kind kActivity{"activity_preferences",
                     {{"booking_auto_suggest_times", Type::Bool, true},
                      {"booking_send_reminders", Type::Bool, true},
                      {"booking_assistant_enabled", Type::Bool, false},
                      {"daily_summary_enabled", Type::Bool, false},
                      {"daily_summary_time", Type::Time, "08:00"}}};

const Kind kTools{"tool_preferences",
                  {{"faq_enabled", Type::Bool, true},
                   {"calendar_enabled", Type::Bool, true},
                   {"customer_enabled", Type::Bool, true},
                   {"deal_enabled", Type::Bool, true},
                   {"knowledge_enabled", Type::Bool, true},
                   {"website_enabled", Type::Bool, true},
                   {"relationship_enabled", Type::Bool, true},
                   {"draft_sync_to_provider_enabled", Type::Bool, true}}};

const Kind kReplyLanguage{"reply_language",
                          {{"reply_language", Type::Enum, "auto", {"auto", "da", "en", "no", "sv", "de"}}}};

// briefing_time's default has seconds, so saved briefing times gain them, while daily_summary_time
// in kActivity stays HH:MM.
const Kind kPush{"push_preferences",
                 {{"morning_ready_enabled", Type::Bool, true},
                  {"briefing_time", Type::Time, "08:00:00"},
                  {"new_deals_enabled", Type::Bool, true},
                  {"deal_alerts_enabled", Type::Bool, true},
                  {"hot_leads_enabled", Type::Bool, true},
                  {"draft_ready_enabled", Type::Bool, true},
                  {"quiet_hours_start", Type::NullableTime, nullptr},
                  {"quiet_hours_end", Type::NullableTime, nullptr}}};

// Returns the saved object, or an empty object when there is no row or its text does not parse to
// an object, so callers can merge into it without checks.
json stored(Connection &db, const Identity &me, const Kind &kind)
{
    auto st = db.query("SELECT value FROM user_settings WHERE user_id = ? AND tenant_id = ? AND kind = ?", me.userId,
                       me.tenantId, kind.key);
    if (!st.step())
        return json::object();
    auto value = json::parse(st.text(0), nullptr, false);
    return value.is_object() ? value : json::object();
}

// Builds the answer in declared order: a saved value wins, otherwise the fallback is given, and a
// field with a null fallback is left out unless it is NullableTime, which is answered as null.
// With nothing saved, kPreferences gives theme_preference system and dark_mode false, and no
// app_mode. Saved keys that are not declared are not returned.
json read(Connection &db, const Identity &me, const Kind &kind)
{
    json saved = stored(db, me, kind);
    if (kind.open)
        return saved;
    json out = json::object();
    for (const auto &field : kind.fields) {
        if (saved.contains(field.name))
            out[field.name] = saved[field.name];
        else if (!field.fallback.is_null() || field.type == Type::NullableTime)
            out[field.name] = field.fallback;
    }
    return out;
}

std::string normaliseTime(const json &value, const Field &field)
{
    // Two digits each, hours 00 to 23, minutes and optional seconds 00 to 59; 7:30 and 24:00 are
    // refused.
    static const std::regex pattern(R"(([01]\d|2[0-3]):([0-5]\d)(:([0-5]\d))?)");
    std::smatch m;
    const std::string text = value.is_string() ? value.get<std::string>() : "";
    if (!std::regex_match(text, m, pattern))
        throw HttpError(422, std::string("Field '") + field.name + "' must be a time like "
                                 + field.fallback.get<std::string>());
    // The stored form follows the fallback: an eight-character default such as 08:00:00 turns
    // 07:30 into 07:30:00, while a default of 08:00 turns 07:30:15 into 07:30.
    const bool withSeconds = field.fallback.is_string() && field.fallback.get<std::string>().size() == 8;
    return m[1].str() + ":" + m[2].str() + (withSeconds ? ":" + (m[4].matched ? m[4].str() : "00") : "");
}

// Checks one sent value against its field's type and returns the value to store; each refusal is a
// 422 naming the field.
json validated(const Field &field, const json &value)
{
    const std::string name = field.name;
    switch (field.type) {
    case Type::Bool:
        if (!value.is_boolean())
            throw HttpError(422, "Field '" + name + "' must be true or false");
        return value;
    case Type::Enum: {
        if (value.is_string()) {
            for (const auto &choice : field.choices) {
                // Choices match exactly and case-sensitively, so Dark is refused for
                // theme_preference.
                if (value.get<std::string>() == choice)
                    return value;
            }
        }
        std::string list;
        for (const auto &choice : field.choices)
            list += (list.empty() ? "" : ", ") + choice;
        throw HttpError(422, "Field '" + name + "' must be one of " + list);
    }
    case Type::NullableTime: {
        if (value.is_null())
            return value;
        // A nullable time has no default to copy the form from, so a copy with fallback 00:00:00
        // makes stored quiet-hours times carry seconds and the error show that form.
        Field asTime = field;
        asTime.fallback = "00:00:00";
        return normaliseTime(value, asTime);
    }
    case Type::Time:
        return normaliseTime(value, field);
    case Type::StringList:
        // At most 500 entries of at most 200 bytes each.
        if (!value.is_array() || value.size() > 500)
            throw HttpError(422, "Field '" + name + "' must be a list of texts");
        for (const auto &item : value) {
            if (!item.is_string() || item.get<std::string>().size() > 200)
                throw HttpError(422, "Field '" + name + "' must be a list of texts");
        }
        return value;
    }
    return value;
}

void save(Request &req, const Kind &kind, const json &value)
{
    const auto &me = req.user();
    // The conflict target is (user_id, kind), so each user has one row per kind: a later save
    // replaces value and updated_at and leaves the tenant_id first written.
    req.db().exec("INSERT INTO user_settings (tenant_id, user_id, kind, value, updated_at) VALUES (?, ?, ?, ?, ?)"
                  " ON CONFLICT (user_id, kind) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                  me.tenantId, me.userId, kind.key, value.dump(), req.server().clock().now());
}

// Merges the sent fields into the record; unknown fields are refused so that a
// misspelt name shows up as an error instead of a setting that never sticks.
Response update(Request &req, const Kind &kind)
{
    const json &body = req.json();
    if (kind.open) {
        save(req, kind, body);
        return Response::json(body);
    }
    Connection &db = req.db();
    // Read, merge and save share one transaction; a refused field throws before commit, so nothing
    // of a partly valid body is saved. Fields not sent keep their saved values, so the PUT routes
    // merge too.
    Transaction tx(db);
    json saved = stored(db, req.user(), kind);
    for (const auto &[key, value] : body.items()) {
        const Field *field = nullptr;
        for (const auto &f : kind.fields) {
            if (key == f.name)
                field = &f;
        }
        if (!field)
            throw HttpError(422, "Unknown field '" + key + "'");
        saved[key] = validated(*field, value);
    }
    save(req, kind, saved);
    tx.commit();
    // Read again after commit so the answer carries the defaults of fields never saved.
    return Response::json(read(db, req.user(), kind));
}

Handler reader(const Kind &kind)
{
    // The Kind is captured by reference, so it must outlive the route; the kinds passed here are
    // namespace-scope constants.
    return [&kind](Request &req) { return Response::json(read(req.db(), req.user(), kind)); };
}

Handler writer(const Kind &kind)
{
    return [&kind](Request &req) { return update(req, kind); };
}

Response markGuideCompleted(Request &req)
{
    const auto guide = requireString(req.json(), "guideId", 200);
    Connection &db = req.db();
    Transaction tx(db);
    json saved = stored(db, req.user(), kOnboarding);
    json guides = saved.value("completedGuides", json::array());
    // A guide already listed is not added twice, so repeating the call leaves the list as it was.
    if (std::find(guides.begin(), guides.end(), guide) == guides.end())
        guides.push_back(guide);
    saved["completedGuides"] = guides;
    save(req, kOnboarding, saved);
    tx.commit();
    return Response::json(read(db, req.user(), kOnboarding));
}

// The client switches one reply tool at a time by its short name.
Response updateTool(Request &req)
{
    const json &body = req.json();
    rejectUnknownFields(body, {"tool", "enabled"});
    const auto tool = requireString(body, "tool", 50);
    const bool enabled = requireBool(body, "enabled");
    // The tool's short name plus _enabled must be a declared kTools field, so faq becomes
    // faq_enabled; an unknown tool is refused before anything is read.
    const std::string field = tool + "_enabled";
    bool known = false;
    for (const auto &f : kTools.fields)
        known = known || field == f.name;
    if (!known)
        throw HttpError(422, "Unknown tool '" + tool + "'");
    Connection &db = req.db();
    Transaction tx(db);
    json saved = stored(db, req.user(), kTools);
    saved[field] = enabled;
    save(req, kTools, saved);
    tx.commit();
    return Response::json(read(db, req.user(), kTools));
}

} // namespace

void registerPreferenceRoutes(Server &server)
{
    server.route(Method::Get, "/auth/preferences", Access::User, reader(kPreferences));
    server.route(Method::Patch, "/auth/preferences", Access::User, writer(kPreferences));
    server.route(Method::Get, "/auth/dashboard-preferences", Access::User, reader(kDashboard));
    server.route(Method::Put, "/auth/dashboard-preferences", Access::User, writer(kDashboard));
    server.route(Method::Get, "/auth/onboarding-status", Access::User, reader(kOnboarding));
    server.route(Method::Patch, "/auth/onboarding-status", Access::User, writer(kOnboarding));
    server.route(Method::Post, "/auth/onboarding-status/mark-completed", Access::User, markGuideCompleted);
    server.route(Method::Get, "/user/activity-preferences", Access::User, reader(kActivity));
    server.route(Method::Put, "/user/activity-preferences", Access::User, writer(kActivity));
    server.route(Method::Get, "/user/tool-preferences", Access::User, reader(kTools));
    // Tool switches are patched one at a time through updateTool, not merged from a whole object.
    server.route(Method::Patch, "/user/tool-preferences", Access::User, updateTool);
    server.route(Method::Get, "/user/reply-language", Access::User, reader(kReplyLanguage));
    server.route(Method::Patch, "/user/reply-language", Access::User, writer(kReplyLanguage));
    server.route(Method::Get, "/auth/push-notifications/preferences", Access::User, reader(kPush));
    server.route(Method::Patch, "/auth/push-notifications/preferences", Access::User, writer(kPush));
}

} // namespace velko
