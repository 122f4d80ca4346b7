#pragma once

#include <QSqlDatabase>
#include <QString>

#include "keyvaluestore.h"

namespace velko {

// The plain store: keys and texts in one SQLite table in the application's data folder.
// A write that returned is on disk (WAL, full sync), so neither a crash nor a power cut
// loses it. Reads are synchronous too (getItemSync), for first paint from the cache.
class LocalStore final : public KeyValueStore
{
public:
    // path ":memory:" keeps everything in memory (tests).
    explicit LocalStore(const QString &path);
    ~LocalStore() override;
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    // False when the database could not be opened: reads then answer nothing and writes
    // do nothing, as for a client without storage.
    [[nodiscard]] bool isOpen() const { return m_open; }

    // The default file: "<app data>/store.sqlite".
    [[nodiscard]] static QString defaultPath();

    [[nodiscard]] StoreValue getItemSync(const QString &key) const;
    // The stored text as UTF-8 bytes, without a round trip through QString: large cache
    // entries go straight to the JSON parser.
    [[nodiscard]] std::optional<QByteArray> getUtf8Sync(const QString &key) const;
    bool setItemSync(const QString &key, const QString &value);
    bool removeItemSync(const QString &key);
    bool removeItemsSync(const QStringList &keys);
    [[nodiscard]] QStringList keysSync() const;
    bool clearSync();

    QCoro::Task<StoreValue> getItem(QString key) override;
    QCoro::Task<> setItem(QString key, QString value) override;
    QCoro::Task<> removeItem(QString key) override;
    QCoro::Task<QStringList> getAllKeys() override;
    QCoro::Task<> clear() override;
    QCoro::Task<StorePairs> multiGet(QStringList keys) override;
    QCoro::Task<> multiSet(StorePairs pairs) override;
    QCoro::Task<> multiRemove(QStringList keys) override;

private:
    bool write(const StorePairs &sets, const QStringList &removals);

    QString m_connection;
    bool m_open = false;
};

// Per-launch storage: the same interface, in memory only.
class SessionStore final : public KeyValueStore
{
public:
    [[nodiscard]] StoreValue getItemSync(const QString &key) const;
    // The stored text as UTF-8 bytes, without a round trip through QString: large cache
    // entries go straight to the JSON parser.
    [[nodiscard]] std::optional<QByteArray> getUtf8Sync(const QString &key) const;

    QCoro::Task<StoreValue> getItem(QString key) override;
    QCoro::Task<> setItem(QString key, QString value) override;
    QCoro::Task<> removeItem(QString key) override;
    QCoro::Task<QStringList> getAllKeys() override;
    QCoro::Task<> clear() override;

private:
    QHash<QString, QString> m_items;
};

} // namespace velko
