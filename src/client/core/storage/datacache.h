#pragma once

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

#include "../apiresult.h"
#include "cachestorage.h"

namespace velko {

// The module-wide table of requests in flight, one per cache key, shared by every screen
// that asks for the same key; and the cache they read from and write to.
class DataCache : public QObject
{
    Q_OBJECT
public:
    using Fetcher = std::function<QCoro::Task<ApiResult>()>;

    explicit DataCache(CacheStorage *storage, QObject *parent = nullptr);

    [[nodiscard]] CacheStorage *storage() const { return m_storage; }

    // Runs `fetcher` unless a request for `key` is already running, in which case its
    // answer is shared.
    QCoro::Task<ApiResult> fetchShared(QString key, Fetcher fetcher);
    [[nodiscard]] bool inFlight(const QString &key) const { return m_inFlight.contains(key); }

private:
    class Request;
    CacheStorage *m_storage;
    QHash<QString, QPointer<Request>> m_inFlight;
};

// One screen's view of one cached key: paints from the cache first, then refreshes from
// the service. Answers that arrive after the inputs changed or the screen closed are dropped.
class CachedQuery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant data READ data NOTIFY dataChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
public:
    struct Options
    {
        QString key;
        DataCache::Fetcher fetcher;
        qint64 ttlMs = 0;
        bool skipCache = false;
        bool enabled = true;
    };

    CachedQuery(DataCache *cache, Options options, QObject *parent = nullptr);
    ~CachedQuery() override;

    [[nodiscard]] QVariant data() const { return m_data.toVariant(); }
    [[nodiscard]] const QJsonValue &json() const { return m_data; }
    [[nodiscard]] bool hasData() const { return m_hasData; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }
    [[nodiscard]] QString error() const { return m_error; }

    // The screen opened: read the cache (when nothing is shown) and fetch.
    void open();
    // New inputs: earlier answers are dropped and the load runs again.
    void setOptions(Options options);
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void dataChanged();
    void stateChanged();

private:
    QCoro::Task<> load(quint64 generation);
    QCoro::Task<> runRefresh(quint64 generation);
    void firstPaint();
    void show(const QJsonValue &data);
    // Shows and caches a successful answer, or keeps what is shown and reports the error.
    void settle(const QString &key, const ApiResult &result);
    void setState(bool loading, bool refreshing, const QString &error);

    QPointer<DataCache> m_cache;
    Options m_options;
    quint64 m_generation = 0;
    QJsonValue m_data;
    bool m_hasData = false;
    bool m_loading = false;
    bool m_refreshing = false;
    QString m_error;
};

} // namespace velko
