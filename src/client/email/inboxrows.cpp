/*
 * Turns the inbox's threads into the flat InboxRow list that InboxModel::apply() takes. Each
 * thread yields a head row from its latest mail, keyed "t:" plus the thread id or, with no thread
 * id, "e:" plus the mail id. An expanded thread also adds an "m:"-keyed row for each of its mails
 * after index 0. rowFor fills the parts both kinds share: the day label, a meeting badge and tone,
 * and a localized meeting time.
 */
#include "inboxrows.h"

#include <QLocale>

#include "mailtext.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

namespace {

InboxRow rowFor(const mail::ListEmail &email, bool member, const QDateTime &now, const QString &language,
                const std::function<QString(const QString &)> &text)
{
    InboxRow row;
    row.email = email;
    row.member = member;
    row.dateLabel = mail::dayLabel(email.receivedAt, now, language);
    // A meeting request maps its response status to a badge and tone; any other or empty status
    // shows as an invitation. Only requests and cancellations get a badge.
    if (email.messageType == u"meetingRequest"_s) {
        const QString &status = email.meetingResponseStatus;
        if (status == u"accepted"_s) {
            row.meetingBadge = text(u"meetingAccepted"_s);
            row.meetingTone = u"success"_s;
        } else if (status == u"declined"_s) {
            row.meetingBadge = text(u"meetingDeclined"_s);
            row.meetingTone = u"danger"_s;
        } else if (status == u"tentativelyAccepted"_s) {
            row.meetingBadge = text(u"meetingTentative"_s);
            row.meetingTone = u"warning"_s;
        } else {
            row.meetingBadge = text(u"meetingInvitation"_s);
            row.meetingTone = u"info"_s;
        }
    } else if (email.messageType == u"meetingCancelled"_s) {
        row.meetingBadge = text(u"meetingCancelled"_s);
        row.meetingTone = u"danger"_s;
    }
    // The tooltip needs both a badge and a valid start time. The end time is appended only when it
    // is valid, giving for example "Mon 3. Jun 10:00 – 11:00".
    if (!row.meetingBadge.isEmpty() && email.meetingStart.isValid()) {
        const QLocale locale(language);
        row.meetingTooltip = locale.toString(email.meetingStart.toLocalTime(), u"ddd d. MMM HH:mm"_s);
        if (email.meetingEnd.isValid())
            row.meetingTooltip += u" – "_s + locale.toString(email.meetingEnd.toLocalTime(), u"HH:mm"_s);
    }
    return row;
}

} // namespace

QList<InboxRow> buildInboxRows(const QList<mail::ThreadRow> &threads, const QDateTime &now, const QString &language,
                               const std::function<QString(const QString &)> &text)
{
    QList<InboxRow> rows;
    rows.reserve(threads.size());
    for (const mail::ThreadRow &thread : threads) {
        InboxRow row = rowFor(thread.latest(), false, now, language, text);
        // The prefixes keep thread, lone-mail and member keys apart, so apply() cannot confuse
        // them.
        row.key = thread.threadId.isEmpty() ? u"e:"_s + thread.latest().id : u"t:"_s + thread.threadId;
        row.emailCount = thread.emailCount;
        row.expanded = thread.expanded;
        rows.append(std::move(row));
        if (!thread.expanded)
            continue;
        // Member rows skip emails[0] and follow their head row directly, in list order.
        for (qsizetype i = 1; i < thread.emails.size(); ++i) {
            InboxRow member = rowFor(thread.emails[i], true, now, language, text);
            member.key = u"m:"_s + thread.emails[i].id;
            rows.append(std::move(member));
        }
    }
    return rows;
}

} // namespace velko
