#include "localstore.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

namespace velko {

Q_LOGGING_CATEGORY(lcStore, "velko.client.store", QtInfoMsg)

namespace {
QSqlDatabase database(const QString &connection)
{
    // false: only looks up the named connection, without trying to open it.
    return QSqlDatabase::database(connection, false);
}

bool exec(QSqlQuery &query)
{
    if (query.exec())
        return true;
    // Failures are logged and reported as false.
    qCWarning(lcStore).noquote() << "[Store] query failed:" << query.lastError().text();
    return false;
}
} // namespace

LocalStore::LocalStore(const QString &path)
    : m_connection(QStringLiteral("velko-store-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // An in-memory database has no folder to create.
    if (path != QLatin1String(":memory:"))
        QDir().mkpath(QFileInfo(path).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        qCWarning(lcStore).noquote() << "[Store] cannot open the local store:" << db.lastError().text();
        return;
    }
    QSqlQuery q(db);
    // WAL keeps readers and the writer apart; FULL makes every commit durable on return.
    for (const char *pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA busy_timeout=2000"}) {
        if (!q.exec(QString::fromLatin1(pragma)))
            qCWarning(lcStore).noquote() << "[Store]" << pragma << "failed:" << q.lastError().text();
    }
    // Only this step decides m_open. WITHOUT ROWID keys the rows by the text key itself.
    m_open = q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID"));
    if (!m_open)
        qCWarning(lcStore).noquote() << "[Store] cannot create the table:" << q.lastError().text();
}

LocalStore::~LocalStore()
{
    {
        // The handle is scoped so it is released before removeDatabase, which Qt otherwise reports
        // as a connection still in use.
        QSqlDatabase db = database(m_connection);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString LocalStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/store.sqlite");
}

StoreValue LocalStore::getItemSync(const QString &key) const
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(database(m_connection));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT value FROM kv WHERE key = ?"));
    q.addBindValue(key);
    // A missing key and a failed query both read as nullopt.
    if (!exec(q) || !q.next())
        return std::nullopt;
    return q.value(0).toString();
}

std::optional<QByteArray> LocalStore::getUtf8Sync(const QString &key) const
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(database(m_connection));
    q.setForwardOnly(true);
    // The CAST makes SQLite return the stored UTF-8 bytes, which come back as a byte array.
    q.prepare(QStringLiteral("SELECT CAST(value AS BLOB) FROM kv WHERE key = ?"));
    q.addBindValue(key);
    if (!exec(q) || !q.next())
        return std::nullopt;
    return q.value(0).toByteArray();
}

bool LocalStore::setItemSync(const QString &key, const QString &value)
{
    if (!m_open)
        return false;
    QSqlQuery q(database(m_connection));
    // Upsert: an existing key is overwritten in place.
    q.prepare(QStringLiteral("INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
    q.addBindValue(key);
    q.addBindValue(value);
    return exec(q);
}

bool LocalStore::removeItemSync(const QString &key)
{
    return removeItemsSync({key});
}

bool LocalStore::removeItemsSync(const QStringList &keys)
{
    // Single and batched removals share the transactional path with multiSet.
    return write({}, keys);
}

bool LocalStore::write(const StorePairs &sets, const QStringList &removals)
{
    if (!m_open)
        return false;
    // One transaction: one sync to disk for the whole batch, and all of it or nothing.
    QSqlDatabase db = database(m_connection);
    if (!db.transaction())
        return false;
    QSqlQuery upsert(db);
    upsert.prepare(QStringLiteral("INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM kv WHERE key = ?"));
    bool ok = true;
    for (const auto &[key, value] : sets) {
        if (value) {
            upsert.addBindValue(key);
            upsert.addBindValue(*value);
            // Once ok is false, the && skips every later exec, and the whole batch rolls back
            // below.
            ok = ok && exec(upsert);
        } else {
            remove.addBindValue(key);
            ok = ok && exec(remove);
        }
    }
    for (const QString &key : removals) {
        remove.addBindValue(key);
        ok = ok && exec(remove);
    }
    if (!ok) {
        db.rollback();
        return false;
    }
    // A failed commit also reports false.
    return db.commit();
}

QStringList LocalStore::keysSync() const
{
    QStringList keys;
    if (!m_open)
        return keys;
    QSqlQuery q(database(m_connection));
    q.setForwardOnly(true);
    // Keys come back sorted by key.
    if (!q.exec(QStringLiteral("SELECT key FROM kv ORDER BY key")))
        return keys;
    while (q.next())
        keys.append(q.value(0).toString());
    return keys;
}

bool LocalStore::clearSync()
{
    if (!m_open)
        return false;
    QSqlQuery q(database(m_connection));
    // Deletes every row in a single statement.
    return q.exec(QStringLiteral("DELETE FROM kv"));
}

QCoro::Task<StoreValue> LocalStore::getItem(QString key)
{
    co_return getItemSync(key);
}

QCoro::Task<> LocalStore::setItem(QString key, QString value)
{
    setItemSync(key, value);
    co_return;
}

QCoro::Task<> LocalStore::removeItem(QString key)
{
    removeItemSync(key);
    co_return;
}

QCoro::Task<QStringList> LocalStore::getAllKeys()
{
    co_return keysSync();
}

QCoro::Task<> LocalStore::clear()
{
    clearSync();
    co_return;
}

QCoro::Task<StorePairs> LocalStore::multiGet(QStringList keys)
{
    StorePairs pairs;
    // Each key is its own query; only writes are batched.
    for (const QString &key : keys)
        pairs.append({key, getItemSync(key)});
    co_return pairs;
}

QCoro::Task<> LocalStore::multiSet(StorePairs pairs)
{
    // One transaction for the whole batch, where the base class makes one call per pair.
    write(pairs, {});
    co_return;
}

QCoro::Task<> LocalStore::multiRemove(QStringList keys)
{
    // All removals share one transaction as well.
    removeItemsSync(keys);
    co_return;
}

StoreValue SessionStore::getItemSync(const QString &key) const
{
    const auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<StoreValue> SessionStore::getItem(QString key)
{
    co_return getItemSync(key);
}

QCoro::Task<> SessionStore::setItem(QString key, QString value)
{
    // Overwrites an existing value.
    m_items.insert(key, value);
    co_return;
}

QCoro::Task<> SessionStore::removeItem(QString key)
{
    m_items.remove(key);
    co_return;
}

QCoro::Task<QStringList> SessionStore::getAllKeys()
{
    // Keys come back in hash order, unlike the sorted keys of the plain store.
    co_return m_items.keys();
}

QCoro::Task<> SessionStore::clear()
{
    m_items.clear();
    co_return;
}

} // namespace velko
