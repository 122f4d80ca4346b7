/*
 * Pure functions behind the calendar views: mapping view names, finding the range and header text
 * of a period, reading events from JSON, and laying out timed events into lanes, all-day events
 * into rows, the month grid and the agenda. The layout functions take the full event vector plus
 * visible, a list of indexes into it, and return placements that point back by index, so the
 * caller keeps a single event store. All times are local. localAt and clockMinute deal with days
 * that the daylight-saving changes make shorter or longer. Header text is formatted with a Danish
 * locale.
 */
#include "calendarlayout.h"

#include <QJsonArray>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace velko::calendar {

namespace {

// The static local is built once, on first use, and shared by every later call.
const QLocale &danish()
{
    static const QLocale locale(QLocale::Danish, QLocale::Denmark);
    return locale;
}

// QDate::startOfDay also copes with a day whose midnight does not exist.
QDateTime startOfDay(QDate day) { return day.startOfDay(); }

// The clock minute of a moment on `day`: 0 at or before its midnight, 1440 at or after
// the next one.
int clockMinute(const QDateTime &at, QDate day)
{
    // Moments on other days clamp to this day's edges, so callers can pass times that lie outside
    // it. The result is clock time, not elapsed time, so on a day with a daylight-saving change
    // 03:00 still gives 180.
    if (at.date() < day)
        return 0;
    if (at.date() > day)
        return 1440;
    const QTime t = at.time();
    return t.hour() * 60 + t.minute();
}

} // namespace

// Any other name, the empty one included, falls back to Week.
View viewFromName(const QString &name)
{
    if (name == "day"_L1)
        return View::Day;
    if (name == "month"_L1)
        return View::Month;
    if (name == "agenda"_L1)
        return View::Agenda;
    return View::Week;
}

// The inverse of viewFromName for the four views. Week leaves the switch and reaches the shared
// return.
QString viewName(View view)
{
    switch (view) {
    case View::Day:
        return u"day"_s;
    case View::Month:
        return u"month"_s;
    case View::Agenda:
        return u"agenda"_s;
    case View::Week:
        break;
    }
    return u"week"_s;
}

// Weeks start on Monday. dayOfWeek is 1 for Monday and 7 for Sunday, so a Sunday steps back 6
// days.
QDate weekStart(QDate date) { return date.addDays(-(date.dayOfWeek() - 1)); }

// Ranges cover whole days inclusively, from the first day's start to the last day's endOfDay. Week
// runs Monday to Sunday, Month runs from the 1st to the last day, and Agenda runs from the
// reference through 30 more days, 31 days in all.
Range rangeFor(View view, QDate reference)
{
    QDate first = reference;
    QDate last = reference;
    switch (view) {
    case View::Day:
        break;
    case View::Week:
        first = weekStart(reference);
        last = first.addDays(6);
        break;
    case View::Month:
        first = QDate(reference.year(), reference.month(), 1);
        // Adding a month and stepping back a day finds the last day of any month length, so a
        // leap-year February ends on the 29th.
        last = first.addMonths(1).addDays(-1);
        break;
    case View::Agenda:
        last = reference.addDays(30);
        break;
    }
    return {startOfDay(first), last.endOfDay()};
}

// The agenda has no step, so previous and next leave its reference unchanged. addMonths clamps the
// day, so stepping a month from the 31st into a 30-day month lands on the 30th.
QDate stepped(View view, QDate reference, int direction)
{
    switch (view) {
    case View::Day:
        return reference.addDays(direction);
    case View::Week:
        return reference.addDays(7 * direction);
    case View::Month:
        return reference.addMonths(direction);
    case View::Agenda:
        break;
    }
    return reference;
}

QString headerText(View view, QDate reference)
{
    const QLocale &da = danish();
    switch (view) {
    case View::Day:
        return da.toString(reference, u"dddd d. MMMM yyyy"_s);
    case View::Week: {
        const QDate first = weekStart(reference);
        const QDate last = first.addDays(6);
        // Inside one month only the day numbers differ, so days 3 to 9 give "3 - 9" followed by
        // the month and year. Across months, each end gets its abbreviated month and only the end
        // gets the year.
        if (first.month() == last.month())
            return u"%1 - %2 %3"_s.arg(first.day()).arg(last.day()).arg(da.toString(last, u"MMMM yyyy"_s));
        return u"%1 - %2"_s.arg(da.toString(first, u"d. MMM"_s), da.toString(last, u"d. MMM yyyy"_s));
    }
    case View::Month:
        return da.toString(reference, u"MMMM yyyy"_s);
    case View::Agenda:
        break;
    }
    // The agenda header is a fixed text.
    return u"Kommende begivenheder"_s;
}

