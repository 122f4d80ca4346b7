// What hangs off a mail: its attachments, the tasks, deals and bookings the
// service suggests from it, the sender's relationship record, and sending mail
// (forwarding from the reading pane).

#include "auth/accounts.h"
#include "deals/store.h"
#include "drafts/store.h"
#include "mail/store.h"
#include "routes/mail_common.h"
#include "routes/routes.h"
#include "server.h"
#include "tasks/store.h"

#include <cmath>
#include <set>

namespace velko {

namespace mailroutes {

std::string trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    // Once a first non-whitespace byte exists, this search cannot return npos, so the length last
    // - first + 1 is at least 1.
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Splits the text on whitespace and strips every double quote and asterisk from each word, so no
// word can close its own quoting or act as a prefix wildcard. Characters are counted by UTF-8 lead
// bytes. Words of three or more characters are quoted and joined, and shorter ones go to
// shortWords. For example, text `ab "rapport" budget*` with join " OR " gives shortWords {"ab"}
// and the query `"rapport" OR "budget"`.
std::optional<std::string> ftsQuery(std::string_view text, std::string_view join, std::vector<std::string> *shortWords)
{
    std::string query;
    std::size_t words = 0;
    std::size_t start = 0;
    // The loop stops once twelve words have gone into the query. Words set aside as short or as
    // punctuation only do not count towards the twelve, and any text after the twelfth word is
    // ignored.
    while (start < text.size() && words < 12) {
        while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
            ++start;
        auto end = start;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        std::string word;
        // Quotes and asterisks are dropped, not escaped, so `"abc"`, abc* and abc all yield the
        // same word.
        for (char c : text.substr(start, end - start)) {
            if (c != '"' && c != '*')
                word.push_back(c);
        }
        start = end;
        // A word of punctuation only has no tokens to match.
        bool hasToken = false;
        // Any byte of 0x80 or above counts as a token, so a word made only of non-ASCII letters
        // passes, although isalnum would reject those bytes.
        for (unsigned char c : word)
            hasToken = hasToken || std::isalnum(c) || c >= 0x80;
        if (!hasToken)
            continue;
        std::size_t characters = 0;
        // Continuation bytes (10xxxxxx) are not counted, so each multi-byte character counts once:
        // "søn" is four bytes but three characters, and it goes into the query.
        for (unsigned char c : word)
            characters += (c & 0xC0) != 0x80;
        if (characters < 3) {
            // The short word is recorded after quotes and asterisks have been stripped, so `"ab"`
            // arrives as ab.
            if (shortWords)
                shortWords->push_back(word);
            continue;
        }
        // The post-increment yields the old count, so the join string goes only between words and
        // never before the first.
        if (words++)
            query += join;
        query += "\"" + word + "\"";
    }
    // This also covers empty or all-whitespace text, and text whose words were all short or
    // punctuation only.
    if (words == 0)
        return std::nullopt;
    return query;
}

// A string is split on commas and semicolons, and a list must hold only strings. Each piece goes
// through accounts::normaliseEmail. Pieces that normalise to empty are skipped, and every other
// piece must pass accounts::requireEmail. Addresses keep their order and duplicates are kept.
std::vector<std::string> addressList(const json &body, const char *field, bool required)
{
    std::vector<std::string> out;
    auto it = body.find(field);
    // A missing key and an explicit JSON null both count as absent.
    if (it == body.end() || it->is_null()) {
        if (required)
            throw HttpError(422, std::string("Field '") + field + "' is required");
        return out;
    }
    std::vector<std::string> raw;
    if (it->is_string()) {
        std::string text = it->get<std::string>();
        std::size_t start = 0;
        // Using <= gives one piece after the last separator. So "a,b" yields "a" and "b", and text
        // ending in a separator yields an empty last piece, which is then skipped if it normalises
        // to empty.
        while (start <= text.size()) {
            auto end = text.find_first_of(",;", start);
            if (end == std::string::npos)
                end = text.size();
            raw.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    } else if (it->is_array()) {
        for (const auto &item : *it) {
            if (!item.is_string())
                throw HttpError(422, std::string("Field '") + field + "' must hold addresses");
            raw.push_back(item.get<std::string>());
        }
    } else {
        throw HttpError(422, std::string("Field '") + field + "' must be an address or a list of them");
    }
    for (const auto &one : raw) {
        const auto address = accounts::normaliseEmail(one);
        if (address.empty())
            continue;
        try {
            accounts::requireEmail(address);
        } catch (const HttpError &) {
            // The inner error is replaced, so the message names the field and quotes the trimmed
            // piece as the user sent it.
            throw HttpError(422, std::string("Field '") + field + "' holds an invalid address: " + trim(one));
        }
        out.push_back(address);
    }
    // The limit counts only the addresses kept after validation. Duplicates each count, so 101
    // copies of one address fail.
    if (out.size() > 100)
        throw HttpError(422, std::string("Field '") + field + "' has too many addresses");
    // A required field that held only separators or blank pieces fails here, although it passed
    // the presence check above.
    if (required && out.empty())
        throw HttpError(422, std::string("Field '") + field + "' is required");
    return out;
}

} // namespace mailroutes

namespace {

using mail::Owner;

// Every route below takes ownership from the signed-in user's tenant and user ids, never from the
// body or query.
Owner ownerOf(Request &req) { return {req.user().tenantId, req.user().userId}; }

// ---- Attachments --------------------------------------------------------------

Response attachments(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    // The id that mail::requireOwned returns for the path's email id is what every query below
    // uses. The queries also filter on user_id.
    const auto id = mail::requireOwned(db, me, req.idParam(0));
    json list = json::array();
    auto st = db.query("SELECT id, filename, content_type, size, is_inline FROM email_attachments WHERE email_id = ?"
                       " AND user_id = ? ORDER BY id",
                       id, me.userId);
    // Rows come in attachment id order. is_inline is stored as an integer, and any nonzero value
    // becomes true.
    while (st.step()) {
        list.push_back({{"id", idText(st.int64(0))},
                        {"filename", st.text(1)},
                        {"content_type", st.text(2)},
                        {"size", st.int64(3)},
                        {"is_inline", st.int64(4) != 0}});
    }
    return Response::json({{"attachments", list}, {"email_id", idText(id)}});
}

Response attachmentSummaries(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto id = mail::requireOwned(db, me, req.idParam(0));
    json list = json::array();
    // Unlike the full list, inline attachments are left out here. A NULL summary comes back as
    // JSON null, not as an empty string.
    auto st = db.query("SELECT id, filename, content_type, size, summary FROM email_attachments WHERE email_id = ?"
                       " AND user_id = ? AND is_inline = 0 ORDER BY id",
                       id, me.userId);
    while (st.step()) {
        list.push_back({{"attachment_id", idText(st.int64(0))},
                        {"filename", st.text(1)},
                        {"content_type", st.text(2)},
                        {"size", st.int64(3)},
                        {"summary", st.isNull(4) ? json(nullptr) : json(st.text(4))}});
    }
    return Response::json({{"summaries", list}, {"email_id", idText(id)}});
}

// A name for the Content-Disposition header: plain ASCII for old readers, the
// real name encoded beside it.
std::string disposition(const std::string &filename)
{
    // Every control byte, DEL, byte of 0x80 or above, double quote, backslash and slash becomes
    // '_'. So the two-byte "å" in "året.pdf" gives "__ret.pdf" in filename, while filename*
    // carries the URL-encoded UTF-8 name in full.
    std::string ascii;
    for (unsigned char c : filename)
        ascii.push_back(c < 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '/' ? '_' : char(c));
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + urlEncode(filename);
}

Response download(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto emailId = mail::requireOwned(db, me, req.idParam(0));
    // The attachment is matched on its own id, the owned email id, the user and the tenant
    // together, so an attachment id that belongs to another mail gives 404.
    auto st = db.query("SELECT filename, content_type, content FROM email_attachments WHERE id = ? AND email_id = ?"
                       " AND user_id = ? AND tenant_id = ?",
                       req.idParam(1), emailId, me.userId, me.tenantId);
    if (!st.step())
        throw HttpError(404, "Attachment not found");
    Response res;
    // The stored content type is sent as it is. The nosniff header below keeps browsers to that
    // declared type instead of guessing one from the bytes.
    res.body = st.text(2);
    res.contentType = st.text(1);
    res.headers.emplace_back("Content-Disposition", disposition(st.text(0)));
    res.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return res;
}

// ---- Suggestions --------------------------------------------------------------

json suggestionJson(std::int64_t id, const std::string &data, std::int64_t emailId)
{
    // Parsing with exceptions off turns bad JSON into a discarded value. That value is not an
    // object, so it is replaced by an empty object, as a stored array or string is. The id and
    // email_id set below overwrite any keys of the same name in the stored data.
    json item = json::parse(data, nullptr, false);
    if (!item.is_object())
        item = json::object();
    item["id"] = idText(id);
    item["email_id"] = idText(emailId);
    return item;
}

Response listSuggestions(Request &req, const char *kind, const char *field)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto emailId = mail::requireOwned(db, me, req.idParam(0));
    json list = json::array();
    // Only pending suggestions of the given kind are listed. Accepted and rejected ones drop out
    // of the list.
    auto st = db.query("SELECT id, data FROM email_suggestions WHERE email_id = ? AND user_id = ? AND kind = ?"
                       " AND status = 'pending' ORDER BY id",
                       emailId, me.userId, kind);
    while (st.step()) {
        json item = suggestionJson(st.int64(0), st.text(1), emailId);
        // The query returns only pending rows, so the status is set here rather than read from the
        // row.
        item["status"] = "pending";
        list.push_back(std::move(item));
    }
    return Response::json({{field, list}, {"email_id", idText(emailId)}});
}

// One pending suggestion as the pending function returns it. data is the stored JSON, and the
// accept handlers read it with fallbacks.
struct Suggestion {
    std::int64_t id;
    std::int64_t emailId;
    json data;
};

// A pending suggestion of the caller; 404 for another's or another kind, 409 once
// it has been answered.
Suggestion pending(Connection &db, Owner me, std::int64_t id, const char *kind,
                   std::optional<std::int64_t> emailId = std::nullopt)
{
    // Id, user, tenant and kind are matched together, so a deal suggestion's id used on the
    // booking route gives 404, not 409.
    auto st = db.query("SELECT email_id, data, status FROM email_suggestions WHERE id = ? AND user_id = ?"
                       " AND tenant_id = ? AND kind = ?",
                       id, me.userId, me.tenantId, kind);
    // When an email id is given, a suggestion that belongs to another mail of the same user is
    // also reported as not found.
    if (!st.step() || (emailId && st.int64(0) != *emailId))
        throw HttpError(404, "Suggestion not found");
    // The stored status word ends the message, so "rejected" gives "The suggestion has already
    // been rejected".
    if (st.text(2) != "pending")
        throw HttpError(409, "The suggestion has already been " + st.text(2));
    // Unlike suggestionJson, this does not force data to be an object.
    return {id, st.int64(0), json::parse(st.text(1), nullptr, false)};
}

void resolve(Connection &db, std::int64_t id, const char *status, std::int64_t now)
{
    // The update matches on the id alone. Callers first get the suggestion through pending, which
    // has already checked user, tenant, kind and status.
    db.exec("UPDATE email_suggestions SET status = ?, resolved_at = ? WHERE id = ?", status, now, id);
}

// A task read out of a mail is one record from the start: listed as "suggested",
// accepting it makes it "pending" (never a copy), rejecting sets it aside.
json suggestedTaskJson(const Statement &row, std::int64_t now)
{
    json item = tasks::taskJson(row, now);
    // When the description is empty, task_description falls back to the title. This needs taskJson
    // to put description in as a string, since get<std::string> is called on it.
    item["task_description"] = item["description"].get<std::string>().empty() ? item["title"] : item["description"];
    return item;
}

Response listSuggestedTasks(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto emailId = mail::requireOwned(db, me, req.idParam(0));
    const auto now = req.server().clock().now();
    json list = json::array();
    // The columns come from tasks::kTaskColumns with the alias t, so the row has the shape that
    // tasks::taskJson reads.
    auto st = db.query(std::string("SELECT ") + tasks::kTaskColumns
                           + " FROM tasks t WHERE t.email_id = ? AND t.user_id = ? AND t.tenant_id = ?"
                             " AND t.status = 'suggested' ORDER BY t.id",
                       emailId, me.userId, me.tenantId);
    while (st.step())
        list.push_back(suggestedTaskJson(st, now));
    return Response::json({{"suggested_tasks", list}, {"email_id", idText(emailId)}});
}

// A suggested task of this mail of the caller; 404 for another's or another mail's,
// 409 once it has been answered.
void requireSuggestedTask(Connection &db, Owner me, std::int64_t emailId, std::int64_t taskId)
{
    auto st = db.query("SELECT status FROM tasks WHERE id = ? AND email_id = ? AND user_id = ? AND tenant_id = ?",
                       taskId, emailId, me.userId, me.tenantId);
    if (!st.step())
        throw HttpError(404, "Suggestion not found");
    const auto status = st.text(0);
    // A task in status pending or completed is reported as accepted, because accepting turns a
    // suggested task into a pending one that can later be completed. Any other status, such as
    // rejected, is named as it is.
    if (status != "suggested")
        throw HttpError(409, "The suggestion has already been "
                                 + std::string(status == "pending" || status == "completed" ? "accepted" : status));
}

void answerTask(Connection &db, Owner me, std::int64_t taskId, bool accept, std::int64_t now)
{
    // The status = 'suggested' condition means a task already answered is left unchanged.
    // Accepting turns this same row into a pending task, and rejecting marks it rejected.
    db.exec("UPDATE tasks SET status = ?, updated_at = ? WHERE id = ? AND user_id = ? AND status = 'suggested'",
            accept ? "pending" : "rejected", now, taskId, me.userId);
}

Response acceptTask(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto emailId = mail::requireOwned(db, me, req.idParam(0));
    const auto taskId = req.idParam(1);
    // The suggested-status check and the update run inside one transaction and are committed
    // together.
    Transaction tx(db);
    requireSuggestedTask(db, me, emailId, taskId);
    answerTask(db, me, taskId, true, req.server().clock().now());
    tx.commit();
    return Response::json({{"success", true}, {"task_id", idText(taskId)}});
}

Response rejectTask(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto emailId = mail::requireOwned(db, me, req.idParam(0));
    const auto taskId = req.idParam(1);
    Transaction tx(db);
    requireSuggestedTask(db, me, emailId, taskId);
    answerTask(db, me, taskId, false, req.server().clock().now());
    tx.commit();
    // Unlike accepting, rejecting returns no task id.
    return Response::json({{"success", true}});
}

Response allTasks(Request &req, bool accept)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto emailId = mail::requireOwned(db, me, req.idParam(0));
    const auto now = req.server().clock().now();
    Transaction tx(db);
    std::vector<std::int64_t> ids;
    {
        // The ids are read in their own block, so this statement ends before the updates below run
        // on the same connection.
        auto st = db.query("SELECT id FROM tasks WHERE email_id = ? AND user_id = ? AND tenant_id = ?"
                           " AND status = 'suggested' ORDER BY id",
                           emailId, me.userId, me.tenantId);
        while (st.step())
            ids.push_back(st.int64(0));
    }
    json taskIds = json::array();
    for (auto id : ids) {
        answerTask(db, me, id, accept, now);
        // Only accepted tasks are listed in task_ids, while count gives the number answered either
        // way. A mail with no suggested tasks still succeeds, with count 0.
        if (accept)
            taskIds.push_back(idText(id));
    }
    tx.commit();
    return Response::json({{"success", true}, {"count", ids.size()}, {"task_ids", taskIds}});
}

Response acceptDeal(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    Transaction tx(db);
    // The pending check runs inside the transaction, so the deal insert, the link and the
    // resolution commit together with it.
    const auto s = pending(db, me, req.idParam(0), "deal");
    // SQLite stores a NaN as NULL: a deal without a value has none, not 0 kr.
    const double value = s.data.value("value", std::nan(""));
    // The mail's reading may name an older English stage; the pipeline knows seven ids.
    const std::string stage = deals::stageFrom(s.data.value("stage", "kontakt"));
    // The deal row is built from the email row. email_id and customer_email come from the mail,
    // and customer_id is the user's contact whose email equals the sender in lower case, or NULL
    // when none matches. The fallbacks are title "Deal", currency "DKK" and an empty customer
    // name, and probability follows the stage.
    db.exec("INSERT INTO deals (tenant_id, user_id, email_id, title, value, currency, stage, probability, customer_id,"
            " customer_name, customer_email, created_at, updated_at) SELECT ?, ?, e.id, ?, ?, ?, ?, ?,"
            " (SELECT c.id FROM contacts c WHERE c.user_id = e.user_id AND c.email = lower(e.from_email)), ?,"
            " e.from_email, ?, ? FROM emails e WHERE e.id = ?",
            me.tenantId, me.userId, s.data.value("title", "Deal"), value, s.data.value("currency", "DKK"), stage,
            deals::defaultProbability(stage), s.data.value("customer_name", ""), now, now, s.emailId);
    const auto dealId = db.lastInsertId();
    // INSERT OR IGNORE leaves an existing link between this deal and the mail as it is instead of
    // failing.
    db.exec("INSERT OR IGNORE INTO deal_emails (deal_id, email_id, tenant_id, user_id, linked_at) VALUES (?, ?, ?, ?, ?)",
            dealId, s.emailId, me.tenantId, me.userId, now);
    // The suggestion is marked accepted before the commit, in the same transaction as the new
    // deal.
    resolve(db, s.id, "accepted", now);
    tx.commit();
    return Response::json({{"success", true}, {"deal_id", idText(dealId)}});
}

Response acceptBooking(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    Transaction tx(db);
    const auto s = pending(db, me, req.idParam(0), "booking");
    // Times are in seconds. A missing or unreadable start becomes now, and a missing end becomes
    // one hour after the start. With neither time given, the booking runs from now to now + 3600.
    const auto start = parseIsoTime(s.data.value("start_time", "")).value_or(now);
    const auto end = parseIsoTime(s.data.value("end_time", "")).value_or(start + 3600);
    // Attendees are stored as JSON text and default to an empty array. The title defaults to
    // "Aftale" and the location to empty.
    db.exec("INSERT INTO calendar_bookings (tenant_id, user_id, email_id, title, start_time, end_time, location,"
            " attendees, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            me.tenantId, me.userId, s.emailId, s.data.value("title", "Aftale"), start, end,
            s.data.value("location", ""), s.data.value("attendees", json::array()).dump(), now);
    const auto bookingId = db.lastInsertId();
    resolve(db, s.id, "accepted", now);
    tx.commit();
    return Response::json({{"success", true}, {"event_id", idText(bookingId)}});
}

// This handler rejects both deal and booking suggestions. pending checks ownership, kind and
// status before the suggestion is marked rejected.
Response rejectOther(Request &req, const char *kind)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto s = pending(db, me, req.idParam(0), kind);
    resolve(db, s.id, "rejected", req.server().clock().now());
    return Response::json({{"success", true}});
}

