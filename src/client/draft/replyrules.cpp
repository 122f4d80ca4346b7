/*
 * Pure rules for the reply bar, with no shared state. replyRecipients turns a message's addresses
 * into an ordered, de-duplicated recipient list, and that list then feeds defaultReplyMode and
 * recipientsLabel. clarificationLines and notesWithAnswers build the notes text sent with a reply
 * from a pre-analysis's answers. The quick-action functions decide whether the calendar entry
 * shows, which suggestions the fixed entries already cover, and how the rest are ranked and capped
 * for the suggestion row.
 */
#include "replyrules.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velko::draft {

namespace {

// Comparison key only: " A@B " and "a@b" count as the same address.
QString lower(const QString &address)
{
    return address.trimmed().toLower();
}

} // namespace

QList<ReplyRecipient> replyRecipients(const ReplyMessage &message, const QString &ownAddress)
{
    QList<ReplyRecipient> out;
    QSet<QString> seen;
    const QString own = lower(ownAddress);
    // Skips empty addresses, ones already added and the user's own; an empty ownAddress filters
    // nothing. Stored values are trimmed but keep their case.
    const auto add = [&](const QString &email, const QString &name, const QString &type) {
        const QString key = lower(email);
        if (key.isEmpty() || seen.contains(key) || (!own.isEmpty() && key == own))
            return;
        seen.insert(key);
        out.append({email.trimmed(), name.trimmed(), type});
    };
    // The user's own message leaves its sender out, so its first To address leads the list.
    const bool fromSelf = !own.isEmpty() && lower(message.fromEmail) == own;
    if (!fromSelf)
        add(message.fromEmail, message.fromName, u"to"_s);
    // To and Cc addresses carry no display name; only the sender has one.
    for (const QString &address : message.to)
        add(address, QString(), u"to"_s);
    for (const QString &address : message.cc)
        add(address, QString(), u"cc"_s);
    return out;
}

QString defaultReplyMode(const QList<ReplyRecipient> &recipients)
{
    // Example: sender plus one Cc gives two recipients, so "reply_all"; the sender alone gives
    // "reply".
    return recipients.size() > 1 ? u"reply_all"_s : u"reply"_s;
}

QString recipientsLabel(const QList<ReplyRecipient> &recipients, const QString &replyMode, const QString &fallback)
{
    if (recipients.isEmpty())
        return fallback;
    // Recipients whose type is not "to" are only counted, for the "(CC: n)" suffix.
    QList<ReplyRecipient> to;
    int cc = 0;
    for (const ReplyRecipient &r : recipients) {
        if (r.type == u"to"_s)
            to.append(r);
        else
            ++cc;
    }
    // With only Cc recipients, all of them are named instead. Example: two Cc addresses in
    // reply_all read "X, Y (CC: 2)".
    if (to.isEmpty())
        to = recipients;
    // The display name when it has text, else the trimmed address.
    const auto nameOf = [](const ReplyRecipient &r) { return r.name.trimmed().isEmpty() ? r.email.trimmed() : r.name.trimmed(); };
    // A plain reply names only the first To recipient, however many others there are.
    if (replyMode != u"reply_all"_s || to.size() == 1)
        return nameOf(to.first());
    QString label;
    if (to.size() <= 3) {
        QStringList names;
        for (const ReplyRecipient &r : std::as_const(to))
            names.append(nameOf(r));
        label = names.join(u", "_s);
    } else {
        // Example: five To recipients A to E read "A, B + 3".
        label = nameOf(to.at(0)) + u", "_s + nameOf(to.at(1)) + u" + "_s + QString::number(to.size() - 2);
    }
    if (cc > 0)
        label += u" (CC: "_s + QString::number(cc) + u")"_s;
    return label;
}

QString clarificationLines(const QList<ClarifyingAnswer> &answers)
{
    QStringList lines;
    for (const ClarifyingAnswer &a : answers) {
        // Unanswered questions (empty value) give no line; lines join with single breaks and no
        // trailing one.
        if (!a.value.isEmpty())
            lines.append(u"- "_s + a.question + u": "_s + a.value);
    }
    return lines.join(u'\n');
}

QString notesWithAnswers(const QString &notes, const QString &answerLines)
{
    const QString trimmed = notes.trimmed();
    // Without answers the notes come back trimmed and unchanged.
    if (answerLines.isEmpty())
        return trimmed;
    return trimmed + u"\n\nYderliger info:\n"_s + answerLines;
}

bool offersCalendar(const QVariantList &quickActions)
{
    return std::any_of(quickActions.cbegin(), quickActions.cend(), [](const QVariant &value) {
        const QVariantMap a = value.toMap();
        const QString action = a.value(u"action"_s).toString();
        // A calendar icon counts even when the action name differs.
        return action == u"schedule"_s || action == u"booking"_s || a.value(u"icon"_s) == u"calendar"_s;
    });
}

