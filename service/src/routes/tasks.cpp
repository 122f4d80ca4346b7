// The tasks list and its edits, completing everything at once with its undo, tasks
// read out of one mail on request, and the task-extraction switch and rules.
// Every statement names the caller's user and tenant: ids from the path or the body
// that belong to someone else read as missing and change nothing.

#include "db/rowupdate.h"
#include "routes/routes.h"
#include "server.h"
#include "tasks/rules.h"
#include "tasks/store.h"

#include <algorithm>

namespace velko {

namespace {

using tasks::Owner;

// The caller's tenant and user, read from the signed-in request and bound into the statements
// below so that reads and writes reach only the caller's own rows.
Owner ownerOf(Request &req) { return {req.user().tenantId, req.user().userId}; }

// The four priorities a task may carry, in rank order; isPriority checks against this list and
// kPriorityRank sorts in the same order.
const char *const kPriorities[] = {"urgent", "high", "medium", "low"};

bool isPriority(std::string_view text)
{
    // The comparison is exact and case-sensitive, so "High" or "URGENT" is refused.
    return std::any_of(std::begin(kPriorities), std::end(kPriorities), [&](const char *p) { return text == p; });
}

// Splits a query value on commas, trims spaces around each part and drops empty parts, so "
// pending, ,completed," gives ["pending", "completed"].
std::vector<std::string> commaList(const std::string &text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // The loop runs while start is at most the length so that the part after the last comma is
    // read. A trailing comma leaves an empty part, which is skipped.
    while (start <= text.size()) {
        auto end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        auto part = text.substr(start, end - start);
        // For a part made only of spaces, find_first_not_of returns npos and this erase clears the
        // whole part, so it is dropped below.
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        if (!part.empty())
            out.push_back(part);
        start = end + 1;
    }
    return out;
}

// An SQL expression that ranks the priorities 0 to 3 in kPriorities order. Any other stored value
// ranks 4 and sorts after low.
const char *const kPriorityRank =
    "CASE t.priority WHEN 'urgent' THEN 0 WHEN 'high' THEN 1 WHEN 'medium' THEN 2 WHEN 'low' THEN 3 ELSE 4 END";

// ---- Listing ------------------------------------------------------------------------------

// The matching tasks as the text of a JSON array.
std::string listTasks(Request &req, std::optional<std::int64_t> emailId)
{
    const Owner me = ownerOf(req);
    const auto now = req.server().clock().now();
    std::string sql = std::string("SELECT ") + tasks::kTaskColumns + " FROM tasks t WHERE t.user_id = ? AND t.tenant_id = ?";
    // Values are bound in this order; only fixed SQL text is added below.
    std::vector<std::string> texts;
    std::vector<std::int64_t> numbers;
    // Records where one placeholder's value lives, by kind and index in texts or numbers. binds
    // keeps the order in which placeholders were appended to sql, and that order is replayed when
    // binding.
    struct Bind {
        bool number;
        std::size_t index;
    };
    std::vector<Bind> binds;
    auto bindText = [&](std::string value) {
        texts.push_back(std::move(value));
        binds.push_back({false, texts.size() - 1});
    };
    auto bindNumber = [&](std::int64_t value) {
        numbers.push_back(value);
        binds.push_back({true, numbers.size() - 1});
    };
    // Appends one placeholder per value and binds the values in the same order, so ["a", "b"] adds
    // "(?, ?)" and two text binds.
    auto in = [&](const std::vector<std::string> &values) {
        std::string list = "(";
        for (std::size_t i = 0; i < values.size(); ++i) {
            list += i ? ", ?" : "?";
            bindText(values[i]);
        }
        return list + ")";
    };

    // Without a status filter, all three of these statuses are listed. Rows with any other status
    // never appear in this listing.
    std::vector<std::string> statuses = {"suggested", "pending", "completed"};
    if (auto status = req.query("status"); status && !status->empty()) {
        // Every named status must be one of the three. A single unknown name rejects the whole
        // request.
        statuses = commaList(*status);
        for (const auto &s : statuses)
            if (s != "suggested" && s != "pending" && s != "completed")
                throw HttpError(422, "Query parameter 'status' must be suggested, pending or completed");
    }
    sql += " AND t.status IN " + in(statuses);
    if (auto priority = req.query("priority"); priority && !priority->empty()) {
        auto list = commaList(*priority);
        // The cap of ten bounds how many placeholders one request can add.
        if (list.size() > 10)
            throw HttpError(422, "Query parameter 'priority' names too many priorities");
        sql += " AND t.priority IN " + in(list);
    }
    if (auto category = req.query("category"); category && !category->empty()) {
        // The category filter ignores case, so "Sales" also matches "sales".
        sql += " AND t.category = ? COLLATE NOCASE";
        bindText(*category);
    }
    if (auto tag = req.query("tag"); tag && !tag->empty()) {
        // json_each walks the task's stored tags array. The task matches when any one tag equals
        // the value exactly.
        sql += " AND EXISTS (SELECT 1 FROM json_each(t.tags) WHERE json_each.value = ?)";
        bindText(*tag);
    }
    // Only getEmailTasks sets this, after it has checked that the mail belongs to the caller.
    if (emailId) {
        sql += " AND t.email_id = ?";
        bindNumber(*emailId);
    }
    // Unless include_archived is set, this hides archived tasks and also completed tasks whose
    // completion is kArchiveAfterSeconds or more before the request's clock.
    if (!req.queryFlag("include_archived")) {
        sql += " AND t.archived_at IS NULL AND NOT (t.status = 'completed' AND t.completed_at <= ?)";
        bindNumber(now - tasks::kArchiveAfterSeconds);
    }
    // A missing sort_by and an empty one both mean due_date.
    const std::string sortBy = req.query("sort_by").value_or("due_date");
    // By due date: the dated tasks in the order of their due text (so a date-time
    // falls on the day its first ten characters name), then the undated ones. Two
    // passes, so the first walks the (user_id, due_date) index instead of sorting.
    std::vector<std::string> passes;
    // Every pass only appends fixed ORDER BY text, so each pass binds exactly the same values
    // below. In the priority order, "due_date IS NULL" puts dated tasks before undated ones within
    // a rank, then sorts them by day.
    if (sortBy.empty() || sortBy == "due_date") {
        passes = {sql + " AND t.due_date IS NOT NULL ORDER BY t.due_date, t.id",
                  sql + " AND t.due_date IS NULL ORDER BY t.id"};
    } else if (sortBy == "priority")
        passes = {sql + std::string(" ORDER BY ") + kPriorityRank
                  + ", t.due_date IS NULL, substr(t.due_date, 1, 10), t.id"};
    else if (sortBy == "created_at")
        passes = {sql + " ORDER BY t.created_at DESC, t.id DESC"};
    else if (sortBy == "updated_at")
        passes = {sql + " ORDER BY COALESCE(t.updated_at, t.created_at) DESC, t.id DESC"};
    else if (sortBy == "title")
        passes = {sql + " ORDER BY t.title COLLATE NOCASE, t.id"};
    else
        throw HttpError(422, "Query parameter 'sort_by' must be due_date, priority, created_at, updated_at or title");

    Connection &db = req.db();
    std::string out = "[";
    // Space is reserved up front because the whole array is built by appending to this one string.
    out.reserve(512 * 1024);
    for (const auto &pass : passes) {
        // Each pass is prepared and bound afresh: user, then tenant, then binds in order. This
        // matches the order of the placeholders in the SQL text.
        Statement st = db.prepare(pass);
        int index = 0;
        st.bind(++index, me.userId);
        st.bind(++index, me.tenantId);
        for (const auto &b : binds) {
            if (b.number)
                st.bind(++index, numbers[b.index]);
            else
                st.bind(++index, texts[b.index]);
        }
        while (st.step()) {
            // A comma goes before every element except the first. This also holds across the two
            // due-date passes, because out keeps growing between them.
            if (out.size() > 1)
                out.push_back(',');
            // appendTaskJson receives the same now that set the archive cut-off above.
            tasks::appendTaskJson(out, st, now);
        }
    }
    out.push_back(']');
    return out;
}

// Wraps JSON text that is already serialised, so it is not parsed a second time.
Response rawJson(std::string body)
{
    Response res;
    res.body = std::move(body);
    return res;
}

Response getTasks(Request &req) { return rawJson(listTasks(req, std::nullopt)); }

Response getEmailTasks(Request &req)
{
    // The path id must pass mail::requireOwned for the caller. The id it returns then narrows the
    // listing to the tasks linked to that mail.
    const auto emailId = mail::requireOwned(req.db(), ownerOf(req), req.idParam(0));
    return rawJson("{\"tasks\":" + listTasks(req, emailId) + ",\"email_id\":\"" + idText(emailId) + "\"}");
}

// One listed task of the caller (suggested, pending or completed); 404 otherwise.
json requireTask(Connection &db, Owner me, std::int64_t id, std::int64_t now)
{
    // Every write below reads its row back through this, so a response carries the same shape as
    // GET /tasks/{id}.
    auto st = db.query(std::string("SELECT ") + tasks::kTaskColumns
                           + " FROM tasks t WHERE t.id = ? AND t.user_id = ? AND t.tenant_id = ?"
                             " AND t.status IN ('suggested', 'pending', 'completed')",
                       id, me.userId, me.tenantId);
    if (!st.step())
        throw HttpError(404, "Task not found");
    return tasks::taskJson(st, now);
}

Response getTask(Request &req)
{
    return Response::json(requireTask(req.db(), ownerOf(req), req.idParam(0), req.server().clock().now()));
}

// ---- Fields of a task ---------------------------------------------------------------------

std::optional<std::string> dueDateField(const json &body)
{
    // A missing or empty due_date gives no date. In updateTask, that clears the stored date.
    auto due = optionalString(body, "due_date", 40);
    if (!due || due->empty())
        return std::nullopt;
    // Text that parseIsoTime cannot read is refused. The text is stored as sent, not in a
    // rewritten form.
    if (!parseIsoTime(*due))
        throw HttpError(422, "Field 'due_date' must be a date (YYYY-MM-DD) or an ISO date-time");
    return due;
}

std::string priorityField(const json &body, const char *fallback)
{
    // When the field is missing, the fallback is used and is then checked like a sent value.
    const auto priority = optionalString(body, "priority", 20).value_or(fallback);
    if (!isPriority(priority))
        throw HttpError(422, "Field 'priority' must be urgent, high, medium or low");
    return priority;
}

std::optional<std::string> categoryField(const json &body)
{
    auto category = optionalString(body, "category", 200);
    if (category) {
        // Only spaces and tabs are trimmed. A category made only of those counts as none, which
        // clears it on update.
        category->erase(0, category->find_first_not_of(" \t"));
        category->erase(category->find_last_not_of(" \t") + 1);
        if (category->empty())
            return std::nullopt;
        // The cap of 100 applies after trimming. The read allows 200, so padded input is not
        // refused early.
        if (category->size() > 100)
            throw HttpError(422, "Field 'category' is too long");
    }
    return category;
}

std::string tagsField(const json &body)
{
    // at() throws when tags is missing; both callers check contains first.
    const auto &tags = body.at("tags");
    if (tags.is_null())
        return "[]";
    // A null value means no tags. Anything else that is not an array, or that holds more than 20
    // items, is refused.
    if (!tags.is_array() || tags.size() > 20)
        throw HttpError(422, "Field 'tags' must be a list of at most 20 tags");
    json out = json::array();
    for (const auto &tag : tags) {
        if (!tag.is_string() || tag.get_ref<const std::string &>().empty() || tag.get_ref<const std::string &>().size() > 100)
            throw HttpError(422, "Field 'tags' must hold tags of 1 to 100 characters");
        // Duplicates are dropped and the first order is kept, so ["a", "b", "a"] is stored as
        // ["a", "b"].
        if (std::find(out.begin(), out.end(), tag) == out.end())
            out.push_back(tag);
    }
    // Tags are stored as JSON text, which json_each in listTasks reads.
    return out.dump();
}

std::string titleField(const json &body)
{
    // The title is read up to 1000 characters and trimmed of white space. The 500 cap applies only
    // after trimming.
    auto title = requireString(body, "title", 1000);
    title.erase(0, title.find_first_not_of(" \t\r\n"));
    title.erase(title.find_last_not_of(" \t\r\n") + 1);
    if (title.empty())
        throw HttpError(422, "Field 'title' must not be empty");
    if (title.size() > 500)
        throw HttpError(422, "Field 'title' is too long");
    return title;
}

// ---- Creating, editing, deleting ------------------------------------------------------------

Response createTask(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"title", "description", "due_date", "priority", "category", "tags", "email_id"});
    // A missing description is stored as empty text, trimmed the same way as a title.
    auto description = optionalString(body, "description", 20000).value_or("");
    description.erase(0, description.find_first_not_of(" \t\r\n"));
    description.erase(description.find_last_not_of(" \t\r\n") + 1);
    const auto typedTitle = optionalString(body, "title", 1000);
    std::string title;
    // A title with at least one non-space character wins. Otherwise the title is derived from the
    // description. With neither, the request fails and names description, because that field can
    // stand on its own.
    if (typedTitle && typedTitle->find_first_not_of(" \t\r\n") != std::string::npos)
        title = titleField(body);
    else if (!description.empty())
        title = tasks::deriveTitle(description);
    else
        throw HttpError(422, "Field 'description' is required");
    const auto due = dueDateField(body);
    const auto priority = priorityField(body, "medium");
    const auto category = categoryField(body);
    // Leaving tags out stores "[]", the same result as sending null.
    const std::string tags = body.contains("tags") ? tagsField(body) : "[]";
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    std::optional<std::int64_t> emailId;
    std::optional<std::string> subject, from;
    // A missing or null email_id leaves the task unlinked, with no subject or sender.
    if (auto it = body.find("email_id"); it != body.end() && !it->is_null()) {
        const auto id = idFrom(*it);
        if (!id)
            throw HttpError(422, "Field 'email_id' must be a mail id");
        // The id returned by requireOwned is stored. The mail's subject and sender are copied into
        // the task, so the task keeps them on its own.
        emailId = mail::requireOwned(db, me, *id);
        auto st = db.query("SELECT subject, from_name, from_email FROM emails WHERE id = ?", *emailId);
        st.step();
        subject = st.text(0);
        // The sender's name is preferred. An empty name falls back to the address.
        from = st.text(1).empty() ? st.text(2) : st.text(1);
    }
    // A task made here always starts as pending with source manual. created_at and updated_at both
    // start at now.
    db.exec("INSERT INTO tasks (tenant_id, user_id, email_id, title, description, due_date, priority, status, source,"
            " category, tags, source_email_subject, source_email_from, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, 'pending', 'manual', ?, ?, ?, ?, ?, ?)",
            me.tenantId, me.userId, emailId, title, description, due, priority, category, tags, subject, from, now,
            now);
    const auto id = db.lastInsertId();
    return Response::json({{"success", true}, {"task", requireTask(db, me, id, now)}});
}

