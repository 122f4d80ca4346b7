#pragma once

#include <QObject>
#include <QCoroTask>
#include <QTimer>

#include "bookingrules.h"

namespace velko {

class Api;

// The booking assistant's two switches and the weekly availability editor. A switch
// change is saved 300 ms after the last one (reading the preferences and the agents again
// for the fields it does not own); the values a load sets are not saved back: saving waits
// until 100 ms after the load. The editor edits the first link's week.
class BookingSettings : public QObject
{
    Q_OBJECT

public:
    explicit BookingSettings(Api *api, QObject *parent = nullptr, int saveDelayMs = 300, int settleMs = 100);

    // After a load: the switches' values, which are not to be saved.
    void loaded(bool autoSuggest, bool reminders);
    void setAutoSuggest(bool on);
    void setReminders(bool on);
    [[nodiscard]] bool autoSuggest() const { return m_autoSuggest; }
    [[nodiscard]] bool reminders() const { return m_reminders; }
    [[nodiscard]] bool saving() const { return m_saving; }
    void cancel();

    void setWeek(const bookings::Week &week);
    [[nodiscard]] const bookings::Week &week() const { return m_week; }
    void applyPreset(int index);
    void toggleDay(int day);
    void stepStart(int day);
    void stepEnd(int day);
    void saveWeek(const QString &linkId);

Q_SIGNALS:
    void changed();

private:
    void changedSwitch();
    QCoro::Task<> save();

    Api *m_api = nullptr;
    QTimer m_saveTimer;
    QTimer m_settle;
    bookings::Week m_week = bookings::defaultWeek();
    bool m_autoSuggest = true;
    bool m_reminders = true;
    bool m_saving = false;
};

} // namespace velko