// ---- Relationships ------------------------------------------------------------

Response relationship(Request &req)
{
    const Owner me = ownerOf(req);
    // The address is normalised once, and every query below matches against this form.
    const std::string address = accounts::normaliseEmail(req.param(0));
    Connection &db = req.db();
    const auto now = req.server().clock().now();

    std::int64_t received = 0, sent = 0, first = 0, last = 0, theyStarted = 0, weStarted = 0;
    std::string lastSummary, lastDirection, contactName;
    std::int64_t lastDate = 0;
    {
        // The sender is matched case-insensitively. MAX(from_name) picks the greatest of the names
        // the sender used. With no mail, COUNT is 0 and MIN and MAX are NULL, which optInt64 turns
        // into 0.
        auto st = db.query("SELECT COUNT(*), MIN(received_at), MAX(received_at), MAX(from_name) FROM emails"
                           " WHERE user_id = ? AND tenant_id = ? AND direction = 'incoming' AND from_email = ?"
                           " COLLATE NOCASE",
                           me.userId, me.tenantId, address);
        st.step();
        received = st.int64(0);
        first = st.optInt64(1).value_or(0);
        last = st.optInt64(2).value_or(0);
        contactName = st.text(3);
    }
    const std::string quoted = "%\"" + address + "\"%";
    {
        auto st = db.query("SELECT COUNT(*), MIN(received_at), MAX(received_at) FROM emails WHERE user_id = ?"
                           " AND tenant_id = ? AND direction = 'outgoing' AND lower(to_emails) LIKE ?",
                           me.userId, me.tenantId, quoted);
        st.step();
        sent = st.int64(0);
        // A first time of 0 means no incoming mail, so the outgoing minimum is then taken alone.
        // last can use max directly, since 0 loses to any real time.
        if (sent) {
            first = first ? std::min(first, st.int64(1)) : st.int64(1);
            last = std::max(last, st.int64(2));
        }
    }
    {
        // Who opened each conversation the two share.
        auto st = db.query("SELECT e.direction FROM emails e WHERE e.user_id = ? AND e.tenant_id = ?"
                           " AND (e.from_email = ? COLLATE NOCASE OR lower(e.to_emails) LIKE ?)"
                           " AND e.received_at = (SELECT MIN(x.received_at) FROM emails x WHERE x.thread_id = e.thread_id)",
                           me.userId, me.tenantId, address, quoted);
        // A mail counts as opening its thread when its time equals the thread's earliest. Two
        // mails tied at that time both count.
        while (st.step())
            (st.text(0) == "incoming" ? theyStarted : weStarted)++;
    }
    {
        // Takes the newest mail in either direction. Its summary falls back to its snippet, and
        // incoming and outgoing become inbound and outbound.
        auto st = db.query("SELECT COALESCE(summary, snippet), direction, received_at FROM emails WHERE user_id = ?"
                           " AND tenant_id = ? AND (from_email = ? COLLATE NOCASE OR lower(to_emails) LIKE ?)"
                           " ORDER BY received_at DESC LIMIT 1",
                           me.userId, me.tenantId, address, quoted);
        if (st.step()) {
            lastSummary = st.text(0);
            lastDirection = st.text(1) == "incoming" ? "inbound" : "outbound";
            lastDate = st.int64(2);
        }
    }
    auto contact = db.query("SELECT name, company, title, phone, relationship_type, relationship_subtype, strength,"
                            " sentiment_score, sentiment_trend, details FROM contacts WHERE user_id = ?"
                            " AND tenant_id = ? AND email = ?",
                            me.userId, me.tenantId, address);
    // The contact statement stays on its row, so the record below can still read its columns.
    const bool known = contact.step();
    // The 404 comes only when there is neither a contact record nor any mail either way.
    if (!known && received + sent == 0)
        throw HttpError(404, "No relationship with this address");

    // The span is counted in 30-day months, at least one. Mails 90 days apart give 3 months, and
    // 12 mails then average 4.0 a month. A span under 30 days counts as one month. The average is
    // rounded to one decimal.
    const double months = std::max(1.0, double(last - first) / (30.0 * 86400));
    const json stats = {
        {"total_emails_sent", sent},
        {"total_emails_received", received},
        {"avg_emails_per_month", std::round((sent + received) / months * 10) / 10},
        {"communication_gap_days", last ? (now - last) / 86400 : 0},
        {"who_initiates_more", theyStarted >= weStarted ? "them" : "me"},
        {"first_email_date", first ? json(isoTime(first)) : json(nullptr)},
        {"last_email_date", last ? json(isoTime(last)) : json(nullptr)},
    };
    // Stored details that are unreadable or not an object become an empty object, so the lookups
    // of shared_topics and facts fall back to empty arrays.
    json details = known ? json::parse(contact.text(9), nullptr, false) : json::object();
    if (!details.is_object())
        details = json::object();
    json colleagues = json::array();
    // The domain is everything after '@'. If there were no '@', npos + 1 wraps to 0 and the whole
    // address would be used.
    const std::string domain = address.substr(address.find('@') + 1);
    {
        // Up to five of the user's contacts on the same domain, excluding this address, sorted by
        // name.
        auto st = db.query("SELECT name, email FROM contacts WHERE user_id = ? AND email LIKE ? AND email <> ?"
                           " ORDER BY name LIMIT 5",
                           me.userId, "%@" + domain, address);
        while (st.step())
            colleagues.push_back({{"name", st.text(0)}, {"email", st.text(1)}});
    }
    // A field read through this lambda is null unless a contact exists and the column is not NULL.
    auto opt = [&](int column) { return known && !contact.isNull(column) ? json(contact.text(column)) : json(nullptr); };
    // Without a contact, the record falls back to the sender's name from mail, type "unknown",
    // strength 0.2, sentiment 0.0 and trend "stable".
    json record = {
        {"email", address},
        {"contact_email", address},
        {"contact_name", known ? contact.text(0) : contactName},
        {"contact_company", opt(1)},
        {"contact_title", opt(2)},
        {"phone", opt(3)},
        {"relationship_type", known ? contact.text(4) : "unknown"},
        {"relationship_subtype", opt(5)},
        {"relationship_strength", known ? contact.real(6) : 0.2},
        {"sentiment_score", known ? contact.real(7) : 0.0},
        {"sentiment_trend", known ? contact.text(8) : "stable"},
        {"communication_stats", stats},
        {"last_interaction_summary", lastSummary},
        {"last_interaction_direction", lastDirection},
        {"last_interaction_date", lastDate ? json(isoTime(lastDate)) : json(nullptr)},
        {"shared_topics", details.value("shared_topics", json::array())},
        {"known_colleagues", colleagues},
        {"contact_facts", details.value("facts", json::array())},
        {"episodic_summary",
         {{"total_interactions", received + sent},
          {"accepted_unchanged", 0},
          {"acceptance_rate", 0},
          {"most_used_tools", json::array()},
          {"latest", json::array()}}},
        {"matching_rules", json::array()},
    };
    // The statistics are read both nested and flat.
    for (const auto &[key, value] : stats.items())
        record[key] = value;
    return Response::json(record);
}

