/*
 * Keeps which inbox threads are open and caches the members fetched for each of them. toggle flips
 * a thread's open state, and fetch then finds the thread's row among the shown mails, requests
 * that row's thread and stores the parsed members under the thread id.
 */
#include "inboxthreads.h"

#include <QLoggingCategory>
#include <QPointer>

#include "api.h"

Q_DECLARE_LOGGING_CATEGORY(lcInbox)

namespace velko {

InboxThreads::InboxThreads(Api *api, std::function<QString(const QString &)> text, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_text(std::move(text))
{
}

bool InboxThreads::toggle(const QString &threadId)
{
    if (m_expanded.contains(threadId)) {
        m_expanded.remove(threadId);
        return false;
    }
    m_expanded.insert(threadId);
    // Opening asks for a fetch only when nothing is cached, so a reopened thread reuses its
    // members until forget clears them.
    return !m_members.contains(threadId);
}

QCoro::Task<bool> InboxThreads::fetch(QString threadId, QList<mail::ListEmail> shown)
{
    const qsizetype at = [&] {
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown[i].threadId == threadId)
                return i;
        }
        return qsizetype(-1);
    }();
    if (at < 0)
        co_return false;
    const mail::ListEmail row = shown[at];
    QPointer<InboxThreads> self(this);
    const ApiResult answer = co_await m_api->getEmailThread(row.id);
    // The object can be destroyed while the request is pending; the guard keeps the coroutine from
    // touching it afterwards.
    if (!self)
        co_return false;
    if (!answer.ok) {
        qCWarning(lcInbox).noquote() << "[Inbox] Thread failed:" << answer.error;
        co_return false;
    }
    QList<mail::ListEmail> members = mail::ListEmail::threadMembers(answer.data, row, threadId, m_text(QLatin1String("you")));
    if (members.isEmpty())
        co_return false;
    m_members.insert(threadId, std::move(members));
    co_return true;
}

} // namespace velko
