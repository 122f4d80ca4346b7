// The inbox: listing and searching mail, one mail and its conversation, labels and
// folders, and the flags a user changes (read, star, archive, delete, snooze), the
// answer to a meeting invitation.

#include "drafts/store.h"
#include "mail/samples.h"
#include "mail/store.h"
#include "routes/mail_common.h"
#include "routes/routes.h"
#include "server.h"

#include <charconv>
#include <variant>

namespace velko {

namespace {

using mail::Owner;

// A query put together from the filters that were given; values are always bound.
struct Query {
    // The statement text built so far. Each "?" in it has exactly one entry in values, in the same
    // order, because run binds them by position.
    std::string sql;
    // Parameters in placeholder order. Only integers and strings are held, and every builder in
    // this file passes one of those two.
    std::vector<std::variant<std::int64_t, std::string>> values;

    // Appends text that has no placeholder, such as clauses whose values are SQL literals, or
    // pieces of ORDER BY.
    void add(std::string_view clause) { sql += clause; }
    // Appends a clause with exactly one "?" and records its value. Clause and value must stay
    // paired, or every later bind shifts by one.
    template<typename T>
    void add(std::string_view clause, T value)
    {
        sql += clause;
        values.emplace_back(std::move(value));
    }
    // Writes one placeholder per item between before and after. For items a, b, c the text becomes
    // before + "?, ?, ?" + after, and three values are pushed. Both callers pass only non-empty
    // lists.
    void addList(std::string_view before, const std::vector<std::string> &items, std::string_view after)
    {
        sql += before;
        for (std::size_t i = 0; i < items.size(); ++i) {
            sql += i ? ", ?" : "?";
            values.emplace_back(items[i]);
        }
        sql += after;
    }
    // Prepares the SQL and binds the values to parameters 1, 2, 3 and so on, in insertion order.
    // std::visit picks the int64 or the string overload of bind for each entry.
    Statement run(Connection &db) const
    {
        Statement st = db.prepare(sql);
        int index = 0;
        for (const auto &value : values)
            std::visit([&](const auto &v) { st.bind(++index, v); }, value);
        return st;
    }
};

// Splits a comma-separated query value into trimmed items and drops empty ones, and a missing
// value gives an empty list. For " work, ,home," the loop yields "work" and "home" and skips the
// blank pieces and the empty tail.
std::vector<std::string> commaList(const std::optional<std::string> &text)
{
    std::vector<std::string> items;
    if (!text)
        return items;
    std::size_t start = 0;
    // The loop uses <= so that the text after the last comma is read too: with "a,b" (size 3),
    // start goes 0, then 2, then 4, which ends the loop. An empty string runs once and yields
    // nothing.
    while (start <= text->size()) {
        auto end = text->find(',', start);
        if (end == std::string::npos)
            end = text->size();
        std::string item = mailroutes::trim(text->substr(start, end - start));
        if (!item.empty())
            items.push_back(std::move(item));
        start = end + 1;
    }
    // The cap is checked after splitting, so it counts only non-empty items. Each item later
    // becomes one bound parameter in an IN list.
    if (items.size() > 50)
        throw HttpError(422, "Too many labels in one filter");
    return items;
}

// Which mail a folder value names. Custom folders go by their id.
void addFolder(Query &q, Connection &db, Owner me, const std::string &folder, std::int64_t now)
{
    // These folders are stored under their own name in e.folder and matched by exact,
    // case-sensitive compare. So "Sent" matches none of them, falls through to the id parse and
    // fails with 422.
    static const char *const plain[] = {"sent", "drafts", "archive", "trash", "junk"};
    // The inbox hides mail that is still snoozed: a row shows only when snoozed_until is empty or
    // not later than now, so snoozing needs no change of folder.
    if (folder == "inbox") {
        q.add(" AND e.folder = 'inbox' AND (e.snoozed_until IS NULL OR e.snoozed_until <= ?)", now);
        return;
    }
    for (const char *name : plain) {
        if (folder == name) {
            q.add(" AND e.folder = ?", std::string(name));
            return;
        }
    }
    // "spam" is another name for the junk folder.
    if (folder == "spam") {
        q.add(" AND e.folder = 'junk'");
    } else if (folder == "starred") {
        // Starred, important and all filter across every folder but leave out trash and junk.
        q.add(" AND e.is_starred = 1 AND e.folder NOT IN ('trash', 'junk')");
    } else if (folder == "important") {
        q.add(" AND e.priority_level = 'high' AND e.folder NOT IN ('trash', 'junk')");
    } else if (folder == "snoozed") {
        // Snoozed spans every folder, trash and junk included. For rows that have a time set, it
        // is the opposite of the inbox's time check.
        q.add(" AND e.snoozed_until > ?", now);
    } else if (folder == "all") {
        q.add(" AND e.folder NOT IN ('trash', 'junk')");
    } else {
        // Any other value must be a whole decimal id. from_chars must consume every character, so
        // "12" passes while "12a" or an empty value gives 422.
        std::int64_t id = 0;
        auto [end, ec] = std::from_chars(folder.data(), folder.data() + folder.size(), id);
        if (ec != std::errc() || end != folder.data() + folder.size())
            throw HttpError(422, "Unknown folder '" + folder + "'");
        // The id must belong to this user and tenant. An unknown or foreign id gives 404 rather
        // than an empty list.
        auto st = db.query("SELECT 1 FROM email_folders WHERE id = ? AND user_id = ? AND tenant_id = ?", id, me.userId,
                           me.tenantId);
        if (!st.step())
            throw HttpError(404, "Folder not found");
        q.add(" AND e.folder_id = ?", id);
    }
}

// Builds one filtered, sorted page of the caller's mail. Ownership comes first, then the folder,
// text search, label filters, the waiting view and the source mailbox, each adding its own clause
// and values to the same Query.
Response listEmails(Request &req)
{
    const auto &user = req.user();
    const Owner me{user.tenantId, user.userId};
    const auto page = req.queryInt("page", 1, 1, 1'000'000);
    const auto limit = req.queryInt("limit", 20, 1, 200);
    const std::string sortBy = req.query("sort_by").value_or("date");
    const std::string sortOrder = req.query("sort_order").value_or("desc");
    if (sortBy != "date" && sortBy != "priority" && sortBy != "sender")
        throw HttpError(422, "sort_by must be date, priority or sender");
    if (sortOrder != "desc" && sortOrder != "asc")
        throw HttpError(422, "sort_order must be asc or desc");
    const bool unreadFirst = req.query("unread_first") == "true";
    const bool includeSnippet = req.query("include_snippet") != "false";
    const auto view = req.query("view");
    // "all" is accepted and adds no filter, the same as leaving view out.
    if (view && *view != "waiting" && *view != "all")
        throw HttpError(422, "view must be waiting");
    Connection &db = req.db();

    Query q;
    q.add(std::string("SELECT ") + mail::kEmailColumns + " FROM emails e WHERE e.user_id = ?", me.userId);
    q.add(" AND e.tenant_id = ?", me.tenantId);
    // The folder defaults to inbox and is trimmed before it is matched.
    addFolder(q, db, me, mailroutes::trim(req.query("folder").value_or("inbox")), req.server().clock().now());
    std::vector<std::string> shortWords;
    // A null result from ftsQuery adds no MATCH clause. Words it puts into shortWords are matched
    // separately below.
    if (auto text = mailroutes::ftsQuery(req.query("q").value_or(""), " ", &shortWords))
        q.add(" AND e.id IN (SELECT rowid FROM emails_fts WHERE emails_fts MATCH ?)", *text);
    for (const auto &word : shortWords) {
        // Each short word gets one parenthesised OR group over subject, sender name and sender
        // address, binding the same pattern three times. The groups are joined with AND, so every
        // short word must match somewhere.
        const std::string like = "%" + word + "%";
        q.add(" AND (e.subject LIKE ?", like);
        q.add(" OR e.from_name LIKE ?", like);
        q.add(" OR e.from_email LIKE ?)", like);
    }
    // Leaves out mail that carries any listed label, whatever its kind.
    if (const auto excluded = commaList(req.query("exclude_labels")); !excluded.empty())
        q.addList(" AND NOT EXISTS (SELECT 1 FROM email_labels l WHERE l.email_id = e.id AND l.label IN (", excluded,
                  "))");
    // Requires at least one listed tag of kind 'tag', so several tags combine with OR.
    if (const auto tags = commaList(req.query("tags")); !tags.empty())
        q.addList(" AND EXISTS (SELECT 1 FROM email_labels l WHERE l.email_id = e.id AND l.kind = 'tag'"
                  " AND l.label IN (",
                  tags, "))");
    // Comparing the optional with a string is false when view is missing, so only "waiting" adds
    // this filter.
    if (view == "waiting")
        q.add(" AND e.requires_response = 1 AND e.is_replied = 0 AND e.direction = 'incoming'");
    // A blank source_email is ignored. Otherwise it is trimmed and compared without regard to
    // case.
    if (auto source = req.query("source_email"); source && !mailroutes::trim(*source).empty())
        q.add(" AND e.source_email = ? COLLATE NOCASE", mailroutes::trim(*source));

    const std::string dir = sortOrder == "asc" ? " ASC" : " DESC";
    q.add(" ORDER BY ");
    // is_read 0 sorts before 1 whatever sort_order says, and the chosen sort then applies within
    // each group.
    if (unreadFirst)
        q.add("e.is_read ASC, ");
    // Ties follow the same direction, so one index serves the whole order.
    if (sortBy == "priority")
        q.add("e.priority_score" + dir + ", e.received_at" + dir + ", e.id" + dir);
    else if (sortBy == "sender")
        q.add("e.from_name COLLATE NOCASE" + dir + ", e.received_at" + dir + ", e.id" + dir);
    else
        q.add("e.received_at" + dir + ", e.id" + dir);
    // Paging is by offset. For example, page 3 with limit 20 binds LIMIT 20 OFFSET 40.
    q.add(" LIMIT ?", limit);
    q.add(" OFFSET ?", (page - 1) * limit);

    json items = json::array();
    auto st = q.run(db);
    while (st.step())
        items.push_back(mail::listItem(db, st, includeSnippet));
    return Response::json(items);
}

// Ranked text search over the caller's mail outside trash and junk, capped at limit rows.
Response smartSearch(Request &req)
{
    const auto &user = req.user();
    const auto limit = req.queryInt("limit", 20, 1, 100);
    const auto text = mailroutes::trim(req.query("q").value_or(""));
    json results = json::array();
    // Any of the words may match; the best matches come first.
    if (auto match = mailroutes::ftsQuery(text, " OR ")) {
        Connection &db = req.db();
        auto st = db.query(std::string("SELECT ") + mail::kEmailColumns
                               + " FROM emails_fts f JOIN emails e ON e.id = f.rowid WHERE emails_fts MATCH ?"
                                 " AND e.user_id = ? AND e.tenant_id = ? AND e.folder NOT IN ('trash', 'junk')"
                                 " ORDER BY bm25(emails_fts, 4.0, 2.0, 1.0, 2.0), e.received_at DESC LIMIT ?",
                           *match, user.userId, user.tenantId, limit);
        while (st.step()) {
            json item = mail::listItem(db, st, true);
            // match_reason repeats the trimmed query text for every row.
            item["match_reason"] = "Matcher \"" + text + "\"";
            results.push_back(std::move(item));
        }
    }
    return Response::json({{"results", results}, {"query", text}, {"total", results.size()}});
}

// Compact listing for one folder. folder_id wins when it is given, otherwise folder_type is used,
// defaulting to inbox. Each row is cut down to eight fields taken from listItem.
Response folderEmails(Request &req)
{
    const auto &user = req.user();
    const auto max = req.queryInt("max_results", 50, 1, 200);
    const auto folderId = req.query("folder_id").value_or("");
    Connection &db = req.db();
    Query q;
    q.add(std::string("SELECT ") + mail::kEmailColumns + " FROM emails e WHERE e.user_id = ?", user.userId);
    q.add(" AND e.tenant_id = ?", user.tenantId);
    addFolder(q, db, {user.tenantId, user.userId},
              folderId.empty() ? req.query("folder_type").value_or("inbox") : folderId, req.server().clock().now());
    // Newest first and at most max_results rows, with no paging.
    q.add(" ORDER BY e.received_at DESC LIMIT ?", max);
    json results = json::array();
    auto st = q.run(db);
    while (st.step()) {
        const json item = mail::listItem(db, st, true);
        results.push_back({{"id", item["id"]},
                           {"subject", item["subject"]},
                           {"from", item["from_email"]},
                           {"from_name", item["from_name"]},
                           {"received_at", item["received_at"]},
                           {"is_read", item["is_read"]},
                           {"provider", item["provider"]},
                           {"snippet", item["snippet"]}});
    }
    return Response::json({{"results", results}, {"total", results.size()}});
}

Response getEmail(Request &req)
{
    const auto &user = req.user();
    Connection &db = req.db();
    // Scoped to user and tenant, so another user's id gives the same 404 as a missing one.
    auto st = db.query(std::string("SELECT ") + mail::kEmailColumns
                           + " FROM emails e WHERE e.id = ? AND e.user_id = ? AND e.tenant_id = ?",
                       req.idParam(0), user.userId, user.tenantId);
    if (!st.step())
        throw HttpError(404, "Email not found");
    json email = mail::detail(db, st);
    // Attaches whatever drafts::waitingDraft returns for this mail under "draft".
    email["draft"] = drafts::waitingDraft(db, {user.tenantId, user.userId}, req.idParam(0));
    return Response::json(email);
}

Response getThread(Request &req)
{
    const auto &user = req.user();
    Connection &db = req.db();
    const auto id = req.idParam(0);
    std::optional<std::int64_t> threadId;
    {
        // One query both checks ownership and reads the thread id, which may be null.
        auto st = db.query("SELECT thread_id FROM emails WHERE id = ? AND user_id = ? AND tenant_id = ?", id,
                           user.userId, user.tenantId);
        if (!st.step())
            throw HttpError(404, "Email not found");
        threadId = st.optInt64(0);
    }
    json messages = json::array();
    std::string subject;
    // With a thread id, this fetches all the caller's mail in that thread, oldest first with ties
    // broken by id. Without one, it fetches only the single mail, whose ownership the query above
    // already checked.
    auto st = threadId ? db.query(std::string("SELECT ") + mail::kEmailColumns
                                      + " FROM emails e WHERE e.thread_id = ? AND e.user_id = ? AND e.tenant_id = ?"
                                        " ORDER BY e.received_at ASC, e.id ASC",
                                  *threadId, user.userId, user.tenantId)
                       : db.query(std::string("SELECT ") + mail::kEmailColumns + " FROM emails e WHERE e.id = ?", id);
    while (st.step()) {
        json m = mail::detail(db, st);
        // Copies fields under the extra names to_emails, cc_emails, timestamp and body_preview
        // alongside the originals.
        m["to_emails"] = m["to"];
        m["cc_emails"] = m["cc"];
        m["timestamp"] = m["received_at"];
        m["body_preview"] = m["snippet"];
        // The thread's subject is the first non-empty subject in date order, and stays "" if all
        // are empty.
        if (subject.empty())
            subject = m["subject"].get<std::string>();
        messages.push_back(std::move(m));
    }
    // thread_id is null when the mail belongs to no thread.
    return Response::json({{"thread_id", threadId ? json(idText(*threadId)) : json(nullptr)},
                           {"subject", subject},
                           {"message_count", messages.size()},
                           {"messages", messages}});
}

Response labels(Request &req)
{
    const auto &user = req.user();
    Connection &db = req.db();
    json labels = json::array();
    json tags = json::array();
    // Counts each label and kind over mail outside trash and junk, most used first and then by
    // name. A name used both as a tag and as another kind appears in both lists.
    auto st = db.query("SELECT l.label, l.kind, COUNT(*) FROM email_labels l JOIN emails e ON e.id = l.email_id"
                       " WHERE l.user_id = ? AND l.tenant_id = ? AND e.folder NOT IN ('trash', 'junk')"
                       " GROUP BY l.label, l.kind ORDER BY COUNT(*) DESC, l.label",
                       user.userId, user.tenantId);
    while (st.step()) {
        // Tags are returned by name only. Every other kind goes into labels with its count.
        if (st.text(1) == "tag")
            tags.push_back(st.text(0));
        else
            labels.push_back({{"label", st.text(0)}, {"count", st.int64(2)}});
    }
    return Response::json({{"labels", labels}, {"tags", tags}});
}

Response folders(Request &req)
{
    const auto &user = req.user();
    Connection &db = req.db();
    json folders = json::array();
    // Both subqueries share one match rule: custom folders match on e.folder_id, and other types
    // match on folder name plus the same integration. The first subquery also requires is_read =
    // 0. The LEFT JOIN keeps folders that have no integration, and their mailbox becomes null.
    auto st = db.query(
        "SELECT f.id, f.name, f.folder_type, f.provider, f.is_system, i.email,"
        " (SELECT COUNT(*) FROM emails e WHERE e.is_read = 0 AND e.user_id = f.user_id AND"
        "   (CASE WHEN f.folder_type = 'custom' THEN e.folder_id = f.id"
        "    ELSE e.folder = f.folder_type AND e.integration_id = f.integration_id END)),"
        " (SELECT COUNT(*) FROM emails e WHERE e.user_id = f.user_id AND"
        "   (CASE WHEN f.folder_type = 'custom' THEN e.folder_id = f.id"
        "    ELSE e.folder = f.folder_type AND e.integration_id = f.integration_id END))"
        " FROM email_folders f LEFT JOIN integrations i ON i.id = f.integration_id"
        " WHERE f.user_id = ? AND f.tenant_id = ? ORDER BY i.id, f.is_system DESC, f.id",
        user.userId, user.tenantId);
    while (st.step()) {
        folders.push_back({{"id", idText(st.int64(0))},
                           {"name", st.text(1)},
                           {"type", st.text(2)},
                           {"provider", st.text(3)},
                           {"isSystem", st.int64(4) != 0},
                           {"mailbox", st.isNull(5) ? json(nullptr) : json(st.text(5))},
                           {"unreadCount", st.int64(6)},
                           {"totalCount", st.int64(7)}});
    }
    return Response::json({{"folders", folders}});
}

// Changes one mail of the caller and answers its new state.
template<typename... Args>
Response update(Request &req, std::string_view set, json answer, const Args &...args)
{
    const auto &user = req.user();
    const auto id = req.idParam(0);
    Connection &db = req.db();
    // Ownership is checked by tenant and user first, and the UPDATE then filters by id and user.
    // Values bind in order: the placeholders in set first, then id and user. For star, "is_starred
    // = ?" gets starred.
    mail::requireOwned(db, {user.tenantId, user.userId}, id);
    db.exec(std::string("UPDATE emails SET ") + std::string(set) + " WHERE id = ? AND user_id = ?", args..., id,
            user.userId);
    // success and id are written last, so they replace any keys of the same name in answer.
    answer["success"] = true;
    answer["id"] = idText(id);
    return Response::json(answer);
}

Response markRead(Request &req) { return update(req, "is_read = 1", {{"is_read", true}}); }
Response markUnread(Request &req) { return update(req, "is_read = 0", {{"is_read", false}}); }

Response star(Request &req)
{
    const bool starred = requireBool(req.jsonOrEmpty(), "starred");
    // starred is both bound into the SET clause and echoed back.
    return update(req, "is_starred = ?", {{"is_starred", starred}}, starred);
}

// The mailbox's own folder of that type, so the folder list counts it there.
std::optional<std::int64_t> folderOf(Connection &db, std::int64_t emailId, const char *type)
{
    // Looks up the folder of the given type on the same integration as the mail. With no matching
    // row, for example for mail without an integration, the result is nullopt.
    auto st = db.query("SELECT f.id FROM emails e JOIN email_folders f ON f.integration_id = e.integration_id"
                       " AND f.folder_type = ? WHERE e.id = ?",
                       type, emailId);
    return st.step() ? std::optional(st.int64(0)) : std::nullopt;
}

Response archive(Request &req)
{
    const auto &user = req.user();
    // requireOwned gives 404 for foreign mail before folderOf reads anything; update then checks
    // ownership again.
    const auto id = mail::requireOwned(req.db(), {user.tenantId, user.userId}, req.idParam(0));
    // Archiving also clears snoozed_until, which takes the mail out of the snoozed view.
    return update(req, "folder = 'archive', folder_id = ?, snoozed_until = NULL", {{"folder", "archive"}},
                  folderOf(req.db(), id, "archive"));
}

Response remove(Request &req)
{
    const auto &user = req.user();
    const auto id = req.idParam(0);
    Connection &db = req.db();
    auto st = db.query("SELECT folder FROM emails WHERE id = ? AND user_id = ? AND tenant_id = ?", id, user.userId,
                       user.tenantId);
    if (!st.step())
        throw HttpError(404, "Email not found");
    // Deleting moves to the trash; deleting from the trash removes the mail.
    if (st.text(0) == "trash") {
        // Deletion for good happens only here, for mail already in the trash.
        db.exec("DELETE FROM emails WHERE id = ? AND user_id = ?", id, user.userId);
        return Response::json({{"success", true}, {"id", idText(id)}, {"deleted", true}});
    }
    // Otherwise the mail moves to the trash, into that mailbox's trash folder, with its snooze
    // cleared. A second DELETE then takes the branch above.
    return update(req, "folder = 'trash', folder_id = ?, snoozed_until = NULL", {{"folder", "trash"}},
                  folderOf(db, id, "trash"));
}

Response snooze(Request &req)
{
    const json &body = req.json();
    rejectUnknownFields(body, {"snooze_until"});
    // The value is capped at 64 characters. It must parse, and it must lie strictly after now, so
    // a time equal to now is rejected.
    const auto when = parseIsoTime(requireString(body, "snooze_until", 64));
    if (!when)
        throw HttpError(422, "Field 'snooze_until' must be an ISO 8601 time");
    if (*when <= req.server().clock().now())
        throw HttpError(422, "Field 'snooze_until' must lie in the future");
    // The parsed time is stored, and the answer echoes it formatted by isoTime rather than as the
    // raw input.
    return update(req, "snoozed_until = ?", {{"snoozed_until", isoTime(*when)}}, *when);
}

Response unsnooze(Request &req) { return update(req, "snoozed_until = NULL", {{"snoozed_until", nullptr}}); }

// Snoozed mail from every folder, soonest wake-up first, capped at 200 rows with no paging.
Response snoozed(Request &req)
{
    const auto &user = req.user();
    Connection &db = req.db();
    json items = json::array();
    auto st = db.query(std::string("SELECT ") + mail::kEmailColumns
                           + " FROM emails e WHERE e.user_id = ? AND e.tenant_id = ? AND e.snoozed_until > ?"
                             " ORDER BY e.snoozed_until ASC LIMIT 200",
                       user.userId, user.tenantId, req.server().clock().now());
    while (st.step())
        items.push_back(mail::listItem(db, st, true));
    return Response::json({{"emails", items}, {"total", items.size()}});
}

Response process(Request &req)
{
    const auto &user = req.user();
    const auto id = req.idParam(0);
    Connection &db = req.db();
    mail::requireOwned(db, {user.tenantId, user.userId}, id);
    // processed_at is set to now on every call. COALESCE keeps an existing summary and otherwise
    // copies the snippet, so repeat calls keep the first summary.
    db.exec("UPDATE emails SET processed_at = ?, summary = COALESCE(summary, snippet) WHERE id = ? AND user_id = ?",
            req.server().clock().now(), id, user.userId);
    // Reads back after the update. The row exists because requireOwned passed.
    auto st = db.query("SELECT summary, category, priority_level FROM emails WHERE id = ?", id);
    st.step();
    return Response::json({{"success", true},
                           {"id", idText(id)},
                           {"summary", st.text(0)},
                           {"category", st.isNull(1) ? json(nullptr) : json(st.text(1))},
                           {"priority_level", st.text(2)}});
}

Response meetingResponse(Request &req)
{
    const auto &user = req.user();
    const auto id = req.idParam(0);
    const json &body = req.json();
    rejectUnknownFields(body, {"action", "comment", "send_response"});
    const auto action = requireString(body, "action", 20);
    const auto comment = optionalString(body, "comment", 2000).value_or("");
    const bool send = optionalBool(body, "send_response").value_or(true);
    // Any action other than the three leaves status null and fails below. partstat falls back to
    // DECLINED for such input but is only used after that check.
    const char *status = action == "accept"      ? "accepted"
                         : action == "tentative" ? "tentativelyAccepted"
                         : action == "decline"   ? "declined"
                                                 : nullptr;
    const char *partstat = action == "accept" ? "ACCEPTED" : action == "tentative" ? "TENTATIVE" : "DECLINED";
    if (!status)
        throw HttpError(422, "Field 'action' must be accept, tentative or decline");
    Connection &db = req.db();
    auto st = db.query("SELECT message_type, meeting_event_id, meeting_start, meeting_end, subject, from_email,"
                       " from_name, source_email, meeting_location FROM emails WHERE id = ? AND user_id = ?"
                       " AND tenant_id = ?",
                       id, user.userId, user.tenantId);
    if (!st.step())
        throw HttpError(404, "Email not found");
    // Only mail stored with message_type meetingRequest can be answered.
    if (st.text(0) != "meetingRequest")
        throw HttpError(422, "This email is not a meeting invitation");
    const auto now = req.server().clock().now();
    // send_response defaults to true.
    if (send) {
        // The organiser gets an iCalendar reply, as a calendar program would send it.
        mail::samples::Invitation reply;
        reply.method = "REPLY";
        reply.uid = st.text(1) + "@demo";
        reply.summary = st.text(4);
        reply.location = st.text(8);
        // A missing meeting start or end falls back to now.
        reply.start = st.optInt64(2).value_or(now);
        reply.end = st.optInt64(3).value_or(now);
        reply.stamp = now;
        reply.organizerName = st.text(6);
        reply.organizerEmail = st.text(5);
        // The attendee is the mailbox that received the invitation, used as both address and name.
        reply.attendeeEmail = st.text(7);
        reply.attendeeName = st.text(7);
        reply.partstat = partstat;
        reply.description = comment;
        // The prefix depends on the action and goes in front of the original subject.
        const std::string prefix = action == "accept" ? "Accepteret: " : action == "tentative" ? "Foreløbig: " : "Afvist: ";
        // The reply is written to the outbox, addressed to the invitation's sender, with the
        // iCalendar text as its body.
        db.exec("INSERT INTO outbox (tenant_id, user_id, kind, recipient, subject, body, created_at)"
                " VALUES (?, ?, 'meeting_response', ?, ?, ?, ?)",
                user.tenantId, user.userId, st.text(5), prefix + st.text(4), mail::samples::ics(reply), now);
    }
    const std::string eventId = st.text(1);
    // The status is stored whether or not a reply was queued.
    db.exec("UPDATE emails SET meeting_response_status = ? WHERE id = ? AND user_id = ?", status, id, user.userId);
    return Response::json({{"success", true},
                           {"id", idText(id)},
                           {"meeting_response_status", status},
                           {"event_id", eventId},
                           {"response_sent", send}});
}

} // namespace

void registerMailRoutes(Server &server)
{
    // Every route requires Access::User, and each handler scopes its queries to that user.
    server.route(Method::Get, "/emails", Access::User, listEmails);
    server.route(Method::Get, "/emails/smart-search", Access::User, smartSearch);
    server.route(Method::Get, "/emails/folder-emails", Access::User, folderEmails);
    server.route(Method::Get, "/emails/labels", Access::User, labels);
    server.route(Method::Get, "/emails/folders", Access::User, folders);
    server.route(Method::Get, "/emails/snoozed", Access::User, snoozed);
    // getEmail and remove share this path and are told apart only by method.
    server.route(Method::Get, "/emails/{id}", Access::User, getEmail);
    server.route(Method::Delete, "/emails/{id}", Access::User, remove);
    server.route(Method::Get, "/emails/{id}/thread", Access::User, getThread);
    server.route(Method::Post, "/emails/{id}/read", Access::User, markRead);
    server.route(Method::Post, "/emails/{id}/unread", Access::User, markUnread);
    server.route(Method::Post, "/emails/{id}/star", Access::User, star);
    server.route(Method::Post, "/emails/{id}/archive", Access::User, archive);
    server.route(Method::Post, "/emails/{id}/snooze", Access::User, snooze);
    server.route(Method::Post, "/emails/{id}/unsnooze", Access::User, unsnooze);
    server.route(Method::Post, "/emails/{id}/process", Access::User, process);
    server.route(Method::Post, "/emails/{id}/meeting-response", Access::User, meetingResponse);
}

} // namespace velko