// ---- Sending --------------------------------------------------------------------

Response send(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    // Any body field outside this list is refused before anything else is read.
    rejectUnknownFields(body, {"to", "cc", "bcc", "subject", "body", "attachment_ids", "from_email",
                               "oauth_credential_id", "in_reply_to_email_id", "is_html"});
    // to is required and cc and bcc are optional. addressList caps each at 100 addresses and
    // reports errors under the field's name.
    const auto to = mailroutes::addressList(body, "to", true);
    const auto cc = mailroutes::addressList(body, "cc", false);
    const auto bcc = mailroutes::addressList(body, "bcc", false);
    // The subject is capped at 998 and the body at 512 × 1024. Both default to empty, while a
    // missing from_email stays unset for the mailbox code to handle.
    const auto subject = optionalString(body, "subject", 998).value_or("");
    const auto text = optionalString(body, "body", 512 * 1024).value_or("");
    const auto from = optionalString(body, "from_email", 320);
    Connection &db = req.db();
    const auto now = req.server().clock().now();

    mail::Outgoing outgoing;
    outgoing.fromEmail = from;
    outgoing.to = to;
    outgoing.cc = cc;
    outgoing.bcc = bcc;
    outgoing.subject = subject;
    outgoing.text = text;
    outgoing.isHtml = body.value("is_html", false);
    Transaction tx(db);
    // Taking the uploads and sending run in one transaction, which is committed only after
    // mail::sendFromMailbox returns.
    outgoing.attachments = drafts::takeUploads(db, me, body, now);
    const auto sent = mail::sendFromMailbox(db, me, outgoing, now);
    tx.commit();
    // sent_at is the service clock at the time of the request, and recipients is whatever the send
    // reported.
    return Response::json({{"success", true},
                           {"id", idText(sent.id)},
                           {"message_id", sent.messageId},
                           {"sent_at", isoTime(now)},
                           {"recipients", sent.recipients}});
}

} // namespace

