// Deal activities: the calls, meetings, deadlines and follow-ups planned on a deal,
// listed on their own (upcoming, today) and per deal. Every statement names the
// caller's user and tenant, so another account's activity or deal reads as missing.

#include "db/rowupdate.h"
#include "routes/routes.h"
#include "server.h"
#include "tasks/store.h"

#include <algorithm>

namespace velko {

namespace {

// Owner key for every statement in this file: each query binds both values, so a row of another
// user or tenant is simply not found.
struct Me {
    std::int64_t tenantId;
    std::int64_t userId;
};

// Routes that call this are registered with Access::User, so the request always carries a
// signed-in user.
Me ownerOf(Request &req) { return {req.user().tenantId, req.user().userId}; }

// The closed set typeField accepts; adding a type here also needs the 422 message in typeField
// updated.
const char *const kTypes[] = {"call", "meeting", "task", "deadline", "followup"};

// activityJson reads these columns by position 0 to 12, so a reorder or insert here must shift its
// indices; the last three come from the joined deal row.
const char *const kColumns =
    "a.id, a.deal_id, a.title, a.description, a.activity_type, a.due_date, a.status, a.completed_at, a.created_at,"
    " a.updated_at, d.title, d.customer_name, d.stage";

// is_archived is derived, not stored: true only when status is completed, completed_at is set and
// completed_at + kArchiveAfterSeconds <= now, so an activity completed at T reads as archived from
// exactly T + kArchiveAfterSeconds on.
json activityJson(const Statement &row, std::int64_t now)
{
    const auto completedAt = row.optInt64(7);
    const bool archived = row.text(6) == "completed" && completedAt
        && *completedAt + tasks::kArchiveAfterSeconds <= now;
    return {{"id", idText(row.int64(0))},
            {"deal_id", idText(row.int64(1))},
            {"title", row.text(2)},
            {"description", row.text(3)},
            {"activity_type", row.text(4)},
            {"due_date", row.isNull(5) ? json(nullptr) : json(row.text(5))},
            {"status", row.text(6)},
            {"completed_at", isoTimeOrNull(completedAt)},
            {"created_at", isoTime(row.int64(8))},
            {"updated_at", isoTime(row.int64(9))},
            {"deal_title", row.text(10)},
            {"customer_name", row.isNull(11) ? json(nullptr) : json(row.text(11))},
            {"deal_stage", row.text(12)},
            {"is_archived", archived}};
}

// An absent or empty status means no filter; any other value than the two statuses is refused with
// 422 instead of being ignored.
std::optional<std::string> statusParam(Request &req)
{
    auto status = req.query("status");
    if (!status || status->empty())
        return std::nullopt;
    if (*status != "pending" && *status != "completed")
        throw HttpError(422, "Query parameter 'status' must be pending or completed");
    return status;
}

// The first ten characters of the ISO time, the YYYY-MM-DD part; the queries compare it with
// substr(a.due_date, 1, 10), so a date-only due date and a date-time on the same day compare
// equal.
std::string today(std::int64_t now) { return isoTime(now).substr(0, 10); }

// Placeholders are bound in a fixed order: user, tenant, every text in order, then the optional
// number last, so a where fragment must place its text placeholders before its single numeric one.
// Ordering puts rows without a due date last, then by due date text, with id as tie-break.
json runList(Connection &db, const std::string &where, Me me, std::int64_t now,
             const std::vector<std::string> &texts = {}, std::optional<std::int64_t> number = std::nullopt)
{
    const std::string sql = std::string("SELECT ") + kColumns
        + " FROM deal_activities a JOIN deals d ON d.id = a.deal_id WHERE a.user_id = ? AND a.tenant_id = ? "
        + where + " ORDER BY a.due_date IS NULL, a.due_date, a.id";
    Statement st = db.prepare(sql);
    // A running counter keeps bind positions consecutive however many texts are given.
    int index = 0;
    st.bind(++index, me.userId);
    st.bind(++index, me.tenantId);
    for (const auto &text : texts)
        st.bind(++index, text);
    if (number)
        st.bind(++index, *number);
    json list = json::array();
    while (st.step())
        list.push_back(activityJson(st, now));
    return list;
}

// Open activities from today on (with include_overdue also the earlier ones), and
// those completed in the last 14 days, so a list that merges them with tasks shows
// what was just done; include_archived adds the ones completed longer ago. `status`
// keeps one status only.
Response upcoming(Request &req)
{
    const Me me = ownerOf(req);
    const auto now = req.server().clock().now();
    const bool overdue = req.queryFlag("include_overdue", false);
    const bool archived = req.queryFlag("include_archived", false);
    const auto status = statusParam(req);
    std::string open = overdue ? "a.status <> 'completed'"
                               : "a.status <> 'completed' AND (a.due_date IS NULL OR substr(a.due_date, 1, 10) >= ?)";
    std::string done = archived ? "a.status = 'completed'" : "a.status = 'completed' AND a.completed_at > ?";
    std::vector<std::string> texts;
    if (!overdue)
        texts.push_back(today(now));
    std::string where;
    // Completed longer ago than this counts as archived.
    std::int64_t cutoff = now - tasks::kArchiveAfterSeconds;
    // The cutoff is bound only while the completed branch still has its `a.completed_at > ?`
    // placeholder, that is without include_archived.
    bool withCutoff = !archived;
    if (!status) {
        where = "AND ((" + open + ") OR (" + done + "))";
    } else if (*status == "completed") {
        where = "AND (" + done + ")";
        // The open branch and its date placeholder are gone, so today's date must not be bound.
        // Example: status=completed without flags binds only user, tenant and the cutoff.
        texts.clear();
    } else {
        where = "AND (" + open + ")";
        // The done branch is gone, so the cutoff must not be bound either; otherwise the count of
        // bound values would exceed the placeholders.
        withCutoff = false;
    }
    return Response::json(runList(req.db(), where, me, now, texts,
                                  withCutoff ? std::optional<std::int64_t>(cutoff) : std::nullopt));
}

// Unlike upcoming, include_overdue defaults to true here: open activities due today or earlier.
// Rows without a due date never match, because substr of NULL compares as NULL.
Response todays(Request &req)
{
    const Me me = ownerOf(req);
    const auto now = req.server().clock().now();
    const bool overdue = req.queryFlag("include_overdue", true);
    const std::string where = overdue ? "AND a.status <> 'completed' AND substr(a.due_date, 1, 10) <= ?"
                                      : "AND a.status <> 'completed' AND substr(a.due_date, 1, 10) = ?";
    return Response::json(runList(req.db(), where, me, now, {today(now)}));
}

// Reuses runList with the id as the trailing number, so a single fetch has the same owner filter,
// join and JSON as the lists; a foreign id, or one whose deal row is gone, gives 404.
json requireActivity(Connection &db, Me me, std::int64_t id, std::int64_t now)
{
    json list = runList(db, "AND a.id = ?", me, now, {}, id);
    if (list.empty())
        throw HttpError(404, "Activity not found");
    return list[0];
}

// Returns the id unchanged once the deal is known to belong to the caller; used to turn a foreign
// deal into 404 before anything is listed or written.
std::int64_t requireDeal(Connection &db, Me me, std::int64_t id)
{
    auto st = db.query("SELECT id FROM deals WHERE id = ? AND user_id = ? AND tenant_id = ?", id, me.userId,
                       me.tenantId);
    if (!st.step())
        throw HttpError(404, "Deal not found");
    return id;
}

// A missing type becomes "task"; the match against kTypes is exact and case-sensitive.
std::string typeField(const json &body)
{
    const auto type = optionalString(body, "activity_type", 20).value_or("task");
    if (std::none_of(std::begin(kTypes), std::end(kTypes), [&](const char *t) { return type == t; }))
        throw HttpError(422, "Field 'activity_type' must be call, meeting, task, deadline or followup");
    return type;
}

// An empty string maps to nullopt, which clears the due date; the text is stored as given, not
// reformatted, once parseIsoTime accepts it.
std::optional<std::string> dueField(const json &body)
{
    auto due = optionalString(body, "due_date", 40);
    if (!due || due->empty())
        return std::nullopt;
    if (!parseIsoTime(*due))
        throw HttpError(422, "Field 'due_date' must be a date (YYYY-MM-DD) or an ISO date-time");
    return due;
}

// Trims spaces, tabs and line breaks at both ends: "  Call  " becomes "Call". An all-blank title
// is erased wholly by the first erase, and the second then erases from npos + 1, which wraps to 0,
// leaving it empty for the check below.
std::string titleField(const json &body)
{
    auto title = requireString(body, "title", 500);
    title.erase(0, title.find_first_not_of(" \t\r\n"));
    title.erase(title.find_last_not_of(" \t\r\n") + 1);
    if (title.empty())
        throw HttpError(422, "Field 'title' must not be empty");
    return title;
}

std::string statusField(const json &body)
{
    const auto status = optionalString(body, "status", 20).value_or("pending");
    if (status != "pending" && status != "completed")
        throw HttpError(422, "Field 'status' must be pending or completed");
    return status;
}

Response getActivity(Request &req)
{
    return Response::json(requireActivity(req.db(), ownerOf(req), req.idParam(0), req.server().clock().now()));
}

// Inside one transaction: requireActivity turns a foreign id into 404 before any write, the update
// runs, and the row is read again for the reply. completed_at changes only when status really
// changes: pending to completed stamps now, completed to pending clears it, and resending the same
// status keeps the old stamp, so the archive age is not reset. updated_at is set even when the
// body names no field.
Response updateActivity(Request &req)
{
    const Me me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"status", "title", "description", "activity_type", "due_date"});
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    const auto id = req.idParam(0);
    Transaction tx(db);
    const json before = requireActivity(db, me, id, now);
    RowUpdate update("deal_activities");
    if (body.contains("status")) {
        const auto status = statusField(body);
        if (status != before["status"])
            update.set("status", status)
                .set("completed_at", status == "completed" ? std::optional<std::int64_t>(now) : std::nullopt);
    }
    if (body.contains("title"))
        update.set("title", titleField(body));
    if (body.contains("description"))
        update.set("description", optionalString(body, "description", 20000).value_or(""));
    if (body.contains("activity_type"))
        update.set("activity_type", typeField(body));
    if (body.contains("due_date"))
        update.set("due_date", dueField(body));
    update.set("updated_at", now);
    update.run(db, "id = ? AND user_id = ?", id, me.userId);
    const json after = requireActivity(db, me, id, now);
    tx.commit();
    return Response::json({{"success", true}, {"activity", after}});
}

