// What the reading pane does with the open mail: archive, delete, meeting answers, downloads,
// the suggested tasks, deals and bookings, the reply and forward panels, the relationship view.
#include "readingpane.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include "api.h"
#include "inboxcontroller.h"
#include "mailtext.h"
#include "readingpanerules.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

// ---- Actions ------------------------------------------------------------------------------

void ReadingPane::archive()
{
    if (m_email && m_deps.inbox)
        m_deps.inbox->archive(m_email->id);
}

void ReadingPane::remove()
{
    // Delete only works in the "reading" mode. While the reply or forward panel covers the pane,
    // the call does nothing. Archive has no such check.
    if (m_email && m_deps.inbox && m_mode == u"reading"_s)
        m_deps.inbox->remove(m_email->id);
}

void ReadingPane::respondToMeeting(const QString &status)
{
    // A second answer is refused while one is still in flight. The current status is saved so that
    // a failed answer can be rolled back.
    if (!m_email || m_meetingBusy)
        return;
    const QString previous = m_email->meetingResponseStatus;
    QCoro::connect(answerMeeting(m_email->id, status, previous), this, [] {});
}

QCoro::Task<> ReadingPane::answerMeeting(QString id, QString status, QString previous)
{
    // Only three statuses map to a service action. Any other status returns before anything is
    // changed, so the pane and the inbox list keep their old status.
    QString action;
    if (status == QLatin1String("accepted"))
        action = QLatin1String("accept");
    else if (status == QLatin1String("tentativelyAccepted"))
        action = QLatin1String("tentative");
    else if (status == QLatin1String("declined"))
        action = QLatin1String("decline");
    else
        co_return;
    // The pane can be destroyed while the request is awaited. After resuming, it is only touched
    // if this guard is still set.
    QPointer<ReadingPane> self(this);
    m_meetingBusy = true;
    // The change is optimistic. The pane and the inbox list show the new status before the service
    // answers, and emailChanged lets the view show the busy state at once.
    m_email->meetingResponseStatus = status;
    if (m_deps.inbox)
        m_deps.inbox->setMeetingStatus(id, status);
    Q_EMIT emailChanged();
    const Api::MeetingResponseOptions options;
    const ApiResult answer = co_await m_deps.api->respondToMeetingInvitation(id, action, options);
    if (!self)
        co_return;
    // The busy flag is cleared on success and on failure alike.
    m_meetingBusy = false;
    if (!answer.ok) {
        qCWarning(lcPane).noquote() << "[Inbox] Meeting response failed:" << answer.error;
        // During the await another mail may have been opened. The pane's status is only put back
        // if the same mail is still shown. The inbox list is always restored by id.
        if (m_email && m_email->id == id)
            m_email->meetingResponseStatus = previous;
        if (m_deps.inbox)
            m_deps.inbox->setMeetingStatus(id, previous);
    }
    // This is emitted on both paths, so the cleared busy flag and any restored status reach the
    // view.
    Q_EMIT emailChanged();
}

void ReadingPane::downloadAttachment(const QString &attachmentId)
{
    if (m_email)
        QCoro::connect(m_attachments.download(m_email->id, attachmentId), this, [] {});
}

// ---- Suggestions -------------------------------------------------------------------------

void ReadingPane::loadSuggestions()
{
    // The request carries the current open's number, which is the same m_ticket that every other
    // step of an open uses.
    if (m_email)
        QCoro::connect(m_suggestions.load(m_email->id, m_ticket), this, [] {});
}

void ReadingPane::extractTasks()
{
    if (m_email)
        QCoro::connect(m_suggestions.extract(m_email->id, m_ticket), this, [] {});
}

void ReadingPane::settle(MailSuggestions::Kind kind, const QString &id, bool accept)
{
    // This is shared by the six accept and reject wrappers below. Nothing happens when no mail is
    // open.
    if (m_email)
        QCoro::connect(m_suggestions.settle(m_email->id, kind, id, accept), this, [] {});
}

void ReadingPane::acceptTask(const QString &taskId) { settle(MailSuggestions::Kind::Task, taskId, true); }
void ReadingPane::rejectTask(const QString &taskId) { settle(MailSuggestions::Kind::Task, taskId, false); }
void ReadingPane::acceptDeal(const QString &dealId) { settle(MailSuggestions::Kind::Deal, dealId, true); }
void ReadingPane::rejectDeal(const QString &dealId) { settle(MailSuggestions::Kind::Deal, dealId, false); }
void ReadingPane::acceptBooking(const QString &id) { settle(MailSuggestions::Kind::Booking, id, true); }
void ReadingPane::rejectBooking(const QString &id) { settle(MailSuggestions::Kind::Booking, id, false); }

void ReadingPane::acceptAllTasks()
{
    if (m_email)
        QCoro::connect(m_suggestions.settleAllTasks(m_email->id, true), this, [] {});
}

void ReadingPane::rejectAllTasks()
{
    if (m_email)
        QCoro::connect(m_suggestions.settleAllTasks(m_email->id, false), this, [] {});
}

void ReadingPane::chooseReplyTarget(const QString &emailId)
{
    // Choosing the current target again clears it. For example, with target "a", choosing "a"
    // leaves no target.
    m_replyTargetId = m_replyTargetId == emailId ? QString() : emailId;
    // The current member moves to the matching conversation member even when the choice was just
    // cleared. Ids outside the conversation, such as "part-N" ids, leave it unchanged.
    for (qsizetype i = 0; i < m_conversation.size(); ++i) {
        if (m_conversation.at(i).id == emailId)
            m_currentMember = int(i);
    }
    Q_EMIT bodyChanged();
}

