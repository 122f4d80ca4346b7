#include "readingpane.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QLocale>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include "api.h"
#include "bridge.h"
#include "i18n/dictionaries.h"
#include "i18n/locales.h"
#include "inboxcontroller.h"
#include "mailtext.h"
#include "relationshipview.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcPane, "velko.inbox.pane", QtInfoMsg)

namespace velko {

namespace {

ReadingPane::BodyView analyse(const QString &body)
{
    ReadingPane::BodyView view;
    view.html = mail::looksLikeHtml(body);
    view.text = mail::bodyText(body, mail::TextForm::Paragraphs);
    view.parts = mail::splitQuotedParts(body);
    view.matchText = mail::bodyText(body, mail::TextForm::Flat).left(ReadingPane::MatchTextLimit);
    return view;
}

// Each member's own words: the earlier mails it quotes have cards of their own.
QList<QString> memberTexts(const QList<mail::ListEmail> &members)
{
    QList<QString> out;
    out.reserve(members.size());
    for (const mail::ListEmail &member : members) {
        const QStringView body = QStringView(member.body).left(2 * 1024 * 1024);
        const QList<mail::QuotedPart> parts = mail::splitQuotedParts(body);
        out.append(parts.isEmpty() ? QString() : parts.first().content.left(ReadingPane::ShownTextLimit / 10));
    }
    return out;
}

// Without copying: a body can be 20 MB.
bool isBlank(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

QString firstNonBlank(const QJsonObject &o, std::initializer_list<QLatin1StringView> keys, const QString &fallback)
{
    for (const QLatin1StringView key : keys) {
        const QString value = o.value(key).toString();
        if (!isBlank(value))
            return value;
    }
    return fallback;
}

QString domainOf(const QString &address)
{
    return address.section(u'@', 1).toLower();
}

QVariantMap dealOf(const QJsonValue &value)
{
    QJsonObject deal = value.toObject();
    if (deal.contains("deal"_L1))
        deal = deal.value("deal"_L1).toObject();
    if (mail::idOf(deal.value("id"_L1)).isEmpty())
        return {};
    QVariantMap out;
    out.insert(u"id"_s, mail::idOf(deal.value("id"_L1)));
    out.insert(u"title"_s, deal.value("title"_L1).toString());
    if (deal.value("win_score"_L1).isDouble())
        out.insert(u"winScore"_s, qRound(deal.value("win_score"_L1).toDouble()));
    return out;
}

QJsonArray listOf(const QJsonValue &answer, QLatin1StringView key)
{
    return answer.isArray() ? answer.toArray() : answer.toObject().value(key).toArray();
}

QLatin1StringView suggestionText(int kind, bool ok)
{
    static const char *const done[] = {"taskAdded", "dealCreated", "bookingAdded"};
    static const char *const failed[] = {"taskFailed", "dealFailed", "bookingFailed"};
    return QLatin1StringView(ok ? done[kind] : failed[kind]);
}

QJsonArray bytesAsNumbers(const QByteArray &bytes)
{
    QJsonArray out;
    for (const char byte : bytes)
        out.append(int(static_cast<unsigned char>(byte)));
    return out;
}

} // namespace

ReadingPane::ReadingPane(ReadingPaneDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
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
    out.insert(u"to"_s, (e.to.isEmpty() ? QStringList{e.toEmail} : e.to).join(u", "_s));
    out.insert(u"cc"_s, e.cc.join(u", "_s));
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
        card.insert(u"sender"_s, m.isOutgoing() ? text(u"you"_s)
                                                : (!m.fromName.isEmpty() ? m.fromName
                                                   : !m.fromEmail.isEmpty() ? m.fromEmail : text(u"unknownSender"_s)));
        card.insert(u"address"_s, m.isOutgoing() ? QString() : m.fromEmail);
        card.insert(u"date"_s, m.receivedAt.isValid() ? locale.toString(m.receivedAt.toLocalTime(), u"d. MMM yyyy HH:mm"_s) : QString());
        card.insert(u"text"_s, m.snippet); // replaced by the member's text once worked out
        card.insert(u"latest"_s, i == 0);
        card.insert(u"number"_s, int(i + 1));
        out.append(card);
    }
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
    if (m_conversation.size() <= 1)
        return out;
    const QVariantList cards = conversation();
    for (const int index : mail::navigatorEntries(int(m_conversation.size()), m_currentMember)) {
        if (index < 0) {
            out.append(QVariantMap{{u"gap"_s, QVariant(true)}});
            continue;
        }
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
    if (m_conversation.size() > 1) {
        out.insert(u"title"_s, text(u"threadSummary"_s));
        out.insert(u"count"_s, text(u"messagesInThread"_s).replace(u"{n}"_s, QString::number(m_conversation.size())));
        out.insert(u"subject"_s, m_email->subject);
        QVariantList timeline;
        const QLocale locale = i18n::locale(language());
        for (const mail::ListEmail &m : m_conversation) {
            QString who = m.isOutgoing() ? text(u"youReplied"_s) : m.fromName;
            const QStringList words = who.split(u' ', Qt::SkipEmptyParts);
            if (!m.isOutgoing() && words.size() >= 3)
                who = words.first();
            QString line = !m.summary.isEmpty() ? m.summary : mail::bodyText(QStringView(m.body).left(64 * 1024));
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
    if (body.isEmpty())
        body = m_bodyText.left(2000);
    out.insert(u"text"_s, body.isEmpty() ? text(u"noSummary"_s) : body);
    return out;
}

// ---- Showing and opening ------------------------------------------------------------------

void ReadingPane::resetForSelection()
{
    m_attachments.clear();
    m_taskCount = 0;
    m_tasks.clear();
    m_deals.clear();
    m_bookings.clear();
    m_quickActions.clear();
    m_faqMatches.clear();
    m_knowledgeMatches.clear();
    m_websiteMatches.clear();
    m_draft.reset();
    m_linkedDeal.clear();
    m_replyTargetId.clear();
    Q_EMIT attachmentsChanged();
    Q_EMIT suggestionsChanged();
    Q_EMIT replyMaterialChanged();
}

void ReadingPane::show(const mail::ListEmail &email)
{
    const quint64 ticket = ++m_ticket;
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
    if (!sameMail && !email.id.isEmpty()) {
        QCoro::connect(loadAttachments(email.id, ticket), this, [] {});
        QCoro::connect(countTasks(email.id, ticket), this, [] {});
        QCoro::connect(loadQuickActions(email.id, ticket), this, [] {});
    }
}

void ReadingPane::open(const mail::ListEmail &email, bool byIdOnly)
{
    const quint64 ticket = ++m_ticket;
    const bool sameConversation = !email.threadId.isEmpty() && email.threadId == m_conversationThread
                                  && m_conversation.size() > 1;
    const bool sameMail = m_email && m_email->id == email.id;
    if (!sameConversation) {
        m_conversation.clear();
        m_currentMember = 0;
        m_conversationThread.clear();
        m_email = email;
        m_loadingBody = true;
        setBody(email);
    } else {
        m_email = email;
        for (qsizetype i = 0; i < m_conversation.size(); ++i) {
            if (m_conversation.at(i).id == email.id)
                m_currentMember = int(i);
        }
    }
    if (!sameMail) {
        resetForSelection();
        setMode(u"reading"_s);
    }
    m_replyTargetId.clear();
    m_draft.reset();
    m_faqMatches.clear();
    m_knowledgeMatches.clear();
    m_websiteMatches.clear();
    m_linkedDeal.clear();
    m_replyLoading = true;
    Q_EMIT replyMaterialChanged();
    Q_EMIT emailChanged();
    if (sameConversation) {
        Q_EMIT bodyChanged();
        Q_EMIT scrollToMember(m_currentMember);
    } else {
        Q_EMIT scrollToTop();
    }
    QCoro::connect(loadAttachments(email.id, ticket), this, [] {});
    QCoro::connect(countTasks(email.id, ticket), this, [] {});
    QCoro::connect(loadQuickActions(email.id, ticket), this, [] {});
    QCoro::connect(runOpen(email, byIdOnly, ticket), this, [] {});
}

void ReadingPane::clear()
{
    ++m_ticket;
    m_email.reset();
    m_conversation.clear();
    m_currentMember = 0;
    m_memberTexts.clear();
    m_conversationThread.clear();
    m_loadingBody = false;
    m_bodyKind = u"empty"_s;
    m_body.clear();
    m_bodyText.clear();
    m_parts.clear();
    resetForSelection();
    setMode(u"reading"_s);
    Q_EMIT bodyChanged();
    Q_EMIT emailChanged();
}

QCoro::Task<> ReadingPane::runOpen(mail::ListEmail listEmail, bool byIdOnly, quint64 ticket)
{
    QPointer<ReadingPane> self(this);
    const ApiResult answer = co_await m_deps.api->getEmail(listEmail.id);
    if (!self || ticket != m_ticket)
        co_return;
    if (!answer.ok || !answer.data.isObject()) {
        qCWarning(lcPane).noquote() << "[Inbox] Detail failed:" << answer.error;
        m_loadingBody = false;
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
    if (!o.contains(QLatin1String("received_at")))
        opened.receivedAt = listEmail.receivedAt;
    // A mail read here stays read even when the answer was written before the read arrived.
    opened.isRead = opened.isRead || listEmail.isRead;
    if (!opened.meetingStart.isValid())
        opened.meetingStart = listEmail.meetingStart;
    if (!opened.meetingEnd.isValid())
        opened.meetingEnd = listEmail.meetingEnd;
    opened.hasDraft = o.contains(QLatin1String("has_draft")) ? opened.hasDraft : listEmail.hasDraft;
    opened.isReplied = o.contains(QLatin1String("is_replied")) ? opened.isReplied : listEmail.isReplied;
    opened.threadCount = std::max(opened.threadCount, listEmail.threadCount);
    opened.labels = opened.labels.isEmpty() ? listEmail.labels : opened.labels;
    opened.body = firstNonBlank(o, {QLatin1String("body_html"), QLatin1String("body_text"), QLatin1String("body")},
                                listEmail.body);
    opened.updatePreview();
    const QJsonObject draft = o.value(QLatin1String("draft")).toObject();
    if (draft.value(QLatin1String("status")).toString() == QLatin1String("draft")) {
        QVariantMap pending;
        pending.insert(QLatin1String("id"), mail::idOf(draft.value(QLatin1String("id"))));
        pending.insert(QLatin1String("text"), firstNonBlank(draft, {QLatin1String("reply_text"), QLatin1String("text")}, QString()));
        const QJsonObject metadata = draft.value(QLatin1String("metadata")).toObject();
        pending.insert(QLatin1String("faq"), metadata.value(QLatin1String("faq_tool_used")).toBool());
        pending.insert(QLatin1String("calendar"), metadata.value(QLatin1String("calendar_tool_used")).toBool());
        pending.insert(QLatin1String("knowledge"), metadata.value(QLatin1String("knowledge_tool_used")).toBool());
        pending.insert(QLatin1String("website"), metadata.value(QLatin1String("website_tool_used")).toBool());
        m_draft = pending;
    }
    m_email = opened;
    m_loadingBody = false;
    if (m_deps.inbox)
        m_deps.inbox->updateEmail(opened);
    setBody(opened, true);
    Q_EMIT emailChanged();
    Q_EMIT replyMaterialChanged();
    if (m_deps.crmShown && m_deps.crmShown() && !opened.fromEmail.isEmpty())
        QCoro::connect(loadLinkedDeal(opened, ticket), this, [] {});
    if (!opened.threadId.isEmpty())
        co_await loadConversation(opened.id, opened.threadId, ticket);
}

void ReadingPane::setBody(const mail::ListEmail &email, bool withMatches)
{
    m_body = email.body;
    m_parts.clear();
    m_bodyText.clear();
    if (m_conversation.size() <= 1)
        m_bodyKind = isBlank(m_body) ? u"empty"_s : u"pending"_s;
    Q_EMIT bodyChanged();
    if (isBlank(m_body) && !withMatches)
        return;
    QCoro::connect(prepareBody(email, m_ticket, withMatches), this, [] {});
}

QCoro::Task<> ReadingPane::prepareBody(mail::ListEmail email, quint64 ticket, bool withMatches)
{
    QPointer<ReadingPane> self(this);
    const QString body = email.body;
    const BodyView view = co_await QtConcurrent::run(analyse, body);
    if (!self || ticket != m_ticket)
        co_return;
    if (body == m_body)
        applyBodyView(view);
    if (withMatches)
        co_await loadMatches(email, view.matchText, ticket);
}

void ReadingPane::applyBodyView(const BodyView &view)
{
    m_bodyText = view.text;
    m_parts.clear();
    if (m_conversation.size() > 1) {
        m_bodyKind = u"conversation"_s;
    } else if (view.parts.size() > 1 && m_email) {
        m_bodyKind = u"parts"_s;
        for (qsizetype i = 0; i < view.parts.size(); ++i) {
            const mail::QuotedPart &p = view.parts[i];
            const QString sender = !p.senderName.isEmpty() ? p.senderName
                                   : !p.senderEmail.isEmpty() ? p.senderEmail : m_email->sender();
            m_parts.append(QVariantMap{{u"id"_s, u"part-%1"_s.arg(i)},
                                       {u"sender"_s, sender},
                                       {u"address"_s, p.senderEmail},
                                       {u"date"_s, i == 0 && p.date.isEmpty() ? email().value(u"date"_s) : p.date},
                                       {u"text"_s, p.content.left(ShownTextLimit / 10)},
                                       {u"latest"_s, i == 0}});
        }
    } else if (isBlank(m_body)) {
        m_bodyKind = u"empty"_s;
    } else {
        m_bodyKind = view.html ? u"html"_s : u"text"_s;
    }
    Q_EMIT bodyChanged();
    Q_EMIT emailChanged();
}

QCoro::Task<> ReadingPane::loadMatches(mail::ListEmail email, QString matchText, quint64 ticket)
{
    QPointer<ReadingPane> self(this);
    QJsonObject record;
    record.insert(QLatin1String("subject"), email.subject);
    record.insert(QLatin1String("body"), matchText);
    record.insert(QLatin1String("email_id"), email.id);
    record.insert(QLatin1String("limit"), 5);
    QCoro::Task<ApiResult> faq = m_deps.api->matchFAQs(record);
    QCoro::Task<ApiResult> knowledge = m_deps.api->matchKnowledgeDocuments(record);
    QCoro::Task<ApiResult> website = m_deps.api->matchWebsitePages(record);
    const ApiResult faqs = co_await std::move(faq);
    const ApiResult passages = co_await std::move(knowledge);
    const ApiResult pages = co_await std::move(website);
    if (!self)
        co_return;
    if (ticket == m_ticket) {
        const QLatin1StringView matches("matches");
        m_faqMatches = faqs.ok ? listOf(faqs.data, matches).toVariantList() : QVariantList();
        m_knowledgeMatches = passages.ok ? listOf(passages.data, matches).toVariantList() : QVariantList();
        m_websiteMatches = pages.ok ? listOf(pages.data, matches).toVariantList() : QVariantList();
    }
    m_replyLoading = false;
    Q_EMIT replyMaterialChanged();
}

QCoro::Task<> ReadingPane::loadConversation(QString id, QString threadId, quint64 ticket)
{
    QPointer<ReadingPane> self(this);
    const ApiResult answer = co_await m_deps.api->getEmailThread(id);
    if (!self || ticket != m_ticket || !m_email)
        co_return;
    if (!answer.ok) {
        qCWarning(lcPane).noquote() << "[Inbox] Conversation failed:" << answer.error;
        co_return;
    }
    mail::ListEmail context = *m_email;
    QList<mail::ListEmail> members = mail::ListEmail::threadMembers(answer.data, context, threadId, text(QLatin1String("you")));
    if (members.size() <= 1)
        co_return; // the single-mail view and its quoted parts stay
    for (mail::ListEmail &m : members)
        m.sourceEmail = context.sourceEmail;
    std::stable_sort(members.begin(), members.end(), [](const mail::ListEmail &a, const mail::ListEmail &b) {
        return a.receivedAt > b.receivedAt;
    });
    const QList<QString> texts = co_await QtConcurrent::run(memberTexts, members);
    if (!self || ticket != m_ticket)
        co_return;
    m_conversation = members;
    m_memberTexts = texts;
    m_currentMember = 0;
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (members.at(i).id == id)
            m_currentMember = int(i);
    }
    m_conversationThread = threadId;
    m_bodyKind = QLatin1String("conversation");
    Q_EMIT bodyChanged();
    Q_EMIT emailChanged();
}

QCoro::Task<> ReadingPane::loadLinkedDeal(mail::ListEmail email, quint64 ticket)
{
    QPointer<ReadingPane> self(this);
    const ApiResult byMail = co_await m_deps.api->getDealByIncomingEmailId(email.id);
    if (!self || ticket != m_ticket)
        co_return;
    QVariantMap deal = byMail.ok ? dealOf(byMail.data) : QVariantMap();
    if (deal.isEmpty() && !email.sourceEmail.isEmpty() && !email.fromEmail.isEmpty()
        && domainOf(email.sourceEmail) != domainOf(email.fromEmail)) {
        const ApiResult bySender = co_await m_deps.api->getDealByCustomerEmail(email.fromEmail);
        if (!self || ticket != m_ticket)
            co_return;
        deal = bySender.ok ? dealOf(bySender.data) : QVariantMap();
    }
    m_linkedDeal = deal;
    Q_EMIT emailChanged();
}

QCoro::Task<> ReadingPane::loadQuickActions(QString id, quint64 ticket)
{
    QPointer<ReadingPane> self(this);
    m_quickLoading = true;
    const ApiResult answer = co_await m_deps.api->getQuickActions(id);
    if (!self || ticket != m_ticket)
        co_return;
    m_quickLoading = false;
    if (answer.ok) {
        m_quickActions = listOf(answer.data, QLatin1String("actions")).toVariantList();
    } else {
        QVariantMap acknowledge;
        acknowledge.insert(QLatin1String("action"), QLatin1String("acknowledge"));
        acknowledge.insert(QLatin1String("label"), text(QLatin1String("ackAction")));
        acknowledge.insert(QLatin1String("icon"), QLatin1String("thumbs-up"));
        QVariantMap schedule;
        schedule.insert(QLatin1String("action"), QLatin1String("schedule"));
        schedule.insert(QLatin1String("label"), text(QLatin1String("scheduleAction")));
        schedule.insert(QLatin1String("icon"), QLatin1String("calendar"));
        m_quickActions = {acknowledge, schedule};
    }
    Q_EMIT replyMaterialChanged();
}

QVariantList ReadingPane::replyEntries() const
{
    QVariantList out;
    // The level from which an entry shows its icon only.
    static const QHash<QString, int> iconFrom{{u"auto"_s, 7}, {u"notes"_s, 6}, {u"faq"_s, 6}, {u"calendar"_s, 5},
                                              {u"knowledge"_s, 4}, {u"website"_s, 3}, {u"none"_s, 8}};
    const auto entry = [this](const QString &kind, const QString &labelKey, const QString &icon, const QString &tone,
                              int count = 0) {
        return QVariantMap{{u"kind"_s, kind}, {u"label"_s, text(labelKey)}, {u"icon"_s, icon},
                           {u"tone"_s, tone}, {u"count"_s, count}, {u"iconFrom"_s, iconFrom.value(kind, 2)}};
    };
    out.append(entry(u"auto"_s, u"aiAuto"_s, u"stars"_s, u"accent"_s));
    out.append(entry(u"notes"_s, u"fromNotes"_s, u"pencil-square"_s, u"neutral"_s));
    if (!m_faqMatches.isEmpty())
        out.append(entry(u"faq"_s, u"faq"_s, u"book"_s, u"purple"_s, int(m_faqMatches.size())));
    if (draft::offersCalendar(m_quickActions))
        out.append(entry(u"calendar"_s, u"calendar"_s, u"calendar"_s, u"orange"_s));
    if (!m_knowledgeMatches.isEmpty())
        out.append(entry(u"knowledge"_s, u"knowledge"_s, u"book"_s, u"teal"_s, int(m_knowledgeMatches.size())));
    if (!m_websiteMatches.isEmpty())
        out.append(entry(u"website"_s, u"website"_s, u"globe"_s, u"rose"_s, int(m_websiteMatches.size())));
    const bool crm = m_deps.crmShown && m_deps.crmShown();
    int others = 0;
    for (const QVariant &value : m_quickActions) {
        const QVariantMap a = value.toMap();
        const QString action = a.value(u"action"_s).toString();
        if (draft::coveredByFixedEntries(a, crm))
            continue;
        if (++others > 6)
            break;
        QString tone = u"neutral"_s;
        if (action == u"customer"_s || action == u"customer_info"_s)
            tone = u"blue"_s;
        else if (action == u"deal"_s || action == u"deal_info"_s)
            tone = u"green"_s;
        else if (action == u"task"_s || action == u"create_task"_s)
            tone = u"orange"_s;
        else if (action == u"document_search"_s)
            tone = u"teal"_s;
        static const QHash<QString, QString> icons{{u"check-circle"_s, u"check-circle-fill"_s},
                                                   {u"question"_s, u"question-circle"_s},
                                                   {u"send"_s, u"send"_s},
                                                   {u"thumbs-up"_s, u"check2"_s},
                                                   {u"sticky-note"_s, u"pencil-square"_s}};
        out.append(QVariantMap{{u"kind"_s, u"action"_s},
                               {u"action"_s, action},
                               {u"label"_s, a.value(u"label"_s).toString()},
                               {u"icon"_s, icons.value(a.value(u"icon"_s).toString(), u"chat-left-text"_s)},
                               {u"tone"_s, tone},
                               {u"count"_s, 0},
                               {u"iconFrom"_s, 2}});
    }
    if (m_quickActions.isEmpty() && m_faqMatches.isEmpty() && m_knowledgeMatches.isEmpty() && m_websiteMatches.isEmpty())
        out.append(entry(u"none"_s, u"noReplySuggestions"_s, QString(), u"neutral"_s));
    return out;
}

int ReadingPane::replyBarLevel(qreal w)
{
    static constexpr int steps[] = {580, 480, 400, 340, 280, 220, 160};
    for (int level = 0; level < 7; ++level) {
        if (w >= steps[level])
            return level;
    }
    return 7;
}

void ReadingPane::setPaneWidth(qreal width)
{
    const int level = replyBarLevel(width);
    if (level == m_replyLevel)
        return;
    m_replyLevel = level;
    Q_EMIT replyLevelChanged();
}

// ---- Actions ------------------------------------------------------------------------------

void ReadingPane::archive()
{
    if (m_email && m_deps.inbox)
        m_deps.inbox->archive(m_email->id);
}

void ReadingPane::remove()
{
    if (m_email && m_deps.inbox && m_mode == u"reading"_s)
        m_deps.inbox->remove(m_email->id);
}

void ReadingPane::respondToMeeting(const QString &status)
{
    if (!m_email || m_meetingBusy)
        return;
    const QString previous = m_email->meetingResponseStatus;
    QCoro::connect(answerMeeting(m_email->id, status, previous), this, [] {});
}

QCoro::Task<> ReadingPane::answerMeeting(QString id, QString status, QString previous)
{
    QString action;
    if (status == QLatin1String("accepted"))
        action = QLatin1String("accept");
    else if (status == QLatin1String("tentativelyAccepted"))
        action = QLatin1String("tentative");
    else if (status == QLatin1String("declined"))
        action = QLatin1String("decline");
    else
        co_return;
    QPointer<ReadingPane> self(this);
    m_meetingBusy = true;
    m_email->meetingResponseStatus = status;
    if (m_deps.inbox)
        m_deps.inbox->setMeetingStatus(id, status);
    Q_EMIT emailChanged();
    const Api::MeetingResponseOptions options;
    const ApiResult answer = co_await m_deps.api->respondToMeetingInvitation(id, action, options);
    if (!self)
        co_return;
    m_meetingBusy = false;
    if (!answer.ok) {
        qCWarning(lcPane).noquote() << "[Inbox] Meeting response failed:" << answer.error;
        if (m_email && m_email->id == id)
            m_email->meetingResponseStatus = previous;
        if (m_deps.inbox)
            m_deps.inbox->setMeetingStatus(id, previous);
    }
    Q_EMIT emailChanged();
}

void ReadingPane::setAttachmentBusy(const QString &id, bool busy)
{
    for (QVariant &value : m_attachments) {
        QVariantMap a = value.toMap();
        if (a.value(u"id"_s).toString() == id) {
            a.insert(u"busy"_s, busy);
            value = a;
        }
    }
    Q_EMIT attachmentsChanged();
}

QCoro::Task<> ReadingPane::loadAttachments(QString id, quint64 ticket)
{
    QPointer<ReadingPane> self(this);
    const ApiResult answer = co_await m_deps.api->getAttachments(id);
    if (!self || ticket != m_ticket)
        co_return;
    QVariantList list;
    if (answer.ok) {
        const QString lang = language();
        for (const QJsonValue &value : listOf(answer.data, QLatin1String("attachments"))) {
            const QJsonObject a = value.toObject();
            QVariantMap item;
            item.insert(QLatin1String("id"), mail::idOf(a.value(QLatin1String("id"))));
            item.insert(QLatin1String("name"), a.value(QLatin1String("filename")).toString());
            item.insert(QLatin1String("size"), mail::sizeText(qint64(a.value(QLatin1String("size")).toDouble()), lang));
            item.insert(QLatin1String("busy"), false);
            list.append(item);
        }
    }
    m_attachments = list;
    Q_EMIT attachmentsChanged();
}

void ReadingPane::downloadAttachment(const QString &attachmentId)
{
    if (m_email)
        QCoro::connect(download(m_email->id, attachmentId), this, [] {});
}

QCoro::Task<> ReadingPane::download(QString emailId, QString attachmentId)
{
    QString name;
    for (const QVariant &value : std::as_const(m_attachments)) {
        if (value.toMap().value(QLatin1String("id")).toString() == attachmentId)
            name = value.toMap().value(QLatin1String("name")).toString();
    }
    QPointer<ReadingPane> self(this);
    setAttachmentBusy(attachmentId, true);
    const ApiBlob blob = co_await m_deps.api->downloadAttachment(emailId, attachmentId);
    if (!self)
        co_return;
    bool saved = false;
    if (blob.result.ok && m_deps.bridge) {
        QJsonObject args;
        args.insert(QLatin1String("filename"), mail::safeAttachmentName(name));
        args.insert(QLatin1String("data"), bytesAsNumbers(blob.data));
        const BridgeResult result = co_await m_deps.bridge->invoke(QLatin1String("save_file_to_downloads"), args);
        if (!self)
            co_return;
        saved = result.ok;
        if (!result.ok)
            qCWarning(lcPane).noquote() << "[Inbox] Saving the attachment failed:" << result.error;
    } else {
        qCWarning(lcPane).noquote() << "[Inbox] Attachment download failed:" << blob.result.error;
    }
    setAttachmentBusy(attachmentId, false);
    if (m_deps.toasts) {
        if (saved)
            m_deps.toasts->success(text(QLatin1String("fileDownloaded")));
        else
            m_deps.toasts->error(text(QLatin1String("downloadFailed")));
    }
}

// ---- Suggestions -------------------------------------------------------------------------

QCoro::Task<> ReadingPane::countTasks(QString id, quint64 ticket)
{
    QPointer<ReadingPane> self(this);
    const ApiResult answer = co_await m_deps.api->getSuggestedTasks(id);
    if (!self || ticket != m_ticket)
        co_return;
    m_taskCount = answer.ok ? int(listOf(answer.data, QLatin1String("suggested_tasks")).size()) : 0;
    Q_EMIT suggestionsChanged();
}

void ReadingPane::loadSuggestions()
{
    if (m_email)
        QCoro::connect(loadSuggestionLists(m_email->id, m_ticket), this, [] {});
}

QCoro::Task<> ReadingPane::loadSuggestionLists(QString id, quint64 ticket)
{
    QPointer<ReadingPane> self(this);
    m_suggestionsLoading = true;
    Q_EMIT suggestionsChanged();
    const bool crm = m_deps.crmShown && m_deps.crmShown();
    QCoro::Task<ApiResult> tasksAsked = m_deps.api->getSuggestedTasks(id);
    QCoro::Task<ApiResult> bookingsAsked = m_deps.api->getSuggestedBookings(id);
    const ApiResult tasks = co_await std::move(tasksAsked);
    const ApiResult bookings = co_await std::move(bookingsAsked);
    ApiResult deals = ApiResult::success(QJsonArray());
    if (crm)
        deals = co_await m_deps.api->getSuggestedDeals(id);
    if (!self || ticket != m_ticket)
        co_return;
    m_suggestionsLoading = false;
    const QString lang = language();
    const QLocale locale = i18n::locale(lang);
    const QDate today = QDate::currentDate();
    const auto dayText = [&](const QDate &date) {
        if (date == today)
            return text(QLatin1String("today"));
        if (date == today.addDays(1))
            return text(QLatin1String("tomorrow"));
        return locale.toString(date, QLatin1String("d. MMM"));
    };
    m_tasks.clear();
    for (const QJsonValue &value : listOf(tasks.data, QLatin1String("suggested_tasks"))) {
        const QJsonObject t = value.toObject();
        QVariantMap task;
        task.insert(QLatin1String("id"), mail::idOf(t.value(QLatin1String("id"))));
        task.insert(QLatin1String("text"), t.value(QLatin1String("task_description")).toString());
        const QDateTime due = mail::dateOf(t.value(QLatin1String("due_date")));
        const QDate dueDate = due.isValid() ? due.toLocalTime().date()
                                            : QDate::fromString(t.value(QLatin1String("due_date")).toString(), Qt::ISODate);
        task.insert(QLatin1String("due"), dueDate.isValid() ? dayText(dueDate) : QString());
        const QString priority = t.value(QLatin1String("priority")).toString();
        task.insert(QLatin1String("priority"), priority.isEmpty() ? QString() : text(QLatin1String("priority.") + priority));
        m_tasks.append(task);
    }
    m_deals.clear();
    for (const QJsonValue &value : listOf(deals.data, QLatin1String("suggested_deals"))) {
        const QJsonObject d = value.toObject();
        QVariantMap deal;
        deal.insert(QLatin1String("id"), mail::idOf(d.value(QLatin1String("id"))));
        deal.insert(QLatin1String("title"), d.value(QLatin1String("title")).toString());
        const QString currency = d.value(QLatin1String("currency")).toString();
        deal.insert(QLatin1String("value"), locale.toCurrencyString(d.value(QLatin1String("value")).toDouble(),
                                                                     currency.isEmpty() ? QString(QLatin1String("DKK")) : currency, 0));
        deal.insert(QLatin1String("customer"), d.value(QLatin1String("customer_name")).toString());
        deal.insert(QLatin1String("stage"), d.value(QLatin1String("stage")).toString());
        deal.insert(QLatin1String("reason"), d.value(QLatin1String("reason")).toString());
        m_deals.append(deal);
    }
    m_bookings.clear();
    for (const QJsonValue &value : listOf(bookings.data, QLatin1String("suggested_bookings"))) {
        const QJsonObject b = value.toObject();
        QVariantMap booking;
        booking.insert(QLatin1String("id"), mail::idOf(b.value(QLatin1String("id"))));
        booking.insert(QLatin1String("title"), b.value(QLatin1String("title")).toString());
        const QDateTime start = mail::dateOf(b.value(QLatin1String("start_time"))).toLocalTime();
        const QDateTime end = mail::dateOf(b.value(QLatin1String("end_time"))).toLocalTime();
        booking.insert(QLatin1String("time"), start.isValid() ? dayText(start.date()) + QLatin1String(", ")
                                                                    + locale.toString(start.time(), QLatin1String("HH:mm"))
                                                                    + QLatin1String(" - ") + locale.toString(end.time(), QLatin1String("HH:mm"))
                                                              : QString());
        booking.insert(QLatin1String("location"), b.value(QLatin1String("location")).toString());
        QStringList attendees;
        for (const QJsonValue &a : b.value(QLatin1String("attendees")).toArray())
            attendees.append(a.toString());
        booking.insert(QLatin1String("attendees"), attendees.isEmpty() ? QString()
                                                                       : text(QLatin1String("attendees")) + QLatin1String(": ") + attendees.join(QLatin1String(", ")));
        m_bookings.append(booking);
    }
    m_taskCount = int(m_tasks.size());
    Q_EMIT suggestionsChanged();
}

void ReadingPane::acceptTask(const QString &taskId) { QCoro::connect(settle(Suggestion::Task, taskId, true), this, [] {}); }
void ReadingPane::rejectTask(const QString &taskId) { QCoro::connect(settle(Suggestion::Task, taskId, false), this, [] {}); }
void ReadingPane::acceptDeal(const QString &dealId) { QCoro::connect(settle(Suggestion::Deal, dealId, true), this, [] {}); }
void ReadingPane::rejectDeal(const QString &dealId) { QCoro::connect(settle(Suggestion::Deal, dealId, false), this, [] {}); }
void ReadingPane::acceptBooking(const QString &id) { QCoro::connect(settle(Suggestion::Booking, id, true), this, [] {}); }
void ReadingPane::rejectBooking(const QString &id) { QCoro::connect(settle(Suggestion::Booking, id, false), this, [] {}); }
void ReadingPane::acceptAllTasks() { QCoro::connect(settleAllTasks(true), this, [] {}); }
void ReadingPane::rejectAllTasks() { QCoro::connect(settleAllTasks(false), this, [] {}); }

QCoro::Task<> ReadingPane::settle(Suggestion kind, QString id, bool accept)
{
    if (!m_email || !m_suggestionBusy.isEmpty())
        co_return;
    QPointer<ReadingPane> self(this);
    const QString emailId = m_email->id;
    const quint64 ticket = m_ticket;
    m_suggestionBusy = id;
    Q_EMIT suggestionsChanged();
    ApiResult answer;
    if (kind == Suggestion::Task) {
        if (accept)
            answer = co_await m_deps.api->acceptSuggestedTask(emailId, id);
        else
            answer = co_await m_deps.api->rejectSuggestedTask(emailId, id);
    } else if (kind == Suggestion::Deal) {
        if (accept)
            answer = co_await m_deps.api->acceptSuggestedDeal(id);
        else
            answer = co_await m_deps.api->rejectSuggestedDeal(id);
    } else {
        if (accept)
            answer = co_await m_deps.api->acceptSuggestedBooking(id);
        else
            answer = co_await m_deps.api->rejectSuggestedBooking(id);
    }
    if (!self)
        co_return;
    m_suggestionBusy.clear();
    QVariantList &list = kind == Suggestion::Task ? m_tasks : kind == Suggestion::Deal ? m_deals : m_bookings;
    if (answer.ok && ticket == m_ticket) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].toMap().value(QLatin1String("id")).toString() == id) {
                list.removeAt(i);
                break;
            }
        }
    }
    Q_EMIT suggestionsChanged();
    if (!accept) {
        if (!answer.ok)
            qCWarning(lcPane).noquote() << "[Inbox] Rejecting a suggestion failed:" << answer.error;
        co_return;
    }
    if (m_deps.toasts) {
        if (answer.ok)
            m_deps.toasts->success(text(suggestionText(int(kind), true)));
        else
            m_deps.toasts->error(text(suggestionText(int(kind), false)), answer.error);
    }
    if (answer.ok && ticket == m_ticket)
        co_await countTasks(emailId, ticket);
}

