/*
 * Shows the events of one day from the user's primary calendars, starting on a day picked from a
 * mail's text. showFor, setDate and moveDays all go through setDay, which clears the events, bumps
 * m_ticket and starts the load coroutine with that ticket. load asks the API for connected
 * calendars, then for events between local midnight and the last millisecond of the day. After
 * each await it drops the answer if the object is gone or the ticket has moved on. close also
 * bumps the ticket, so a reply still in flight never lands after the view closes.
 */
#include "calendarday.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>

#include "api.h"
#include "i18n/dictionaries.h"
#include "i18n/locales.h"
#include "listemail.h"
#include "mailtext.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcCalendarDay, "velko.inbox.calendar", QtInfoMsg)

namespace velko {

namespace {

// Accepts either a bare array or an object holding the array under key. Anything else gives an
// empty array, because Qt turns a non-object into an empty object and a missing key into an empty
// array.
QJsonArray listOf(const QJsonValue &answer, QLatin1StringView key)
{
    return answer.isArray() ? answer.toArray() : answer.toObject().value(key).toArray();
}

} // namespace

CalendarDay::CalendarDay(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_day(m_deps.today ? m_deps.today() : QDate::currentDate())
{
}

QString CalendarDay::language() const
{
    // Without an injected language the Danish dictionary and locale are used.
    return m_deps.language ? m_deps.language() : u"da"_s;
}

QString CalendarDay::title() const
{
    return i18n::locale(language()).toString(m_day, QLocale::LongFormat);
}

void CalendarDay::showFor(QStringView subject, QStringView body)
{
    // Read again on each call, so the fallback day is the current date rather than the day the
    // object was built.
    const QDate today = m_deps.today ? m_deps.today() : QDate::currentDate();
    setDay(mail::dayInMail(subject, body, today));
    // shownChanged fires only on the hidden-to-shown transition, not on every showFor.
    if (!m_shown) {
        m_shown = true;
        Q_EMIT shownChanged();
    }
}

void CalendarDay::setDate(const QString &isoDate)
{
    const QDate day = QDate::fromString(isoDate.trimmed(), Qt::ISODate);
    if (day.isValid())
        setDay(day);
}

void CalendarDay::moveDays(int days)
{
    setDay(m_day.addDays(days));
}

void CalendarDay::close()
{
    // Any load still out now fails its ticket check and is ignored. The loaded events themselves
    // are kept.
    ++m_ticket;
    m_loading = false;
    Q_EMIT eventsChanged();
    if (m_shown) {
        m_shown = false;
        Q_EMIT shownChanged();
    }
}

void CalendarDay::setDay(QDate day)
{
    // Events are emptied and loading is set before the signals, so QML never pairs the new day
    // with the old day's events.
    m_day = day;
    m_events.clear();
    m_loading = true;
    Q_EMIT dayChanged();
    Q_EMIT eventsChanged();
    // The pre-increment gives the new load the new number. For example, with ticket 3 in flight,
    // moveDays(1) starts ticket 4, and when 3's answer arrives 3 != 4, so it is dropped.
    QCoro::connect(load(day, ++m_ticket), this, [] {});
}

QCoro::Task<> CalendarDay::load(QDate day, quint64 ticket)
{
    // Guards against the object being destroyed while a request is awaited. It is checked after
    // each co_await.
    QPointer<CalendarDay> self(this);
    const ApiResult connected = co_await m_deps.api->getConnectedCalendars();
    if (!self || ticket != m_ticket)
        co_return;
    std::optional<QString> calendarIds;
    // If the calendar list fails, calendarIds stays empty and events are asked for without a
    // calendar filter. If it succeeds but none is primary, the day ends empty without asking.
    if (connected.ok) {
        QStringList ids;
        for (const QJsonValue &value : listOf(connected.data, "calendars"_L1)) {
            const QJsonObject calendar = value.toObject();
            if (calendar.value("isPrimary"_L1).toBool())
                ids.append(mail::idOf(calendar.value("id"_L1)));
        }
        if (ids.isEmpty()) {
            // Nothing connected that could hold the user's day.
            m_loading = false;
            Q_EMIT eventsChanged();
            co_return;
        }
        calendarIds = ids.join(u',');
    } else {
        qCWarning(lcCalendarDay).noquote() << "[Inbox] Connected calendars failed:" << connected.error;
    }
    // Both bounds are local times converted to UTC. At UTC+2, local midnight becomes 22:00 UTC on
    // the previous day.
    const QDateTime start(day, QTime(0, 0));
    const QDateTime end(day, QTime(23, 59, 59, 999));
    const QString from = start.toUTC().toString(Qt::ISODateWithMs);
    const QString to = end.toUTC().toString(Qt::ISODateWithMs);
    const ApiResult answer = co_await m_deps.api->getCalendarEvents(from, to, std::nullopt, calendarIds);
    if (!self || ticket != m_ticket)
        co_return;
    if (!answer.ok)
        qCWarning(lcCalendarDay).noquote() << "[Inbox] Calendar events failed:" << answer.error;
    // Keeps the sort keys beside the row that QML receives.
    struct Shown
    {
        bool allDay;
        QDateTime start;
        QVariantMap row;
    };
    QList<Shown> shown;
    const QLocale locale = i18n::locale(language());
    const QString allDayText = i18n::DictionarySet::builtIn().text(u"inbox"_s, u"calendarAllDay"_s, language());
    for (const QJsonValue &value : listOf(answer.data, "events"_L1)) {
        const QJsonObject event = value.toObject();
        // Converted to local time so that the HH:mm shown matches the user's clock.
        const QDateTime eventStart = mail::dateOf(event.value("start"_L1)).toLocalTime();
        const QDateTime eventEnd = mail::dateOf(event.value("end"_L1)).toLocalTime();
        const bool allDay = event.value("allDay"_L1).toBool();
        // The all-day text also stands when a timed event has no valid start. Otherwise the text
        // is "09:00" or, with a valid end, "09:00 – 10:30".
        QString time = allDayText;
        if (!allDay && eventStart.isValid()) {
            time = locale.toString(eventStart.time(), u"HH:mm"_s);
            if (eventEnd.isValid())
                time += u" – "_s + locale.toString(eventEnd.time(), u"HH:mm"_s);
        }
        QVariantMap row;
        row.insert(u"id"_s, mail::idOf(event.value("id"_L1)));
        row.insert(u"title"_s, event.value("title"_L1).toString());
        row.insert(u"time"_s, time);
        row.insert(u"allDay"_s, allDay);
        row.insert(u"location"_s, event.value("location"_L1).toString());
        shown.append({allDay, eventStart, row});
    }
    // All-day events head the day, the rest follow by their start.
    std::stable_sort(shown.begin(), shown.end(), [](const Shown &a, const Shown &b) {
        // If exactly one of the two is all-day, that one goes first. Otherwise the earlier start
        // wins, and the stable sort keeps the server's order for equal starts.
        return a.allDay != b.allDay ? a.allDay : a.start < b.start;
    });
    // Replaced whole, so QML sees one eventsChanged with the sorted list.
    m_events.clear();
    for (const Shown &s : shown)
        m_events.append(s.row);
    m_loading = false;
    Q_EMIT eventsChanged();
}

} // namespace velko