Response updateTask(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"status", "title", "description", "due_date", "priority", "category", "tags"});
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    const auto id = req.idParam(0);
    // The existence check, the update and the read-back run as one transaction, so the returned
    // task is the one this request wrote.
    Transaction tx(db);
    // Gives 404 for a task the caller cannot see. It also supplies the current status compared
    // below.
    const json before = requireTask(db, me, id, now);
    RowUpdate update("tasks");
    // Only pending and completed can be set through this route; suggested cannot be set here.
    if (auto status = optionalString(body, "status", 20)) {
        if (*status != "pending" && *status != "completed")
            throw HttpError(422, "Field 'status' must be pending or completed");
        // Status changes only when it differs from the stored one. Completing an already completed
        // task therefore keeps its original completed_at and its archive timing.
        if (*status != before["status"]) {
            update.set("status", *status);
            // Reopening brings an archived task back to the list.
            if (*status == "completed")
                update.set("completed_at", now);
            else
                update.set("completed_at", nullptr).set("archived_at", nullptr);
        }
    }
    // Each field present in the body is replaced and each absent field is left as it is. A null or
    // empty due_date or category clears the stored value.
    if (body.contains("title"))
        update.set("title", titleField(body));
    if (body.contains("description"))
        update.set("description", optionalString(body, "description", 20000).value_or(""));
    if (body.contains("due_date"))
        update.set("due_date", dueDateField(body));
    if (body.contains("priority")) {
        // An explicit null is refused, so a stored priority can only be replaced by a named one.
        if (body["priority"].is_null())
            throw HttpError(422, "Field 'priority' must be urgent, high, medium or low");
        update.set("priority", priorityField(body, "medium"));
    }
    if (body.contains("category"))
        update.set("category", categoryField(body));
    if (body.contains("tags"))
        update.set("tags", tagsField(body));
    // updated_at moves on every PATCH, even when no other column changes.
    update.set("updated_at", now);
    // The tenant is not repeated here, because requireTask in the same transaction has already
    // matched user and tenant.
    update.run(db, "id = ? AND user_id = ?", id, me.userId);
    const json after = requireTask(db, me, id, now);
    tx.commit();
    return Response::json({{"success", true}, {"task", after}});
}

