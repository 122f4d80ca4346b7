/*
 * Shares one fetch per key among concurrent callers and drives each screen's cached query. While a
 * fetcher runs, fetchShared records a Request object for its key. A second caller for that key
 * waits on the request's finished signal and copies its result instead of fetching again.
 * CachedQuery paints synchronously from the cache when it is constructed. On open or new options
 * it reads the cache if nothing is shown, then fetches through fetchShared; refresh fetches
 * directly. A generation counter, bumped on open, setOptions and destruction, decides which
 * pending answer may still be applied.
 */
#include "datacache.h"

#include <QCoroSignal>

namespace velko {

// Exists only while one fetch runs, and carries its result to the callers waiting on finished.
class DataCache::Request : public QObject
{
    Q_OBJECT
public:
    ApiResult result;
Q_SIGNALS:
    void finished();
};

DataCache::DataCache(CacheStorage *storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
}

QCoro::Task<ApiResult> DataCache::fetchShared(QString key, Fetcher fetcher)
{
    if (QPointer<Request> running = m_inFlight.value(key)) {
        co_await qCoro(running.data(), &Request::finished);
        // Resumed from inside the signal: the request object is still alive here.
        co_return running ? running->result : ApiResult::fail(QString::fromLatin1("Request was cancelled"), ApiResult::Failure::Aborted);
    }
    // The cache may be destroyed while the fetcher is suspended. The request has no parent, so it
    // still reaches its waiters.
    QPointer<DataCache> self(this);
    auto *request = new Request;
    m_inFlight.insert(key, request);
    ApiResult result = co_await fetcher();
    // The key is removed before finished is emitted, so a waiter that starts a new fetch for this
    // key from inside the signal creates a fresh request.
    if (self)
        self->m_inFlight.remove(key);
    request->result = result;
    Q_EMIT request->finished();
    // deleteLater keeps the object alive until every waiter has copied the result inside the
    // signal.
    request->deleteLater();
    co_return result;
}

CachedQuery::CachedQuery(DataCache *cache, Options options, QObject *parent)
    : QObject(parent)
    , m_cache(cache)
    , m_options(std::move(options))
{
    firstPaint();
}

CachedQuery::~CachedQuery()
{
    // Any suspended load or refresh then sees a generation mismatch, besides self turning null.
    ++m_generation;
}

void CachedQuery::firstPaint()
{
    if (!m_options.enabled) {
        m_loading = false;
        return;
    }
    std::optional<QJsonValue> cached;
    if (!m_options.skipCache && m_cache)
        cached = m_cache->storage()->getSync(m_options.key, m_options.ttlMs);
    if (cached)
        show(*cached);
    // Loading stays true only when there is nothing to show; with a cached entry, the screen
    // starts idle.
    m_loading = !cached.has_value();
}

void CachedQuery::open()
{
    load(++m_generation);
}

void CachedQuery::setOptions(Options options)
{
    m_options = std::move(options);
    load(++m_generation);
}

void CachedQuery::refresh()
{
    // Uses the current generation without bumping it. A refresh therefore does not cancel a
    // running load, but a later open or setOptions drops the refresh's answer.
    runRefresh(m_generation);
}

void CachedQuery::show(const QJsonValue &data)
{
    m_data = data;
    m_hasData = true;
    Q_EMIT dataChanged();
}

void CachedQuery::setState(bool loading, bool refreshing, const QString &error)
{
    if (loading == m_loading && refreshing == m_refreshing && error == m_error)
        return;
    m_loading = loading;
    m_refreshing = refreshing;
    m_error = error;
    Q_EMIT stateChanged();
}

QCoro::Task<> CachedQuery::load(quint64 generation)
{
    if (!m_options.enabled || !m_cache || !m_options.fetcher) {
        setState(false, false, m_error);
        co_return;
    }
    QPointer<CachedQuery> self(this);
    // Captures self and generation by reference; they live in this coroutine frame, which outlives
    // every call of the lambda.
    const auto current = [&] { return self && self->m_generation == generation; };

    // The asynchronous cache read runs only when nothing is shown yet. With data already shown,
    // the fetch is marked as refreshing instead.
    if (!m_hasData && !m_options.skipCache) {
        const std::optional<QJsonValue> cached = co_await m_cache->storage()->get(m_options.key, m_options.ttlMs);
        if (!current())
            co_return;
        if (cached) {
            show(*cached);
            setState(false, true, m_error);
        }
    } else if (m_hasData) {
        setState(m_loading, true, m_error);
    }

    // The key is copied before the await, because setOptions may replace m_options meanwhile.
    const QString key = m_options.key;
    const ApiResult result = co_await m_cache->fetchShared(key, m_options.fetcher);
    if (current())
        settle(key, result);
}

void CachedQuery::settle(const QString &key, const ApiResult &result)
{
    if (result.ok) {
        show(result.data);
        if (m_cache)
            m_cache->storage()->set(key, result.data);
    }
    // On failure the last data stays shown and only the error changes.
    setState(false, false, result.ok ? QString() : result.error);
}

QCoro::Task<> CachedQuery::runRefresh(quint64 generation)
{
    if (!m_options.fetcher || !m_cache)
        co_return;
    QPointer<CachedQuery> self(this);
    setState(m_loading, true, QString());
    const QString key = m_options.key;
    // Bypasses fetchShared, so a refresh always sends its own request, even while another one for
    // the key is running.
    const ApiResult result = co_await m_options.fetcher();
    if (self && self->m_generation == generation)
        settle(key, result);
}

} // namespace velko

#include "datacache.moc"
