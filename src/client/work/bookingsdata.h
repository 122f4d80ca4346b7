#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QObject>
#include <QCoroTask>

#include <functional>

#include "bookingrules.h"

namespace velko {

class Api;
class CacheStorage;

// What the Bookings screen shows from the service: the links and the calendar
// integrations (asked at once), each link's confirmed bookings in turn (a failing link is
// left out), the booking assistant's state and the first link's weekly availability.
// Painted from the cache "bookings:links" first; loads are numbered.
class BookingsData : public QObject
{
    Q_OBJECT

public:
    struct Link {
        QString id;
        QString name;
        QString slug;
        QString description;
        int durationMinutes = 30;
        QString location;
        bool active = true;
        QString bookingUrl;
        QDateTime createdAt;
        QString calendarIntegrationId;
    };
    struct Deps {
        Api *api = nullptr;
        CacheStorage *cache = nullptr;  // optional
        std::function<QDateTime()> now;
    };
    explicit BookingsData(Deps deps, QObject *parent = nullptr);

    void load();
    void forget();
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const QList<Link> &links() const { return m_links; }
    [[nodiscard]] const QList<bookings::Booking> &upcoming() const { return m_upcoming; }
    [[nodiscard]] const QJsonArray &integrations() const { return m_integrations; }
    [[nodiscard]] bool assistantOn() const { return m_assistantOn; }
    [[nodiscard]] bool autoSuggest() const { return m_autoSuggest; }
    [[nodiscard]] bool reminders() const { return m_reminders; }
    [[nodiscard]] const bookings::Week &week() const { return m_week; }
    [[nodiscard]] const Link *find(const QString &id) const;
    void setLinks(const QJsonArray &records);

    // The assistant's flag as the agents answer it: the e-mail assistant's
    // config.calendar_booking.enabled; false when absent.
    [[nodiscard]] static bool assistantFlag(const QJsonArray &agents);

Q_SIGNALS:
    void changed();
    void loadingChanged();
    // The state the switches start from arrived (their save waits a moment after it).
    void switchesLoaded();

private:
    QCoro::Task<> run(quint64 number);

    Deps m_deps;
    QList<Link> m_links;
    QList<bookings::Booking> m_upcoming;
    QJsonArray m_integrations;
    bookings::Week m_week = bookings::defaultWeek();
    bool m_assistantOn = false;
    bool m_autoSuggest = true;
    bool m_reminders = true;
    bool m_loading = false;
    quint64 m_number = 0;
};

} // namespace velko
