#include "session.h"

#include <QDateTime>

#include "apiclient.h"
#include "storage/datacache.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

namespace velko {

QCoro::Task<bool> Session::store(SessionTokens tokens)
{
    LocalStore *plain = m_stores.plain;
    SecureStore *secure = m_stores.secure;
    const QString tokenKey = StorageKeys::TOKEN;
    co_await secure->setItem(tokenKey, tokens.token);
    plain->setItemSync(StorageKeys::TENANT_ID, tokens.tenantId);
    plain->setItemSync(StorageKeys::USER_ID, tokens.userId);
    bool refreshKept = false;
    if (!tokens.refreshToken.isEmpty()) {
        const QString refreshKey = StorageKeys::REFRESH_TOKEN;
        refreshKept = co_await secure->setItemVerified(refreshKey, tokens.refreshToken);
    }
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

QCoro::Task<> Session::signOut(std::function<void()> beforeClearing)
{
    if (beforeClearing)
        beforeClearing();
    if (m_stores.cache)
        m_stores.cache->storage()->clearAll();
    if (m_stores.client) {
        m_stores.client->abortInFlight();
        co_await m_stores.client->logout(true);
    }
    m_stores.plain->clearSync();
    for (const QString &key : SecureStore::secretKeys()) {
        const QString secret = key;
        co_await m_stores.secure->removeItem(secret);
    }
}

} // namespace velko
