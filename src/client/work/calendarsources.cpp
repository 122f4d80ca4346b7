/*
 * Keeps the list of connected calendars, which of them are shown, and the colour each is drawn in.
 * The list is painted first from the cached records under kCacheKey and then replaced by the
 * service's answer. load starts a run tagged with a fresh number, and forget bumps that number so
 * a run still waiting throws its answer away. apply rebuilds the sources from records, gives a
 * colour from colorCycle to any record without one, and seeds the selection with the primary
 * calendars. Every state change ends in changed().
 */
#include "calendarsources.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "calendarlayout.h"
#include "storage/cachestorage.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcCalendarSources, "velko.calendar")

namespace velko {

namespace {
const QString kCacheKey = u"calendar:connected"_s;
}

CalendarSources::CalendarSources(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
{
}

const QStringList &CalendarSources::colorCycle()
{
    static const QStringList cycle{u"#4285f4"_s, u"#0f766e"_s, u"#7c3aed"_s, u"#ea580c"_s,
                                   u"#16a34a"_s, u"#dc2626"_s, u"#0891b2"_s, u"#c026d3"_s};
    return cycle;
}

void CalendarSources::load()
{
    // The cache is read only while no sources are held, so a reload never paints older cached
    // records over what the last run applied.
    if (m_sources.isEmpty() && m_deps.cache) {
        if (const auto cached = m_deps.cache->getSync(kCacheKey))
            apply(cached->toArray());
    }
    // Each call takes a new number; a run whose number is no longer current returns without
    // touching state, so only the newest load is applied. The empty callback lets the task run
    // without being awaited.
    QCoro::connect(run(++m_number), this, [] {});
}

void CalendarSources::forget()
{
    // Bumping the number makes a run still awaiting the service drop its answer instead of
    // refilling the list cleared here.
    ++m_number;
    m_sources.clear();
    m_selection.reset();
    m_loaded = false;
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> CalendarSources::run(quint64 number)
{
    // The guard notices the object being destroyed during the await; the member reads after it
    // would otherwise touch freed memory.
    const QPointer<CalendarSources> self(this);
    m_loading = true;
    Q_EMIT changed();
    const ApiResult answer = co_await m_deps.api->getConnectedCalendars();
    // Stale runs return before clearing m_loading, because the newer run or forget already owns
    // that flag.
    if (!self || number != m_number)
        co_return;
    m_loading = false;
    if (!answer.ok) {
        // What was shown stays; the banner waits for an answer.
        qCInfo(lcCalendarSources).noquote() << "[Calendar] connected calendars not loaded:" << answer.error;
        Q_EMIT changed();
        co_return;
    }
    const QJsonArray records = answer.data.toArray();
    // The raw records are cached rather than the parsed sources, so the next apply from cache
    // assigns the same fallback colours in the same order.
    if (m_deps.cache)
        m_deps.cache->set(kCacheKey, records);
    m_loaded = true;
    apply(records);
}

void CalendarSources::apply(const QJsonArray &records)
{
    m_sources.clear();
    for (const QJsonValue &value : records) {
        const QJsonObject r = value.toObject();
        Source s;
        s.id = r.value("id"_L1).toString();
        s.provider = r.value("provider"_L1).toString();
        s.name = r.value("name"_L1).toString();
        s.color = r.value("color"_L1).toString();
        s.primary = r.value("isPrimary"_L1).toBool();
        s.key = calendar::calendarKey(s.provider, s.id);
        if (s.color.isEmpty())
            s.color = colorCycle().at(m_sources.size() % colorCycle().size());
        m_sources.append(s);
    }
    // The selection is seeded only when none exists yet, so later loads keep the user's toggles
    // and calendars that appear later start hidden. With no primary calendar the set is empty and
    // nothing is shown.
    if (!m_selection && !m_sources.isEmpty()) {
        QSet<QString> primaries;
        for (const Source &s : std::as_const(m_sources))
            if (s.primary)
                primaries.insert(s.key);
        m_selection = primaries;
    }
    Q_EMIT changed();
}

bool CalendarSources::shows(const QString &key) const
{
    return !m_selection || m_selection->contains(key);
}

void CalendarSources::toggle(const QString &key)
{
    if (!m_selection)
        return;
    // remove returns false when the key was absent, so a single call flips membership either way.
    if (!m_selection->remove(key))
        m_selection->insert(key);
    Q_EMIT changed();
}

QString CalendarSources::colorOf(const QString &key) const
{
    for (const Source &s : m_sources)
        if (s.key == key)
            return s.color;
    // An unknown key falls back to the first colour of the cycle.
    return colorCycle().first();
}

QString CalendarSources::primaryProvider() const
{
    for (const Source &s : m_sources)
        if (s.primary)
            return s.provider;
    return u"gmail"_s;
}

const CalendarSources::Source *CalendarSources::calendarFor(const QString &provider) const
{
    for (const Source &s : m_sources)
        if (s.provider == provider)
            return &s;
    // The pointer refers into m_sources and is only valid until the next apply or forget clears
    // the list.
    return m_sources.isEmpty() ? nullptr : &m_sources.first();
}

QVariantList CalendarSources::model() const
{
    QVariantList out;
    for (const Source &s : m_sources)
        out.append(QVariantMap{{u"key"_s, s.key},
                               {u"name"_s, s.name},
                               {u"color"_s, s.color},
                               {u"primary"_s, s.primary},
                               {u"google"_s, s.provider == "gmail"_L1},
                               {u"selected"_s, shows(s.key)}});
    return out;
}

} // namespace velko