// Suggested tasks are answered under their mail's path. Deal and booking suggestions are answered
// by suggestion id alone, and pending then finds their mail. accept-all and reject-all share
// allTasks.
void registerMailExtraRoutes(Server &server)
{
    server.route(Method::Get, "/emails/{id}/attachments", Access::User, attachments);
    server.route(Method::Get, "/emails/{id}/attachments/summaries", Access::User, attachmentSummaries);
    server.route(Method::Get, "/emails/{id}/attachments/{attachment}/download", Access::User, download);

    server.route(Method::Get, "/emails/{id}/suggested-tasks", Access::User, listSuggestedTasks);
    server.route(Method::Post, "/emails/{id}/suggested-tasks/{task}/accept", Access::User, acceptTask);
    server.route(Method::Post, "/emails/{id}/suggested-tasks/{task}/reject", Access::User, rejectTask);
    server.route(Method::Post, "/emails/{id}/suggested-tasks/accept-all", Access::User,
                 [](Request &req) { return allTasks(req, true); });
    server.route(Method::Post, "/emails/{id}/suggested-tasks/reject-all", Access::User,
                 [](Request &req) { return allTasks(req, false); });
    server.route(Method::Get, "/emails/{id}/suggested-deals", Access::User,
                 [](Request &req) { return listSuggestions(req, "deal", "suggested_deals"); });
    server.route(Method::Post, "/deals/suggested/{id}/accept", Access::User, acceptDeal);
    server.route(Method::Post, "/deals/suggested/{id}/reject", Access::User,
                 [](Request &req) { return rejectOther(req, "deal"); });
    server.route(Method::Get, "/emails/{id}/suggested-bookings", Access::User,
                 [](Request &req) { return listSuggestions(req, "booking", "suggested_bookings"); });
    server.route(Method::Post, "/bookings/{id}/accept", Access::User, acceptBooking);
    server.route(Method::Post, "/bookings/{id}/reject", Access::User,
                 [](Request &req) { return rejectOther(req, "booking"); });

    server.route(Method::Get, "/relationships/{address}", Access::User, relationship);
    server.route(Method::Post, "/compose/send", Access::User, send);
}

} // namespace velko
