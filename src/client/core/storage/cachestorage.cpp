/*
 * Keeps service responses as JSON entries in the plain store, under keys built from a prefix, the
 * cache version and the current tenant. Each entry wraps the data together with its write time
 * from the injected clock and the version. Reads reject entries of another version or older than
 * the requested age. Keys the secure store treats as secret are refused for reads, writes and
 * removals. clearAll removes every entry under the prefix, across all tenants and versions.
 */
#include "cachestorage.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include "localstore.h"
#include "securestore.h"
#include "storagekeys.h"

namespace velko {

Q_LOGGING_CATEGORY(lcCache, "velko.client.cache", QtInfoMsg)

CacheStorage::CacheStorage(LocalStore *store, int version, QString prefix, Clock clock)
    : m_store(store)
    , m_version(version)
    , m_prefix(std::move(prefix))
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

bool CacheStorage::isBlocked(const QString &key)
{
    // Defers to the secure store's rule, so a key it treats as secret never reaches the plain
    // store.
    return SecureStore::isSecretKey(key);
}

std::optional<QString> CacheStorage::storageKey(const QString &key) const
{
    if (isBlocked(key))
        return std::nullopt;
    // The tenant is read on every call, so switching tenants moves reads and writes to another
    // namespace without clearing anything.
    const StoreValue tenant = m_store->getItemSync(StorageKeys::TENANT_ID);
    const QString scope = tenant && !tenant->isEmpty() ? *tenant : QStringLiteral("anon");
    // Example: prefix "cache", version 2, tenant "t1" and key "orders" give "cache:v2:t1:orders";
    // with no tenant the key is "cache:v2:anon:orders".
    return QStringLiteral("%1:v%2:%3:%4").arg(m_prefix).arg(m_version).arg(scope, key);
}

std::optional<QJsonValue> CacheStorage::getSync(const QString &key, qint64 maxAgeMs) const
{
    const std::optional<QString> storage = storageKey(key);
    if (!storage)
        return std::nullopt;
    const std::optional<QByteArray> raw = m_store->getUtf8Sync(*storage);
    if (!raw)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*raw);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject entry = doc.object();
    // A missing version reads as -1 and fails the check, unless the cache version is itself -1.
    if (entry.value(QLatin1String("version")).toInt(-1) != m_version)
        return std::nullopt;
    // Example: with maxAgeMs 60000, cachedAt 1000 and now 70000, the age is 69000, which exceeds
    // the limit, so the entry is stale. A maxAgeMs of 0 or less skips the check.
    if (maxAgeMs > 0 && m_clock() - qint64(entry.value(QLatin1String("cachedAt")).toDouble()) > maxAgeMs)
        return std::nullopt;
    return entry.value(QLatin1String("data"));
}

QCoro::Task<std::optional<QJsonValue>> CacheStorage::get(QString key, qint64 maxAgeMs)
{
    // The work is synchronous; the task form exists for callers that await.
    co_return getSync(key, maxAgeMs);
}

void CacheStorage::set(const QString &key, const QJsonValue &data)
{
    const std::optional<QString> storage = storageKey(key);
    if (!storage) {
        qCWarning(lcCache).noquote() << "[CacheStorage] Write failed: [CacheStorage] Refusing to cache blocked key:" << key;
        return;
    }
    // cachedAt is stored as a double because JSON numbers are doubles.
    const QJsonObject entry{{QStringLiteral("data"), data},
                            {QStringLiteral("cachedAt"), double(m_clock())},
                            {QStringLiteral("version"), m_version}};
    if (!m_store->setItemSync(*storage, QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact))))
        qCWarning(lcCache, "[CacheStorage] Write failed: the store refused the entry");
}

void CacheStorage::remove(const QString &key)
{
    if (const std::optional<QString> storage = storageKey(key))
        m_store->removeItemSync(*storage);
}

void CacheStorage::clearAll()
{
    QStringList entries;
    // The trailing colon stops prefix "cache" from matching keys of a prefix such as "cache2".
    const QString prefix = m_prefix + QLatin1Char(':');
    for (const QString &k : m_store->keysSync()) {
        if (k.startsWith(prefix))
            entries.append(k);
    }
    // With nothing to remove, a false from the store (for example, when it is closed) is not
    // reported.
    if (!m_store->removeItemsSync(entries) && !entries.isEmpty())
        qCWarning(lcCache, "[CacheStorage] clearAll failed: the store refused the removal");
}

} // namespace velko
