/*
 * Drives the Booking Activity screen. load starts a coroutine that fetches the booking links and
 * then each link's bookings, and it replaces the entries only when it is still the newest load and
 * the controller still exists. The properties are computed from m_entries on each read: rows
 * applies the chosen order and Danish date formatting. changed is the single notification for
 * loading, sort and data, and open and back forward to the router.
 */
#include "bookingactivity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QUrl>

#include <algorithm>

#include "api.h"
#include "bookingrules.h"
#include "router.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

BookingActivityController::BookingActivityController(Api *api, Router *router, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_router(router)
{
}

void BookingActivityController::setSort(const QString &sort)
{
    // Any value other than "recent" becomes "most", and nothing is emitted when the order is
    // unchanged.
    const QString next = sort == "recent"_L1 ? sort : u"most"_s;
    if (next == m_sort)
        return;
    m_sort = next;
    Q_EMIT changed();
}

QList<BookingActivityController::Entry> BookingActivityController::sorted(QList<Entry> entries, const QString &sort)
{
    // A stable sort keeps the service's order among ties, such as links with equal booking counts.
    if (sort == "recent"_L1)
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.createdAt > b.createdAt; });
    else
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.bookings > b.bookings; });
    return entries;
}

QVariantList BookingActivityController::rows() const
{
    const QLocale da(QLocale::Danish, QLocale::Denmark);
    QVariantList out;
    for (const Entry &e : sorted(m_entries, m_sort))
        out.append(QVariantMap{{u"id"_s, e.id},
                               {u"name"_s, e.name},
                               {u"active"_s, e.active},
                               {u"length"_s, bookings::lengthText(e.durationMinutes)},
                               {u"created"_s, da.toString(e.createdAt.toLocalTime().date(), u"d. MMM yyyy"_s)},
                               {u"bookings"_s, e.bookings}});
    return out;
}

int BookingActivityController::bookingCount() const
{
    int sum = 0;
    for (const Entry &e : m_entries)
        sum += e.bookings;
    return sum;
}

int BookingActivityController::activeCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &e) { return e.active; }));
}

// Incrementing m_number gives each load its own number; an older run finds a mismatch after its
// awaits and stops, so a slow earlier reply cannot overwrite a newer one.
void BookingActivityController::load() { QCoro::connect(run(++m_number), this, [] {}); }

QCoro::Task<> BookingActivityController::run(quint64 number)
{
    // The QPointer detects that the controller was destroyed while the coroutine was suspended.
    const QPointer<BookingActivityController> self(this);
    m_loading = true;
    Q_EMIT changed();
    const ApiResult links = co_await m_api->getBookingLinks();
    if (!self || number != m_number)
        co_return;
    QList<Entry> entries;
    // A failed link request yields no entries. Missing fields default to active and 30 minutes,
    // and a numeric id such as 42 becomes "42".
    for (const QJsonValue &value : links.ok ? links.data.toArray() : QJsonArray()) {
        const QJsonObject l = value.toObject();
        const QJsonValue id = l.value("id"_L1);
        entries.append({id.isDouble() ? QString::number(id.toInteger()) : id.toString(), l.value("name"_L1).toString(),
                        l.value("is_active"_L1).toBool(true), l.value("duration_minutes"_L1).toInt(30),
                        QDateTime::fromString(l.value("created_at"_L1).toString(), Qt::ISODateWithMs), 0});
    }
    // Every link's bookings are asked at once.
    std::vector<QCoro::Task<ApiResult>> requests;
    // All booking requests are created before the first is awaited; their answers are then taken
    // in order and stored by index.
    for (const Entry &e : entries)
        requests.push_back(m_api->getBookingLinkBookings(e.id, u"all"_s));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const ApiResult answer = co_await std::move(requests[i]);
        if (!self || number != m_number)
            co_return;
        // A failed request counts as 0 bookings instead of stopping the load.
        entries[qsizetype(i)].bookings = answer.ok ? int(answer.data.toArray().size()) : 0;
    }
    m_entries = entries;
    m_loading = false;
    Q_EMIT changed();
}

void BookingActivityController::open(const QString &id)
{
    if (m_router)
        m_router->navigate(id.isEmpty() ? u"/bookings"_s
                                        : u"/bookings?link="_s + QString::fromUtf8(QUrl::toPercentEncoding(id)));
}

void BookingActivityController::back()
{
    if (m_router)
        m_router->back();
}

} // namespace velko
