/*
 * Turns the service's JSON records into ListEmail values and groups them into thread rows for the
 * list. Each reader (list, search, folder fallback, thread message) fills the fields through the
 * local helpers, then cleans the shown texts with withoutBidiControls and works out the preview in
 * that order. groupThreadRows merges the loaded mails with members cached per thread, sorting
 * members and rows newest first with the same comparison.
 */
#include "listemail.h"

#include <QJsonArray>

#include <algorithm>

#include "mailtext.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::mail {

namespace {

// Strings pass through and numbers are printed; any other type, or a missing key, gives an empty
// text.
QString text(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    return {};
}

// What the list and the pane show of a sender's texts, never reordered by them.
void dropBidiControls(ListEmail &e)
{
    e.subject = withoutBidiControls(std::move(e.subject));
    e.fromName = withoutBidiControls(std::move(e.fromName));
    e.fromEmail = withoutBidiControls(std::move(e.fromEmail));
    e.summary = withoutBidiControls(std::move(e.summary));
    e.snippet = withoutBidiControls(std::move(e.snippet));
}

// The first non-empty text among the keys.
QString firstText(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys)
{
    // Keys are tried in the given order, so the first key wins whenever its text is not empty.
    for (const QLatin1StringView key : keys) {
        QString value = text(object, key);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

int intOf(const QJsonValue &value)
{
    // Accepts 3 as well as "3"; a missing value or unreadable text gives 0.
    return value.isDouble() ? value.toInt() : value.toString().toInt();
}

// The body preview reads only the start of a body: a 20 MB mail costs no more than a
// short one.
constexpr qsizetype PreviewSource = 64 * 1024;
// The source cut comes before bodyText and the length cut after it, so a body of 20 MB is read
// only up to its first 65536 characters.
constexpr qsizetype PreviewLength = 100;

} // namespace

QList<ListEmail> readEmails(const QJsonValue &answer, bool withSource)
{
    QList<ListEmail> out;
    // An error object sent with status 200 is not an array and yields an empty page, not a mail
    // without fields.
    if (!answer.isArray())
        return out;
    const QJsonArray items = answer.toArray();
    out.reserve(items.size());
    for (const QJsonValue &item : items)
        out.append(ListEmail::fromJson(item.toObject(), withSource));
    return out;
}

QList<ListEmail> readSearchResults(const QJsonValue &answer)
{
    QList<ListEmail> out;
    // Anything without a results array yields an empty list, since toObject and toArray fall back
    // to empty values.
    for (const QJsonValue &item : answer.toObject().value(QLatin1String("results")).toArray())
        out.append(ListEmail::fromSearchResult(item.toObject()));
    return out;
}

QList<ListEmail> uniqueEmails(QList<ListEmail> emails, QSet<QString> *seen)
{
    QList<ListEmail> out;
    out.reserve(emails.size());
    for (ListEmail &email : emails) {
        // The set is shared across calls, so a mail already taken from an earlier page is dropped
        // from later ones; mails without an id never enter the set.
        if (email.id.isEmpty() || seen->contains(email.id))
            continue;
        seen->insert(email.id);
        out.append(std::move(email));
    }
    return out;
}

qsizetype indexOfId(const QList<ListEmail> &emails, const QString &id)
{
    // A linear scan that returns the first match.
    for (qsizetype i = 0; i < emails.size(); ++i) {
        if (emails[i].id == id)
            return i;
    }
    return -1;
}

QString idOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // An integral id such as 1234567890 keeps all its digits; printing the double with
    // QString::number would round it to six significant digits.
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

QDateTime dateOf(const QJsonValue &value)
{
    if (!value.isString())
        return {};
    // A non-string or unparsable value gives an invalid QDateTime, which newer sorts after every
    // readable time.
    QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (date.isValid() && date.timeSpec() == Qt::LocalTime)
        date.setTimeSpec(Qt::UTC); // the service writes UTC; a time without a zone is UTC too
    return date;
}

QStringList stringsOf(const QJsonValue &value)
{
    QStringList out;
    // A value that is not an array reads as an empty list; entries that are neither strings nor
    // objects are skipped.
    for (const QJsonValue &item : value.toArray()) {
        if (item.isString())
            out.append(item.toString());
        else if (item.isObject()) // {"email": ..., "name": ...}
            out.append(item.toObject().value(QLatin1String("email")).toString());
    }
    return out;
}

void ListEmail::updatePreview()
{
    // The preview is fixed here, so any later change to summary, snippet or body needs another
    // call to stay current.
    if (!summary.isEmpty())
        preview = summary;
    else if (!snippet.isEmpty())
        preview = snippet;
    else
        preview = withoutBidiControls(bodyText(QStringView(body).left(PreviewSource)).left(PreviewLength));
}

ListEmail ListEmail::fromJson(const QJsonObject &o, bool withSource)
{
    ListEmail e;
    e.id = idOf(o.value("id"_L1));
    e.subject = text(o, "subject"_L1);
    e.fromEmail = firstText(o, {"from_email"_L1, "from"_L1});
    e.fromName = text(o, "from_name"_L1);
    const QJsonValue to = o.value("to"_L1);
    e.to = stringsOf(to);
    e.toEmail = text(o, "to_email"_L1);
    // When there is no to_email, the first recipient is used; QStringList::value(0) gives an empty
    // text if there are no recipients.
    if (e.toEmail.isEmpty())
        e.toEmail = e.to.value(0);
    e.cc = stringsOf(o.value("cc"_L1));
    e.body = firstText(o, {"body"_L1, "body_html"_L1, "body_text"_L1});
    e.receivedAt = dateOf(o.value("received_at"_L1));
    e.isRead = o.value("is_read"_L1).toBool();
    e.hasDraft = o.value("has_draft"_L1).toBool();
    e.isReplied = o.value("is_replied"_L1).toBool();
    e.priorityLevel = text(o, "priority_level"_L1);
    e.priorityScore = o.value("priority_score"_L1).toDouble();
    // The presence of the labels key decides, so even an empty or null labels hides tags.
    e.labels = stringsOf(o.contains("labels"_L1) ? o.value("labels"_L1) : o.value("tags"_L1));
    e.summary = text(o, "summary"_L1);
    e.snippet = text(o, "snippet"_L1);
    e.organizationId = idOf(o.value("organization_id"_L1));
    e.provider = text(o, "provider"_L1);
    e.threadId = idOf(o.value("thread_id"_L1));
    // thread_count wins whenever the key is present; otherwise thread_message_count is used, and 0
    // when neither is present.
    e.threadCount = o.contains("thread_count"_L1) ? intOf(o.value("thread_count"_L1))
                                                  : intOf(o.value("thread_message_count"_L1));
    e.lastMessageDirection = text(o, "last_message_direction"_L1);
    e.direction = text(o, "direction"_L1);
    e.messageType = text(o, "message_type"_L1);
    e.meetingEventId = idOf(o.value("meeting_event_id"_L1));
    e.meetingResponseStatus = text(o, "meeting_response_status"_L1);
    e.meetingStart = dateOf(o.value("meeting_start"_L1));
    e.meetingEnd = dateOf(o.value("meeting_end"_L1));
    if (withSource)
        e.sourceEmail = text(o, "source_email"_L1);
    // Cleaning comes before updatePreview, so the preview is built from the cleaned summary and
    // snippet.
    dropBidiControls(e);
    e.updatePreview();
    return e;
}

ListEmail ListEmail::fromSearchResult(const QJsonObject &o)
{
    ListEmail e;
    e.id = idOf(o.value("id"_L1));
    e.subject = text(o, "subject"_L1);
    e.fromEmail = text(o, "from_email"_L1);
    e.fromName = text(o, "from_name"_L1);
    e.receivedAt = dateOf(o.value("received_at"_L1));
    e.isRead = o.value("is_read"_L1).toBool();
    e.hasDraft = o.value("has_draft"_L1).toBool();
    e.isReplied = o.value("is_replied"_L1).toBool();
    e.priorityLevel = text(o, "priority_level"_L1);
    e.labels = stringsOf(o.value("labels"_L1));
    // When the summary is empty, match_reason takes its place, and so it becomes the preview.
    e.summary = firstText(o, {"summary"_L1, "match_reason"_L1});
    e.snippet = text(o, "snippet"_L1);
    e.threadId = idOf(o.value("thread_id"_L1));
    e.messageType = text(o, "message_type"_L1);
    e.meetingEventId = idOf(o.value("meeting_event_id"_L1));
    e.meetingResponseStatus = text(o, "meeting_response_status"_L1);
    e.meetingStart = dateOf(o.value("meeting_start"_L1));
    e.meetingEnd = dateOf(o.value("meeting_end"_L1));
    dropBidiControls(e);
    e.updatePreview();
    return e;
}

ListEmail ListEmail::fromFolderResult(const QJsonObject &o, const QString &noSubject, const QString &unknownSender,
                                      const QDateTime &now)
{
    ListEmail e;
    e.id = idOf(o.value("id"_L1));
    e.subject = text(o, "subject"_L1);
    if (e.subject.isEmpty())
        e.subject = noSubject;
    // Folder results carry the sender under from rather than from_email; the empty case falls back
    // to the caller's localized text.
    e.fromEmail = text(o, "from"_L1);
    if (e.fromEmail.isEmpty())
        e.fromEmail = unknownSender;
    e.fromName = text(o, "from_name"_L1);
    e.receivedAt = dateOf(o.value("received_at"_L1));
    if (!e.receivedAt.isValid())
        e.receivedAt = now;
    e.isRead = o.value("is_read"_L1).toBool();
    e.provider = text(o, "provider"_L1);
    // The folder snippet is stored as the summary, so updatePreview shows it before any body text.
    e.summary = text(o, "snippet"_L1);
    dropBidiControls(e);
    e.updatePreview();
    return e;
}

ListEmail ListEmail::fromThreadMessage(const QJsonObject &m, const ListEmail &row, const QString &threadId, int count,
                                       const QString &you)
{
    ListEmail e;
    e.id = idOf(m.value("id"_L1));
    e.direction = text(m, "direction"_L1);
    // The direction is read first because the sender fallbacks below depend on it.
    const bool outgoing = e.isOutgoing();
    e.subject = text(m, "subject"_L1).trimmed();
    if (e.subject.isEmpty())
        e.subject = row.subject;
    e.fromEmail = text(m, "from_email"_L1);
    if (e.fromEmail.isEmpty())
        e.fromEmail = outgoing && !row.sourceEmail.isEmpty() ? row.sourceEmail : row.fromEmail;
    e.fromName = text(m, "from_name"_L1);
    if (e.fromName.isEmpty())
        e.fromName = outgoing ? you : row.fromName;
    const QJsonValue toEmails = m.value("to_emails"_L1);
    const QJsonValue toEmail = m.value("to_email"_L1);
    // to_emails wins over to_email; to_email may be an array or a single non-empty string, and
    // otherwise to stays empty.
    if (toEmails.isArray())
        e.to = stringsOf(toEmails);
    else if (toEmail.isArray())
        e.to = stringsOf(toEmail);
    else if (toEmail.isString() && !toEmail.toString().isEmpty())
        e.to = {toEmail.toString()};
    e.toEmail = e.to.value(0);
    e.cc = stringsOf(m.contains("cc_emails"_L1) ? m.value("cc_emails"_L1) : m.value("cc"_L1));
    e.body = firstText(m, {"body"_L1, "body_html"_L1, "body_text"_L1});
    // The presence of received_at decides, so timestamp is used only when the key is missing
    // entirely.
    e.receivedAt = dateOf(m.contains("received_at"_L1) ? m.value("received_at"_L1) : m.value("timestamp"_L1));
    e.isRead = m.value("is_read"_L1).toBool();
    e.priorityLevel = text(m, "priority_level"_L1);
    e.summary = text(m, "summary"_L1);
    e.snippet = firstText(m, {"snippet"_L1, "body_preview"_L1});
    e.threadId = idOf(m.value("thread_id"_L1));
    // A message without its own thread id keeps the id of the thread it was fetched for, so
    // groupThreadRows files it under that thread.
    if (e.threadId.isEmpty())
        e.threadId = threadId;
    e.threadCount = count;
    // Members inherit the row's source address, so their own outgoing fallbacks still find it.
    e.sourceEmail = row.sourceEmail;
    dropBidiControls(e);
    e.updatePreview();
    return e;
}

QList<ListEmail> ListEmail::threadMembers(const QJsonValue &answer, const ListEmail &row, const QString &threadId,
                                          const QString &you)
{
    const QJsonObject object = answer.toObject();
    // An answer that is not an object, or has neither array, yields no members.
    const QJsonArray messages = object.contains("messages"_L1) ? object.value("messages"_L1).toArray()
                                                               : object.value("emails"_L1).toArray();
    QList<ListEmail> out;
    out.reserve(messages.size());
    for (const QJsonValue &message : messages)
        out.append(fromThreadMessage(message.toObject(), row, threadId, int(messages.size()), you));
    return out;
}

namespace {

// Newest first; mails without a readable time last, in their order.
bool newer(const ListEmail &a, const ListEmail &b)
{
    // A readable time sorts before an unreadable one; two unreadable times compare as neither
    // newer, so stable_sort keeps them in order.
    if (a.receivedAt.isValid() != b.receivedAt.isValid())
        return a.receivedAt.isValid();
    return a.receivedAt > b.receivedAt;
}

} // namespace

QList<ThreadRow> groupThreadRows(const QList<ListEmail> &shown, const QHash<QString, QList<ListEmail>> &fetched,
                                 const QSet<QString> &expanded)
{
    QList<ThreadRow> rows;
    rows.reserve(shown.size());
    QHash<QString, qsizetype> rowOfThread;
    rowOfThread.reserve(shown.size());
    // The first pass builds rows in the order their thread first appears; rowOfThread maps each
    // thread id to its row index.
    for (const ListEmail &email : shown) {
        if (email.threadId.isEmpty()) {
            // Each mail without a thread gets its own row, even when several share nothing.
            rows.append(ThreadRow{QString(), {email}, 1, false});
            continue;
        }
        const auto found = rowOfThread.constFind(email.threadId);
        if (found != rowOfThread.constEnd()) {
            rows[*found].emails.append(email);
        } else {
            rowOfThread.insert(email.threadId, rows.size());
            rows.append(ThreadRow{email.threadId, {email}, 1, false});
        }
    }
    for (ThreadRow &row : rows) {
        if (row.threadId.isEmpty())
            continue;
        const auto members = fetched.constFind(row.threadId);
        // Fetched members replace the loaded ones only when there are more of them. For example, 2
        // loaded and 5 fetched shows the 5, while 3 loaded and 3 fetched keeps the loaded 3.
        if (members != fetched.constEnd() && members->size() > row.emails.size())
            row.emails = *members;
        std::stable_sort(row.emails.begin(), row.emails.end(), newer);
        int largest = 0;
        for (const ListEmail &email : std::as_const(row.emails))
            largest = std::max(largest, email.threadCount);
        // The count is the larger of the members held and the highest threadCount among them. For
        // example, 3 members with a threadCount of 7 show 7, and 4 members with threadCount 0 show
        // 4.
        row.emailCount = largest > row.emails.size() ? largest : int(row.emails.size());
        row.expanded = expanded.contains(row.threadId);
    }
    // Every row holds at least one mail, since it is created with one and replaced only by a
    // longer list, so latest() always has a first element.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ThreadRow &a, const ThreadRow &b) { return newer(a.latest(), b.latest()); });
    return rows;
}

} // namespace velko::mail