void ReadingPane::showMember(int index)
{
    // An index outside the conversation is ignored, with no signal and no scroll.
    if (index < 0 || index >= m_conversation.size())
        return;
    m_currentMember = index;
    Q_EMIT bodyChanged();
    Q_EMIT scrollToMember(index);
}

void ReadingPane::openCalendarDay()
{
    if (!m_email)
        return;
    // The calendar gets the subject and at most MatchTextLimit characters of the body.
    m_calendarDay->showFor(m_email->subject, QStringView(m_bodyText).left(MatchTextLimit));
}

ReadingPane::ReplyContext ReadingPane::replyContext() const
{
    // Every field starts from the opened mail. Each branch below only overrides what its chosen
    // message provides.
    ReplyContext out;
    if (!m_email)
        return out;
    const mail::ListEmail &opened = *m_email;
    out.emailId = opened.id;
    out.ownAddress = opened.sourceEmail;
    out.openedSender = opened.fromEmail;
    const auto fromMember = [&out](const mail::ListEmail &m) {
        out.message = draft::ReplyMessage{m.fromEmail, m.fromName, m.to, m.cc};
    };
    fromMember(opened);
    if (m_replyTargetId.startsWith(u"part-"_s)) {
        // The number after the five-character "part-" prefix picks the quoted part, so "part-2"
        // picks m_parts[2]. Text that is not a number gives 0 from toInt, which picks the first
        // part. An index out of range keeps the opened mail's recipients.
        const qsizetype index = m_replyTargetId.mid(5).toInt();
        if (index >= 0 && index < m_parts.size()) {
            const QVariantMap part = m_parts.at(index).toMap();
            out.targetSender = part.value(u"sender"_s).toString();
            out.targetContent = part.value(u"text"_s).toString();
            // A part with an address is answered to that address alone, with no to or cc.
            if (!part.value(u"address"_s).toString().isEmpty())
                out.message = draft::ReplyMessage{part.value(u"address"_s).toString(), out.targetSender, {}, {}};
        }
        return out;
    }
    if (!m_replyTargetId.isEmpty()) {
        for (qsizetype i = 0; i < m_conversation.size(); ++i) {
            const mail::ListEmail &m = m_conversation.at(i);
            if (m.id != m_replyTargetId)
                continue;
            // Generation requests now go to the chosen member's id. Its text comes from
            // m_memberTexts at the same index, or from its snippet when no text was prepared.
            out.emailId = m.id;
            out.targetSender = m.sender();
            out.targetContent = i < m_memberTexts.size() ? m_memberTexts.at(i) : m.snippet;
            fromMember(m);
            return out;
        }
        // The opened mail is chosen but not found among the members. The reply keeps the opened
        // mail's recipients and quotes its body, capped at MatchTextLimit.
        if (m_replyTargetId == opened.id) {
            out.targetSender = opened.sender();
            out.targetContent = m_bodyText.left(MatchTextLimit);
        }
        return out;
    }
    // With no target and more than one member, the recipients come from the first member. emailId
    // still names the opened mail.
    if (m_conversation.size() > 1)
        fromMember(m_conversation.first());
    return out;
}

void ReadingPane::showReply()
{
    if (m_email)
        setMode(u"reply"_s);
}

void ReadingPane::finishReply(bool sent)
{
    // Both are cleared whatever the mode. replyTargetId reaches the view through bodyChanged, and
    // draftPending through replyMaterialChanged.
    m_replyTargetId.clear();
    m_draft.reset();
    Q_EMIT bodyChanged();
    Q_EMIT replyMaterialChanged();
    if (m_mode == u"reply"_s)
        setMode(u"reading"_s);
    if (sent && m_deps.inbox)
        m_deps.inbox->reload();
}

// ---- Forward ------------------------------------------------------------------------------

void ReadingPane::setMode(const QString &mode)
{
    // Setting the same mode again emits nothing. Any mode other than "reading" tells the inbox
    // that a panel covers the pane.
    if (mode == m_mode)
        return;
    m_mode = mode;
    if (m_deps.inbox)
        m_deps.inbox->setPanelOpen(mode != u"reading"_s);
    Q_EMIT modeChanged();
}

void ReadingPane::openForward()
{
    if (!m_email)
        return;
    // The forward panel's state is set up before the mode change shows it.
    m_forward.start();
    setMode(u"forward"_s);
}

void ReadingPane::closePanel()
{
    setMode(u"reading"_s);
}

QString ReadingPane::forwardSubject() const
{
    return m_email ? m_forward.subject(*m_email) : QString();
}

QString ReadingPane::forwardBodyText() const
{
    return m_email ? m_forward.body(*m_email, email().value(u"date"_s).toString()) : QString();
}

void ReadingPane::sendForward()
{
    QCoro::connect(forward(), this, [] {});
}

QCoro::Task<> ReadingPane::forward()
{
    if (!m_email)
        co_return;
    QPointer<ReadingPane> self(this);
    // The date is the formatted value from email(). Only a successful send closes the panel and
    // reloads the list. A failed send leaves the panel open.
    const bool sent = co_await m_forward.send(*m_email, email().value(u"date"_s).toString());
    if (!self || !sent)
        co_return;
    setMode(QLatin1String("reading"));
    if (m_deps.inbox)
        m_deps.inbox->reload();
}

// ---- Relationship ---------------------------------------------------------------------------

void ReadingPane::openRelationship(const QString &address, const QString &name)
{
    // An empty address is ignored. The panel is filled before relationshipRequested asks the view
    // to open it.
    if (address.isEmpty())
        return;
    m_relationship.open(address, name);
    Q_EMIT relationshipRequested();
}

} // namespace velko
