// In-app notifications (the bell in the page header) and the devices registered
// for push messages.

#include "routes/notifications.h"

#include "routes/routes.h"
#include "server.h"

namespace velko {

namespace notifications {

// Inserts one notification row and returns its new id from lastInsertId on the same connection.
// When `read` is true, read_at is set to createdAt, so the row is already read when it is stored.
std::int64_t add(Connection &db, std::int64_t tenantId, std::int64_t userId, std::string_view type,
                 std::string_view title, std::string_view body, const json &data, std::int64_t createdAt, bool read)
{
    // Data that is not a JSON object, such as an array, a string or null, is stored as "{}", so
    // `list` can always return an object under "data".
    db.exec("INSERT INTO notifications (tenant_id, user_id, notification_type, title, body, data, created_at, read_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            tenantId, userId, type, title, body, data.is_object() ? data.dump() : std::string("{}"), createdAt,
            read ? std::optional<std::int64_t>(createdAt) : std::nullopt);
    return db.lastInsertId();
}

} // namespace notifications

namespace {

// Counts only this user's rows in this tenant whose read_at is null; if the query yields no row it
// returns 0.
std::int64_t unreadCount(Connection &db, const Identity &me)
{
    auto st = db.query("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND tenant_id = ? AND read_at IS NULL",
                       me.userId, me.tenantId);
    return st.step() ? st.int64(0) : 0;
}

Response list(Request &req)
{
    const auto &me = req.user();
    // The page number and page size are each read through queryInt with a default and two bounds:
    // page defaults to 1 within 1 to 1,000,000, and page_size defaults to 20 within 1 to 100.
    const auto page = req.queryInt("page", 1, 1, 1'000'000);
    const auto pageSize = req.queryInt("page_size", 20, 1, 100);
    Connection &db = req.db();
    json items = json::array();
    {
        // The id tiebreak gives rows with equal created_at a fixed order across pages. The offset
        // skips the earlier pages, for example page 3 with page_size 20 gives OFFSET 40.
        auto st = db.query("SELECT id, notification_type, title, body, data, created_at, read_at FROM notifications"
                           " WHERE user_id = ? AND tenant_id = ? ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?",
                           me.userId, me.tenantId, pageSize, (page - 1) * pageSize);
        while (st.step()) {
            // The parse runs with exceptions turned off, so stored text that is not valid JSON
            // yields a value that is not an object. The next line then replaces it with an empty
            // object instead of failing the request.
            auto data = json::parse(st.text(4), nullptr, false);
            items.push_back({{"id", idText(st.int64(0))},
                             {"notification_type", st.text(1)},
                             {"title", st.text(2)},
                             {"body", st.text(3)},
                             {"data", data.is_object() ? data : json::object()},
                             {"created_at", isoTime(st.int64(5))},
                             {"is_read", !st.isNull(6)},
                             {"read_at", isoTimeOrNull(st.optInt64(6))}});
        }
    }
    // total counts every notification of the user, read or unread. unread_count comes from its own
    // query, so the client gets both numbers next to one page of items.
    std::int64_t total = 0;
    {
        auto st = db.query("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND tenant_id = ?", me.userId,
                           me.tenantId);
        if (st.step())
            total = st.int64(0);
    }
    return Response::json({{"notifications", items},
                           {"unread_count", unreadCount(db, me)},
                           {"total", total},
                           {"page", page},
                           {"page_size", pageSize}});
}

Response unread(Request &req)
{
    const auto count = unreadCount(req.db(), req.user());
    // The same number is sent under both keys.
    return Response::json({{"count", count}, {"unread_count", count}});
}

Response markRead(Request &req)
{
    const auto &me = req.user();
    const auto id = req.idParam(0);
    Connection &db = req.db();
    // COALESCE writes `now` only when read_at is still null. A notification marked twice keeps its
    // first read time, and the response reports that first time.
    const auto now = req.server().clock().now();
    // Scoped by user and tenant: another account's id reads as not found.
    db.exec("UPDATE notifications SET read_at = COALESCE(read_at, ?) WHERE id = ? AND user_id = ? AND tenant_id = ?",
            now, id, me.userId, me.tenantId);
    // The UPDATE does not show whether the row exists, so this lookup decides. It also returns the
    // stored read_at, which may be earlier than `now`.
    auto st = db.query("SELECT read_at FROM notifications WHERE id = ? AND user_id = ? AND tenant_id = ?", id,
                       me.userId, me.tenantId);
    if (!st.step())
        throw HttpError(404, "Notification not found");
    return Response::json({{"success", true}, {"id", idText(id)}, {"is_read", true}, {"read_at", isoTime(st.int64(0))}});
}

Response markAllRead(Request &req)
{
    const auto &me = req.user();
    // Only unread rows are touched, so `updated` counts rows newly marked as read. A second call
    // right after the first returns 0.
    const int updated = req.db().exec(
        "UPDATE notifications SET read_at = ? WHERE user_id = ? AND tenant_id = ? AND read_at IS NULL",
        req.server().clock().now(), me.userId, me.tenantId);
    return Response::json({{"success", true}, {"updated", updated}});
}

Response registerToken(Request &req)
{
    const auto &me = req.user();
    const json &body = req.json();
    // The token is limited to 500 characters. The check below rejects an empty token with 422.
    const auto token = requireString(body, "expo_push_token", 500);
    if (token.empty())
        throw HttpError(422, "Field 'expo_push_token' is required");
    const auto platform = optionalString(body, "platform", 50);
    const auto device = optionalString(body, "device_name", 200);
    Connection &db = req.db();
    // This is an upsert keyed on (user_id, expo_push_token). Registering the same token again only
    // replaces platform and device_name, and leaves the id, tenant_id and created_at of the
    // existing row as they were.
    db.exec("INSERT INTO push_tokens (tenant_id, user_id, expo_push_token, platform, device_name, created_at)"
            " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, expo_push_token) DO UPDATE SET"
            " platform = excluded.platform, device_name = excluded.device_name",
            me.tenantId, me.userId, token, platform, device, req.server().clock().now());
    // The status is 201 whether the row was inserted or only updated.
    return Response::json({{"success", true}, {"expo_push_token", token}}, 201);
}

Response listTokens(Request &req)
{
    const auto &me = req.user();
    json tokens = json::array();
    auto st = req.db().query("SELECT id, expo_push_token, platform, device_name, created_at FROM push_tokens"
                             " WHERE user_id = ? AND tenant_id = ? ORDER BY id",
                             me.userId, me.tenantId);
    while (st.step()) {
        tokens.push_back({{"id", idText(st.int64(0))},
                          {"expo_push_token", st.text(1)},
                          {"platform", st.optText(2) ? json(*st.optText(2)) : json(nullptr)},
                          {"device_name", st.optText(3) ? json(*st.optText(3)) : json(nullptr)},
                          {"created_at", isoTime(st.int64(4))}});
    }
    return Response::json({{"tokens", tokens}});
}

Response unregisterToken(Request &req)
{
    const auto &me = req.user();
    const auto token = requireString(req.json(), "expo_push_token", 500);
    // exec returns the number of deleted rows. Deleting a token that was already removed, or one
    // that belongs to another user, therefore gives 404.
    const int removed = req.db().exec(
        "DELETE FROM push_tokens WHERE user_id = ? AND tenant_id = ? AND expo_push_token = ?", me.userId, me.tenantId,
        token);
    if (removed == 0)
        throw HttpError(404, "Push token not registered");
    return Response::json({{"success", true}});
}

} // namespace

// Every route here uses Access::User, so each handler can call req.user() for the caller's user
// and tenant.
void registerNotificationRoutes(Server &server)
{
    server.route(Method::Get, "/auth/notifications", Access::User, list);
    server.route(Method::Get, "/auth/notifications/unread-count", Access::User, unread);
    // The {id} segment is the value markRead reads with idParam(0).
    server.route(Method::Patch, "/auth/notifications/{id}/read", Access::User, markRead);
    server.route(Method::Post, "/auth/notifications/mark-all-read", Access::User, markAllRead);
    server.route(Method::Post, "/auth/push-tokens", Access::User, registerToken);
    server.route(Method::Get, "/auth/push-tokens", Access::User, listTokens);
    server.route(Method::Delete, "/auth/push-tokens", Access::User, unregisterToken);
}

} // namespace velko