QString calendarKey(const QString &provider, const QString &calendarId)
{
    // The provider is trimmed and lowercased, so " Gmail" and "gmail" give the same key. The
    // calendar id is kept exactly as given.
    return provider.trimmed().toLower() + "::"_L1 + calendarId;
}

Event eventFromJson(const QJsonObject &record)
{
    Event e;
    const QJsonValue id = record.value("id"_L1);
    // A numeric id becomes its integer string, so 42 and "42" give the same id.
    e.id = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
    e.title = record.value("title"_L1).toString();
    e.location = record.value("location"_L1).toString();
    e.description = record.value("description"_L1).toString();
    e.provider = record.value("provider"_L1).toString();
    e.calendarId = record.value("calendarId"_L1).toString();
    e.htmlLink = record.value("htmlLink"_L1).toString();
    e.allDay = record.value("allDay"_L1).toBool();
    e.attendees = int(record.value("attendees"_L1).toArray().size());
    const auto when = [&record](QLatin1StringView field) {
        const QString text = record.value(field).toString();
        // A bare date is a local day, as an all-day event names it.
        if (text.size() == 10)
            return QDate::fromString(text, Qt::ISODate).startOfDay();
        return QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime();
    };
    e.start = when("start"_L1);
    e.end = when("end"_L1);
    // An unreadable start gives a default Event, whose empty id makes CalendarEvents::apply drop
    // it.
    if (!e.start.isValid())
        return {};
    // A missing end, or an end before the start, collapses the event to zero length at its start.
    if (!e.end.isValid() || e.end < e.start)
        e.end = e.start;
    return e;
}

QDate lastDayOf(const Event &event)
{
    // An end at midnight closes the day before.
    if (event.end > event.start && event.end.time() == QTime(0, 0))
        return event.end.date().addDays(-1);
    return event.end.date();
}

// Places one day's timed events as fractions of the day column, then assigns side-by-side lanes.
std::vector<Placed> layoutDay(const std::vector<Event> &events, const std::vector<int> &visible, QDate day)
{
    struct Piece {
        Placed placed;
        int startMinute;
        int endMinute;
    };
    std::vector<Piece> pieces;
    const QDateTime dayStart = startOfDay(day);
    const QDateTime dayEnd = startOfDay(day.addDays(1));
    for (int index : visible) {
        const Event &e = events[std::size_t(index)];
        // All-day events are left to layoutAllDay.
        if (e.allDay)
            continue;
        const bool zeroLength = e.end <= e.start;
        // A zero-length event is drawn on the day that holds its start. Other events are drawn
        // where they overlap the half-open day, so an event ending exactly at midnight does not
        // reach into the next day.
        if (zeroLength ? (e.start < dayStart || e.start >= dayEnd) : (e.end <= dayStart || e.start >= dayEnd))
            continue;
        const int from = clockMinute(std::max(e.start, dayStart), day);
        // An end at or past the next midnight counts as minute 1440.
        int to = e.end >= dayEnd ? 1440 : clockMinute(e.end, day);
        // The repeated hour of an autumn night can put the clock end before the start.
        if (to < from)
            to = std::min(1440, from + int(std::max(e.start, dayStart).secsTo(std::min(e.end, dayEnd)) / 60));
        Placed p;
        p.index = index;
        // For example, 09:00 to 10:30 gives top 540/1440 = 0.375 and height 90/1440 = 0.0625.
        p.top = from / 1440.0;
        // The height never drops below 0.02 of the day, about 29 minutes, so a very short event
        // stays visible.
        p.height = std::max((to - from) / 1440.0, 0.02);
        p.continuesBefore = e.start < dayStart;
        p.continuesAfter = e.end > dayEnd;
        // For the lanes an event takes at least the room it is drawn with.
        pieces.push_back({p, from, std::max(to, from + int(std::ceil(0.02 * 1440)))});
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) {
        if (a.startMinute != b.startMinute)
            return a.startMinute < b.startMinute;
        return a.endMinute > b.endMinute;  // the longer first, so it keeps the left lane
    });
    // Overlapping pieces form a cluster; each takes the first lane free at its start, and
    // the cluster's width is shared by as many lanes as it needed.
    std::vector<Placed> out;
    // Starting clusterEnd at -1 makes the first piece open a new cluster. The empty cluster it
    // closes writes nothing.
    std::size_t clusterBegin = 0;
    int clusterEnd = -1;
    std::vector<int> laneEnds;
    // Writes the cluster's lane count into every piece placed since the cluster began, so all of
    // them share the width equally.
    const auto closeCluster = [&](std::size_t upTo) {
        for (std::size_t i = clusterBegin; i < upTo; ++i)
            out[i].lanes = int(laneEnds.size());
        laneEnds.clear();
        clusterBegin = upTo;
    };
    for (const Piece &piece : pieces) {
        // A piece starting at or after the latest end so far opens a new cluster. For example, A
        // 09:00 to 11:00, B 09:30 to 10:00 and C 10:00 to 10:30 form one cluster: A takes lane 0,
        // B lane 1, and C reuses lane 1 because B's end of 600 is at or before C's start, giving 2
        // lanes.
        if (piece.startMinute >= clusterEnd)
            closeCluster(out.size());
        Placed p = piece.placed;
        auto free = std::find_if(laneEnds.begin(), laneEnds.end(), [&](int end) { return end <= piece.startMinute; });
        if (free == laneEnds.end()) {
            p.lane = int(laneEnds.size());
            laneEnds.push_back(piece.endMinute);
        } else {
            p.lane = int(free - laneEnds.begin());
            *free = piece.endMinute;
        }
        clusterEnd = std::max(clusterEnd, piece.endMinute);
        out.push_back(p);
    }
    // Closes the last open cluster, which the loop leaves unfinished.
    closeCluster(out.size());
    return out;
}