QCoro::Task<> ReadingPane::settleAllTasks(bool accept)
{
    if (!m_email || !m_suggestionBusy.isEmpty())
        co_return;
    QPointer<ReadingPane> self(this);
    const QString emailId = m_email->id;
    const quint64 ticket = m_ticket;
    const int shown = int(m_tasks.size());
    m_suggestionBusy = QLatin1String("*");
    Q_EMIT suggestionsChanged();
    ApiResult answer;
    if (accept)
        answer = co_await m_deps.api->acceptAllSuggestedTasks(emailId);
    else
        answer = co_await m_deps.api->rejectAllSuggestedTasks(emailId);
    if (!self)
        co_return;
    m_suggestionBusy.clear();
    if (answer.ok && ticket == m_ticket)
        m_tasks.clear();
    Q_EMIT suggestionsChanged();
    if (!accept)
        co_return;
    if (m_deps.toasts) {
        if (answer.ok)
            m_deps.toasts->success(QString::number(shown) + QLatin1Char(' ') + text(QLatin1String("tasksAdded")));
        else
            m_deps.toasts->error(text(QLatin1String("tasksFailed")), answer.error);
    }
    if (answer.ok && ticket == m_ticket)
        co_await countTasks(emailId, ticket);
}

void ReadingPane::chooseReplyTarget(const QString &emailId)
{
    m_replyTargetId = m_replyTargetId == emailId ? QString() : emailId;
    for (qsizetype i = 0; i < m_conversation.size(); ++i) {
        if (m_conversation.at(i).id == emailId)
            m_currentMember = int(i);
    }
    Q_EMIT bodyChanged();
}

