/*
 * Keeps the events of one time range and refreshes them. When load gets a range that differs from
 * the current one, it first paints that range's cached answer synchronously, then starts a
 * numbered request whose answer replaces both the events and the cache entry. Every load and every
 * forget bumps m_number, and a finished request that finds a different number drops its answer, so
 * only the latest load ever lands. changed fires after each replacement of the events. Each
 * request sets loading, and only the request still current clears it.
 */
#include "calendarevents.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "storage/cachestorage.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcCalendarEvents, "velko.calendar")

namespace velko {

CalendarEvents::CalendarEvents(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
{
}

QString CalendarEvents::cacheKey(const calendar::Range &range)
{
    // Both ends are converted to UTC at second precision, so the same period gives the same key
    // whatever local offset it was built in.
    return u"calendar:events:"_s + range.start.toUTC().toString(Qt::ISODate) + u'/'
        + range.end.toUTC().toString(Qt::ISODate);
}

void CalendarEvents::load(const calendar::Range &range)
{
    // Only a changed range repaints from the cache. A reload of the same range keeps what is shown
    // until the answer arrives.
    const bool moved = range.start != m_range.start || range.end != m_range.end;
    m_range = range;
    if (moved && m_deps.cache) {
        if (const auto cached = m_deps.cache->getSync(cacheKey(range)))
            apply(cached->toArray());
    }
    // The empty callback lets the coroutine run detached. The number is taken here, before any
    // await, so every later load outdates this one.
    QCoro::connect(run(++m_number, range), this, [] {});
}

void CalendarEvents::forget()
{
    // Bumping the number makes any request still in flight discard its answer, so a cleared
    // account is never refilled.
    ++m_number;
    m_events.clear();
    m_range = {};
    m_loading = false;
    Q_EMIT loadingChanged();
    Q_EMIT changed();
}

void CalendarEvents::apply(const QJsonArray &records)
{
    m_events.clear();
    m_events.reserve(std::size_t(records.size()));
    for (const QJsonValue &value : records) {
        calendar::Event e = calendar::eventFromJson(value.toObject());
        // eventFromJson returns an empty Event when the start cannot be read, so records without a
        // usable start or id are skipped here.
        if (!e.id.isEmpty())
            m_events.push_back(std::move(e));
    }
    Q_EMIT changed();
}

QCoro::Task<> CalendarEvents::run(quint64 number, calendar::Range range)
{
    // The QPointer lets the coroutine learn, after the await, whether the object was destroyed in
    // the meantime.
    const QPointer<CalendarEvents> self(this);
    m_loading = true;
    Q_EMIT loadingChanged();
    const ApiResult answer = co_await m_deps.api->getCalendarEvents(range.start.toUTC().toString(Qt::ISODateWithMs),
                                                                     range.end.toUTC().toString(Qt::ISODateWithMs));
    // A stale request returns without touching m_loading, leaving loading set for the newer
    // request to clear.
    if (!self || number != m_number)
        co_return;
    m_loading = false;
    Q_EMIT loadingChanged();
    // On failure, both the shown events and the cache entry keep their previous contents.
    if (!answer.ok) {
        qCInfo(lcCalendarEvents).noquote() << "[Calendar] events not loaded:" << answer.error;
        co_return;
    }
    const QJsonArray records = answer.data.toArray();
    if (m_deps.cache)
        m_deps.cache->set(cacheKey(range), records);
    apply(records);
}

} // namespace velko
