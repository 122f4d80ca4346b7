/*
 * Keeps the paged inbox list and guards its requests with a generation counter. loadFirst and
 * loadNext bump m_generation before they await, and an answer that arrives after a later bump
 * returns as stale. refresh only reads the counter, so it never cancels a load but a load or
 * dropAnswers cancels it. m_loading and m_loadingMore change through setBusy, which emits
 * busyChanged only on a real change. Each page passes through the caller's Keep filter, then
 * through mail::uniqueEmails with a set of ids already present.
 */
#include "inboxlist.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcInbox)

namespace velko {

InboxList::InboxList(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

void InboxList::setBusy(bool *flag, bool value)
{
    if (*flag == value)
        return;
    *flag = value;
    Q_EMIT busyChanged();
}

void InboxList::dropAnswers()
{
    // Stale answers return without clearing their flag, so the flags are cleared here and
    // busyChanged fires once for both.
    ++m_generation;
    const bool wasBusy = m_loading || m_loadingMore;
    m_loading = m_loadingMore = false;
    if (wasBusy)
        Q_EMIT busyChanged();
}

void InboxList::clear()
{
    // The counter is not bumped, so an answer still out can refill the list, and dropAnswers is
    // what discards it.
    m_page = 1;
    m_hasMore = true;
    m_emails.clear();
}

QCoro::Task<InboxList::Outcome> InboxList::loadFirst(Api::EmailListOptions options, QVariantMap folder, Keep keep,
                                                      ApiResult *failure)
{
    QPointer<InboxList> self(this);
    const quint64 generation = ++m_generation;
    setBusy(&m_loading, true);
    // Clearing this flag lets next-page loads start again, since the older one's answer is now
    // stale.
    setBusy(&m_loadingMore, false);
    m_page = 1;
    m_hasMore = true;
    // The old rows stay visible while the first page is awaited and are replaced only when it
    // arrives.
    const ApiResult answer = co_await m_deps.api->getEmails(1, PageSize, options);
    if (!self || generation != m_generation)
        co_return Outcome::Stale;
    if (!answer.ok) {
        m_emails.clear();
        m_error = answer.error;
        setBusy(&m_loading, false);
        if (failure)
            *failure = answer;
        co_return Outcome::Failed;
    }
    QList<mail::ListEmail> emails = mail::readEmails(answer.data, false);
    // The count is taken before the fallback and before Keep, so m_hasMore follows the service
    // page: 50 rows received means more may follow even if Keep leaves 10.
    const qsizetype received = emails.size();
    // An empty page of a folder the list does not index: the mailbox's own folder answers.
    const QString folderType = folder.value(QLatin1String("type")).toString();
    // An empty page of a custom folder asks the folder endpoint, while an empty inbox or sent page
    // is final.
    if (emails.isEmpty() && !folder.isEmpty() && folderType != QLatin1String("inbox")
        && folderType != QLatin1String("sent")) {
        const ApiResult fallback = co_await m_deps.api->getFolderEmails(
            folder.value(QLatin1String("id")).toString(), folderType,
            folder.value(QLatin1String("provider")).toString(), PageSize);
        if (!self || generation != m_generation)
            co_return Outcome::Stale;
        if (fallback.ok) {
            // Deps.now may be unset, in which case the current UTC time is used.
            const QDateTime now = m_deps.now ? m_deps.now() : QDateTime::currentDateTimeUtc();
            for (const QJsonValue &item : fallback.data.toObject().value(QLatin1String("results")).toArray())
                emails.append(mail::ListEmail::fromFolderResult(item.toObject(), m_deps.text(QLatin1String("noSubject")),
                                                               m_deps.text(QLatin1String("unknownSender")), now));
        } else {
            // A failed fallback is only logged, and the empty list still ends as Loaded.
            qCWarning(lcInbox).noquote() << "[Inbox] Folder fallback failed:" << fallback.error;
        }
    }
    QSet<QString> seen;
    m_emails = mail::uniqueEmails(keep(std::move(emails)), &seen);
    m_hasMore = received == PageSize;
    m_error.clear();
    setBusy(&m_loading, false);
    co_return Outcome::Loaded;
}

QCoro::Task<bool> InboxList::loadNext(Api::EmailListOptions options, Keep keep)
{
    // Nothing starts while any load runs or after a short page, so the same page is never
    // requested twice at once.
    if (m_loading || m_loadingMore || !m_hasMore)
        co_return false;
    QPointer<InboxList> self(this);
    const quint64 generation = ++m_generation;
    setBusy(&m_loadingMore, true);
    // m_page advances only after a successful answer, so a failed page is requested again next
    // time.
    const int page = m_page + 1;
    const ApiResult answer = co_await m_deps.api->getEmails(page, PageSize, options);
    if (!self || generation != m_generation)
        co_return false;
    setBusy(&m_loadingMore, false);
    if (!answer.ok) {
        qCWarning(lcInbox).noquote() << "[Inbox] Loading more failed:" << answer.error;
        co_return false;
    }
    QList<mail::ListEmail> emails = mail::readEmails(answer.data, false);
    // A full page of 50 allows another request, and 49 or fewer ends paging.
    m_hasMore = emails.size() == PageSize;
    QSet<QString> seen;
    // The set is seeded with the rows already shown, so a page that repeats one of them does not
    // add it again.
    for (const mail::ListEmail &email : std::as_const(m_emails))
        seen.insert(email.id);
    m_emails.append(mail::uniqueEmails(keep(std::move(emails)), &seen));
    m_page = page;
    co_return true;
}

QCoro::Task<bool> InboxList::refresh(Api::EmailListOptions options, QSet<QString> removing)
{
    QPointer<InboxList> self(this);
    // The counter is read without a bump, so a poll never makes a running load stale.
    const quint64 generation = m_generation;
    const ApiResult answer = co_await m_deps.api->getEmails(1, PageSize, options);
    if (!self || generation != m_generation)
        co_return false;
    if (!answer.ok) {
        qCWarning(lcInbox).noquote() << "[Inbox] Silent poll failed:" << answer.error;
        co_return false;
    }
    const QList<mail::ListEmail> polled = mail::readEmails(answer.data, true);
    QHash<QString, qsizetype> known;
    for (qsizetype i = 0; i < m_emails.size(); ++i)
        known.insert(m_emails[i].id, i);
    QList<mail::ListEmail> fresh;
    QSet<QString> seen;
    for (const mail::ListEmail &email : polled) {
        // Rows without an id, rows already shown, rows being removed and repeats within the poll
        // are all skipped.
        if (email.id.isEmpty() || known.contains(email.id) || removing.contains(email.id) || seen.contains(email.id))
            continue;
        seen.insert(email.id);
        fresh.append(email);
    }
    if (!fresh.isEmpty()) {
        // New rows go on top in poll order, and existing rows are patched only by a poll that
        // brings nothing new.
        m_emails = fresh + m_emails;
        co_return true;
    }
    bool changed = false;
    for (const mail::ListEmail &email : polled) {
        const auto at = known.constFind(email.id);
        if (at == known.constEnd())
            continue;
        mail::ListEmail &mine = m_emails[*at];
        // Only these three flags are compared, so the poll never updates any other field of a row
        // already shown.
        if (mine.isRead != email.isRead || mine.hasDraft != email.hasDraft || mine.isReplied != email.isReplied) {
            mine.isRead = email.isRead;
            mine.hasDraft = email.hasDraft;
            mine.isReplied = email.isReplied;
            changed = true;
        }
    }
    co_return changed;
}

} // namespace velko