void ReadingPane::showMember(int index)
{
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
    m_calendarDay->showFor(m_email->subject, QStringView(m_bodyText).left(MatchTextLimit));
}

ReadingPane::ReplyContext ReadingPane::replyContext() const
{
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
        const qsizetype index = m_replyTargetId.mid(5).toInt();
        if (index >= 0 && index < m_parts.size()) {
            const QVariantMap part = m_parts.at(index).toMap();
            out.targetSender = part.value(u"sender"_s).toString();
            out.targetContent = part.value(u"text"_s).toString();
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
            out.emailId = m.id;
            out.targetSender = m.sender();
            out.targetContent = i < m_memberTexts.size() ? m_memberTexts.at(i) : m.snippet;
            fromMember(m);
            return out;
        }
        if (m_replyTargetId == opened.id) {
            out.targetSender = opened.sender();
            out.targetContent = m_bodyText.left(MatchTextLimit);
        }
        return out;
    }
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
    m_forwardTo.clear();
    m_forwardCc.clear();
    m_forwardMessage.clear();
    m_forwardError.clear();
    m_forwardSending = false;
    Q_EMIT forwardChanged();
    setMode(u"forward"_s);
}

void ReadingPane::closePanel()
{
    setMode(u"reading"_s);
}

void ReadingPane::setForwardTo(const QString &value)
{
    if (value == m_forwardTo)
        return;
    m_forwardTo = value;
    Q_EMIT forwardChanged();
}

