// Connected accounts and their synchronisation: the list (in either of the two
// answer shapes the client accepts), mailboxes, starting and following a full
// synchronisation, its history and findings, the user's exclusions and the state of
// the status widget.

#include "mail/sync.h"
#include "routes/routes.h"
#include "server.h"

#include <set>

namespace velko {

namespace {

// Describes one connectable account kind: the key stored in integrations.integration_type, plus
// the display name and description sent to the client. All three point at string literals.
struct TypeInfo {
    const char *type;
    const char *name;
    const char *description;
};

// The order here sets the order of the "available" entries and of the unconnected entries in the
// list shape.
constexpr TypeInfo kTypes[] = {
    {"outlook", "Microsoft 365", "Outlook e-mail og kalender"},
    {"gmail", "Google", "Gmail og Google Kalender"},
    {"imap", "Andre e-mailudbydere", "E-mail via IMAP og SMTP"},
};

// Compares the stored type with each entry in turn. An unknown type gets a shared fallback with
// the name "Integration" and an empty description, so rows of any type can still be listed. The
// fallback is a function-level static, so the returned reference stays valid after the call.
const TypeInfo &typeInfo(const std::string &type)
{
    for (const auto &info : kTypes) {
        if (type == info.type)
            return info;
    }
    static const TypeInfo other{"other", "Integration", ""};
    return other;
}

// Reads the id from path parameter `param` and checks that the row matches both the caller's user
// and tenant. A missing row and another user's row give the same 404. Callers can then filter
// later statements by id alone.
std::int64_t ownedIntegration(Request &req, std::size_t param = 0)
{
    const auto &me = req.user();
    const auto id = req.idParam(param);
    auto st = req.db().query("SELECT 1 FROM integrations WHERE id = ? AND user_id = ? AND tenant_id = ?", id,
                             me.userId, me.tenantId);
    if (!st.step())
        throw HttpError(404, "Integration not found");
    return id;
}

Response list(Request &req)
{
    const auto &me = req.user();
    Connection &db = req.db();
    // The query parameter overrides the configured default. The check below applies to the
    // configured default as well.
    const std::string shape = req.query("shape").value_or(req.server().options().integrationsShape);
    if (shape != "object" && shape != "list")
        throw HttpError(422, "shape must be object or list");
    json connected = json::array();
    json listed = json::array();
    // Collects the kinds the user already has, so the loop over kTypes can leave them out of
    // "available".
    std::set<std::string> connectedTypes;
    {
        auto st = db.query("SELECT id, integration_type, email, display_name, created_at, last_sync_at,"
                           " shared_with_organization, imap_host FROM integrations WHERE user_id = ? AND tenant_id = ?"
                           " ORDER BY id",
                           me.userId, me.tenantId);
        // Each row is built in both shapes whatever shape was asked for. Only one array is sent at
        // the end.
        while (st.step()) {
            const auto id = st.int64(0);
            const std::string type = st.text(1);
            const TypeInfo &info = typeInfo(type);
            connectedTypes.insert(type);
            // Looked up once per integration and shared by both shapes.
            const json metadata = mail::sync::metadata(db, id);
            // The object shape names things the provider's way; the list shape
            // carries the client's own field names.
            connected.push_back({{"id", idText(id)},
                                 {"integration_type", type},
                                 {"integration_info", {{"name", info.name}, {"description", info.description}}},
                                 {"external_account_id", st.text(2)},
                                 {"external_account_name", st.isNull(3) ? json(nullptr) : json(st.text(3))},
                                 {"created_at", isoTime(st.int64(4))},
                                 {"last_sync_at", isoTimeOrNull(st.optInt64(5))},
                                 {"is_active", true},
                                 {"share_with_organization", st.int64(6) != 0},
                                 {"metadata", metadata}});
            // Connected rows come first in id order. The loop below then appends the unconnected
            // kinds with "connected": false in kTypes order.
            listed.push_back({{"id", idText(id)},
                              {"type", type},
                              {"name", info.name},
                              {"description", info.description},
                              {"email", st.text(2)},
                              {"connected", true},
                              {"connected_at", isoTime(st.int64(4))},
                              {"last_sync", isoTimeOrNull(st.optInt64(5))},
                              {"share_with_organization", st.int64(6) != 0},
                              {"metadata", metadata}});
        }
    }
    json available = json::array();
    // Example: with one gmail and one imap account connected, "available" holds outlook and imap,
    // and gmail is skipped.
    for (const auto &info : kTypes) {
        // More than one IMAP account may be connected; the others are one each.
        if (connectedTypes.count(info.type) && std::string_view(info.type) != "imap")
            continue;
        available.push_back({{"integration_type", info.type}, {"name", info.name}, {"description", info.description}});
        listed.push_back({{"type", info.type}, {"name", info.name}, {"description", info.description}, {"connected", false}});
    }
    if (shape == "list")
        return Response::json(listed);
    return Response::json({{"connected", connected}, {"available", available}});
}

// Returns only the three mail kinds, ordered by id.
Response mailboxes(Request &req)
{
    const auto &me = req.user();
    json list = json::array();
    auto st = req.db().query("SELECT id, email, integration_type, display_name FROM integrations WHERE user_id = ?"
                             " AND tenant_id = ? AND integration_type IN ('outlook', 'gmail', 'imap') ORDER BY id",
                             me.userId, me.tenantId);
    // There is no stored primary flag; the row with the lowest id is marked primary.
    bool first = true;
    while (st.step()) {
        // The name falls back to the e-mail address when display_name is NULL.
        list.push_back({{"id", idText(st.int64(0))},
                        {"email", st.text(1)},
                        {"provider", st.text(2)},
                        {"name", st.isNull(3) ? json(st.text(1)) : json(st.text(3))},
                        {"is_primary", first}});
        first = false;
    }
    return Response::json(list);
}

// readType separates the two routes. /sync lets the body choose full or incremental. /full-sync
// never reads the body and always asks for full.
Response startSync(Request &req, bool readType)
{
    const auto &me = req.user();
    // Ownership is checked before the body is read, so a foreign id gets 404 even when the body is
    // invalid.
    const auto id = ownedIntegration(req);
    std::string syncType = "full";
    if (readType) {
        // A missing body counts as empty, which gives "full".
        const json &body = req.jsonOrEmpty();
        rejectUnknownFields(body, {"sync_type"});
        syncType = optionalString(body, "sync_type", 20).value_or("full");
        if (syncType != "full" && syncType != "incremental")
            throw HttpError(422, "Field 'sync_type' must be full or incremental");
    }
    // start reports whether a synchronisation was already running and which history row covers it.
    const auto started = mail::sync::start(req.server(), req.db(), {me.tenantId, me.userId}, id, syncType);
    // Example: if a run is already going, the reply is 200 with "running" and that run's history
    // id. Otherwise it is 202 with "queued".
    return Response::json({{"success", true},
                           {"integration_id", idText(id)},
                           {"sync_history_id", idText(started.historyId)},
                           {"already_running", started.alreadyRunning},
                           {"status", started.alreadyRunning ? "running" : "queued"}},
                          started.alreadyRunning ? 200 : 202);
}

Response progress(Request &req)
{
    const auto id = ownedIntegration(req);
    return Response::json(mail::sync::progressJson(req.db(), id));
}

// Stamps only the newest completed history row of this integration, chosen by MAX(id). Calling it
// again overwrites the time. "updated" is 0 when no run has completed.
Response markSummaryViewed(Request &req)
{
    const auto id = ownedIntegration(req);
    const auto changed = req.db().exec(
        "UPDATE sync_history SET summary_viewed_at = ? WHERE id = (SELECT MAX(id) FROM sync_history"
        " WHERE integration_id = ? AND sync_status = 'completed')",
        req.server().clock().now(), id);
    return Response::json({{"success", true}, {"updated", changed}});
}

Response share(Request &req)
{
    const auto id = ownedIntegration(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"share_with_organization"});
    // requireBool is used so a missing or non-boolean value is rejected rather than read as false.
    const bool shared = requireBool(body, "share_with_organization");
    // Filtering by id alone is enough here because ownedIntegration has already checked the owner.
    req.db().exec("UPDATE integrations SET shared_with_organization = ? WHERE id = ?", shared, id);
    return Response::json({{"success", true}, {"id", idText(id)}, {"share_with_organization", shared}});
}

Response history(Request &req)
{
    const auto &me = req.user();
    // Defaults to 10, bounded to 1..100. The offset defaults to 0, bounded to 0..1,000,000.
    const auto limit = req.queryInt("limit", 10, 1, 100);
    const auto offset = req.queryInt("offset", 0, 0, 1'000'000);
    Connection &db = req.db();
    json items = json::array();
    std::vector<std::int64_t> ids;
    {
        // The ids are read inside their own scope, so this statement is finished before
        // historyJson runs its own queries on the same connection.
        auto st = db.query("SELECT id FROM sync_history WHERE user_id = ? AND tenant_id = ? ORDER BY id DESC"
                           " LIMIT ? OFFSET ?",
                           me.userId, me.tenantId, limit, offset);
        while (st.step())
            ids.push_back(st.int64(0));
    }
    for (auto id : ids)
        items.push_back(mail::sync::historyJson(db, id));
    // The total counts all of the user's history rows, ignoring limit and offset, so the client
    // can page through them.
    auto st = db.query("SELECT COUNT(*) FROM sync_history WHERE user_id = ? AND tenant_id = ?", me.userId, me.tenantId);
    st.step();
    return Response::json({{"history", items}, {"total", st.int64(0)}, {"limit", limit}, {"offset", offset}});
}

Response latest(Request &req)
{
    const auto &me = req.user();
    Connection &db = req.db();
    std::int64_t id = 0;
    {
        auto st = db.query("SELECT MAX(id) FROM sync_history WHERE user_id = ? AND tenant_id = ?", me.userId,
                           me.tenantId);
        // MAX over no rows still returns one row, holding NULL, so the NULL check is what detects
        // "none". id 0 then means there is no history.
        if (st.step() && !st.isNull(0))
            id = st.int64(0);
    }
    if (!id)
        throw HttpError(404, "No synchronisation yet");
    return Response::json(mail::sync::historyJson(db, id));
}

// "customers" and "customer" name the same kind.
std::string entityType(const std::string &text)
{
    // Accepts the singular or plural and always returns the singular. Example: "deals" gives
    // "deal". An empty or absent value gives 422.
    for (const char *kind : {"customer", "deal", "task"}) {
        if (text == kind || text == std::string(kind) + "s")
            return kind;
    }
    throw HttpError(422, "entity_type must be customer, deal or task");
}

// Expects the columns in kEntityColumns order. The details JSON is parsed without throwing.
// Invalid or non-object text becomes an empty object. Its keys form the base, and the fixed
// columns below overwrite any keys with the same names.
json entityJson(const Statement &st)
{
    json details = json::parse(st.text(4), nullptr, false);
    if (!details.is_object())
        details = json::object();
    json item = details;
    item["id"] = idText(st.int64(0));
    item["entity_type"] = st.text(1);
    item["name"] = st.text(2);
    item["email"] = st.isNull(3) ? json(nullptr) : json(st.text(3));
    item["is_new"] = st.int64(5) != 0;
    // Ignored state comes only from ignored_at being set.
    item["is_ignored"] = !st.isNull(6);
    item["ignored_at"] = isoTimeOrNull(st.optInt64(6));
    item["ignore_reason"] = st.isNull(7) ? json(nullptr) : json(st.text(7));
    item["sync_history_id"] = idText(st.int64(8));
    // Deals repeat the name as "title" and tasks repeat it as "description".
    if (st.text(1) == "deal")
        item["title"] = st.text(2);
    if (st.text(1) == "task")
        item["description"] = st.text(2);
    return item;
}

// The column indices used in entityJson and in entities' ignored check depend on this order.
constexpr const char *kEntityColumns =
    "id, entity_type, name, email, details, is_new, ignored_at, ignore_reason, sync_history_id";

Response entities(Request &req)
{
    const auto &me = req.user();
    // The path id is a sync history id, not an integration id, so ownership is checked against
    // sync_history below.
    const auto historyId = req.idParam(0);
    const auto type = entityType(req.query("entity_type").value_or(""));
    // Only the exact text "true" includes ignored rows.
    const bool includeIgnored = req.query("include_ignored") == "true";
    Connection &db = req.db();
    {
        auto st = db.query("SELECT 1 FROM sync_history WHERE id = ? AND user_id = ? AND tenant_id = ?", historyId,
                           me.userId, me.tenantId);
        if (!st.step())
            throw HttpError(404, "Synchronisation not found");
    }
    json list = json::array();
    std::int64_t total = 0, ignored = 0;
    auto st = db.query(std::string("SELECT ") + kEntityColumns
                           + " FROM sync_entities WHERE sync_history_id = ? AND user_id = ? AND entity_type = ?"
                             " ORDER BY id",
                       historyId, me.userId, type);
    // total and ignored_count cover every row of the type, even when ignored rows are left out.
    // Example: 5 rows with 2 ignored and no include_ignored give 3 entities, total 5,
    // ignored_count 2.
    while (st.step()) {
        ++total;
        if (!st.isNull(6)) {
            ++ignored;
            if (!includeIgnored)
                continue;
        }
        list.push_back(entityJson(st));
    }
    return Response::json({{"entities", list}, {"total", total}, {"ignored_count", ignored}, {"entity_type", type}});
}

std::vector<std::int64_t> idList(const json &body)
{
    auto it = body.find("entity_ids");
    if (it == body.end() || !it->is_array())
        throw HttpError(422, "Field 'entity_ids' must be a list");
    // At most 1000 ids per request.
    if (it->size() > 1000)
        throw HttpError(422, "Field 'entity_ids' has too many entries");
    std::vector<std::int64_t> ids;
    // Strings must be all digits and at most 18 characters, so std::stoll cannot overflow. The
    // largest such value, 999,999,999,999,999,999, is below 2^63. Duplicates are kept.
    for (const auto &item : *it) {
        if (item.is_number_integer())
            ids.push_back(item.get<std::int64_t>());
        else if (item.is_string() && !item.get<std::string>().empty()
                 && item.get<std::string>().find_first_not_of("0123456789") == std::string::npos
                 && item.get<std::string>().size() < 19)
            ids.push_back(std::stoll(item.get<std::string>()));
        else
            throw HttpError(422, "Field 'entity_ids' must hold entity ids");
    }
    return ids;
}

// Ignoring a found task or deal also sets its suggestion aside; un-ignoring brings
// it back.
Response setIgnored(Request &req, bool ignore)
{
    const auto &me = req.user();
    const json &body = req.json();
    // Ignoring also accepts sync_history_id and reason. Unignoring accepts only the type and ids.
    if (ignore)
        rejectUnknownFields(body, {"entity_type", "entity_ids", "sync_history_id", "reason"});
    else
        rejectUnknownFields(body, {"entity_type", "entity_ids"});
    const auto type = entityType(requireString(body, "entity_type", 20));
    const auto ids = idList(body);
    // Unignoring writes NULL to ignore_reason along with ignored_at.
    const auto reason = ignore ? optionalString(body, "reason", 500) : std::nullopt;
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    // All entity, task and suggestion updates are committed together at the end.
    Transaction tx(db);
    int changed = 0;
    // Ids that do not match this user, tenant and type are skipped without error. "updated" counts
    // only rows the UPDATE changed.
    for (auto id : ids) {
        std::string details;
        {
            auto st = db.query("SELECT details FROM sync_entities WHERE id = ? AND user_id = ? AND tenant_id = ?"
                               " AND entity_type = ?",
                               id, me.userId, me.tenantId, type);
            if (!st.step())
                continue;
            details = st.text(0);
        }
        // Ignoring sets ignored_at to now. Unignoring clears it to NULL.
        changed += db.exec("UPDATE sync_entities SET ignored_at = ?, ignore_reason = ? WHERE id = ?",
                           ignore ? std::optional<std::int64_t>(now) : std::nullopt, reason, id);
        const json data = json::parse(details, nullptr, false);
        // A found task is the suggested task itself.
        if (data.is_object() && data.contains("task_id") && data["task_id"].is_string()) {
            // The task changes only if it still has the expected prior status: suggested to
            // ignored on ignore, ignored to suggested on unignore. A task the user has since
            // handled is left alone.
            db.exec("UPDATE tasks SET status = ?, updated_at = ? WHERE id = ? AND user_id = ? AND tenant_id = ?"
                    " AND status = ?",
                    ignore ? "ignored" : "suggested", now,
                    std::int64_t(std::stoll(data["task_id"].get<std::string>())), me.userId, me.tenantId,
                    ignore ? "suggested" : "ignored");
        }
        // Same pairing for the linked suggestion: pending to ignored with resolved_at set, or back
        // to pending with resolved_at cleared.
        if (data.is_object() && data.contains("suggestion_id")) {
            db.exec("UPDATE email_suggestions SET status = ?, resolved_at = ? WHERE id = ? AND user_id = ?"
                    " AND status = ?",
                    ignore ? "ignored" : "pending", ignore ? std::optional<std::int64_t>(now) : std::nullopt,
                    std::int64_t(std::stoll(data["suggestion_id"].get<std::string>())), me.userId, ignore ? "pending" : "ignored");
        }
    }
    tx.commit();
    return Response::json({{"success", true}, {"updated", changed}, {"entity_type", type}});
}

Response ignoredList(Request &req)
{
    const auto &me = req.user();
    const auto typeText = req.query("entity_type");
    // An absent type is bound as NULL to both placeholders, and "? IS NULL" then turns the type
    // filter off.
    const auto type = typeText ? std::optional(entityType(*typeText)) : std::nullopt;
    json list = json::array();
    // Newest ignored first, capped at 500 rows. "total" is the number returned, not the full
    // count.
    auto st = req.db().query(std::string("SELECT ") + kEntityColumns
                                 + " FROM sync_entities WHERE user_id = ? AND tenant_id = ? AND ignored_at IS NOT NULL"
                                   " AND (? IS NULL OR entity_type = ?) ORDER BY ignored_at DESC, id DESC LIMIT 500",
                             me.userId, me.tenantId, type, type);
    while (st.step())
        list.push_back(entityJson(st));
    return Response::json({{"entities", list}, {"total", list.size()}});
}

bool widgetHidden(Connection &db, const Identity &me)
{
    auto st = db.query("SELECT value FROM user_settings WHERE user_id = ? AND tenant_id = ? AND kind = 'sync_widget'",
                       me.userId, me.tenantId);
    // With no stored setting the widget is shown.
    if (!st.step())
        return false;
    // Unparsable text, a non-object, or a missing key all read as not hidden.
    const json value = json::parse(st.text(0), nullptr, false);
    return value.is_object() && value.value("is_hidden", false);
}

Response widgetState(Request &req)
{
    return Response::json({{"is_hidden", widgetHidden(req.db(), req.user())}});
}

Response setWidgetState(Request &req)
{
    const auto &me = req.user();
    const auto text = req.query("is_hidden");
    // The value comes from the query string. Absent or any text other than exactly true or false
    // is rejected.
    if (text != "true" && text != "false")
        throw HttpError(422, "Query parameter 'is_hidden' must be true or false");
    const bool hidden = text == "true";
    // Upserts on (user_id, kind), so each user keeps one widget setting that is replaced on each
    // call.
    req.db().exec("INSERT INTO user_settings (tenant_id, user_id, kind, value, updated_at) VALUES (?, ?, 'sync_widget',"
                  " ?, ?) ON CONFLICT (user_id, kind) DO UPDATE SET value = excluded.value,"
                  " updated_at = excluded.updated_at",
                  me.tenantId, me.userId, json({{"is_hidden", hidden}}).dump(), req.server().clock().now());
    return Response::json({{"is_hidden", hidden}, {"success", true}});
}

} // namespace

