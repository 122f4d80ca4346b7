#pragma once

#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

#include "keyvaluestore.h"

namespace velko {

class LocalStore;

// Fetched service data kept in the plain store, per tenant and cache version, so that a
// screen can paint at once on its next visit. Secrets are never cached.
class CacheStorage
{
public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    explicit CacheStorage(LocalStore *store, int version = 1, QString prefix = QStringLiteral("cache"), Clock clock = {});

    // "cache:v1:<tenant or anon>:<key>", or nullopt for a blocked key.
    [[nodiscard]] std::optional<QString> storageKey(const QString &key) const;
    [[nodiscard]] static bool isBlocked(const QString &key);

    // The cached data, or nullopt when absent, unreadable, of another version or older than
    // maxAgeMs (0: any age).
    [[nodiscard]] std::optional<QJsonValue> getSync(const QString &key, qint64 maxAgeMs = 0) const;
    QCoro::Task<std::optional<QJsonValue>> get(QString key, qint64 maxAgeMs = 0);
    void set(const QString &key, const QJsonValue &data);
    void remove(const QString &key);
    void clearAll();

private:
    LocalStore *m_store;
    int m_version;
    QString m_prefix;
    Clock m_clock;
};

} // namespace velko
