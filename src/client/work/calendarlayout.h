#pragma once

// The calendar's rules as pure functions: the shown period, the header texts, events
// read from the service, the timed day columns (lanes for overlaps, each day's part of
// an event that crosses midnight), the all-day row, the month grid, the agenda groups,
// the create form's prefill and the drag rules. Dates and clock times are local.

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <vector>

namespace velko::calendar {

enum class View { Day, Week, Month, Agenda };

[[nodiscard]] View viewFromName(const QString &name);  // unknown: Week
[[nodiscard]] QString viewName(View view);

// The Monday on or before `date`.
[[nodiscard]] QDate weekStart(QDate date);

struct Range {
    QDateTime start;  // local 00:00:00.000 of the first day
    QDateTime end;    // local 23:59:59.999 of the last day
    [[nodiscard]] QDate firstDay() const { return start.date(); }
    [[nodiscard]] QDate lastDay() const { return end.date(); }
};
[[nodiscard]] Range rangeFor(View view, QDate reference);
// The reference date one period on (direction +1) or back (-1); the agenda stays.
[[nodiscard]] QDate stepped(View view, QDate reference, int direction);
// The header above the grid, formatted for da-DK.
[[nodiscard]] QString headerText(View view, QDate reference);

// "outlook::mette@holmogsoen.dk": the provider trimmed and in lower case, the id.
[[nodiscard]] QString calendarKey(const QString &provider, const QString &calendarId);

struct Event {
    QString id;
    QString title;
    QString location;
    QString description;
    QString provider;
    QString calendarId;
    QString htmlLink;
    QDateTime start;  // local
    QDateTime end;    // local
    bool allDay = false;
    int attendees = 0;
    [[nodiscard]] QString key() const { return calendarKey(provider, calendarId); }
    [[nodiscard]] bool isGoogle() const { return provider.trimmed().toLower() == QLatin1String("gmail"); }
};
// Nothing (an empty id) when the record has no id or no readable start.
[[nodiscard]] Event eventFromJson(const QJsonObject &record);
// Every day the event covers (an all-day event's end is the day after its last).
[[nodiscard]] QDate lastDayOf(const Event &event);

// One day's part of a timed event in a day column: top and height as parts of the
// column (local clock time, so 23- and 25-hour days keep their hour rows), and the lane
// among the events that overlap it.
struct Placed {
    int index = 0;         // into the events given
    double top = 0;        // 0..1
    double height = 0;     // at least 2 % of the column
    int lane = 0;
    int lanes = 1;
    bool continuesBefore = false;  // began on an earlier day
    bool continuesAfter = false;   // goes on past midnight
};
[[nodiscard]] std::vector<Placed> layoutDay(const std::vector<Event> &events, const std::vector<int> &visible,
                                            QDate day);

// An all-day event's bar in the row above the hours of `days` columns from `first`.
struct AllDayBar {
    int index = 0;
    int column = 0;
    int span = 1;
    int row = 0;
};
struct AllDayRow {
    std::vector<AllDayBar> bars;
    int rows = 0;
};
[[nodiscard]] AllDayRow layoutAllDay(const std::vector<Event> &events, const std::vector<int> &visible, QDate first,
                                     int days);

struct MonthCell {
    QDate date;
    bool inMonth = false;
    std::vector<int> shown;  // at most two
    int more = 0;            // "+{n} mere"
};
// 42 days from the Monday on or before the first of the reference month.
[[nodiscard]] std::vector<MonthCell> monthGrid(const std::vector<Event> &events, const std::vector<int> &visible,
                                               QDate reference);

struct AgendaGroup {
    QDate date;
    std::vector<int> events;
};
// By the local date of each event's start, days ascending, events by start.
[[nodiscard]] std::vector<AgendaGroup> agendaGroups(const std::vector<Event> &events, const std::vector<int> &visible);

// "10:00 - 10:30", or the all-day text.
[[nodiscard]] QString timeText(const Event &event, const QString &allDayText);

// The create form's prefill: from now, the next half hour (10:07 → 10:30, 10:30 stays);
// from an hour cell, that hour. Both 30 and 60 minutes long respectively.
struct Slot {
    QDateTime start;
    QDateTime end;
};
[[nodiscard]] Slot prefillFromNow(const QDateTime &now);
[[nodiscard]] Slot prefillFromHour(QDate day, int hour);

// Minutes of the day under the pointer: the hour rounded down (0..23), the minutes to
// the nearest 15 (0..45).
[[nodiscard]] int snappedMinute(double offsetY, double columnHeight);
// Local date and clock minute as a time; a clock time skipped by the spring change
// moves to the next one that exists.
[[nodiscard]] QDateTime localAt(QDate day, int minuteOfDay);

enum class DragKind { Move, ResizeTop, ResizeBottom };
[[nodiscard]] Slot dragged(const Event &event, DragKind kind, QDate day, int minuteOfDay);

} // namespace velko::calendar
