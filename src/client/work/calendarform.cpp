/*
 * Backs the create form. open resets the fields to a given slot and starts a numbered request for
 * suggested times. The setters change single fields, and create checks the fields through
 * requestBody before sending them. A suggestion answer is dropped if open ran again meanwhile, and
 * m_creating stops a second create while a send is running. Results reach the screen through
 * changed, suggestionsChanged, failed with a localized message, and created.
 */
#include "calendarform.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "calendarlayout.h"
#include "calendarsources.h"
#include "i18n/dictionaries.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcCalendarForm, "velko.calendar")

namespace velko {

CalendarForm::CalendarForm(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

QString CalendarForm::message(const QString &key) const
{
    // Uses "da" when no language function was injected.
    return i18n::text(u"calendar"_s, u"message."_s + key, m_deps.language ? m_deps.language() : u"da"_s);
}

bool CalendarForm::hasCalendar() const
{
    // A form built without a sources object reports that no calendar exists.
    return m_deps.sources && !m_deps.sources->sources().isEmpty();
}

void CalendarForm::open(const QDateTime &start, const QDateTime &end)
{
    m_title.clear();
    m_location.clear();
    // The date is written as ISO yyyy-MM-dd and the times as HH:mm, the same formats requestBody
    // parses back.
    m_date = start.date().toString(Qt::ISODate);
    m_start = start.toString(u"HH:mm"_s);
    m_end = end.toString(u"HH:mm"_s);
    // Without sources the provider falls back to "gmail". requestBody still fails with noCalendar
    // in that case, because it needs sources to find a calendar.
    m_provider = m_deps.sources ? m_deps.sources->primaryProvider() : u"gmail"_s;
    m_creating = false;
    Q_EMIT changed();
    // The number is bumped before the call, so a suggestion request from an earlier open finds
    // itself outdated.
    QCoro::connect(suggest(++m_number), this, [] {});
}

void CalendarForm::setTitle(const QString &value)
{
    // Each setter emits changed only on a real change, so a QML binding that writes back the same
    // value does not loop.
    if (value != m_title) {
        m_title = value;
        Q_EMIT changed();
    }
}
void CalendarForm::setDate(const QString &value)
{
    if (value != m_date) {
        m_date = value;
        Q_EMIT changed();
    }
}
void CalendarForm::setStartTime(const QString &value)
{
    if (value != m_start) {
        m_start = value;
        Q_EMIT changed();
    }
}
void CalendarForm::setEndTime(const QString &value)
{
    if (value != m_end) {
        m_end = value;
        Q_EMIT changed();
    }
}
void CalendarForm::setLocation(const QString &value)
{
    if (value != m_location) {
        m_location = value;
        Q_EMIT changed();
    }
}

QCoro::Task<> CalendarForm::suggest(quint64 number)
{
    const QPointer<CalendarForm> self(this);
    // The list is cleared and announced before the await, so old suggestions are not shown while a
    // new request runs.
    m_suggesting = true;
    m_suggestions.clear();
    Q_EMIT suggestionsChanged();
    Api::MeetingTimeOptions options;
    options.durationMinutes = 30;
    options.numSuggestions = 5;
    options.daysAhead = 14;
    const ApiResult answer = co_await m_deps.api->suggestMeetingTimes(options);
    // An outdated request returns here and leaves m_suggesting set for the current request to
    // clear.
    if (!self || number != m_number)
        co_return;
    m_suggesting = false;
    // A failure is only logged, with no early return. The loop below still runs, and
    // suggestionsChanged fires at the end, so the cleared suggesting flag is always announced.
    if (!answer.ok)
        qCInfo(lcCalendarForm).noquote() << "[Calendar] suggestions not loaded:" << answer.error;
    const QLocale da(QLocale::Danish, QLocale::Denmark);
    for (const QJsonValue &value : answer.data.toObject().value("suggestions"_L1).toArray()) {
        const QJsonObject s = value.toObject();
        // Both times are parsed as ISO with milliseconds and converted to local time, so the label
        // and the prefill show the user's clock.
        const QDateTime start = QDateTime::fromString(s.value("start"_L1).toString(), Qt::ISODateWithMs).toLocalTime();
        const QDateTime end = QDateTime::fromString(s.value("end"_L1).toString(), Qt::ISODateWithMs).toLocalTime();
        // A suggestion with an unreadable start or end is skipped rather than shown with a broken
        // time.
        if (!start.isValid() || !end.isValid())
            continue;
        // The label is the Danish weekday, day and month name, then " kl. " and the start as
        // HH:mm. start and end are kept so chooseSuggestion can read them back.
        m_suggestions.append(QVariantMap{
            {u"label"_s, QString(da.toString(start.date(), u"dddd d. MMMM"_s) + " kl. "_L1 + start.toString(u"HH:mm"_s))},
            {u"reason"_s, s.value("reasons"_L1).toArray().first().toString()},
            {u"start"_s, start},
            {u"end"_s, end}});
    }
    Q_EMIT suggestionsChanged();
}

void CalendarForm::chooseSuggestion(int index)
{
    // An index outside the list is ignored.
    if (index < 0 || index >= m_suggestions.size())
        return;
    const QVariantMap s = m_suggestions.at(index).toMap();
    const QDateTime start = s.value(u"start"_s).toDateTime();
    const QDateTime end = s.value(u"end"_s).toDateTime();
    // Only the date and the two times change; title, location and provider stay as they were.
    m_date = start.date().toString(Qt::ISODate);
    m_start = start.toString(u"HH:mm"_s);
    m_end = end.toString(u"HH:mm"_s);
    Q_EMIT changed();
}

std::optional<QJsonObject> CalendarForm::requestBody(QString *failure) const
{
    // Writes the localized message when a failure pointer was given, then returns the empty
    // optional.
    const auto fail = [&](const QString &key) -> std::optional<QJsonObject> {
        if (failure)
            *failure = message(key);
        return std::nullopt;
    };
    // The checks run in a fixed order and the first failure wins. For example, an empty title
    // together with unreadable times reports titleMissing.
    const QString title = m_title.trimmed();
    if (title.isEmpty())
        return fail(u"titleMissing"_s);
    const QDate day = QDate::fromString(m_date, Qt::ISODate);
    const QTime from = QTime::fromString(m_start, u"HH:mm"_s);
    const QTime to = QTime::fromString(m_end, u"HH:mm"_s);
    if (!day.isValid() || !from.isValid() || !to.isValid())
        return fail(u"timeMissing"_s);
    const CalendarSources::Source *target = m_deps.sources ? m_deps.sources->calendarFor(m_provider) : nullptr;
    if (!target)
        return fail(u"noCalendar"_s);
    // localAt moves a clock time that the spring change skips forward to the next quarter hour
    // that exists.
    const QDateTime start = calendar::localAt(day, from.hour() * 60 + from.minute());
    const QDateTime end = calendar::localAt(day, to.hour() * 60 + to.minute());
    // Both times fall on the same day and equal times fail too. So 10:00 to 10:00 is rejected, and
    // so is 23:00 to 00:30, which reads as an end before the start.
    if (end <= start)
        return fail(u"endBeforeStart"_s);
    QJsonObject body{{u"title"_s, title},
                     // Local wall-clock times with their offset, so the service places
                     // them where the user meant.
                     {u"start"_s, start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODate)},
                     {u"end"_s, end.toOffsetFromUtc(end.offsetFromUtc()).toString(Qt::ISODate)},
                     {u"provider"_s, target->provider},
                     {u"calendar_id"_s, target->id},
                     {u"description"_s, QString()},
                     {u"location"_s, m_location.trimmed()}};
    return body;
}

void CalendarForm::create()
{
    // A create while a send is still in flight is ignored, with no failed signal.
    if (m_creating)
        return;
    QString failure;
    const auto body = requestBody(&failure);
    if (!body) {
        Q_EMIT failed(failure);
        return;
    }
    QCoro::connect(send(*body), this, [] {});
}

QCoro::Task<> CalendarForm::send(QJsonObject body)
{
    const QPointer<CalendarForm> self(this);
    // m_creating is set and announced before the await, so the guard and the creating property are
    // both in place before the request goes out.
    m_creating = true;
    Q_EMIT changed();
    const ApiResult answer = co_await m_deps.api->createCalendarEvent(body);
    // Unlike suggest there is no number check here, so a send always completes even if the form
    // was reopened in the meantime.
    if (!self)
        co_return;
    m_creating = false;
    Q_EMIT changed();
    if (!answer.ok) {
        qCInfo(lcCalendarForm).noquote() << "[Calendar] create failed:" << answer.error;
        // The service's error goes only to the log; the screen gets the fixed createFailed
        // message.
        Q_EMIT failed(message(u"createFailed"_s));
        co_return;
    }
    Q_EMIT created();
}

} // namespace velko
