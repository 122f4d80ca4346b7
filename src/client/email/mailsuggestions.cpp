/*
 * Loads and settles the service's suggestions for the opened mail: count fills the task badge and
 * the auto-extract flag, load builds the display maps for tasks, deals and bookings, and settle,
 * settleAllTasks and extract change them on the service, then refresh. Each coroutine checks a
 * QPointer after its awaits, and most compare a ticket taken earlier with m_deps.ticket(), so
 * answers arriving after the pane moved on leave the lists alone. m_busy holds the id being
 * settled ("*" for all tasks) and blocks a second settle until the first returns; changed()
 * follows each state change.
 */
#include "mailsuggestions.h"

#include <QJsonArray>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "i18n/locales.h"
#include "listemail.h"
#include "toasts.h"

Q_DECLARE_LOGGING_CATEGORY(lcPane)

namespace velko {

namespace {

// The service may answer with a bare array or with an object holding the array under key; anything
// else gives an empty array.
QJsonArray listOf(const QJsonValue &answer, QLatin1StringView key)
{
    return answer.isArray() ? answer.toArray() : answer.toObject().value(key).toArray();
}

QLatin1StringView suggestionText(MailSuggestions::Kind kind, bool ok)
{
    // Indexed by int(kind), so the entries follow the Kind order Task, Deal, Booking.
    static const char *const done[] = {"taskAdded", "dealCreated", "bookingAdded"};
    static const char *const failed[] = {"taskFailed", "dealFailed", "bookingFailed"};
    return QLatin1StringView(ok ? done[int(kind)] : failed[int(kind)]);
}

} // namespace

MailSuggestions::MailSuggestions(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

void MailSuggestions::clear()
{
    m_taskCount = 0;
    m_tasks.clear();
    m_deals.clear();
    m_bookings.clear();
    Q_EMIT changed();
}

QCoro::Task<> MailSuggestions::count(QString id, quint64 ticket)
{
    QPointer<MailSuggestions> self(this);
    QCoro::Task<ApiResult> countAsked = m_deps.api->getSuggestedTasks(id);
    QCoro::Task<ApiResult> settingAsked = m_deps.api->getTaskExtractionSettings();
    const ApiResult answer = co_await std::move(countAsked);
    const ApiResult setting = co_await std::move(settingAsked);
    if (!self || ticket != m_deps.ticket())
        co_return;
    m_taskCount = answer.ok ? int(listOf(answer.data, QLatin1String("suggested_tasks")).size()) : 0;
    const QJsonValue automatic = setting.data.toObject().value(QLatin1String("auto_extract_tasks"));
    // The flag is false only when the setting was read and holds a boolean false; a failed read, a
    // missing key or a non-boolean value keeps automatic extraction on.
    m_autoExtract = !setting.ok || !automatic.isBool() || automatic.toBool();
    Q_EMIT changed();
}

QCoro::Task<> MailSuggestions::extract(QString id, quint64 ticket)
{
    // A second extract while one runs is ignored.
    if (m_extracting)
        co_return;
    QPointer<MailSuggestions> self(this);
    m_extracting = true;
    Q_EMIT changed();
    const ApiResult answer = co_await m_deps.api->extractTasks(id);
    if (!self)
        co_return;
    m_extracting = false;
    Q_EMIT changed();
    // The toast is shown even if another mail was opened meanwhile; only the refresh below needs
    // the ticket to match.
    if (m_deps.toasts) {
        if (answer.ok)
            m_deps.toasts->success(m_deps.text(QLatin1String("tasksExtracted")));
        else
            m_deps.toasts->error(m_deps.text(QLatin1String("extractFailed")));
    }
    if (!answer.ok || ticket != m_deps.ticket())
        co_return;
    // Only after a successful extract for the still-open mail: the badge is recounted, then the
    // lists are reloaded if the object survived the count.
    co_await count(id, ticket);
    if (self)
        co_await load(id, ticket);
}

QCoro::Task<> MailSuggestions::load(QString id, quint64 ticket)
{
    QPointer<MailSuggestions> self(this);
    m_loading = true;
    Q_EMIT changed();
    // Read before any await, so whether deals are fetched is fixed at the start; when they are
    // hidden, deals stays an empty successful array and the deal list comes out empty.
    const bool crm = m_deps.crmShown && m_deps.crmShown();
    QCoro::Task<ApiResult> tasksAsked = m_deps.api->getSuggestedTasks(id);
    QCoro::Task<ApiResult> bookingsAsked = m_deps.api->getSuggestedBookings(id);
    const ApiResult tasks = co_await std::move(tasksAsked);
    const ApiResult bookings = co_await std::move(bookingsAsked);
    ApiResult deals = ApiResult::success(QJsonArray());
    if (crm)
        deals = co_await m_deps.api->getSuggestedDeals(id);
    // Answers for a mail that is no longer open are dropped and the lists stay as they were.
    if (!self || ticket != m_deps.ticket())
        co_return;
    m_loading = false;
    const QString lang = m_deps.language();
    const QLocale locale = i18n::locale(lang);
    const QDate today = QDate::currentDate();
    const auto text = m_deps.text;
    // Today and tomorrow read as the inbox's words; other days use the locale's "d. MMM" form,
    // e.g. "5. Mar" in English.
    const auto dayText = [&](const QDate &date) {
        if (date == today)
            return text(QLatin1String("today"));
        if (date == today.addDays(1))
            return text(QLatin1String("tomorrow"));
        return locale.toString(date, QLatin1String("d. MMM"));
    };
    m_tasks.clear();
    for (const QJsonValue &value : listOf(tasks.data, QLatin1String("suggested_tasks"))) {
        const QJsonObject t = value.toObject();
        QVariantMap task;
        task.insert(QLatin1String("id"), mail::idOf(t.value(QLatin1String("id"))));
        task.insert(QLatin1String("text"), t.value(QLatin1String("task_description")).toString());
        const QDateTime due = mail::dateOf(t.value(QLatin1String("due_date")));
        // A due value that dateOf cannot read is tried once more as a plain ISO day; a value that
        // is neither leaves "due" empty.
        const QDate dueDate = due.isValid() ? due.toLocalTime().date()
                                            : QDate::fromString(t.value(QLatin1String("due_date")).toString(), Qt::ISODate);
        task.insert(QLatin1String("due"), dueDate.isValid() ? dayText(dueDate) : QString());
        const QString priority = t.value(QLatin1String("priority")).toString();
        // The label comes from the text key "priority." plus the service's value, e.g. "high"
        // looks up "priority.high".
        task.insert(QLatin1String("priority"), priority.isEmpty() ? QString() : text(QLatin1String("priority.") + priority));
        m_tasks.append(task);
    }
    m_deals.clear();
    for (const QJsonValue &value : listOf(deals.data, QLatin1String("suggested_deals"))) {
        const QJsonObject d = value.toObject();
        QVariantMap deal;
        deal.insert(QLatin1String("id"), mail::idOf(d.value(QLatin1String("id"))));
        deal.insert(QLatin1String("title"), d.value(QLatin1String("title")).toString());
        const QString currency = d.value(QLatin1String("currency")).toString();
        // Amounts show without decimals, in DKK when the deal names no currency.
        deal.insert(QLatin1String("value"), locale.toCurrencyString(d.value(QLatin1String("value")).toDouble(),
                                                                     currency.isEmpty() ? QString(QLatin1String("DKK")) : currency, 0));
        deal.insert(QLatin1String("customer"), d.value(QLatin1String("customer_name")).toString());
        deal.insert(QLatin1String("stage"), d.value(QLatin1String("stage")).toString());
        deal.insert(QLatin1String("reason"), d.value(QLatin1String("reason")).toString());
        m_deals.append(deal);
    }
    m_bookings.clear();
    for (const QJsonValue &value : listOf(bookings.data, QLatin1String("suggested_bookings"))) {
        const QJsonObject b = value.toObject();
        QVariantMap booking;
        booking.insert(QLatin1String("id"), mail::idOf(b.value(QLatin1String("id"))));
        booking.insert(QLatin1String("title"), b.value(QLatin1String("title")).toString());
        const QDateTime start = mail::dateOf(b.value(QLatin1String("start_time"))).toLocalTime();
        const QDateTime end = mail::dateOf(b.value(QLatin1String("end_time"))).toLocalTime();
        // For example "Today, 09:00 - 10:30"; an unreadable start leaves the time empty.
        booking.insert(QLatin1String("time"), start.isValid() ? dayText(start.date()) + QLatin1String(", ")
                                                                    + locale.toString(start.time(), QLatin1String("HH:mm"))
                                                                    + QLatin1String(" - ") + locale.toString(end.time(), QLatin1String("HH:mm"))
                                                              : QString());
        booking.insert(QLatin1String("location"), b.value(QLatin1String("location")).toString());
        QStringList attendees;
        for (const QJsonValue &a : b.value(QLatin1String("attendees")).toArray())
            attendees.append(a.toString());
        // Two attendees give the attendees text, a colon and "a, b"; none give an empty string.
        booking.insert(QLatin1String("attendees"), attendees.isEmpty() ? QString()
                                                                       : text(QLatin1String("attendees")) + QLatin1String(": ") + attendees.join(QLatin1String(", ")));
        m_bookings.append(booking);
    }
    // The badge follows the list just loaded rather than the last count.
    m_taskCount = int(m_tasks.size());
    Q_EMIT changed();
}

QCoro::Task<> MailSuggestions::settle(QString emailId, Kind kind, QString id, bool accept)
{
    // Only one settle runs at a time; while m_busy is set, further calls return at once.
    if (!m_busy.isEmpty())
        co_return;
    QPointer<MailSuggestions> self(this);
    // Taken before the await, so a mail opened meanwhile is detected below.
    const quint64 ticket = m_deps.ticket();
    m_busy = id;
    Q_EMIT changed();
    ApiResult answer;
    if (kind == Kind::Task) {
        if (accept)
            answer = co_await m_deps.api->acceptSuggestedTask(emailId, id);
        else
            answer = co_await m_deps.api->rejectSuggestedTask(emailId, id);
    } else if (kind == Kind::Deal) {
        if (accept)
            answer = co_await m_deps.api->acceptSuggestedDeal(id);
        else
            answer = co_await m_deps.api->rejectSuggestedDeal(id);
    } else {
        if (accept)
            answer = co_await m_deps.api->acceptSuggestedBooking(id);
        else
            answer = co_await m_deps.api->rejectSuggestedBooking(id);
    }
    if (!self)
        co_return;
    m_busy.clear();
    // Picks the list by kind; only a successful answer for the still-open mail removes the row
    // with the matching id, so a failed call leaves it visible.
    QVariantList &list = kind == Kind::Task ? m_tasks : kind == Kind::Deal ? m_deals : m_bookings;
    const bool current = ticket == m_deps.ticket();
    if (answer.ok && current) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].toMap().value(QLatin1String("id")).toString() == id) {
                list.removeAt(i);
                break;
            }
        }
    }
    Q_EMIT changed();
    // Rejections give no toast; a failed one is only logged.
    if (!accept) {
        if (!answer.ok)
            qCWarning(lcPane).noquote() << "[Inbox] Rejecting a suggestion failed:" << answer.error;
        co_return;
    }
    if (m_deps.toasts) {
        if (answer.ok)
            m_deps.toasts->success(m_deps.text(suggestionText(kind, true)));
        else
            m_deps.toasts->error(m_deps.text(suggestionText(kind, false)), answer.error);
    }
    // An accepted suggestion changes the badge, so the count is read again.
    if (answer.ok && ticket == m_deps.ticket())
        co_await count(emailId, ticket);
}