Response deleteTask(Request &req)
{
    const Owner me = ownerOf(req);
    const auto id = req.idParam(0);
    // Only tasks in the three listed statuses can be deleted. exec returns the number of rows
    // removed, so 0 covers a missing task, another user's task and any other status.
    const int removed = req.db().exec("DELETE FROM tasks WHERE id = ? AND user_id = ? AND tenant_id = ?"
                                      " AND status IN ('suggested', 'pending', 'completed')",
                                      id, me.userId, me.tenantId);
    if (!removed)
        throw HttpError(404, "Task not found");
    return Response::json({{"success", true}, {"id", idText(id)}});
}

// ---- Completing everything, and undoing it ----------------------------------------------------

Response completeAll(Request &req)
{
    const Owner me = ownerOf(req);
    // The body is optional; without one, every open task is completed.
    const json &body = req.jsonOrEmpty();
    rejectUnknownFields(body, {"task_ids"});
    // The client may name the tasks it shows (a narrowed list); any other id is
    // passed over.
    std::optional<std::vector<std::int64_t>> only;
    // A missing or null task_ids means all open tasks. An empty list sets only to empty, so
    // nothing is completed.
    if (auto it = body.find("task_ids"); it != body.end() && !it->is_null()) {
        if (!it->is_array() || it->size() > 100000)
            throw HttpError(422, "Field 'task_ids' must be a list of task ids");
        only.emplace();
        for (const auto &item : *it) {
            const auto id = idFrom(item);
            if (!id)
                throw HttpError(422, "Field 'task_ids' must be a list of task ids");
            only->push_back(*id);
        }
        // The ids are sorted so that binary_search can test each open task. A repeated id does no
        // harm.
        std::sort(only->begin(), only->end());
    }
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    Transaction tx(db);
    std::vector<std::pair<std::int64_t, std::string>> open;
    {
        // Open tasks and their statuses are read before updating, inside the transaction, so each
        // task's status before completion can be reported.
        auto st = db.query("SELECT id, status FROM tasks WHERE user_id = ? AND tenant_id = ?"
                           " AND status IN ('pending', 'suggested') ORDER BY id",
                           me.userId, me.tenantId);
        while (st.step()) {
            const auto id = st.int64(0);
            if (!only || std::binary_search(only->begin(), only->end(), id))
                open.emplace_back(id, st.text(1));
        }
    }
    json ids = json::array();
    json original = json::object();
    for (const auto &[id, status] : open) {
        // Tasks are updated one at a time. All of them get the same now as completed_at and
        // updated_at.
        db.exec("UPDATE tasks SET status = 'completed', completed_at = ?, updated_at = ? WHERE id = ? AND user_id = ?",
                now, now, id, me.userId);
        ids.push_back(idText(id));
        // The id text maps to the earlier status, for example {"12": "suggested"}. undoCompleteAll
        // takes these pairs back as {id, original_status}.
        original[idText(id)] = status;
    }
    tx.commit();
    return Response::json(
        {{"success", true}, {"completed_ids", ids}, {"original_statuses", original}, {"count", open.size()}});
}