void ReadingPane::setForwardCc(const QString &value)
{
    if (value == m_forwardCc)
        return;
    m_forwardCc = value;
    Q_EMIT forwardChanged();
}

void ReadingPane::setForwardMessage(const QString &value)
{
    if (value == m_forwardMessage)
        return;
    m_forwardMessage = value;
    Q_EMIT forwardChanged();
}

QString ReadingPane::forwardSubject() const
{
    return m_email ? mail::forwardSubject(m_email->subject, language()) : QString();
}

QString ReadingPane::forwardBodyText() const
{
    if (!m_email)
        return {};
    const QVariantMap shown = email();
    const QString from = m_email->fromName.isEmpty() ? m_email->fromEmail
                                                     : m_email->fromName + u" <"_s + m_email->fromEmail + u'>';
    return mail::forwardBody(m_forwardMessage, {from, shown.value(u"date"_s).toString(), m_email->subject, m_email->body},
                             language());
}

void ReadingPane::sendForward()
{
    QCoro::connect(forward(), this, [] {});
}

QCoro::Task<> ReadingPane::forward()
{
    if (!m_email || m_forwardSending)
        co_return;
    const QString to = m_forwardTo.trimmed();
    const QString cc = m_forwardCc.trimmed();
    if (!mail::isValidAddress(to) || (!cc.isEmpty() && !mail::isValidAddress(cc))) {
        m_forwardError = text(QLatin1String("invalidEmail"));
        Q_EMIT forwardChanged();
        co_return;
    }
    QPointer<ReadingPane> self(this);
    m_forwardError.clear();
    m_forwardSending = true;
    Q_EMIT forwardChanged();
    QJsonObject record;
    record.insert(QLatin1String("to"), to);
    if (!cc.isEmpty())
        record.insert(QLatin1String("cc"), cc);
    record.insert(QLatin1String("subject"), forwardSubject());
    record.insert(QLatin1String("body"), forwardBodyText());
    const ApiResult answer = co_await m_deps.api->sendEmail(record);
    if (!self)
        co_return;
    m_forwardSending = false;
    if (!answer.ok) {
        m_forwardError = text(QLatin1String("sendFailed"));
        Q_EMIT forwardChanged();
        co_return;
    }
    Q_EMIT forwardChanged();
    setMode(QLatin1String("reading"));
    if (m_deps.toasts)
        m_deps.toasts->success(text(QLatin1String("forwarded")), text(QLatin1String("forwardedText")));
    if (m_deps.inbox)
        m_deps.inbox->reload();
}

