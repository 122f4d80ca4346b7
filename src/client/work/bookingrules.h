#pragma once

// The Bookings screen's rules as pure functions: link lengths, the slug rule, the
// availability editor's steppers and presets, the upcoming meetings, and which
// addresses from the service may be opened.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace velko::bookings {

// "45 min", "1t 30m", "1 time", "2 timer".
[[nodiscard]] QString lengthText(int minutes);

// Lower case; every character but a-z, 0-9 and "-" becomes "-" ("Mit Møde" → "mit-m-de").
[[nodiscard]] QString slugFrom(const QString &typed);
// A slug worth sending: it keeps at least one letter or digit ("ÆØÅ" → "---" does not).
[[nodiscard]] bool slugUsable(const QString &slug);

// The handle in a link's booking_url (the path segment after "/book/"), else "dit-navn".
[[nodiscard]] QString handleFrom(const QString &bookingUrl);
// The booking_url without scheme and host.
[[nodiscard]] QString pathOf(const QString &bookingUrl);
// An address from the service that may be handed to the opener: http or https with a host.
[[nodiscard]] bool openable(const QString &address);

struct Day {
    int dayOfWeek = 0;  // 0 Sunday .. 6 Saturday
    QString start = QStringLiteral("09:00");
    QString end = QStringLiteral("17:00");
    bool enabled = false;
};
using Week = std::array<Day, 7>;

// 09:00-17:00, enabled Monday to Friday.
[[nodiscard]] Week defaultWeek();
// The service's `settings` laid over the default; unreadable entries are skipped.
[[nodiscard]] Week weekFrom(const QJsonArray &settings);
[[nodiscard]] QJsonArray weekJson(const Week &week);

// 07:00, 07:30 … 10:00, then back to 07:00; a time not in that list goes to 07:00.
[[nodiscard]] QString nextStart(const QString &current);
// 12:00, 13:00 … 20:00, then back to 12:00.
[[nodiscard]] QString nextEnd(const QString &current);
// "8t", "7.5t"; empty when the day has no positive length.
[[nodiscard]] QString hoursText(const QString &start, const QString &end);

struct Preset {
    QString label;
    QString start;
    QString end;
};
[[nodiscard]] const QList<Preset> &presets();
// Every day at the preset's hours, only Monday to Friday enabled.
[[nodiscard]] Week applied(const Preset &preset);
// Shown active when every enabled day has exactly its hours.
[[nodiscard]] bool presetActive(const Week &week, const Preset &preset);

struct Booking {
    QString id;
    QDateTime start;
    QString guestName;
    QString guestEmail;
    QString status;
    QString linkName;
    QString linkId;
};
[[nodiscard]] Booking bookingFrom(const QJsonObject &record, const QString &linkName, const QString &linkId);
// Those starting after `now`, ascending, at most `limit`.
[[nodiscard]] QList<Booking> upcoming(QList<Booking> all, const QDateTime &now, int limit = 10);

} // namespace velko::bookings