Response undoCompleteAll(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"tasks"});
    auto it = body.find("tasks");
    // Unlike task_ids in completeAll, tasks is required here and must be a list.
    if (it == body.end() || !it->is_array() || it->size() > 100000)
        throw HttpError(422, "Field 'tasks' must be a list of {id, original_status}");
    std::vector<std::pair<std::int64_t, std::string>> wanted;
    for (const auto &item : *it) {
        if (!item.is_object())
            throw HttpError(422, "Field 'tasks' must be a list of {id, original_status}");
        rejectUnknownFields(item, {"id", "original_status"});
        // A missing or malformed id rejects the whole request before anything changes.
        const auto id = item.contains("id") ? idFrom(item["id"]) : std::nullopt;
        if (!id)
            throw HttpError(422, "Each item of 'tasks' needs a task id");
        // A missing original_status restores the task as pending.
        const auto status = optionalString(item, "original_status", 20).value_or("pending");
        // Undo puts back what complete-all took: an open status, never another one.
        if (status != "pending" && status != "suggested")
            throw HttpError(422, "Field 'original_status' must be pending or suggested");
        wanted.emplace_back(*id, status);
    }
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    Transaction tx(db);
    json restored = json::array();
    for (const auto &[id, status] : wanted) {
        // Only rows that are still completed change, so a task reopened or deleted since then is
        // skipped and left out of restored_ids. A repeated id is restored only once, because after
        // the first update it is no longer completed. completed_at and archived_at are cleared.
        if (db.exec("UPDATE tasks SET status = ?, completed_at = NULL, archived_at = NULL, updated_at = ?"
                    " WHERE id = ? AND user_id = ? AND tenant_id = ? AND status = 'completed'",
                    status, now, id, me.userId, me.tenantId))
            restored.push_back(idText(id));
    }
    tx.commit();
    // count reports the tasks actually restored, which can be fewer than the number sent.
    return Response::json({{"success", true}, {"restored_ids", restored}, {"count", restored.size()}});
}