QCoro::Task<> MailSuggestions::settleAllTasks(QString emailId, bool accept)
{
    if (!m_busy.isEmpty())
        co_return;
    QPointer<MailSuggestions> self(this);
    const quint64 ticket = m_deps.ticket();
    // Counted before the call because m_tasks is cleared below and the success toast reports how
    // many were shown, e.g. 3 gives "3 " plus the tasksAdded text.
    const int shown = int(m_tasks.size());
    // "*" marks every task as busy and blocks single settles until the call returns.
    m_busy = QLatin1String("*");
    Q_EMIT changed();
    ApiResult answer;
    if (accept)
        answer = co_await m_deps.api->acceptAllSuggestedTasks(emailId);
    else
        answer = co_await m_deps.api->rejectAllSuggestedTasks(emailId);
    if (!self)
        co_return;
    m_busy.clear();
    if (answer.ok && ticket == m_deps.ticket())
        m_tasks.clear();
    Q_EMIT changed();
    if (!accept)
        co_return;
    if (m_deps.toasts) {
        if (answer.ok)
            m_deps.toasts->success(QString::number(shown) + QLatin1Char(' ') + m_deps.text(QLatin1String("tasksAdded")));
        else
            m_deps.toasts->error(m_deps.text(QLatin1String("tasksFailed")), answer.error);
    }
    if (answer.ok && ticket == m_deps.ticket())
        co_await count(emailId, ticket);
}

} // namespace velko