// ---- Relationship ---------------------------------------------------------------------------

void ReadingPane::openRelationship(const QString &address, const QString &name)
{
    if (address.isEmpty())
        return;
    m_relationshipName = name;
    QCoro::connect(loadRelationship(address), this, [] {});
    Q_EMIT relationshipRequested();
}

QVariantMap ReadingPane::relationshipView() const
{
    return mail::relationshipView(QJsonObject::fromVariantMap(m_relationship), QJsonObject::fromVariantMap(m_customer),
                                  m_relationshipAddress, m_relationshipName, language());
}

void ReadingPane::closeRelationship()
{
    ++m_relationshipTicket;
    m_relationshipAddress.clear();
    m_relationshipLoading = false;
    Q_EMIT relationshipChanged();
}

QCoro::Task<> ReadingPane::loadRelationship(QString address)
{
    QPointer<ReadingPane> self(this);
    const quint64 ticket = ++m_relationshipTicket;
    m_relationshipAddress = address;
    m_relationshipLoading = true;
    m_relationship.clear();
    m_customer.clear();
    Q_EMIT relationshipChanged();
    QCoro::Task<ApiResult> recordAsked = m_deps.api->getContactRelationship(address);
    QCoro::Task<ApiResult> customerAsked = m_deps.api->getCustomerByEmail(address);
    const ApiResult record = co_await std::move(recordAsked);
    const ApiResult match = co_await std::move(customerAsked);
    if (!self || ticket != m_relationshipTicket)
        co_return;
    m_relationship = record.ok ? record.data.toObject().toVariantMap() : QVariantMap();
    const QString customerId = match.ok ? mail::idOf(match.data.toObject().value(QLatin1String("id"))) : QString();
    if (!customerId.isEmpty()) {
        const ApiResult customer = co_await m_deps.api->getCustomer(customerId);
        if (!self || ticket != m_relationshipTicket)
            co_return;
        m_customer = customer.ok ? customer.data.toObject().toVariantMap() : match.data.toObject().toVariantMap();
    }
    m_relationshipLoading = false;
    Q_EMIT relationshipChanged();
}

} // namespace velko
