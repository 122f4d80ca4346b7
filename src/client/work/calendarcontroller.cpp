/*
 * Drives the calendar screen: owns the sources, the loaded events, the create form and the box
 * model, and turns the events of the current view and reference date into what the views bind to.
 * enter starts the minute tick and loads the sources and the view's range of events. Each change
 * of view or period lays out at once from the events held, then reloads, and each events or
 * sources change lays out again. Selection, dragging and deletion look events up by id in the
 * current events, and each edit sent to the service is followed by a reload.
 */
#include "calendarcontroller.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "bookingrules.h"
#include "calendarevents.h"
#include "calendarform.h"
#include "calendarsources.h"
#include "clientevents.h"
#include "i18n/dictionaries.h"
#include "router.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcCalendar, "velko.calendar")

namespace velko {

namespace {

const QLocale &danish()
{
    // One Danish locale, built on first use, formats every weekday and month name whatever the
    // system locale is.
    static const QLocale locale(QLocale::Danish, QLocale::Denmark);
    return locale;
}

QString text(const QString &key)
{
    // The screen's texts are Danish in every language.
    return i18n::text(u"calendar"_s, key, u"da");
}

} // namespace

CalendarController::CalendarController(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    m_sources = std::make_unique<CalendarSources>(CalendarSources::Deps{m_deps.api, m_deps.cache});
    m_events = std::make_unique<CalendarEvents>(CalendarEvents::Deps{m_deps.api, m_deps.cache});
    m_form = std::make_unique<CalendarForm>(CalendarForm::Deps{m_deps.api, m_sources.get(), m_deps.language});
    m_boxes = std::make_unique<CalendarBoxModel>();
    // The reference date is today by the injected clock; the mini month starts on the first of
    // that month.
    m_reference = now().date();
    m_miniMonth = QDate(m_reference.year(), m_reference.month(), 1);

    // A source toggle changes only what is shown, so a relayout follows without a reload.
    connect(m_sources.get(), &CalendarSources::changed, this, [this] {
        Q_EMIT sourcesChanged();
        relayout();
    });
    connect(m_events.get(), &CalendarEvents::changed, this, &CalendarController::relayout);
    connect(m_events.get(), &CalendarEvents::loadingChanged, this, &CalendarController::loadingChanged);
    connect(m_form.get(), &CalendarForm::failed, this, &CalendarController::createFailed);
    // After a create, the reload waits reloadAfterCreateMs; a second create before it fires
    // restarts the wait, giving one reload.
    connect(m_form.get(), &CalendarForm::created, this, [this] {
        Q_EMIT created();
        m_reloadSoon.start();
    });
    m_reloadSoon.setSingleShot(true);
    m_reloadSoon.setInterval(m_deps.reloadAfterCreateMs);
    connect(&m_reloadSoon, &QTimer::timeout, this, &CalendarController::reload);
    // The minute tick lets the view move its current-time line; it runs only between enter and
    // leave.
    m_minute.setInterval(60 * 1000);
    connect(&m_minute, &QTimer::timeout, this, &CalendarController::nowChanged);
    if (m_deps.events) {
        // A global refresh reloads only while the screen is active.
        connect(m_deps.events, &ClientEvents::globalRefresh, this, [this] {
            if (m_active)
                reload();
        });
    }
}

CalendarController::~CalendarController() = default;

QDateTime CalendarController::now() const
{
    return m_deps.now ? m_deps.now() : QDateTime::currentDateTime();
}

bool CalendarController::loading() const { return m_events->loading(); }

// True only after the sources have loaded and none exist, so the empty state does not show before
// the first answer.
bool CalendarController::noCalendar() const { return m_sources->loaded() && m_sources->sources().isEmpty(); }

QVariantList CalendarController::calendars() const { return m_sources->model(); }

void CalendarController::enter()
{
    m_active = true;
    m_minute.start();
    m_sources->load();
    reload();
}

void CalendarController::leave()
{
    m_active = false;
    m_minute.stop();
    m_reloadSoon.stop();
    // Leaving drops any drag in progress, so a later dragEnd finds no slot and sends nothing.
    dragCancel();
}

void CalendarController::forget()
{
    leave();
    m_sources->forget();
    m_events->forget();
    m_boxes->clear();
    m_selectedId.clear();
    Q_EMIT selectedChanged();
}

void CalendarController::reload()
{
    // The range is derived from the view and the reference date; the answer arrives through
    // CalendarEvents::changed, which triggers relayout.
    m_events->load(calendar::rangeFor(m_view, m_reference));
}

void CalendarController::setView(const QString &name)
{
    const calendar::View next = calendar::viewFromName(name);
    if (next == m_view)
        return;
    m_view = next;
    Q_EMIT periodChanged();
    // The new period is laid out at once from the events already held, and again when the loaded
    // ones arrive.
    relayout();
    reload();
}

void CalendarController::previous()
{
    // The agenda has no period to step, so the arrows do nothing there.
    if (m_view == calendar::View::Agenda)
        return;
    m_reference = calendar::stepped(m_view, m_reference, -1);
    Q_EMIT periodChanged();
    relayout();
    reload();
}

void CalendarController::next()
{
    if (m_view == calendar::View::Agenda)
        return;
    m_reference = calendar::stepped(m_view, m_reference, 1);
    Q_EMIT periodChanged();
    relayout();
    reload();
}

void CalendarController::goToday()
{
    m_reference = now().date();
    // Going to today also brings the mini month back to today's month.
    m_miniMonth = QDate(m_reference.year(), m_reference.month(), 1);
    Q_EMIT periodChanged();
    Q_EMIT miniChanged();
    relayout();
    reload();
}

void CalendarController::openDay(const QString &isoDate)
{
    const QDate day = QDate::fromString(isoDate, Qt::ISODate);
    // An unparseable string is ignored; a valid date switches to the day view of that date.
    if (!day.isValid())
        return;
    m_reference = day;
    m_view = calendar::View::Day;
    Q_EMIT periodChanged();
    relayout();
    reload();
}

void CalendarController::miniStep(int direction)
{
    // Any negative direction steps one month back; zero or positive steps one forward.
    m_miniMonth = m_miniMonth.addMonths(direction < 0 ? -1 : 1);
    Q_EMIT miniChanged();
}

QString CalendarController::miniTitle() const { return danish().toString(m_miniMonth, u"MMMM yyyy"_s); }

QVariantList CalendarController::miniDays() const
{
    QVariantList out;
    const QDate first = calendar::weekStart(m_miniMonth);
    const QDate today = now().date();
    // Six rows of seven days from the week start of the month's first day covers any month, with
    // neighbouring days marked out of month.
    for (int i = 0; i < 42; ++i) {
        const QDate d = first.addDays(i);
        out.append(QVariantMap{{u"date"_s, d.toString(Qt::ISODate)},
                               {u"day"_s, d.day()},
                               {u"inMonth"_s, d.month() == m_miniMonth.month()},
                               {u"today"_s, d == today},
                               {u"selected"_s, d == m_reference}});
    }
    return out;
}

void CalendarController::toggleCalendar(const QString &key) { m_sources->toggle(key); }

const calendar::Event *CalendarController::find(const QString &id) const
{
    // Linear search; the pointer refers to the events held now, so it is not kept across a reload.
    for (const auto &e : m_events->events())
        if (e.id == id)
            return &e;
    return nullptr;
}

QVariantMap CalendarController::eventItem(int index) const
{
    // The index is not checked; callers pass indices taken from the layout helpers, which refer to
    // this same events list.
    const calendar::Event &e = m_events->events()[std::size_t(index)];
    return {{u"id"_s, e.id},
            {u"title"_s, e.title},
            {u"location"_s, e.location},
            {u"time"_s, calendar::timeText(e, text(u"allDay"_s))},
            {u"attendees"_s, e.attendees},
            {u"color"_s, m_sources->colorOf(e.key())},
            {u"google"_s, e.isGoogle()}};
}

QDate CalendarController::columnDate(int column) const
{
    // In the week view column 0 is the week start and column 3 is three days later; in other views
    // column 0 is the reference date.
    const QDate first = m_view == calendar::View::Week ? calendar::weekStart(m_reference) : m_reference;
    return first.addDays(column);
}

void CalendarController::relayout()
{
    const auto &events = m_events->events();
    // m_visible holds the indices of events whose source is shown; the layout helpers get it
    // together with the full list, so every index they return refers to events.
    m_visible.clear();
    for (std::size_t i = 0; i < events.size(); ++i)
        if (m_sources->shows(events[i].key()))
            m_visible.push_back(int(i));
    m_columns.clear();
    m_allDayBars.clear();
    m_monthCells.clear();
    m_agenda.clear();
    m_allDayRows = 0;
    const QDate today = now().date();
    // The day view lays out one column, the week view seven.
    if (m_view == calendar::View::Day || m_view == calendar::View::Week) {
        const int days = m_view == calendar::View::Week ? 7 : 1;
        std::vector<CalendarBoxModel::Box> boxes;
        for (int c = 0; c < days; ++c) {
            const QDate day = columnDate(c);
            for (const auto &p : calendar::layoutDay(events, m_visible, day)) {
                const calendar::Event &e = events[std::size_t(p.index)];
                boxes.push_back({e.id, e.title, calendar::timeText(e, text(u"allDay"_s)), m_sources->colorOf(e.key()),
                                 e.isGoogle(), c, p.lane, p.lanes, p.top, p.height});
            }
            m_columns.append(QVariantMap{{u"date"_s, day.toString(Qt::ISODate)},
                                         {u"weekday"_s, danish().toString(day, u"ddd"_s)},
                                         {u"day"_s, day.day()},
                                         {u"today"_s, day == today}});
        }
        // Timed events go to the box model, which reuses its rows; month and agenda pass an empty
        // list, so the layer hides but keeps its rows.
        m_boxes->show(std::move(boxes));
        // All-day events are placed separately over the same columns as bars with a column, span
        // and row; rows is how many bars stack.
        const auto row = calendar::layoutAllDay(events, m_visible, columnDate(0), days);
        for (const auto &bar : row.bars) {
            QVariantMap item = eventItem(bar.index);
            item.insert(u"column"_s, bar.column);
            item.insert(u"span"_s, bar.span);
            item.insert(u"row"_s, bar.row);
            m_allDayBars.append(item);
        }
        m_allDayRows = row.rows;
    } else if (m_view == calendar::View::Month) {
        m_boxes->show({});
        for (const auto &cell : calendar::monthGrid(events, m_visible, m_reference)) {
            QVariantList shown;
            for (int index : cell.shown)
                shown.append(eventItem(index));
            m_monthCells.append(QVariantMap{{u"date"_s, cell.date.toString(Qt::ISODate)},
                                            {u"day"_s, cell.date.day()},
                                            {u"inMonth"_s, cell.inMonth},
                                            {u"today"_s, cell.date == today},
                                            {u"events"_s, shown},
                                            {u"more"_s, cell.more > 0 ? text(u"more"_s).arg(cell.more) : QString()}});
        }
    } else {
        m_boxes->show({});
        for (const auto &group : calendar::agendaGroups(events, m_visible)) {
            QVariantList list;
            for (int index : group.events) {
                QVariantMap item = eventItem(index);
                const int n = events[std::size_t(index)].attendees;
                // One attendee takes the singular text, more take the plural, none gives an empty
                // string.
                item.insert(u"attendeesText"_s,
                            n > 0 ? text(n == 1 ? u"attendee"_s : u"attendees"_s).arg(n) : QString());
                list.append(item);
            }
            m_agenda.append(QVariantMap{{u"date"_s, group.date.toString(Qt::ISODate)},
                                        {u"heading"_s, danish().toString(group.date, u"ddd d. MMM"_s)},
                                        {u"today"_s, group.date == today},
                                        {u"events"_s, list}});
        }
    }
    Q_EMIT layoutChanged();
    // The mini month marks the reference date as selected, so it is refreshed too.
    Q_EMIT miniChanged();
    // A selection whose event is gone from the reloaded events is cleared.
    if (!m_selectedId.isEmpty() && !find(m_selectedId)) {
        m_selectedId.clear();
        Q_EMIT selectedChanged();
    }
}

double CalendarController::nowPosition() const
{
    const QTime t = now().time();
    // Minutes since midnight over 1440, on the same scale as a box's top: 12:30 gives 750/1440,
    // about 0.52.
    return (t.hour() * 60 + t.minute()) / 1440.0;
}

void CalendarController::openCreate()
{
    const auto slot = calendar::prefillFromNow(now());
    m_form->open(slot.start, slot.end);
    Q_EMIT createRequested();
}

void CalendarController::openCreateAt(int column, int hour)
{
    // The slot is prefilled from the clicked hour on that column's date.
    const auto slot = calendar::prefillFromHour(columnDate(column), hour);
    m_form->open(slot.start, slot.end);
    Q_EMIT createRequested();
}

void CalendarController::select(const QString &id)
{
    // An id not among the current events clears the selection.
    m_selectedId = find(id) ? id : QString();
    Q_EMIT selectedChanged();
}

void CalendarController::closePanel()
{
    if (m_selectedId.isEmpty())
        return;
    m_selectedId.clear();
    Q_EMIT selectedChanged();
}

QVariantMap CalendarController::selected() const
{
    const calendar::Event *e = find(m_selectedId);
    if (!e)
        return {};
    const int n = e->attendees;
    return {{u"id"_s, e->id},
            {u"title"_s, e->title},
            {u"time"_s, calendar::timeText(*e, text(u"allDay"_s))},
            {u"date"_s, danish().toString(e->start.date(), u"dddd d. MMMM yyyy"_s)},
            {u"location"_s, e->location},
            {u"attendees"_s, n > 0 ? text(n == 1 ? u"attendee"_s : u"attendees"_s).arg(n) : QString()},
            {u"description"_s, e->description},
            {u"openLabel"_s, QString(text(u"openIn"_s) + (e->isGoogle() ? u"Google"_s : u"Outlook"_s))},
            // The link comes from the service: only a web address with a host is offered.
            {u"canOpen"_s, bookings::openable(e->htmlLink)},
            {u"color"_s, m_sources->colorOf(e->key())}};
}

void CalendarController::openSelected()
{
    const calendar::Event *e = find(m_selectedId);
    // Opening needs a link that passes openable and an injected opener; otherwise nothing happens.
    if (!e || !bookings::openable(e->htmlLink) || !m_deps.openExternally)
        return;
    m_deps.openExternally(QUrl(e->htmlLink, QUrl::StrictMode));
}

void CalendarController::deleteSelected()
{
    const calendar::Event *e = find(m_selectedId);
    if (!e)
        return;
    // The fields are copied because the request outlives the pointer into the events list.
    const QString id = e->id;
    const QString provider = e->provider;
    const QString calendarId = e->calendarId;
    // The panel closes at once; the event stays in the list until the reload after the answer.
    m_selectedId.clear();
    Q_EMIT selectedChanged();
    // The reload runs whether the delete worked or not, so the grid shows what the service holds.
    QCoro::connect(m_deps.api->deleteCalendarEvent(id, provider, calendarId), this, [this](const ApiResult &answer) {
        if (!answer.ok)
            qCInfo(lcCalendar).noquote() << "[Calendar] delete failed:" << answer.error;
        reload();
    });
}

void CalendarController::dragTo(const QString &id, const QString &kind, int column, double offsetY, double columnHeight)
{
    const calendar::Event *e = find(id);
    // Only the week view (7 columns) and day view (1) take drags; month, agenda and all-day events
    // are ignored.
    const int days = m_view == calendar::View::Week ? 7 : m_view == calendar::View::Day ? 1 : 0;
    if (!e || e->allDay || days == 0)
        return;
    const calendar::DragKind dragKind = kind == "top"_L1 ? calendar::DragKind::ResizeTop
                                      : kind == "bottom"_L1 ? calendar::DragKind::ResizeBottom
                                                            : calendar::DragKind::Move;
    // A pointer past either edge of the grid counts as the first or last column.
    const int col = std::clamp(column, 0, days - 1);
    const auto slot = calendar::dragged(*e, dragKind, columnDate(col), calendar::snappedMinute(offsetY, columnHeight));
    m_dragId = id;
    m_dragSlot = slot;
    // The preview shows the new place in the column of its start.
    const QDate day = slot.start.date();
    // The preview column is counted from column 0's date, so it follows the new start's day.
    const int previewColumn = int(columnDate(0).daysTo(day));
    const int from = slot.start.time().hour() * 60 + slot.start.time().minute();
    const qint64 minutes = slot.start.secsTo(slot.end) / 60;
    m_dragPreview = {{u"id"_s, id},
                     {u"column"_s, previewColumn},
                     {u"top"_s, from / 1440.0},
                     {u"height"_s, std::max(std::min<double>(minutes, 1440 - from) / 1440.0, 0.02)},
                     {u"time"_s, QString(slot.start.toString(u"HH:mm"_s) + " - "_L1 + slot.end.toString(u"HH:mm"_s))}};
    Q_EMIT dragChanged();
}

void CalendarController::dragEnd()
{
    // The event is looked up again by id, so an event gone since the drag sends nothing.
    const calendar::Event *e = find(m_dragId);
    const auto slot = m_dragSlot;
    m_dragSlot.reset();
    m_dragPreview.clear();
    Q_EMIT dragChanged();
    // No request is sent when the drag was cancelled or the times did not change.
    if (!e || !slot || (slot->start == e->start && slot->end == e->end))
        return;
    QJsonObject body{{u"title"_s, e->title},
                     {u"start"_s, slot->start.toOffsetFromUtc(slot->start.offsetFromUtc()).toString(Qt::ISODate)},
                     {u"end"_s, slot->end.toOffsetFromUtc(slot->end.offsetFromUtc()).toString(Qt::ISODate)},
                     {u"provider"_s, e->provider},
                     {u"calendar_id"_s, e->calendarId}};
    QCoro::connect(m_deps.api->updateCalendarEvent(e->id, body), this, [this](const ApiResult &answer) {
        if (!answer.ok)
            qCInfo(lcCalendar).noquote() << "[Calendar] move failed:" << answer.error;
        // Reloads after either result, so a refused move snaps back to the service's times.
        reload();
    });
}

void CalendarController::dragCancel()
{
    if (!m_dragSlot && m_dragPreview.isEmpty())
        return;
    m_dragSlot.reset();
    m_dragPreview.clear();
    Q_EMIT dragChanged();
}

bool CalendarController::handleKey(int key, int modifiers, bool inTextField)
{
    // Escape works even in text fields and counts as handled only when a panel was open.
    if (key == Qt::Key_Escape) {
        const bool open = panelOpen();
        closePanel();
        return open;
    }
    // Every other key is left to a focused text field.
    if (inTextField)
        return false;
    // Control and Meta both count as the command modifier.
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    if (command && key == Qt::Key_N) {
        openCreate();
        return true;
    }
    if (command && key == Qt::Key_T) {
        goToday();
        return true;
    }
    // Other command or Alt combinations pass through, so the keys below act only without them.
    if (command || (modifiers & Qt::AltModifier))
        return false;
    switch (key) {
    case Qt::Key_Left:
        previous();
        return true;
    case Qt::Key_Right:
        next();
        return true;
    case Qt::Key_1:
        setView(u"day"_s);
        return true;
    case Qt::Key_2:
        setView(u"week"_s);
        return true;
    case Qt::Key_3:
        setView(u"month"_s);
        return true;
    case Qt::Key_4:
        setView(u"agenda"_s);
        return true;
    default:
        return false;
    }
}

void CalendarController::navigate(const QString &path)
{
    // Without a router, navigation does nothing.
    if (m_deps.router)
        m_deps.router->navigate(path);
}

} // namespace velko
