/*
 * Holds the mail shown in the reading pane and turns it into QVariant maps and lists for the view:
 * header fields, conversation cards, the navigator, a summary and the body with its quoted parts.
 * show updates the pane from a list row without fetching; open also fetches the full mail in
 * runOpen, merges it over the list data, then loads matches, a linked deal and the conversation.
 * Every selection bumps m_ticket, and each asynchronous step compares its ticket with m_ticket
 * after resuming, so answers for an earlier selection are dropped. Body analysis runs on a worker
 * thread and is applied only while that body is still the one shown; the attachment, suggestion,
 * forward and relationship helpers report through their changed signals, which are passed on.
 */
#include "readingpane.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QLocale>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include "api.h"
#include "i18n/dictionaries.h"
#include "i18n/locales.h"
#include "inboxcontroller.h"
#include "mailtext.h"
#include "readingpanerules.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcPane, "velko.inbox.pane", QtInfoMsg)

namespace velko {

// The helpers get callbacks instead of values, so they read the current language and m_ticket each
// time they ask rather than the ones at construction.
ReadingPane::ReadingPane(ReadingPaneDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_attachments({m_deps.api, m_deps.bridge, m_deps.toasts, [this](const QString &key) { return text(key); },
                     [this] { return language(); }, [this] { return m_ticket; }})
    , m_suggestions({m_deps.api, m_deps.toasts, [this](const QString &key) { return text(key); },
                     [this] { return language(); }, m_deps.crmShown, [this] { return m_ticket; }})
    , m_forward({m_deps.api, m_deps.toasts, [this](const QString &key) { return text(key); }, [this] { return language(); }})
    , m_relationship(m_deps.api, [this] { return language(); })
{
    connect(&m_attachments, &MailAttachments::changed, this, &ReadingPane::attachmentsChanged);
    connect(&m_suggestions, &MailSuggestions::changed, this, &ReadingPane::suggestionsChanged);
    connect(&m_forward, &MailForward::changed, this, &ReadingPane::forwardChanged);
    connect(&m_relationship, &MailRelationship::changed, this, &ReadingPane::relationshipChanged);
    m_calendarDay = new CalendarDay({m_deps.api, m_deps.language, m_deps.today}, this);
    if (InboxController *inbox = m_deps.inbox) {
        connect(inbox, &InboxController::emailShown, this, &ReadingPane::show);
        connect(inbox, &InboxController::emailOpened, this, &ReadingPane::open);
        connect(inbox, &InboxController::selectionCleared, this, &ReadingPane::clear);
        connect(inbox, &InboxController::panelCloseRequested, this, &ReadingPane::closePanel);
        // Leaving the screen (or the account) leaves nothing of the mail behind.
        connect(inbox, &InboxController::activeChanged, this, [this] {
            if (!m_deps.inbox->isActive())
                clear();
        });
    }
}

ReadingPane::~ReadingPane() = default;

QString ReadingPane::language() const
{
    // Without a language provider the pane falls back to Danish.
    return m_deps.language ? m_deps.language() : u"da"_s;
}

QString ReadingPane::text(const QString &key) const
{
    return i18n::DictionarySet::builtIn().text(u"inbox"_s, key, language());
}

QVariantMap ReadingPane::email() const
{
    if (!m_email)
        return {};
    const mail::ListEmail &e = *m_email;
    const QLocale locale = i18n::locale(language());
    QVariantMap out;
    out.insert(u"id"_s, e.id);
    out.insert(u"subject"_s, e.subject.isEmpty() ? text(u"noSubject"_s) : e.subject);
    out.insert(u"sender"_s, e.sender());
    out.insert(u"fromName"_s, e.fromName);
    out.insert(u"fromEmail"_s, e.fromEmail);
    // When the mail has no recipient list, its single toEmail stands in.
    out.insert(u"to"_s, (e.to.isEmpty() ? QStringList{e.toEmail} : e.to).join(u", "_s));
    out.insert(u"cc"_s, e.cc.join(u", "_s));
    // Times are shown in local time; an invalid received time gives an empty date rather than a
    // formatted default.
    out.insert(u"date"_s, e.receivedAt.isValid() ? locale.toString(e.receivedAt.toLocalTime(), u"d. MMM yyyy HH:mm"_s) : QString());
    out.insert(u"isRead"_s, e.isRead);
    out.insert(u"priority"_s, e.priorityLevel);
    out.insert(u"messageType"_s, e.messageType);
    out.insert(u"meetingStatus"_s, e.meetingResponseStatus);
    out.insert(u"isMeeting"_s, e.messageType == u"meetingRequest"_s);
    out.insert(u"isCancelled"_s, e.messageType == u"meetingCancelled"_s);
    QString time;
    if (e.meetingStart.isValid()) {
        const QDateTime start = e.meetingStart.toLocalTime();
        time = locale.toString(start, u"ddd d. MMM HH:mm"_s);
        if (e.meetingEnd.isValid()) {
            const QDateTime end = e.meetingEnd.toLocalTime();
            // An end on the same day shows only its time, as in "10:00 – 11:00"; an end on another
            // day repeats the weekday, day and month.
            time += u" – "_s + (end.date() == start.date() ? locale.toString(end, u"HH:mm"_s)
                                                           : locale.toString(end, u"ddd d. MMM HH:mm"_s));
        }
    }
    out.insert(u"meetingTime"_s, time);
    return out;
}

QVariantList ReadingPane::conversation() const
{
    QVariantList out;
    const QLocale locale = i18n::locale(language());
    for (qsizetype i = 0; i < m_conversation.size(); ++i) {
        const mail::ListEmail &m = m_conversation[i];
        QVariantMap card;
        card.insert(u"id"_s, m.id);
        // Outgoing mail reads as "you"; otherwise the name, else the address, else the
        // unknown-sender text.
        card.insert(u"sender"_s, m.isOutgoing() ? text(u"you"_s)
                                                : (!m.fromName.isEmpty() ? m.fromName
                                                   : !m.fromEmail.isEmpty() ? m.fromEmail : text(u"unknownSender"_s)));
        card.insert(u"address"_s, m.isOutgoing() ? QString() : m.fromEmail);
        card.insert(u"date"_s, m.receivedAt.isValid() ? locale.toString(m.receivedAt.toLocalTime(), u"d. MMM yyyy HH:mm"_s) : QString());
        card.insert(u"text"_s, m.snippet); // replaced by the member's text once worked out
        // The first member is marked latest, and numbers count from 1.
        card.insert(u"latest"_s, i == 0);
        card.insert(u"number"_s, int(i + 1));
        out.append(card);
    }
    // Member texts replace the snippets index by index; when fewer texts exist than members, the
    // rest keep their snippet.
    for (qsizetype i = 0; i < out.size() && i < m_memberTexts.size(); ++i) {
        QVariantMap card = out[i].toMap();
        card.insert(u"text"_s, m_memberTexts[i]);
        out[i] = card;
    }
    return out;
}

QVariantList ReadingPane::navigator() const
{
    QVariantList out;
    // A single mail, or none, has no navigator.
    if (m_conversation.size() <= 1)
        return out;
    const QVariantList cards = conversation();
    // A -1 from navigatorEntries marks skipped members and becomes a gap entry; every other value
    // is an index into the conversation cards.
    for (const int index : mail::navigatorEntries(int(m_conversation.size()), m_currentMember)) {
        if (index < 0) {
            out.append(QVariantMap{{u"gap"_s, QVariant(true)}});
            continue;
        }
        // The cards built by conversation supply the sender and date text, so tooltips match what
        // the cards show.
        const QVariantMap card = cards.at(index).toMap();
        QVariantMap entry;
        entry.insert(u"gap"_s, false);
        entry.insert(u"index"_s, index);
        entry.insert(u"number"_s, index + 1);
        entry.insert(u"tooltip"_s, QString(card.value(u"sender"_s).toString() + u" - "_s + card.value(u"date"_s).toString()));
        entry.insert(u"current"_s, index == m_currentMember);
        out.append(entry);
    }
    return out;
}

QVariantMap ReadingPane::summary() const
{
    QVariantMap out;
    if (!m_email)
        return out;
    // A thread of more than one member gets a timeline with one line per member; a single mail
    // gets its summary or body text instead.
    if (m_conversation.size() > 1) {
        out.insert(u"title"_s, text(u"threadSummary"_s));
        out.insert(u"count"_s, text(u"messagesInThread"_s).replace(u"{n}"_s, QString::number(m_conversation.size())));
        out.insert(u"subject"_s, m_email->subject);
        QVariantList timeline;
        const QLocale locale = i18n::locale(language());
        for (const mail::ListEmail &m : m_conversation) {
            QString who = m.isOutgoing() ? text(u"youReplied"_s) : m.fromName;
            const QStringList words = who.split(u' ', Qt::SkipEmptyParts);
            // For incoming mail a name of three or more words keeps only its first word; shorter
            // names stay whole.
            if (!m.isOutgoing() && words.size() >= 3)
                who = words.first();
            // Without a stored summary only the first 65536 characters of the body are converted,
            // which bounds the work on a very large mail.
            QString line = !m.summary.isEmpty() ? m.summary : mail::bodyText(QStringView(m.body).left(64 * 1024));
            // A longer line becomes its first 197 characters plus "…", 198 in all.
            if (line.size() > 200)
                line = line.left(197) + u"…"_s;
            timeline.append(QVariantMap{{u"who"_s, who},
                                        {u"text"_s, line},
                                        {u"date"_s, locale.toString(m.receivedAt.toLocalTime(), u"d. MMM HH:mm"_s)}});
        }
        out.insert(u"timeline"_s, timeline);
        return out;
    }
    out.insert(u"title"_s, text(u"summaryTitle"_s));
    QString body = m_email->summary;
    // Without a summary the first 2000 characters of the body text are used; when both are empty
    // the no-summary text is shown.
    if (body.isEmpty())
        body = m_bodyText.left(2000);
    out.insert(u"text"_s, body.isEmpty() ? text(u"noSummary"_s) : body);
    return out;
}

// ---- Showing and opening ------------------------------------------------------------------

void ReadingPane::resetForSelection()
{
    // Clears the side lists and reply material of the selected mail and announces it once; the
    // body, conversation and mail itself are left as they are.
    m_attachments.clear();
    m_suggestions.clear();
    m_quickActions.clear();
    m_faqMatches.clear();
    m_knowledgeMatches.clear();
    m_websiteMatches.clear();
    m_draft.reset();
    m_linkedDeal.clear();
    m_replyTargetId.clear();
    Q_EMIT replyMaterialChanged();
}

void ReadingPane::loadSideLists(const QString &id, quint64 ticket)
{
    // Each load runs detached and is handed this selection's ticket; their results arrive through
    // the helpers' own signals.
    QCoro::connect(m_attachments.load(id, ticket), this, [] {});
    QCoro::connect(m_suggestions.count(id, ticket), this, [] {});
    QCoro::connect(loadQuickActions(id, ticket), this, [] {});
}

void ReadingPane::show(const mail::ListEmail &email)
{
    // Every call takes a new ticket, so work still running for the previous selection stops
    // applying its results.
    const quint64 ticket = ++m_ticket;
    // Showing the same mail again, as when its row is refreshed, keeps the conversation, mode and
    // side lists and only redraws the header and body.
    const bool sameMail = m_email && m_email->id == email.id;
    m_email = email;
    m_loadingBody = false;
    if (!sameMail) {
        m_conversation.clear();
        m_currentMember = 0;
        m_conversationThread.clear();
        resetForSelection();
        setMode(u"reading"_s);
    }
    setBody(email);
    Q_EMIT emailChanged();
    // Side lists load only for a different mail that has an id.
    if (!sameMail && !email.id.isEmpty())
        loadSideLists(email.id, ticket);
}

void ReadingPane::open(const mail::ListEmail &email, bool byIdOnly)
{
    const quint64 ticket = ++m_ticket;
    // Opening another member of the conversation already shown keeps the conversation and its body
    // and only moves the current member; this needs a matching thread id and more than one member.
    const bool sameConversation = !email.threadId.isEmpty() && email.threadId == m_conversationThread
                                  && m_conversation.size() > 1;
    const bool sameMail = m_email && m_email->id == email.id;
    m_detailFailed = false;
    m_detailError.clear();
    if (!sameConversation) {
        m_conversation.clear();
        m_currentMember = 0;
        m_conversationThread.clear();
        m_email = email;
        m_loadingBody = true;
        setBody(email);
    } else {
        m_email = email;
        // When no member has this id, the current member stays where it was.
        for (qsizetype i = 0; i < m_conversation.size(); ++i) {
            if (m_conversation.at(i).id == email.id)
                m_currentMember = int(i);
        }
    }
    if (!sameMail) {
        resetForSelection();
        setMode(u"reading"_s);
    }
    // Reply material is cleared and marked loading on every open, since runOpen delivers the draft
    // afresh.
    m_replyTargetId.clear();
    m_draft.reset();
    m_faqMatches.clear();
    m_knowledgeMatches.clear();
    m_websiteMatches.clear();
    m_linkedDeal.clear();
    m_replyLoading = true;
    Q_EMIT replyMaterialChanged();
    Q_EMIT emailChanged();
    // Within the same conversation the view scrolls to the chosen member; any other open starts at
    // the top.
    if (sameConversation) {
        Q_EMIT bodyChanged();
        Q_EMIT scrollToMember(m_currentMember);
    } else {
        Q_EMIT scrollToTop();
    }
    loadSideLists(email.id, ticket);
    QCoro::connect(runOpen(email, byIdOnly, ticket), this, [] {});
}

void ReadingPane::clear()
{
    // Bumping the ticket abandons every load still running for the mail being cleared.
    ++m_ticket;
    m_email.reset();
    m_conversation.clear();
    m_currentMember = 0;
    m_memberTexts.clear();
    m_conversationThread.clear();
    m_loadingBody = false;
    m_detailFailed = false;
    m_bodyKind = u"empty"_s;
    m_body.clear();
    m_bodyText.clear();
    m_parts.clear();
    resetForSelection();
    setMode(u"reading"_s);
    Q_EMIT bodyChanged();
    Q_EMIT emailChanged();
}

// The pane says why a mail did not open and asks again on the user's word.
void ReadingPane::retryDetail()
{
    if (!m_email)
        return;
    // A copy is passed so that open does not read its argument from m_email while assigning
    // m_email.
    const mail::ListEmail again = *m_email;
    open(again, false);
}

QCoro::Task<> ReadingPane::runOpen(mail::ListEmail listEmail, bool byIdOnly, quint64 ticket)
{
    QPointer<ReadingPane> self(this);
    const ApiResult answer = co_await m_deps.api->getEmail(listEmail.id);
    // A destroyed pane or a newer selection drops the answer.
    if (!self || ticket != m_ticket)
        co_return;
    if (!answer.ok || !answer.data.isObject()) {
        qCWarning(lcPane).noquote() << "[Inbox] Detail failed:" << answer.error;
        m_loadingBody = false;
        // An open by id alone reports with a toast instead of the pane's failure state; otherwise
        // the pane shows the error and retryDetail can ask again. An ok answer that is not an
        // object leaves the error text empty.
        m_detailFailed = !byIdOnly;
        m_detailError = answer.ok ? QString() : answer.error;
        m_replyLoading = false;
        Q_EMIT emailChanged();
        Q_EMIT replyMaterialChanged();
        if (byIdOnly && m_deps.toasts)
            m_deps.toasts->error(text(QLatin1String("notFound")));
        co_return;
    }
    const QJsonObject o = answer.data.toObject();
    mail::ListEmail opened = mail::ListEmail::fromJson(o, true);
    // Every field the answer lacks keeps the list mail's value.
    const auto keep = [](QString &field, const QString &old) {
        if (field.isEmpty())
            field = old;
    };
    keep(opened.id, listEmail.id);
    keep(opened.subject, listEmail.subject);
    keep(opened.fromName, listEmail.fromName);
    keep(opened.fromEmail, listEmail.fromEmail);
    keep(opened.toEmail, listEmail.toEmail);
    keep(opened.priorityLevel, listEmail.priorityLevel);
    keep(opened.threadId, listEmail.threadId);
    keep(opened.summary, listEmail.summary);
    keep(opened.snippet, listEmail.snippet);
    keep(opened.sourceEmail, listEmail.sourceEmail);
    keep(opened.messageType, listEmail.messageType);
    keep(opened.meetingEventId, listEmail.meetingEventId);
    keep(opened.meetingResponseStatus, listEmail.meetingResponseStatus);
    keep(opened.organizationId, listEmail.organizationId);
    keep(opened.provider, listEmail.provider);
    // Only a missing received_at keeps the list time; a present but unreadable one replaces it.
    if (!o.contains(QLatin1String("received_at")))
        opened.receivedAt = listEmail.receivedAt;
    // A mail read here stays read even when the answer was written before the read arrived.
    opened.isRead = opened.isRead || listEmail.isRead;
    if (!opened.meetingStart.isValid())
        opened.meetingStart = listEmail.meetingStart;
    if (!opened.meetingEnd.isValid())
        opened.meetingEnd = listEmail.meetingEnd;
    // These flags come from the answer only when it carries the key, since a missing boolean would
    // read as false.
    opened.hasDraft = o.contains(QLatin1String("has_draft")) ? opened.hasDraft : listEmail.hasDraft;
    opened.isReplied = o.contains(QLatin1String("is_replied")) ? opened.isReplied : listEmail.isReplied;
    // The larger thread count wins, so a stale answer cannot shrink a known thread.
    opened.threadCount = std::max(opened.threadCount, listEmail.threadCount);
    opened.labels = opened.labels.isEmpty() ? listEmail.labels : opened.labels;
    // Reading the answer took the first of body, markup and text; the pane prefers the markup.
    // Only when `body` won is the choice read again (a large body is megabytes to convert).
    if (mail::isBlank(opened.body) || !mail::isBlank(o.value(QLatin1String("body")).toString()))
        opened.body = mail::firstNonBlank(o, {QLatin1String("body_html"), QLatin1String("body_text"), QLatin1String("body")},
                                          listEmail.body);
    opened.updatePreview();
    const QJsonObject draft = o.value(QLatin1String("draft")).toObject();
    // Only a draft whose status is "draft" is offered; otherwise m_draft stays as open reset it.
    if (draft.value(QLatin1String("status")).toString() == QLatin1String("draft")) {
        QVariantMap pending;
        pending.insert(QLatin1String("id"), mail::idOf(draft.value(QLatin1String("id"))));
        pending.insert(QLatin1String("text"), mail::firstNonBlank(draft, {QLatin1String("reply_text"), QLatin1String("text")}, QString()));
        const QJsonObject metadata = draft.value(QLatin1String("metadata")).toObject();
        pending.insert(QLatin1String("faq"), metadata.value(QLatin1String("faq_tool_used")).toBool());
        pending.insert(QLatin1String("calendar"), metadata.value(QLatin1String("calendar_tool_used")).toBool());
        pending.insert(QLatin1String("knowledge"), metadata.value(QLatin1String("knowledge_tool_used")).toBool());
        pending.insert(QLatin1String("website"), metadata.value(QLatin1String("website_tool_used")).toBool());
        m_draft = pending;
    }
    m_email = opened;
    m_loadingBody = false;
    // The inbox list gets the merged mail, so its row reflects what the detail answer added.
    if (m_deps.inbox)
        m_deps.inbox->updateEmail(opened);
    // Passing true lets the body analysis go on to load the matches for this mail.
    setBody(opened, true);
    Q_EMIT emailChanged();
    Q_EMIT replyMaterialChanged();
    // A linked deal is looked up only when the CRM callback exists and returns true and the sender
    // has an address.
    if (m_deps.crmShown && m_deps.crmShown() && !opened.fromEmail.isEmpty())
        QCoro::connect(loadLinkedDeal(opened, ticket), this, [] {});
    // A thread the service says holds this mail alone has no conversation to show; asking
    // would fetch the whole mail a second time (megabytes, for a large one).
    const bool alone = o.contains(QLatin1String("thread_count")) && o.value(QLatin1String("thread_count")).toInt() == 1;
    // The conversation is awaited last, after the body and reply material are already shown.
    if (!opened.threadId.isEmpty() && !alone)
        co_await loadConversation(opened.id, opened.threadId, ticket);
}

void ReadingPane::setBody(const mail::ListEmail &email, bool withMatches)
{
    m_body = email.body;
    m_parts.clear();
    m_bodyText.clear();
    // Inside a conversation the kind stays "conversation"; otherwise a non-blank body is "pending"
    // until its analysis arrives.
    if (m_conversation.size() <= 1)
        m_bodyKind = mail::isBlank(m_body) ? u"empty"_s : u"pending"_s;
    Q_EMIT bodyChanged();
    // A blank body skips analysis unless matches are wanted, as after runOpen.
    if (mail::isBlank(m_body) && !withMatches)
        return;
    // The current ticket ties the analysis to this selection.
    QCoro::connect(prepareBody(email, m_ticket, withMatches), this, [] {});
}

QCoro::Task<> ReadingPane::prepareBody(mail::ListEmail email, quint64 ticket, bool withMatches)
{
    QPointer<ReadingPane> self(this);
    const QString body = email.body;
    // The analysis of a possibly large body runs on a worker thread through QtConcurrent, on a
    // local copy of the body.
    const BodyView view = co_await QtConcurrent::run(mail::analyseBody, body);
    if (!self || ticket != m_ticket)
        co_return;
    // open and its runOpen share one ticket and both call setBody, so the ticket alone cannot tell
    // them apart; comparing bodies keeps a late analysis of the list body from overwriting the
    // detail body.
    if (body == m_body)
        applyBodyView(view);
    // Matches load even when this view was not applied, using its match text.
    if (withMatches)
        co_await loadMatches(email, view.matchText, ticket);
}

void ReadingPane::applyBodyView(const BodyView &view)
{
    m_bodyText = view.text;
    m_parts.clear();
    // A conversation takes precedence over quoted parts: its members are shown instead.
    if (m_conversation.size() > 1) {
        m_bodyKind = u"conversation"_s;
    } else if (view.parts.size() > 1 && m_email) {
        m_bodyKind = u"parts"_s;
        for (qsizetype i = 0; i < view.parts.size(); ++i) {
            const mail::QuotedPart &p = view.parts[i];
            // A part without a sender in its header falls back to the address, then to the mail's
            // sender.
            const QString sender = !p.senderName.isEmpty() ? p.senderName
                                   : !p.senderEmail.isEmpty() ? p.senderEmail : m_email->sender();
            m_parts.append(QVariantMap{{u"id"_s, u"part-%1"_s.arg(i)},
                                       {u"sender"_s, sender},
                                       {u"address"_s, p.senderEmail},
                                       {u"date"_s, i == 0 && p.date.isEmpty() ? email().value(u"date"_s) : p.date},
                                       {u"text"_s, p.content.left(ShownTextLimit / 10)},
                                       {u"latest"_s, i == 0}});
        }
    } else if (mail::isBlank(m_body)) {
        m_bodyKind = u"empty"_s;
    } else {
        // A body that is neither a conversation, split into parts, nor blank is shown as markup or
        // as plain text, whichever the analysis found.
        m_bodyKind = view.html ? u"html"_s : u"text"_s;
    }
    Q_EMIT bodyChanged();
    Q_EMIT emailChanged();
}

} // namespace velko