// ---- Reading one mail for tasks -----------------------------------------------------------------

Response extractFromMail(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"email_id"});
    const auto field = body.find("email_id");
    // A missing email_id, or one that is not a mail id, is reported as required.
    const auto id = field == body.end() ? std::nullopt : idFrom(*field);
    if (!id)
        throw HttpError(422, "Field 'email_id' is required");
    Connection &db = req.db();
    // Ownership is checked before the mail's text is read.
    const auto emailId = mail::requireOwned(db, me, *id);
    const auto now = req.server().clock().now();
    Transaction tx(db);
    std::vector<std::int64_t> created;
    {
        std::string subject, text;
        // This starting value is replaced by the mail's own received_at below.
        std::int64_t receivedAt = now;
        {
            auto st = db.query("SELECT subject, body_text, received_at FROM emails WHERE id = ?", emailId);
            st.step();
            subject = st.text(0);
            text = st.text(1);
            receivedAt = st.int64(2);
        }
        // tasks::readTask yields at most one task from the subject, body and receive time.
        if (auto found = tasks::readTask(subject, text, receivedAt)) {
            // Asking twice gives the same task once.
            auto same = db.query("SELECT 1 FROM tasks WHERE email_id = ? AND user_id = ? AND description = ?",
                                 emailId, me.userId, found->description);
            // The repeat check matches on this mail, this user and the same description. A found
            // task with a different description is added as another task.
            if (!same.step())
                created = tasks::addExtracted(db, me, emailId, {*found}, now);
        }
    }
    json list = json::array();
    // Tasks are read back before commit. A repeated request creates nothing and answers with an
    // empty list and count 0.
    for (auto taskId : created)
        list.push_back(requireTask(db, me, taskId, now));
    tx.commit();
    return Response::json({{"success", true}, {"tasks", list}, {"count", list.size()}, {"email_id", idText(emailId)}});
}