void registerIntegrationRoutes(Server &server)
{
    // A synchronisation that was running when the service stopped will not finish.
    mail::sync::failInterrupted(server.database(), server.clock().now());

    server.route(Method::Get, "/integrations", Access::User, list);
    server.route(Method::Get, "/integrations/mailboxes", Access::User, mailboxes);
    // Both sync routes share startSync and differ only in whether the body is read.
    server.route(Method::Post, "/integrations/{id}/sync", Access::User, [](Request &req) { return startSync(req, true); });
    server.route(Method::Post, "/integrations/{id}/full-sync", Access::User,
                 [](Request &req) { return startSync(req, false); });
    server.route(Method::Get, "/integrations/{id}/sync-progress", Access::User, progress);
    server.route(Method::Post, "/integrations/{id}/mark-summary-viewed", Access::User, markSummaryViewed);
    server.route(Method::Patch, "/integrations/{id}/share", Access::User, share);
    server.route(Method::Get, "/integrations/sync-history", Access::User, history);
    server.route(Method::Get, "/integrations/sync-history/latest", Access::User, latest);
    server.route(Method::Get, "/integrations/sync-history/{id}/entities", Access::User, entities);
    server.route(Method::Post, "/integrations/sync-entities/ignore", Access::User,
                 [](Request &req) { return setIgnored(req, true); });
    server.route(Method::Post, "/integrations/sync-entities/unignore", Access::User,
                 [](Request &req) { return setIgnored(req, false); });
    server.route(Method::Get, "/integrations/sync-entities/ignored", Access::User, ignoredList);
    server.route(Method::Get, "/integrations/sync-widget-state", Access::User, widgetState);
    server.route(Method::Put, "/integrations/sync-widget-state", Access::User, setWidgetState);
}

} // namespace velko