// exec returns the number of changed rows; zero, for a missing or foreign id, becomes 404.
Response deleteActivity(Request &req)
{
    const Me me = ownerOf(req);
    const auto id = req.idParam(0);
    if (!req.db().exec("DELETE FROM deal_activities WHERE id = ? AND user_id = ? AND tenant_id = ?", id, me.userId,
                       me.tenantId))
        throw HttpError(404, "Activity not found");
    return Response::json({{"success", true}, {"id", idText(id)}});
}

// requireDeal runs first so a foreign deal gives 404 rather than an empty list. The status text is
// bound before dealId, matching the placeholder order runList uses.
Response dealActivities(Request &req)
{
    const Me me = ownerOf(req);
    Connection &db = req.db();
    const auto dealId = requireDeal(db, me, req.idParam(0));
    const auto status = statusParam(req);
    const auto now = req.server().clock().now();
    if (status)
        return Response::json(runList(db, "AND a.status = ? AND a.deal_id = ?", me, now, {*status}, dealId));
    return Response::json(runList(db, "AND a.deal_id = ?", me, now, {}, dealId));
}

// Fields are validated while the INSERT's arguments are evaluated; C++ leaves that order
// unspecified, so which 422 a body with several bad fields gets is not fixed. An activity created
// as completed is stamped with now, and the reply is read back through requireActivity.
Response createDealActivity(Request &req)
{
    const Me me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"title", "description", "activity_type", "due_date", "status"});
    Connection &db = req.db();
    const auto dealId = requireDeal(db, me, req.idParam(0));
    const auto now = req.server().clock().now();
    const auto status = statusField(body);
    db.exec("INSERT INTO deal_activities (tenant_id, user_id, deal_id, title, description, activity_type, due_date,"
            " status, completed_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            me.tenantId, me.userId, dealId, titleField(body), optionalString(body, "description", 20000).value_or(""),
            typeField(body), dueField(body), status,
            status == "completed" ? std::optional<std::int64_t>(now) : std::nullopt, now, now);
    return Response::json({{"success", true}, {"activity", requireActivity(db, me, db.lastInsertId(), now)}});
}

} // namespace

void registerActivityRoutes(Server &server)
{
    server.route(Method::Get, "/activities/upcoming", Access::User, upcoming);
    server.route(Method::Get, "/activities/today", Access::User, todays);
    server.route(Method::Get, "/activities/{id}", Access::User, getActivity);
    server.route(Method::Put, "/activities/{id}", Access::User, updateActivity);
    server.route(Method::Delete, "/activities/{id}", Access::User, deleteActivity);
    server.route(Method::Get, "/deals/{id}/activities", Access::User, dealActivities);
    server.route(Method::Post, "/deals/{id}/activities", Access::User, createDealActivity);
}

} // namespace velko