// ---- Extraction settings and rules ------------------------------------------------------------

Response getSettings(Request &req)
{
    return Response::json({{"auto_extract_tasks", tasks::extractionEnabled(req.db(), ownerOf(req))}});
}

Response putSettings(Request &req)
{
    const json &body = req.json();
    rejectUnknownFields(body, {"auto_extract_tasks"});
    // auto_extract_tasks must be a boolean. The response echoes the value that was saved.
    const bool enabled = requireBool(body, "auto_extract_tasks");
    tasks::setExtractionEnabled(req.db(), ownerOf(req), enabled, req.server().clock().now());
    return Response::json({{"success", true}, {"auto_extract_tasks", enabled}});
}

json ruleRow(Connection &db, Owner me, std::int64_t id)
{
    // A rule that is not the caller's, by id, user and tenant, gives 404.
    auto st = db.query("SELECT id, rule_name, rule_type, rule_config, priority_override, auto_tag, enabled, created_at,"
                       " updated_at FROM task_extraction_rules WHERE id = ? AND user_id = ? AND tenant_id = ?",
                       id, me.userId, me.tenantId);
    if (!st.step())
        throw HttpError(404, "Rule not found");
    tasks::Rule rule;
    rule.id = st.int64(0);
    rule.name = st.text(1);
    rule.type = st.text(2);
    // Parsing with exceptions turned off turns bad text into a discarded value. That value is not
    // an object, so the rule falls back to an empty config.
    rule.config = json::parse(st.text(3), nullptr, false);
    if (!rule.config.is_object())
        rule.config = json::object();
    rule.priorityOverride = st.optText(4);
    rule.autoTag = st.optText(5);
    // enabled is stored as an integer; any value other than zero reads as true.
    rule.enabled = st.int64(6) != 0;
    return tasks::ruleJson(rule, st.int64(7), st.int64(8));
}