// Packs all-day events into rows over days columns starting at first, reusing a row once it is
// free.
AllDayRow layoutAllDay(const std::vector<Event> &events, const std::vector<int> &visible, QDate first, int days)
{
    AllDayRow row;
    const QDate last = first.addDays(days - 1);
    std::vector<int> order;
    for (int index : visible) {
        const Event &e = events[std::size_t(index)];
        // Keeps all-day events whose dates overlap the shown days, using lastDayOf so an end at
        // midnight does not claim an extra day.
        if (e.allDay && e.start.date() <= last && lastDayOf(e) >= first)
            order.push_back(index);
    }
    // Earlier starts come first, and on the same start the longer event comes first. The stable
    // sort keeps the visible order on full ties.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Event &ea = events[std::size_t(a)];
        const Event &eb = events[std::size_t(b)];
        if (ea.start.date() != eb.start.date())
            return ea.start.date() < eb.start.date();
        return lastDayOf(ea) > lastDayOf(eb);
    });
    std::vector<int> rowEnds;  // last column taken in each row
    for (int index : order) {
        const Event &e = events[std::size_t(index)];
        // Columns are clipped to the shown days. An event from two days before first to first+1
        // gets column 0 and a span of 2.
        const int column = int(first.daysTo(std::max(e.start.date(), first)));
        const int lastColumn = int(first.daysTo(std::min(lastDayOf(e), last)));
        AllDayBar bar{index, column, lastColumn - column + 1, 0};
        // A row is free when its last taken column lies strictly before this bar's first column,
        // since both ends of a bar are inclusive.
        auto free = std::find_if(rowEnds.begin(), rowEnds.end(), [&](int end) { return end < column; });
        if (free == rowEnds.end()) {
            bar.row = int(rowEnds.size());
            rowEnds.push_back(lastColumn);
        } else {
            bar.row = int(free - rowEnds.begin());
            *free = lastColumn;
        }
        row.bars.push_back(bar);
    }
    row.rows = int(rowEnds.size());
    return row;
}

std::vector<MonthCell> monthGrid(const std::vector<Event> &events, const std::vector<int> &visible, QDate reference)
{
    // 42 cells are six Monday-start weeks from the week that holds the 1st, which covers any
    // month.
    const QDate first = weekStart(QDate(reference.year(), reference.month(), 1));
    std::vector<MonthCell> cells(42);
    for (int i = 0; i < 42; ++i) {
        cells[std::size_t(i)].date = first.addDays(i);
        cells[std::size_t(i)].inMonth = cells[std::size_t(i)].date.month() == reference.month();
    }
    std::vector<int> order(visible);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Event &ea = events[std::size_t(a)];
        const Event &eb = events[std::size_t(b)];
        // All-day events come before timed ones, and each group is ordered by start.
        if (ea.allDay != eb.allDay)
            return ea.allDay;
        return ea.start < eb.start;
    });
    const QDate lastCell = first.addDays(41);
    for (int index : order) {
        const Event &e = events[std::size_t(index)];
        const QDate from = std::max(e.start.date(), first);
        const QDate to = std::min(lastDayOf(e), lastCell);
        // A multi-day event fills every cell it covers inside the grid. An event lying wholly
        // outside the grid gets from after to, so the loop does not run.
        for (QDate d = from; d <= to; d = d.addDays(1)) {
            MonthCell &cell = cells[std::size_t(first.daysTo(d))];
            // Each cell shows its first two events in this order and counts the rest in more.
            if (cell.shown.size() < 2)
                cell.shown.push_back(index);
            else
                ++cell.more;
        }
    }
    return cells;
}

