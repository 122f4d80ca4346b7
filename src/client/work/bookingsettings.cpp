/*
 * Holds the booking assistant's two switches and an editable weekly availability, and writes them
 * to the service. A switch change goes through changedSwitch, which starts the save timer unless
 * the settle timer is still running; the settle timer is started by loaded. When the save timer
 * fires, save reads the preferences and agents again and sends a full preferences body. Week edits
 * change m_week only in memory; saveWeek sends them for one link.
 */
#include "bookingsettings.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "bookingsdata.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcBookingSettings, "velko.bookings")

namespace velko {

BookingSettings::BookingSettings(Api *api, QObject *parent, int saveDelayMs, int settleMs)
    : QObject(parent)
    , m_api(api)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { QCoro::connect(save(), this, [] {}); });
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
}

void BookingSettings::loaded(bool autoSuggest, bool reminders)
{
    m_autoSuggest = autoSuggest;
    m_reminders = reminders;
    // A save left pending from before the load is dropped. Starting m_settle then blocks saves for
    // settleMs, so a switch change inside that window updates the value but schedules no save.
    m_saveTimer.stop();
    m_settle.start();
    Q_EMIT changed();
}

void BookingSettings::changedSwitch()
{
    Q_EMIT changed();
    if (m_settle.isActive())
        return;
    // Restarting a running single-shot timer pushes the save back: three toggles 100 ms apart with
    // a 300 ms delay give one save, 300 ms after the last.
    m_saveTimer.start();
}

void BookingSettings::setAutoSuggest(bool on)
{
    // Changes are refused while a save runs, so the switch values sent in its body stay current.
    if (on == m_autoSuggest || m_saving)
        return;
    m_autoSuggest = on;
    changedSwitch();
}

void BookingSettings::setReminders(bool on)
{
    if (on == m_reminders || m_saving)
        return;
    m_reminders = on;
    changedSwitch();
}

void BookingSettings::cancel()
{
    m_saveTimer.stop();
}

QCoro::Task<> BookingSettings::save()
{
    // The guard lets the coroutine stop after each await if the object was destroyed meanwhile.
    const QPointer<BookingSettings> self(this);
    m_saving = true;
    Q_EMIT changed();
    auto preferencesRequest = m_api->getActivityPreferences();
    auto agentsRequest = m_api->getAgents();
    const ApiResult preferences = co_await std::move(preferencesRequest);
    const ApiResult agents = co_await std::move(agentsRequest);
    if (!self)
        co_return;
    // A failed read gives an empty object, so the daily summary goes out as disabled at 08:00.
    const QJsonObject current = preferences.ok ? preferences.data.toObject() : QJsonObject();
    const QJsonObject body{
        {u"daily_summary_enabled"_s, current.value("daily_summary_enabled"_L1).toBool(false)},
        {u"daily_summary_time"_s, current.value("daily_summary_time"_L1).toString(u"08:00"_s)},
        {u"booking_assistant_enabled"_s, agents.ok && BookingsData::assistantFlag(agents.data.toArray())},
        {u"booking_auto_suggest_times"_s, m_autoSuggest},
        {u"booking_send_reminders"_s, m_reminders}};
    const ApiResult answer = co_await m_api->updateActivityPreferences(body);
    if (!self)
        co_return;
    // A failed save is only logged; the new values are kept and no retry is scheduled.
    if (!answer.ok)
        qCInfo(lcBookingSettings).noquote() << "[Bookings] preferences not saved:" << answer.error;
    m_saving = false;
    Q_EMIT changed();
}

void BookingSettings::setWeek(const bookings::Week &week)
{
    m_week = week;
    Q_EMIT changed();
}

void BookingSettings::applyPreset(int index)
{
    if (index < 0 || index >= bookings::presets().size())
        return;
    m_week = bookings::applied(bookings::presets().at(index));
    Q_EMIT changed();
}

void BookingSettings::toggleDay(int day)
{
    if (day < 0 || day > 6)
        return;
    m_week[std::size_t(day)].enabled = !m_week[std::size_t(day)].enabled;
    Q_EMIT changed();
}

void BookingSettings::stepStart(int day)
{
    if (day < 0 || day > 6)
        return;
    m_week[std::size_t(day)].start = bookings::nextStart(m_week[std::size_t(day)].start);
    Q_EMIT changed();
}

void BookingSettings::stepEnd(int day)
{
    if (day < 0 || day > 6)
        return;
    m_week[std::size_t(day)].end = bookings::nextEnd(m_week[std::size_t(day)].end);
    Q_EMIT changed();
}

void BookingSettings::saveWeek(const QString &linkId)
{
    if (linkId.isEmpty())
        return;
    QCoro::connect(m_api->updateBookingLinkAvailability(linkId, bookings::weekJson(m_week)), this,
                   [](const ApiResult &answer) {
                       if (!answer.ok)
                           qCInfo(lcBookingSettings).noquote() << "[Bookings] availability not saved:" << answer.error;
                   });
}

} // namespace velko
