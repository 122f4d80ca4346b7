/*
 * Stores a user's mail and turns stored rows back into the JSON the client reads. insert() skips a
 * message id the user already has, finds or creates the thread, and derives plain text and a
 * snippet from the body. It then writes labels, attachments and suggestions, and passes task and
 * deal candidates to the tasks and deals stores. listItem() and detail() read a row selected with
 * kEmailColumns by column position, so that text and the indexes they read must change together.
 * sendFromMailbox() picks the sending integration, files the mail in its sent folder through
 * insert(), and queues one outbox row per distinct recipient.
 */
#include "mail/store.h"

#include "deals/store.h"
#include "tasks/store.h"

#include <algorithm>
#include <functional>
#include <set>

namespace velko::mail {

namespace {

// The folders every mailbox gets. `type` is the key callers look folders up by, such as "sent".
// `name` is the stored name, and together with the integration id it is how the row is found
// again.
constexpr struct {
    const char *type;
    const char *name;
} kSystemFolders[] = {
    {"inbox", "Indbakke"}, {"sent", "Sendt post"}, {"drafts", "Kladder"},
    {"archive", "Arkiv"},  {"trash", "Slettet post"}, {"junk", "Uønsket mail"},
};

// Parses stored JSON text with exceptions off, so malformed text or any value that is not an array
// yields an empty array instead of throwing.
json jsonList(const std::string &text)
{
    auto value = json::parse(text, nullptr, false);
    return value.is_array() ? value : json::array();
}

json textOrNull(const std::optional<std::string> &text) { return text ? json(*text) : json(nullptr); }

// Answers the thread row id for a mail, creating the row when missing. A mail without a thread key
// uses "msg:" plus its own message id, so messageId "<a@x>" gives key "msg:<a@x>", a thread of its
// own. The id is read back by user and key rather than taken from lastInsertId, because an ignored
// insert adds no new row.
std::int64_t threadFor(Connection &db, Owner owner, const NewEmail &email, std::int64_t now)
{
    const std::string key = email.threadKey.empty() ? "msg:" + email.messageId : email.threadKey;
    db.exec("INSERT OR IGNORE INTO email_threads (tenant_id, user_id, thread_key, subject, created_at)"
            " VALUES (?, ?, ?, ?, ?)",
            owner.tenantId, owner.userId, key, email.subject, now);
    auto st = db.query("SELECT id FROM email_threads WHERE user_id = ? AND thread_key = ?", owner.userId, key);
    st.step();
    return st.int64(0);
}

// Where a reply starts quoting: the snippet stops there.
bool isQuoteStart(std::string_view line)
{
    // The caller has already trimmed the line, so these prefixes are matched at its first visible
    // character.
    auto starts = [&](std::string_view p) { return line.starts_with(p); };
    if (starts(">") || starts("Fra: ") || starts("From: ") || starts("-----") || starts("________")
        || starts("Sendt fra min") || starts("Sent from my"))
        return true;
    // Reply header lines need both the opening word and the verb, so an ordinary sentence
    // beginning with "On " or "Den " does not end the snippet.
    if ((starts("Den ") && line.find(" skrev") != std::string_view::npos)
        || (starts("On ") && line.find(" wrote") != std::string_view::npos))
        return true;
    return false;
}

} // namespace

// For each of the six system folders, inserts the row when missing, then reads the id back by
// integration and name whether or not the insert added it. The map is keyed by folder type;
// sendFromMailbox relies on the "sent" entry.
std::map<std::string, std::int64_t> ensureSystemFolders(Connection &db, Owner owner, std::int64_t integrationId,
                                                        const std::string &provider)
{
    std::map<std::string, std::int64_t> ids;
    for (const auto &folder : kSystemFolders) {
        db.exec("INSERT OR IGNORE INTO email_folders (tenant_id, user_id, integration_id, name, folder_type, provider,"
                " is_system) VALUES (?, ?, ?, ?, ?, ?, 1)",
                owner.tenantId, owner.userId, integrationId, folder.name, folder.type, provider);
        auto st = db.query("SELECT id FROM email_folders WHERE integration_id = ? AND name = ?", integrationId,
                           folder.name);
        st.step();
        ids[folder.type] = st.int64(0);
    }
    return ids;
}

// The same insert-then-read pattern for one folder of the user's own, stored with folder_type
// 'custom' and is_system 0. The answer is the id of the row with that name in this integration.
std::int64_t ensureCustomFolder(Connection &db, Owner owner, std::int64_t integrationId, const std::string &provider,
                                const std::string &name)
{
    db.exec("INSERT OR IGNORE INTO email_folders (tenant_id, user_id, integration_id, name, folder_type, provider,"
            " is_system) VALUES (?, ?, ?, ?, 'custom', ?, 0)",
            owner.tenantId, owner.userId, integrationId, name, provider);
    auto st = db.query("SELECT id FROM email_folders WHERE integration_id = ? AND name = ?", integrationId, name);
    st.step();
    return st.int64(0);
}

// Answers nullopt and writes nothing when the user already has a mail with this provider message
// id; otherwise answers the new email id. The email row must be written before labels,
// attachments, suggestions and tasks, because all of them use its id from lastInsertId.
std::optional<std::int64_t> insert(Connection &db, Owner owner, const NewEmail &email, std::int64_t now)
{
    {
        // The duplicate check is scoped by user only, so the same message id arriving through two
        // of the user's integrations is stored once.
        auto st = db.query("SELECT 1 FROM emails WHERE user_id = ? AND provider_message_id = ?", owner.userId,
                           email.messageId);
        if (st.step())
            return std::nullopt;
    }
    const std::int64_t threadId = threadFor(db, owner, email, now);
    // When no plain text is given, it is derived from the markup. This text is what gets stored,
    // and it is also what the snippet, task reading and deal suggestions work from.
    const std::string text = email.bodyText.empty() ? htmlToText(email.bodyHtml) : email.bodyText;
    // The 37 placeholders pair in order with the 37 columns, so a new column needs a value at the
    // same position. Recipients are stored as JSON array text, which jsonList reads back.
    db.exec("INSERT INTO emails (tenant_id, user_id, integration_id, thread_id, folder, folder_id, provider,"
            " provider_message_id, in_reply_to, direction, source_email, subject, from_email, from_name, to_emails,"
            " cc_emails, body_html, body_text, snippet, received_at, is_read, is_starred, is_replied,"
            " has_draft, requires_response, priority_level, priority_score, category, summary, language, message_type,"
            " meeting_event_id, meeting_start, meeting_end, meeting_location, meeting_response_status, created_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            owner.tenantId, owner.userId, email.integrationId, threadId, email.folder, email.folderId,
            email.provider, email.messageId, email.inReplyTo, email.direction, email.sourceEmail, email.subject,
            email.fromEmail, email.fromName, json(email.to).dump(), json(email.cc).dump(), email.bodyHtml, text,
            snippetOf(text), email.receivedAt, email.isRead, email.isStarred, email.isReplied,
            email.hasDraft, email.requiresResponse, email.priorityLevel, email.priorityScore, email.category, email.summary,
            email.language, email.messageType, email.meetingEventId, email.meetingStart, email.meetingEnd,
            email.meetingLocation, email.meetingResponseStatus, now);
    const std::int64_t id = db.lastInsertId();
    // Labels and tags share one table, told apart by `kind`. listItem reports every row as a label
    // and also reports the 'tag' rows as tags.
    auto label = [&](const std::string &name, const char *kind) {
        db.exec("INSERT OR IGNORE INTO email_labels (email_id, tenant_id, user_id, label, kind) VALUES (?, ?, ?, ?, ?)",
                id, owner.tenantId, owner.userId, name, kind);
    };
    for (const auto &name : email.labels)
        label(name, "label");
    for (const auto &name : email.tags)
        label(name, "tag");
    // Attachment bytes are bound as a string and cast to BLOB. The size is the byte count of the
    // content, and an empty summary is stored as NULL.
    for (const auto &file : email.attachments) {
        db.exec("INSERT INTO email_attachments (tenant_id, user_id, email_id, filename, content_type, size, content,"
                " is_inline, summary) VALUES (?, ?, ?, ?, ?, ?, CAST(? AS BLOB), ?, ?)",
                owner.tenantId, owner.userId, id, file.filename, file.contentType, std::int64_t(file.content.size()),
                file.content, file.isInline, file.summary.empty() ? std::nullopt : std::optional(file.summary));
    }
    // Suggestions of kind "task" are not stored as suggestions; they become task candidates. A
    // candidate with an empty description is dropped. An empty due_date means no due date,
    // priority defaults to "medium", and category is taken only when it is a string. Every other
    // kind is stored as JSON text.
    std::vector<tasks::Extracted> found;
    for (const auto &suggestion : email.suggestions) {
        if (suggestion.kind == "task") {
            tasks::Extracted task;
            task.description = suggestion.data.value("task_description", "");
            const auto due = suggestion.data.value("due_date", "");
            if (!due.empty())
                task.dueDate = due;
            task.priority = suggestion.data.value("priority", "medium");
            if (auto category = suggestion.data.find("category"); category != suggestion.data.end() && category->is_string())
                task.category = category->get<std::string>();
            if (!task.description.empty())
                found.push_back(std::move(task));
            continue;
        }
        db.exec("INSERT INTO email_suggestions (tenant_id, user_id, email_id, kind, data, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?)",
                owner.tenantId, owner.userId, id, suggestion.kind, suggestion.data.dump(), now);
    }
    // Reading the body for a task is only a fallback: it needs no candidate from suggestions, an
    // incoming mail and the readForTasks flag, and it adds at most one task.
    if (found.empty() && email.readForTasks && email.direction == "incoming") {
        if (auto task = tasks::readTask(email.subject, text, email.receivedAt))
            found.push_back(std::move(*task));
    }
    // Candidates are dropped unless the owner's task extraction is on. That setting is only looked
    // up when there is something to add.
    if (!found.empty() && tasks::extractionEnabled(db, owner))
        tasks::addExtracted(db, owner, id, found, now);
    // Every incoming mail is offered to the deals store, whatever the task extraction setting.
    if (email.direction == "incoming")
        deals::suggestFromMail(db, owner, id, email.fromEmail, email.subject, text, now);
    return id;
}

// Works in one pass. Each tag becomes a newline when it ends a block (br, /p, /div, /tr, /h…, /li)
// and a space otherwise. The contents of style, script and head are skipped, then a tidy pass
// follows. Example: "<p>Hi&amp;bye</p><p>x</p>" gives " Hi&bye\n x\n" and then "Hi&bye\nx".
std::string htmlToText(std::string_view html)
{
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    auto skipBlock = [&](std::string_view close) {
        const auto end = html.find(close, i);
        // Without the closing tag, everything to the end of the input is skipped.
        i = end == std::string_view::npos ? html.size() : end + close.size();
    };
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            const auto end = html.find('>', i);
            // An unclosed '<' ends the conversion; the text after it is dropped.
            if (end == std::string_view::npos)
                break;
            // The tag text is lowercased so matching ignores case. It still carries its
            // attributes, which is why only prefixes are compared.
            std::string tag(html.substr(i + 1, end - i - 1));
            std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
            i = end + 1;
            if (tag.starts_with("style") || tag.starts_with("script") || tag.starts_with("head")) {
                skipBlock(tag.starts_with("style") ? "</style>" : tag.starts_with("script") ? "</script>" : "</head>");
                continue;
            }
            if (tag.starts_with("br") || tag.starts_with("/p") || tag.starts_with("/div") || tag.starts_with("/tr")
                || tag.starts_with("/h") || tag.starts_with("/li"))
                out.push_back('\n');
            else
                out.push_back(' ');
            continue;
        }
        if (c == '&') {
            // Only these six entities are decoded. Any other '&' sequence, such as "&euro;", is
            // copied through unchanged.
            static const std::pair<std::string_view, std::string_view> entities[] = {
                {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"},
            };
            bool matched = false;
            for (const auto &[entity, value] : entities) {
                if (html.substr(i, entity.size()) == entity) {
                    out += value;
                    i += entity.size();
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
        }
        out.push_back(c);
        ++i;
    }
    // Blanks collapsed within lines, at most one empty line in a row.
    std::string tidy;
    tidy.reserve(out.size());
    int newlines = 0;
    bool blank = false;
    for (char ch : out) {
        if (ch == '\n') {
            while (!tidy.empty() && tidy.back() == ' ')
                tidy.pop_back();
            // `newlines` counts line breaks since the last visible character, so the third and
            // later ones are dropped: "a\n\n\nb" becomes "a\n\nb". A break at the very start is
            // never kept. Spaces before a break were removed just above.
            if (++newlines <= 2 && !tidy.empty())
                tidy.push_back('\n');
            blank = false;
        } else if (ch == ' ' || ch == '\t' || ch == '\r') {
            blank = true;
        } else {
            // A run of blanks becomes one space, and only between visible characters on the same
            // line.
            if (blank && !tidy.empty() && tidy.back() != '\n')
                tidy.push_back(' ');
            blank = false;
            newlines = 0;
            tidy.push_back(ch);
        }
    }
    while (!tidy.empty() && (tidy.back() == '\n' || tidy.back() == ' '))
        tidy.pop_back();
    return tidy;
}

// Walks the text line by line, trimming each line, and stops at the first quote start or a "--"
// signature line. Non-empty lines are joined with single spaces. Lines stop being added once the
// length reaches maxLength, but the last line added can go past it. Empty text yields "".
std::string snippetOf(std::string_view text, std::size_t maxLength)
{
    std::string out;
    std::size_t start = 0;
    while (start <= text.size() && out.size() < maxLength) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.remove_suffix(1);
        if (isQuoteStart(line) || line == "--")
            break;
        if (!line.empty()) {
            if (!out.empty())
                out.push_back(' ');
            out += line;
        }
        start = end + 1;
    }
    if (out.size() > maxLength) {
        // `out` is longer than maxLength here, so out[cut] exists. Moving left past continuation
        // bytes lands on a lead byte. Example: if byte 160 is the second byte of "ø", cut becomes
        // 159. The result can exceed maxLength by the three bytes of "…".
        std::size_t cut = maxLength;
        // Never split a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
        out += "…";
    }
    return out;
}

// Positions 0 to 32. listItem reads every position except 29 and 30, which detail reads. Position
// 32 is the first 500 characters of the plain text and is served as "body" in lists.
const char *const kEmailColumns =
    "e.id, e.subject, e.from_email, e.from_name, e.to_emails, e.cc_emails, e.received_at, e.is_read, e.has_draft,"
    " e.is_replied, e.priority_level, e.priority_score, e.summary, e.snippet, e.organization_id, e.provider,"
    " e.thread_id, e.message_type, e.meeting_event_id, e.meeting_response_status, e.meeting_start, e.meeting_end,"
    " e.source_email, e.is_starred, e.folder, e.category, e.direction, e.integration_id, e.snoozed_until,"
    " e.meeting_location, e.folder_id, e.requires_response, substr(e.body_text, 1, 500)";

// Each row costs three further queries: its labels, its thread's size and last direction, and
// whether it has a non-inline attachment. `to_email` is the first recipient, or "" when there is
// none.
json listItem(Connection &db, const Statement &row, bool includeSnippet)
{
    const std::int64_t id = row.int64(0);
    json labels = json::array();
    json tags = json::array();
    {
        auto st = db.query("SELECT label, kind FROM email_labels WHERE email_id = ? ORDER BY kind, label", id);
        while (st.step()) {
            labels.push_back(st.text(0));
            if (st.text(1) == "tag")
                tags.push_back(st.text(0));
        }
    }
    // Without a thread, the count stays 1 and the last direction is the mail's own.
    std::int64_t threadCount = 1;
    std::string lastDirection = row.text(26);
    if (auto threadId = row.optInt64(16)) {
        // ?1 is used twice so one bound id serves both the count and the subquery. The newest mail
        // is ordered by received_at, with id breaking ties.
        auto st = db.query("SELECT COUNT(*), (SELECT direction FROM emails WHERE thread_id = ?1"
                           " ORDER BY received_at DESC, id DESC LIMIT 1) FROM emails WHERE thread_id = ?1",
                           *threadId);
        if (st.step()) {
            threadCount = st.int64(0);
            lastDirection = st.text(1);
        }
    }
    bool hasAttachments = false;
    {
        auto st = db.query("SELECT 1 FROM email_attachments WHERE email_id = ? AND is_inline = 0 LIMIT 1", id);
        hasAttachments = st.step();
    }
    const json to = jsonList(row.text(4));
    json item = {
        {"id", idText(id)},
        {"subject", row.text(1)},
        {"from_email", row.text(2)},
        {"from_name", row.text(3)},
        {"to_email", to.empty() ? json("") : to[0]},
        {"to", to},
        {"cc", jsonList(row.text(5))},
        {"body", row.text(32)},
        {"received_at", isoTime(row.int64(6))},
        {"is_read", row.int64(7) != 0},
        {"has_draft", row.int64(8) != 0},
        {"is_replied", row.int64(9) != 0},
        {"priority_level", row.text(10)},
        {"priority_score", row.real(11)},
        {"labels", labels},
        {"tags", tags},
        {"summary", textOrNull(row.optText(12))},
        {"organization_id", row.isNull(14) ? json(nullptr) : json(idText(row.int64(14)))},
        {"provider", row.text(15)},
        {"thread_id", row.isNull(16) ? json(nullptr) : json(idText(row.int64(16)))},
        {"thread_count", threadCount},
        {"last_message_direction", lastDirection},
        {"direction", row.text(26)},
        {"message_type", row.text(17)},
        {"meeting_event_id", textOrNull(row.optText(18))},
        {"meeting_response_status", textOrNull(row.optText(19))},
        {"meeting_start", isoTimeOrNull(row.optInt64(20))},
        {"meeting_end", isoTimeOrNull(row.optInt64(21))},
        {"source_email", row.text(22)},
        {"is_starred", row.int64(23) != 0},
        {"folder", row.text(24)},
        {"category", textOrNull(row.optText(25))},
        {"integration_id", row.isNull(27) ? json(nullptr) : json(idText(row.int64(27)))},
        {"snoozed_until", isoTimeOrNull(row.optInt64(28))},
        {"requires_response", row.int64(31) != 0},
        {"has_attachments", hasAttachments},
    };
    if (includeSnippet)
        item["snippet"] = row.text(13);
    return item;
}

json detail(Connection &db, const Statement &row)
{
    // `row` must come from a query selecting kEmailColumns. The list item's 500-character `body`
    // is replaced below.
    json item = listItem(db, row, true);
    const std::int64_t id = row.int64(0);
    auto st = db.query("SELECT body_html, body_text, provider_message_id, in_reply_to FROM emails WHERE id = ?", id);
    st.step();
    // Clients show the markup when there is any; beside a large one the text form would only
    // double an answer of many megabytes. `body` is read only when both others are blank.
    // Each copy of a large body costs its size in fresh pages: the strings are moved.
    constexpr std::size_t LargeMarkup = 1024 * 1024;
    std::string html = st.text(0);
    std::string text = html.size() > LargeMarkup ? std::string() : st.text(1);
    // Example: with 2 MiB of markup, the text is not read, so both body and body_text are "". With
    // no markup, body and body_text carry the same text.
    item["body"] = html.empty() ? text : std::string();
    item["body_text"] = std::move(text);
    item["body_html"] = std::move(html);
    item["message_id"] = st.text(2);
    item["in_reply_to"] = textOrNull(st.optText(3));
    item["meeting_location"] = textOrNull(row.optText(29));
    item["folder_id"] = row.isNull(30) ? json(nullptr) : json(idText(row.int64(30)));
    // Always null here.
    item["draft"] = nullptr;
    json attachments = json::array();
    // Lists all attachments, inline ones included, in id order; their content is not loaded.
    auto at = db.query("SELECT id, filename, content_type, size, is_inline FROM email_attachments WHERE email_id = ?"
                       " ORDER BY id",
                       id);
    while (at.step()) {
        attachments.push_back({{"id", idText(at.int64(0))},
                               {"filename", at.text(1)},
                               {"content_type", at.text(2)},
                               {"size", at.int64(3)},
                               {"is_inline", at.int64(4) != 0}});
    }
    item["attachments"] = attachments;
    return item;
}

std::int64_t requireOwned(Connection &db, Owner owner, std::int64_t emailId)
{
    // Checks both user and tenant, so an id from another tenant answers 404 just like a missing
    // one.
    auto st = db.query("SELECT 1 FROM emails WHERE id = ? AND user_id = ? AND tenant_id = ?", emailId, owner.userId,
                       owner.tenantId);
    if (!st.step())
        throw HttpError(404, "Email not found");
    return emailId;
}

// Sends from the user's lowest-id outlook, gmail or imap integration. When fromEmail is set, the
// address must match exactly; unset, it binds NULL and `? IS NULL` lets any mailbox match.
// `mail.to` must not be empty, since its first entry feeds the message id.
SentMail sendFromMailbox(Connection &db, Owner owner, const Outgoing &mail, std::int64_t now)
{
    std::int64_t integrationId = 0;
    std::string provider, mailbox, name;
    {
        auto st = db.query("SELECT i.id, i.integration_type, i.email, u.name FROM integrations i JOIN users u"
                           " ON u.id = i.user_id WHERE i.user_id = ? AND i.tenant_id = ?"
                           " AND i.integration_type IN ('outlook', 'gmail', 'imap') AND (? IS NULL OR i.email = ?)"
                           " ORDER BY i.id LIMIT 1",
                           owner.userId, owner.tenantId, mail.fromEmail, mail.fromEmail);
        if (!st.step())
            throw HttpError(409, mail.fromEmail ? "No connected mailbox has that address"
                                                : "Connect a mailbox before sending");
        integrationId = st.int64(0);
        provider = st.text(1);
        mailbox = st.text(2);
        name = st.text(3);
    }
    // Ensures the folders exist so that at("sent") finds an id.
    const auto folders = ensureSystemFolders(db, owner, integrationId, provider);
    NewEmail email;
    email.integrationId = integrationId;
    email.provider = provider;
    email.sourceEmail = mailbox;
    email.threadKey = mail.threadKey;
    email.inReplyTo = mail.inReplyTo;
    // Built from the time, the user and 32 bits of a hash over subject, text, first recipient and
    // uniqueTag. The same mail sent in the same second gets the same id, which insert() rejects,
    // and that is answered with 409 below.
    email.messageId = "<sent-" + std::to_string(now) + "-" + std::to_string(owner.userId) + "-"
        + std::to_string(std::hash<std::string>{}(mail.subject + mail.text + mail.to.front() + mail.uniqueTag)
                         & 0xFFFFFFFF)
        + "@velko>";
    email.folder = "sent";
    email.folderId = folders.at("sent");
    email.direction = "outgoing";
    email.subject = mail.subject;
    email.fromEmail = mailbox;
    email.fromName = name;
    email.to = mail.to;
    email.cc = mail.cc;
    // Markup goes to bodyHtml, so insert() derives the stored text from it.
    if (mail.isHtml)
        email.bodyHtml = mail.text;
    else
        email.bodyText = mail.text;
    email.receivedAt = now;
    email.isRead = true;
    email.priorityLevel = "low";
    email.priorityScore = 0.2;
    email.attachments = mail.attachments;
    const auto id = insert(db, owner, email, now);
    if (!id)
        throw HttpError(409, "This message was just sent");
    // A set merges to, cc and bcc, so an address listed twice gets one outbox row. Bcc addresses
    // reach only the outbox, not the stored mail. The outbox body is `mail.text` as given, markup
    // included.
    std::set<std::string> recipients(mail.to.begin(), mail.to.end());
    recipients.insert(mail.cc.begin(), mail.cc.end());
    recipients.insert(mail.bcc.begin(), mail.bcc.end());
    for (const auto &recipient : recipients) {
        db.exec("INSERT INTO outbox (tenant_id, user_id, kind, recipient, subject, body, created_at)"
                " VALUES (?, ?, 'mail', ?, ?, ?, ?)",
                owner.tenantId, owner.userId, recipient, mail.subject, mail.text, now);
    }
    return {*id, email.messageId, recipients.size()};
}

} // namespace velko::mail