bool coveredByFixedEntries(const QVariantMap &quickAction, bool crmShown)
{
    static const QStringList covered{u"faq_response"_s, u"faq"_s, u"schedule"_s, u"booking"_s, u"knowledge_response"_s,
                                     u"knowledge"_s, u"website_response"_s, u"website"_s, u"notes_reply"_s};
    static const QStringList coveredIcons{u"book-open"_s, u"calendar"_s, u"file-text"_s, u"globe"_s};
    static const QStringList crmActions{u"deal"_s, u"deal_info"_s, u"customer"_s, u"customer_info"_s};
    const QString action = quickAction.value(u"action"_s).toString();
    // A CRM action counts as covered only while crmShown is false; with CRM shown it can reach the
    // further list.
    return covered.contains(action) || coveredIcons.contains(quickAction.value(u"icon"_s).toString())
           || quickAction.value(u"faq_tool_used"_s).toBool() || (!crmShown && crmActions.contains(action));
}

QVariantList furtherQuickActions(const QVariantList &quickActions, const QuickActionScores &scores)
{
    static const QStringList toolOrder{u"faq_response"_s, u"faq"_s, u"schedule_meeting_response"_s, u"schedule"_s,
                                       u"booking"_s, u"knowledge_response"_s, u"knowledge"_s, u"document_search"_s,
                                       u"website_response"_s, u"website"_s, u"website_info"_s};
    struct Item
    {
        QVariantMap entry;
        // Sort key, in order: group, then tool rank, then score (higher first), then arrival
        // order.
        int group = 1; // 0 tools, 1 plain, 2 notes
        int toolRank = 0;
        double score = 0;
        int order = 0;
    };
    QList<Item> items;
    int order = 0;
    for (const QVariant &value : quickActions) {
        const QVariantMap a = value.toMap();
        const QString action = a.value(u"action"_s).toString();
        // Entries without an action and the "__auto__" entry never show.
        if (action.isEmpty() || action == u"__auto__"_s || coveredByFixedEntries(a, scores.crmShown))
            continue;
        Item item;
        // Only these three keys are kept, each as a string; a missing key becomes an empty string.
        item.entry = QVariantMap{{u"action"_s, action},
                                 {u"label"_s, a.value(u"label"_s).toString()},
                                 {u"icon"_s, a.value(u"icon"_s).toString()}};
        item.order = order++;
        const qsizetype rank = toolOrder.indexOf(action);
        // Being in toolOrder is what makes an action a tool; its index is its fixed place among
        // tools.
        if (rank >= 0) {
            item.group = 0;
            item.toolRank = int(rank);
            if (action.startsWith(u"faq"_s))
                item.score = scores.faq;
            else if (action.startsWith(u"knowledge"_s) || action == u"document_search"_s)
                item.score = scores.knowledge;
            else
                item.score = 1; // calendar and website actions carry no match score of their own
            // Example: "document_search" with scores.knowledge 0.25 is dropped; at 0.3 it stays.
            if (item.score < 0.3)
                continue;
        } else if (action.contains(u"notes"_s)) {
            // Non-tool actions whose name contains "notes" sort after the plain ones.
            item.group = 2;
        }
        items.append(item);
    }
    // The comparator ends on arrival order, so equal plain suggestions keep the order they came
    // in.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.group == 0 && a.toolRank != b.toolRank)
            return a.toolRank < b.toolRank;
        if (a.group == 0 && a.score != b.score)
            return a.score > b.score;
        return a.order < b.order;
    });
    QVariantList out;
    for (const Item &item : std::as_const(items)) {
        // The cap applies after sorting, so notes actions are the first to be cut.
        if (out.size() == 6)
            break;
        out.append(item.entry);
    }
    // Only an empty input gets the "Reply" entry; input that was all filtered out returns an empty
    // list.
    if (quickActions.isEmpty())
        out.append(QVariantMap{{u"action"_s, u"reply"_s}, {u"label"_s, u"Reply"_s}, {u"icon"_s, QString()}});
    return out;
}

int suggestionRowLevel(qreal width)
{
    // Example: a width of 400 is level 1, and anything under 220 is level 3.
    if (width >= 480)
        return 0;
    if (width >= 340)
        return 1;
    if (width >= 220)
        return 2;
    return 3;
}

QString saveFailureText(const QString &failure, const QString &fallback)
{
    const QString lowered = failure.toLower();
    // The match is case-insensitive; a failure text that is kept comes back with its original
    // case.
    if (failure.trimmed().isEmpty() || lowered.contains(u"server error"_s) || lowered.contains(u"serveren"_s))
        return fallback;
    return failure;
}

} // namespace velko::draft