Response listRules(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    std::vector<std::int64_t> ids;
    {
        // The ids are collected first and this statement ends with its scope, before each ruleRow
        // opens its own query. Rules come out in ascending id order.
        auto st = db.query("SELECT id FROM task_extraction_rules WHERE user_id = ? AND tenant_id = ? ORDER BY id",
                           me.userId, me.tenantId);
        while (st.step())
            ids.push_back(st.int64(0));
    }
    json list = json::array();
    for (auto id : ids)
        list.push_back(ruleRow(db, me, id));
    return Response::json(list);
}

Response createRule(Request &req)
{
    const Owner me = ownerOf(req);
    // The body is validated before the cap check, so a bad body gets 422 even when the caller is
    // at the cap.
    const auto rule = tasks::ruleFromBody(req.json());
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    {
        // This counts the user's rules in every tenant. With 200 or more, a new rule is refused
        // with 409.
        auto st = db.query("SELECT COUNT(*) FROM task_extraction_rules WHERE user_id = ?", me.userId);
        st.step();
        if (st.int64(0) >= 200)
            throw HttpError(409, "No more than 200 rules");
    }
    db.exec("INSERT INTO task_extraction_rules (tenant_id, user_id, rule_name, rule_type, rule_config,"
            " priority_override, auto_tag, enabled, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            me.tenantId, me.userId, rule.name, rule.type, rule.config.dump(), rule.priorityOverride, rule.autoTag,
            rule.enabled, now, now);
    // The new row is read back by its insert id, in the same shape that listRules returns.
    return Response::json({{"success", true}, {"rule", ruleRow(db, me, db.lastInsertId())}});
}

Response updateRule(Request &req)
{
    const Owner me = ownerOf(req);
    const auto id = req.idParam(0);
    Connection &db = req.db();
    ruleRow(db, me, id);  // 404 before a 422 about the body
    const auto rule = tasks::ruleFromBody(req.json());
    // Every column is rewritten from the body, so a PUT replaces the whole rule, not just the
    // fields sent.
    db.exec("UPDATE task_extraction_rules SET rule_name = ?, rule_type = ?, rule_config = ?, priority_override = ?,"
            " auto_tag = ?, enabled = ?, updated_at = ? WHERE id = ? AND user_id = ? AND tenant_id = ?",
            rule.name, rule.type, rule.config.dump(), rule.priorityOverride, rule.autoTag, rule.enabled,
            req.server().clock().now(), id, me.userId, me.tenantId);
    return Response::json({{"success", true}, {"rule", ruleRow(db, me, id)}});
}

Response deleteRule(Request &req)
{
    const Owner me = ownerOf(req);
    const auto id = req.idParam(0);
    // exec returns the number of rows removed. 0 means the rule is missing or belongs to someone
    // else.
    if (!req.db().exec("DELETE FROM task_extraction_rules WHERE id = ? AND user_id = ? AND tenant_id = ?", id,
                       me.userId, me.tenantId))
        throw HttpError(404, "Rule not found");
    return Response::json({{"success", true}, {"id", idText(id)}});
}

} // namespace

void registerTaskRoutes(Server &server)
{
    // Every route here is registered with Access::User, and the handlers take their owner from
    // req.user().
    server.route(Method::Get, "/tasks", Access::User, getTasks);
    server.route(Method::Post, "/tasks", Access::User, createTask);
    server.route(Method::Post, "/tasks/complete-all", Access::User, completeAll);
    server.route(Method::Post, "/tasks/undo-complete-all", Access::User, undoCompleteAll);
    server.route(Method::Post, "/tasks/extract", Access::User, extractFromMail);
    server.route(Method::Get, "/tasks/{id}", Access::User, getTask);
    server.route(Method::Patch, "/tasks/{id}", Access::User, updateTask);
    server.route(Method::Delete, "/tasks/{id}", Access::User, deleteTask);
    server.route(Method::Get, "/emails/{id}/tasks", Access::User, getEmailTasks);

    server.route(Method::Get, "/task-extraction/settings", Access::User, getSettings);
    server.route(Method::Put, "/task-extraction/settings", Access::User, putSettings);
    server.route(Method::Get, "/task-extraction/rules", Access::User, listRules);
    server.route(Method::Post, "/task-extraction/rules", Access::User, createRule);
    server.route(Method::Put, "/task-extraction/rules/{id}", Access::User, updateRule);
    server.route(Method::Delete, "/task-extraction/rules/{id}", Access::User, deleteRule);
}

} // namespace velko
