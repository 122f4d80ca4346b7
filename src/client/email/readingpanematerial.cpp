// What the reading pane loads beside the body: the FAQ, knowledge and website matches, the
// conversation, the linked deal and the quick actions; each dropped when another mail was
// opened meanwhile.
#include "readingpane.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include "api.h"
#include "mailtext.h"
#include "readingpanerules.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

// All three match tasks are created before the first is awaited, and all three results are in hand
// before the pane is checked.
QCoro::Task<> ReadingPane::loadMatches(mail::ListEmail email, QString matchText, quint64 ticket)
{
    // The guard becomes null if the pane is destroyed while a request is pending. No member is
    // touched after an await until it has been checked.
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
    // A changed ticket means another mail was opened meanwhile. Its matches are then discarded,
    // but the loading flag is still cleared and the change still signalled.
    if (ticket == m_ticket) {
        const QLatin1StringView matches("matches");
        // A failed request yields an empty list, so an error never leaves the previous mail's
        // matches showing.
        m_faqMatches = faqs.ok ? mail::listOf(faqs.data, matches).toVariantList() : QVariantList();
        m_knowledgeMatches = passages.ok ? mail::listOf(passages.data, matches).toVariantList() : QVariantList();
        m_websiteMatches = pages.ok ? mail::listOf(pages.data, matches).toVariantList() : QVariantList();
    }
    m_replyLoading = false;
    Q_EMIT replyMaterialChanged();
}

QCoro::Task<> ReadingPane::loadConversation(QString id, QString threadId, quint64 ticket)
{
    QPointer<ReadingPane> self(this);
    const ApiResult answer = co_await m_deps.api->getEmailThread(id);
    // The open mail is copied below as context, so the load also stops when no mail is open any
    // more.
    if (!self || ticket != m_ticket || !m_email)
        co_return;
    if (!answer.ok) {
        qCWarning(lcPane).noquote() << "[Inbox] Conversation failed:" << answer.error;
        co_return;
    }
    mail::ListEmail context = *m_email;
    QList<mail::ListEmail> members = mail::ListEmail::threadMembers(answer.data, context, threadId, text(QLatin1String("you")));
    // With one member or none there is no conversation, and the pane keeps the single mail already
    // shown.
    if (members.size() <= 1)
        co_return; // the single-mail view and its quoted parts stay
    // Every member takes the open mail's sourceEmail.
    for (mail::ListEmail &m : members)
        m.sourceEmail = context.sourceEmail;
    // Newest first. The stable sort keeps the service's order among mails with equal receivedAt.
    std::stable_sort(members.begin(), members.end(), [](const mail::ListEmail &a, const mail::ListEmail &b) {
        return a.receivedAt > b.receivedAt;
    });
    // Splitting each member into quoted parts runs on a worker thread. Another mail may be opened
    // during it, hence the second ticket check.
    const QList<QString> texts = co_await QtConcurrent::run(mail::memberOwnTexts, members);
    if (!self || ticket != m_ticket)
        co_return;
    m_conversation = members;
    m_memberTexts = texts;
    m_currentMember = 0;
    // The index points at the opened mail within the sorted list. It stays 0, the newest member,
    // when the id is absent.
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
    QVariantMap deal = byMail.ok ? mail::dealOf(byMail.data) : QVariantMap();
    // The sender is searched only when the mail-id lookup found nothing and the two domains
    // differ. domainOf lowercases, so "Shop.DK" and "shop.dk" count as equal and no second request
    // is made.
    if (deal.isEmpty() && !email.sourceEmail.isEmpty() && !email.fromEmail.isEmpty()
        && mail::domainOf(email.sourceEmail) != mail::domainOf(email.fromEmail)) {
        const ApiResult bySender = co_await m_deps.api->getDealByCustomerEmail(email.fromEmail);
        if (!self || ticket != m_ticket)
            co_return;
        deal = bySender.ok ? mail::dealOf(bySender.data) : QVariantMap();
    }
    // The result is empty when neither lookup finds a deal, which clears any deal shown for the
    // previous mail.
    m_linkedDeal = deal;
    Q_EMIT emailChanged();
}

QCoro::Task<> ReadingPane::loadQuickActions(QString id, quint64 ticket)
{
    QPointer<ReadingPane> self(this);
    // The flag is set before the request, so the bar can show loading while it runs.
    m_quickLoading = true;
    const ApiResult answer = co_await m_deps.api->getQuickActions(id);
    if (!self || ticket != m_ticket)
        co_return;
    m_quickLoading = false;
    if (answer.ok) {
        m_quickActions = mail::listOf(answer.data, QLatin1String("actions")).toVariantList();
    } else {
        // On failure the bar offers two fixed actions, acknowledge and schedule, instead of none.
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
    // crmShown is an optional callable, and an empty one counts as false.
    return mail::replyBarEntries({m_quickActions, m_faqMatches, m_knowledgeMatches, m_websiteMatches},
                                 m_deps.crmShown && m_deps.crmShown(), [this](const QString &key) { return text(key); });
}

int ReadingPane::replyBarLevel(qreal w)
{
    return mail::replyBarLevel(w);
}

void ReadingPane::setPaneWidth(qreal width)
{
    const int level = replyBarLevel(width);
    // The signal fires only when the level changes. Widths 500 and 490 both give level 1, so
    // resizing between them emits nothing.
    if (level == m_replyLevel)
        return;
    m_replyLevel = level;
    Q_EMIT replyLevelChanged();
}

} // namespace velko