std::vector<AgendaGroup> agendaGroups(const std::vector<Event> &events, const std::vector<int> &visible)
{
    std::vector<int> order(visible);
    // Events are grouped by the local day of their start in start order, so a multi-day event
    // appears only under its first day.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return events[std::size_t(a)].start < events[std::size_t(b)].start; });
    std::vector<AgendaGroup> groups;
    for (int index : order) {
        const QDate day = events[std::size_t(index)].start.toLocalTime().date();
        if (groups.empty() || groups.back().date != day)
            groups.push_back({day, {}});
        groups.back().events.push_back(index);
    }
    return groups;
}

QString timeText(const Event &event, const QString &allDayText)
{
    if (event.allDay)
        return allDayText;
    // For example, "09:00 - 10:30". Both times come from the event's own clock, so an event
    // crossing midnight shows only the two times.
    return event.start.toString(u"HH:mm"_s) + " - "_L1 + event.end.toString(u"HH:mm"_s);
}

Slot prefillFromNow(const QDateTime &now)
{
    // Rounds up to the next half hour unless the moment is exactly on one. 14:10:20 gives 14:30 to
    // 15:00. 14:30:00.000 stays at 14:30. 14:30:05 has over 0 but is not exact, so it moves to
    // 15:00.
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()));
    const int over = minute.time().minute() % 30;
    const bool exact = over == 0 && now.time().second() == 0 && now.time().msec() == 0;
    const QDateTime start = exact ? minute : minute.addSecs(qint64(30 - over) * 60);
    return {start, start.addSecs(30 * 60)};
}

Slot prefillFromHour(QDate day, int hour)
{
    // The hour is clamped to 0 to 23. Hour 23 ends at minute 1440, which localAt turns into the
    // next day's start.
    const QDateTime start = localAt(day, std::clamp(hour, 0, 23) * 60);
    return {start, localAt(day, std::clamp(hour, 0, 23) * 60 + 60)};
}

// Converts a pointer offset to a quarter-hour minute of the day. With a 960 px column, offset 370
// gives 555 minutes, so hour 9 with a rest of 15 gives 09:15.
int snappedMinute(double offsetY, double columnHeight)
{
    // A column with no height gives midnight, which avoids a division by zero.
    if (columnHeight <= 0)
        return 0;
    const double minutes = offsetY / columnHeight * 1440.0;
    const int hour = std::clamp(int(std::floor(minutes / 60.0)), 0, 23);
    const double rest = minutes - hour * 60.0;
    // The minute is clamped to 45, so a rest of 53 minutes, which rounds to 60, stays inside the
    // hour instead of rolling over. The result is always between 0 and 23:45.
    const int minute = std::clamp(int(std::lround(rest / 15.0)) * 15, 0, 45);
    return hour * 60 + minute;
}

QDateTime localAt(QDate day, int minuteOfDay)
{
    // Minutes past the day are counted as elapsed time from a later day's start, so 1440 gives the
    // next day's start and 1500 gives one hour after it.
    if (minuteOfDay >= 1440)
        return day.addDays(minuteOfDay / 1440).startOfDay().addSecs(qint64(minuteOfDay % 1440) * 60);
    // A clock time that the spring change skips does not exist: take the first one
    // after it that does.
    for (int m = minuteOfDay; m < 1440; m += 15) {
        const QTime wanted(m / 60, m % 60);
        const QDateTime at(day, wanted);
        if (at.isValid() && at.time() == wanted)
            return at;
    }
    // When no later clock time that day exists, the next day's start is used.
    return day.addDays(1).startOfDay();
}

Slot dragged(const Event &event, DragKind kind, QDate day, int minuteOfDay)
{
    const QDateTime at = localAt(day, minuteOfDay);
    switch (kind) {
    case DragKind::Move:
        // A move keeps the duration in seconds, so across a daylight-saving change the elapsed
        // length is kept, not the clock span.
        return {at, at.addSecs(event.start.secsTo(event.end))};
    case DragKind::ResizeTop:
        // Resizing the top past the end stops 15 minutes before the end, and resizing the bottom
        // past the start stops 15 minutes after it, so a resize never inverts the event.
        return {at >= event.end ? event.end.addSecs(-15 * 60) : at, event.end};
    case DragKind::ResizeBottom:
        return {event.start, at <= event.start ? event.start.addSecs(15 * 60) : at};
    }
    return {event.start, event.end};
}

} // namespace velko::calendar
