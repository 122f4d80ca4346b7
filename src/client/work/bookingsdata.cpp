/*
 * Loads and holds the bookings screen's data: links, calendar integrations, upcoming confirmed
 * bookings, the assistant flag, two switch values and the first link's week. Each load starts one
 * run coroutine with a new generation number. Each run checks after every await that the object
 * still exists and that its number is still current, so a newer load or a forget makes older runs
 * stop. Cached links are shown before the network answers. Requests run in this order: links and
 * integrations together, then each link's bookings one after another, then agents and preferences
 * together, then availability. changed, loadingChanged and switchesLoaded report the progress.
 */
#include "bookingsdata.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "storage/cachestorage.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcBookings, "velko.bookings")

namespace velko {

namespace {
const QString kCacheKey = u"bookings:links"_s;

// Numeric ids become integer text. A missing id becomes empty, which setLinks then skips.
QString idOf(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}
} // namespace

BookingsData::BookingsData(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

// The pointer points into m_links and is invalidated by the next setLinks or forget.
const BookingsData::Link *BookingsData::find(const QString &id) const
{
    for (const Link &l : m_links)
        if (l.id == id)
            return &l;
    return nullptr;
}

// Replaces the whole list and emits changed even when it ends up empty. A missing duration
// defaults to 30 and a missing is_active to true.
void BookingsData::setLinks(const QJsonArray &records)
{
    m_links.clear();
    for (const QJsonValue &value : records) {
        const QJsonObject r = value.toObject();
        Link l;
        l.id = idOf(r.value("id"_L1));
        l.name = r.value("name"_L1).toString();
        l.slug = r.value("slug"_L1).toString();
        l.description = r.value("description"_L1).toString();
        l.durationMinutes = r.value("duration_minutes"_L1).toInt(30);
        l.location = r.value("location"_L1).toString();
        l.active = r.value("is_active"_L1).toBool(true);
        l.bookingUrl = r.value("booking_url"_L1).toString();
        l.createdAt = QDateTime::fromString(r.value("created_at"_L1).toString(), Qt::ISODateWithMs);
        l.calendarIntegrationId = idOf(r.value("calendar_integration_id"_L1));
        if (!l.id.isEmpty())
            m_links.append(l);
    }
    Q_EMIT changed();
}

// The first agent whose type matches decides. Any missing step in the config path gives false.
bool BookingsData::assistantFlag(const QJsonArray &agents)
{
    for (const QJsonValue &value : agents) {
        const QJsonObject agent = value.toObject();
        if (agent.value("agent_type"_L1).toString() == "vevavuzure"_L1)
            return agent.value("config"_L1).toObject().value("calendar_booking"_L1).toObject().value("enabled"_L1).toBool();
    }
    return false;
}

void BookingsData::load()
{
    // The cache is read only when no links are held, which means on the first load or after
    // forget.
    if (m_links.isEmpty() && m_deps.cache) {
        if (const auto cached = m_deps.cache->getSync(kCacheKey))
            setLinks(cached->toArray());
    }
    // Incrementing the counter gives this run the new number, so older runs stop at their next
    // check.
    QCoro::connect(run(++m_number), this, [] {});
}

void BookingsData::forget()
{
    // Incrementing the counter also stops any run in progress. The integrations and switch values
    // are kept.
    ++m_number;
    m_links.clear();
    m_upcoming.clear();
    m_week = bookings::defaultWeek();
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> BookingsData::run(quint64 number)
{
    const QPointer<BookingsData> self(this);
    m_loading = true;
    Q_EMIT loadingChanged();
    // Both requests are started before either is awaited, so they run at the same time.
    auto linksRequest = m_deps.api->getBookingLinks();
    auto integrationsRequest = m_deps.api->getCalendarIntegrations();
    const ApiResult linksAnswer = co_await std::move(linksRequest);
    const ApiResult integrationsAnswer = co_await std::move(integrationsRequest);
    // Stops if the object is gone or a newer load or forget has run.
    if (!self || number != m_number)
        co_return;
    // On failure the links already shown stay, and only loading ends.
    if (!linksAnswer.ok) {
        // What is shown stays.
        qCInfo(lcBookings).noquote() << "[Bookings] links not loaded:" << linksAnswer.error;
        m_loading = false;
        Q_EMIT loadingChanged();
        co_return;
    }
    const QJsonArray records = linksAnswer.data.toArray();
    if (m_deps.cache)
        m_deps.cache->set(kCacheKey, records);
    // A failed integrations request shows none.
    m_integrations = integrationsAnswer.ok ? integrationsAnswer.data.toArray() : QJsonArray();
    setLinks(records);

    QList<bookings::Booking> all;
    // The loop iterates over a copy, so it stays valid if m_links is replaced or cleared while
    // suspended.
    for (const Link &link : QList<Link>(m_links)) {
        const ApiResult answer = co_await m_deps.api->getBookingLinkBookings(link.id, u"confirmed"_s);
        if (!self || number != m_number)
            co_return;
        if (!answer.ok) {
            qCInfo(lcBookings).noquote() << "[Bookings] bookings of a link not loaded:" << answer.error;
            continue;
        }
        for (const QJsonValue &b : answer.data.toArray())
            all.append(bookings::bookingFrom(b.toObject(), link.name, link.id));
    }
    // Falls back to the wall clock when no clock is given.
    m_upcoming = bookings::upcoming(all, m_deps.now ? m_deps.now() : QDateTime::currentDateTime());

    auto agentsRequest = m_deps.api->getAgents();
    auto preferencesRequest = m_deps.api->getActivityPreferences();
    const ApiResult agents = co_await std::move(agentsRequest);
    const ApiResult preferences = co_await std::move(preferencesRequest);
    if (!self || number != m_number)
        co_return;
    m_assistantOn = agents.ok && assistantFlag(agents.data.toArray());
    const QJsonObject prefs = preferences.ok ? preferences.data.toObject() : QJsonObject();
    // A missing preference, or a failed request, counts as on.
    m_autoSuggest = prefs.value("booking_auto_suggest_times"_L1).toBool(true);
    m_reminders = prefs.value("booking_send_reminders"_L1).toBool(true);
    // Emitted before availability loads, so the switches show even if availability is slow.
    Q_EMIT switchesLoaded();

    if (!m_links.isEmpty()) {
        const ApiResult availability = co_await m_deps.api->getBookingLinkAvailability(m_links.first().id);
        if (!self || number != m_number)
            co_return;
        if (availability.ok)
            m_week = bookings::weekFrom(availability.data.toObject().value("settings"_L1).toArray());
        else
            qCInfo(lcBookings).noquote() << "[Bookings] availability not loaded:" << availability.error;
    }
    // The final changed lets the controller push the loaded week into the settings.
    m_loading = false;
    Q_EMIT loadingChanged();
    Q_EMIT changed();
}

} // namespace velko
