/*
 * Presents the bookings screen to QML by owning three parts: the link data, the settings and week
 * editor, and the link form. It wires their signals together in the constructor. Data changes push
 * the loaded week into the settings and re-emit changed. Settings changes become settingsChanged,
 * and a saved form triggers a reload. The getters flatten the parts' structs into QVariantMaps for
 * QML. The screen's lifecycle is enter (read the highlight, reload), leave (cancel the settings,
 * close the form) and forget (leave, then clear the data).
 */
#include "bookingscontroller.h"

#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>

#include "api.h"
#include "i18n/dictionaries.h"
#include "bookinglinkform.h"
#include "bookingrules.h"
#include "bookingsdata.h"
#include "bookingsettings.h"
#include "router.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcBookingsScreen, "velko.bookings")

namespace velko {

namespace {
// Indexed by Day::dayOfWeek, 0 Sunday to 6 Saturday. defaultWeek and weekFrom keep that value in
// range.
const QStringList kDayNames{u"Søndag"_s, u"Mandag"_s, u"Tirsdag"_s, u"Onsdag"_s, u"Torsdag"_s, u"Fredag"_s, u"Lørdag"_s};
}

// m_deps is declared before the parts, so it has been moved in before the parts are built from it.
BookingsController::BookingsController(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    m_data = std::make_unique<BookingsData>(BookingsData::Deps{m_deps.api, m_deps.cache, m_deps.now});
    m_settings = std::make_unique<BookingSettings>(m_deps.api);
    m_form = std::make_unique<BookingLinkForm>(m_deps.api);
    // Every data change overwrites the editor's week with the loaded week before QML is told.
    connect(m_data.get(), &BookingsData::changed, this, [this] {
        m_settings->setWeek(m_data->week());
        Q_EMIT changed();
    });
    // The loading property is notified through changed, so loadingChanged is relayed there.
    connect(m_data.get(), &BookingsData::loadingChanged, this, &BookingsController::changed);
    // Hands the loaded switch values to the settings. The controller's own switch getters then
    // read them from the settings.
    connect(m_data.get(), &BookingsData::switchesLoaded, this,
            [this] { m_settings->loaded(m_data->autoSuggest(), m_data->reminders()); });
    connect(m_settings.get(), &BookingSettings::changed, this, &BookingsController::settingsChanged);
    // A saved link is reloaded, so its card appears or updates.
    connect(m_form.get(), &BookingLinkForm::saved, this, &BookingsController::reload);
    // Single-shot, so repeated copies restart the 2-second badge from the last copy.
    m_copiedTimer.setSingleShot(true);
    m_copiedTimer.setInterval(2000);
    connect(&m_copiedTimer, &QTimer::timeout, this, [this] {
        m_copiedId.clear();
        Q_EMIT changed();
    });
}

BookingsController::~BookingsController() = default;

bool BookingsController::loading() const { return m_data->loading(); }
bool BookingsController::assistantOn() const { return m_data->assistantOn(); }
bool BookingsController::autoSuggest() const { return m_settings->autoSuggest(); }
bool BookingsController::reminders() const { return m_settings->reminders(); }
bool BookingsController::savingSwitches() const { return m_settings->saving(); }
void BookingsController::setAutoSuggest(bool on) { m_settings->setAutoSuggest(on); }
void BookingsController::setReminders(bool on) { m_settings->setReminders(on); }

// Counts the links whose active flag is set.
int BookingsController::activeCount() const
{
    return int(std::count_if(m_data->links().begin(), m_data->links().end(), [](const auto &l) { return l.active; }));
}

// copied is true for a single id within 2 seconds of copying it, and deleting is true while its
// delete request is pending.
QVariantList BookingsController::links() const
{
    QVariantList out;
    for (const auto &l : m_data->links())
        out.append(QVariantMap{{u"id"_s, l.id},
                               {u"name"_s, l.name},
                               {u"length"_s, bookings::lengthText(l.durationMinutes)},
                               {u"active"_s, l.active},
                               {u"description"_s, l.description},
                               {u"location"_s, l.location},
                               {u"path"_s, bookings::pathOf(l.bookingUrl)},
                               {u"canOpen"_s, bookings::openable(l.bookingUrl)},
                               {u"copied"_s, l.id == m_copiedId},
                               {u"deleting"_s, m_deleting.contains(l.id)}});
    return out;
}

QVariantList BookingsController::upcoming() const
{
    // The date uses the Danish locale. The time comes from QDateTime::toString, which applies no
    // locale.
    const QLocale da(QLocale::Danish, QLocale::Denmark);
    QVariantList out;
    for (const auto &b : m_data->upcoming())
        out.append(QVariantMap{{u"id"_s, b.id},
                               {u"date"_s, da.toString(b.start.date(), u"ddd d. MMM"_s)},
                               {u"time"_s, b.start.toString(u"HH:mm"_s)},
                               {u"guestName"_s, b.guestName},
                               {u"guestEmail"_s, b.guestEmail},
                               {u"linkName"_s, b.linkName},
                               {u"status"_s, b.status == "confirmed"_L1 ? u"Bekræftet"_s : b.status}});
    return out;
}

QVariantList BookingsController::integrations() const
{
    QVariantList out;
    for (const QJsonValue &v : m_data->integrations()) {
        const QJsonObject i = v.toObject();
        const QJsonValue id = i.value("id"_L1);
        // A numeric or string id is normalised to a string, in the same way as the link data, so
        // it compares equal with the form's integrationId.
        out.append(QVariantMap{{u"id"_s, id.isDouble() ? QString::number(id.toInteger()) : id.toString()},
                               {u"label"_s, i.value("label"_L1).toString()}});
    }
    return out;
}

// n % 7 maps 1–6 to Monday–Saturday and 7 to index 0 (Sunday), so Sunday comes last. off marks a
// disabled Saturday or Sunday.
QVariantList BookingsController::week() const
{
    QVariantList out;
    // Monday first, as the week is read here.
    for (int n = 1; n <= 7; ++n) {
        const auto &d = m_settings->week()[std::size_t(n % 7)];
        out.append(QVariantMap{{u"day"_s, d.dayOfWeek},
                               {u"name"_s, kDayNames.at(d.dayOfWeek)},
                               {u"enabled"_s, d.enabled},
                               {u"start"_s, d.start},
                               {u"end"_s, d.end},
                               {u"hours"_s, bookings::hoursText(d.start, d.end)},
                               {u"off"_s, !d.enabled && (d.dayOfWeek == 0 || d.dayOfWeek == 6)}});
    }
    return out;
}

QVariantList BookingsController::presets() const
{
    QVariantList out;
    for (const auto &p : bookings::presets())
        out.append(QVariantMap{{u"label"_s, p.label}, {u"active"_s, bookings::presetActive(m_settings->week(), p)}});
    return out;
}

// The automatic entry takes position 0, so integration i from integrations() is label i + 1.
QStringList BookingsController::integrationLabels() const
{
    // "Vælg automatisk" first: no calendar named, the service chooses.
    QStringList out{i18n::text(u"bookings"_s, u"form.calendarAuto"_s, u"da")};
    for (const QVariant &i : integrations())
        out.append(i.toMap().value(u"label"_s).toString());
    return out;
}

// Indices count from the first integration, not from the automatic label. An empty id always gives
// -1.
int BookingsController::integrationIndex(const QString &id) const
{
    const QVariantList list = integrations();
    for (int i = 0; i < list.size(); ++i)
        if (!id.isEmpty() && list.at(i).toMap().value(u"id"_s).toString() == id)
            return i;
    return -1;
}

// Any out-of-range index, -1 included, gives an empty id, which the form's body then omits.
QString BookingsController::integrationIdAt(int index) const
{
    const QVariantList list = integrations();
    return index >= 0 && index < list.size() ? list.at(index).toMap().value(u"id"_s).toString() : QString();
}

void BookingsController::enter()
{
    // The router is optional, and without it no link is highlighted.
    m_highlightedId = m_deps.router ? m_deps.router->queryValue(u"link"_s) : QString();
    Q_EMIT highlightChanged();
    // The week editor starts closed on each entry.
    m_editorOpen = false;
    reload();
}

void BookingsController::leave()
{
    m_settings->cancel();
    m_form->close();
}

// Closes the form and cancels the settings before the data is cleared.
void BookingsController::forget()
{
    leave();
    m_data->forget();
}

void BookingsController::reload() { m_data->load(); }

void BookingsController::toggleEditor()
{
    // editorOpen is notified through settingsChanged, not changed.
    m_editorOpen = !m_editorOpen;
    Q_EMIT settingsChanged();
}

void BookingsController::applyPreset(int index) { m_settings->applyPreset(index); }
void BookingsController::toggleDay(int day) { m_settings->toggleDay(day); }
void BookingsController::stepStart(int day) { m_settings->stepStart(day); }
void BookingsController::stepEnd(int day) { m_settings->stepEnd(day); }

// The week is saved against the first link, the same link whose availability the data loads. With
// no links nothing happens and the editor stays open.
void BookingsController::saveAvailability()
{
    if (m_data->links().isEmpty())
        return;
    m_settings->saveWeek(m_data->links().first().id);
    m_editorOpen = false;
    Q_EMIT settingsChanged();
}

// Copies the full booking URL, not the shortened path shown on the card. An unknown id or a
// missing copier does nothing.
void BookingsController::copyLink(const QString &id)
{
    const auto *link = m_data->find(id);
    if (!link || !m_deps.copyText)
        return;
    m_deps.copyText(link->bookingUrl);
    m_copiedId = id;
    m_copiedTimer.start();
    Q_EMIT changed();
}

void BookingsController::openLink(const QString &id)
{
    const auto *link = m_data->find(id);
    // The address comes from the service: only a web address with a host is opened.
    if (!link || !bookings::openable(link->bookingUrl) || !m_deps.openExternally)
        return;
    // Parsed with the same StrictMode used by openable, so the URL opened is the one that was
    // checked.
    m_deps.openExternally(QUrl(link->bookingUrl, QUrl::StrictMode));
}

// m_deleting stops a second request for the same id while one is pending.
void BookingsController::deleteLink(const QString &id)
{
    if (!m_data->find(id) || m_deleting.contains(id))
        return;
    m_deleting.insert(id);
    Q_EMIT changed();
    // id is captured by value. The reload runs after success and failure alike, so the cards
    // follow the service.
    QCoro::connect(m_deps.api->deleteBookingLink(id), this, [this, id](const ApiResult &answer) {
        m_deleting.remove(id);
        if (!answer.ok)
            qCInfo(lcBookingsScreen).noquote() << "[Bookings] link not deleted:" << answer.error;
        reload();
    });
}

// Taken from the first link's URL. With no links, the empty string has no "/book/" and gives
// "dit-navn".
QString BookingsController::handle() const
{
    return bookings::handleFrom(m_data->links().isEmpty() ? QString() : m_data->links().first().bookingUrl);
}

void BookingsController::openCreate() { m_form->openNew(handle()); }

// Passes the same keys that BookingLinkForm::openEdit reads. An unknown id does nothing.
void BookingsController::openEdit(const QString &id)
{
    const auto *l = m_data->find(id);
    if (!l)
        return;
    m_form->openEdit(handle(), id,
                     QJsonObject{{u"name"_s, l->name},
                                 {u"slug"_s, l->slug},
                                 {u"description"_s, l->description},
                                 {u"location"_s, l->location},
                                 {u"duration_minutes"_s, l->durationMinutes},
                                 {u"calendar_integration_id"_s, l->calendarIntegrationId}});
}

void BookingsController::back()
{
    if (m_deps.router)
        m_deps.router->back();
}

} // namespace velko
