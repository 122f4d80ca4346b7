/*
 * Writes and removes the stored session across a plain key-value store and a secure store, with an
 * optional data cache and an optional API client. store puts the access and refresh tokens in the
 * secure store and the ids in the plain store. signOut clears the cache, the client, the plain
 * store and then the secure store. When the secure removal fails, a SECRETS_REMOVAL_PENDING mark
 * in the plain store lets removePendingSecrets retry it at the next start. The plain and secure
 * pointers are used without null checks; the cache and client are used only when set.
 */
#include "session.h"

#include <QDateTime>

#include "apiclient.h"
#include "storage/datacache.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

namespace velko {

namespace {
// Kept out of the coroutines: g++ 12 and string literals inside them do not mix.
QString pendingMark() { return QStringLiteral("1"); }
} // namespace

QCoro::Task<bool> Session::store(SessionTokens tokens)
{
    LocalStore *plain = m_stores.plain;
    SecureStore *secure = m_stores.secure;
    const QString tokenKey = StorageKeys::TOKEN;
    // Only the tokens go to the secure store; the tenant and user ids are written synchronously to
    // the plain store.
    co_await secure->setItem(tokenKey, tokens.token);
    plain->setItemSync(StorageKeys::TENANT_ID, tokens.tenantId);
    plain->setItemSync(StorageKeys::USER_ID, tokens.userId);
    bool refreshKept = false;
    const QString refreshKey = StorageKeys::REFRESH_TOKEN;
    if (!tokens.refreshToken.isEmpty())
        refreshKept = co_await secure->setItemVerified(refreshKey, tokens.refreshToken);
    else
        co_await secure->removeItem(refreshKey);
    // This session's secrets replaced whatever a failed sign-out left behind.
    plain->removeItemSync(StorageKeys::SECRETS_REMOVAL_PENDING);
    // With a client, the expiry is handed to it and a renewal is scheduled. Otherwise an absolute
    // time in milliseconds is stored: expiresIn 3600 at time T gives T + 3 600 000.
    if (tokens.expiresIn) {
        if (m_stores.client) {
            m_stores.client->storeTokenExpiry(*tokens.expiresIn);
            m_stores.client->scheduleTokenRefresh();
        } else {
            plain->setItemSync(StorageKeys::TOKEN_EXPIRES_AT,
                               QString::number(QDateTime::currentMSecsSinceEpoch() + *tokens.expiresIn * 1000));
        }
    }
    co_return refreshKept;
}

QCoro::Task<bool> Session::signOut(std::function<void()> beforeClearing)
{
    if (beforeClearing)
        beforeClearing();
    if (m_stores.cache)
        m_stores.cache->storage()->clearAll();
    if (m_stores.client) {
        // Requests in flight are aborted before the client's logout is awaited.
        m_stores.client->abortInFlight();
        co_await m_stores.client->logout(true);
    }
    // Clearing the whole plain store also drops any earlier pending mark; the mark is set again
    // only when the secure store failed to clear.
    m_stores.plain->clearSync();
    const bool removed = co_await m_stores.secure->clearVerified();
    if (!removed)
        m_stores.plain->setItemSync(StorageKeys::SECRETS_REMOVAL_PENDING, pendingMark());
    co_return removed;
}

QCoro::Task<bool> Session::removePendingSecrets()
{
    // With no mark there is nothing to finish, so the result is true. The mark goes only after a
    // verified clear; otherwise the next start tries again.
    if (!m_stores.plain->getItemSync(StorageKeys::SECRETS_REMOVAL_PENDING))
        co_return true;
    const bool removed = co_await m_stores.secure->clearVerified();
    if (removed)
        m_stores.plain->removeItemSync(StorageKeys::SECRETS_REMOVAL_PENDING);
    co_return removed;
}

} // namespace velko
