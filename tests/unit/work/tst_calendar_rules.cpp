// The calendar's and the bookings' rules as tables, in Copenhagen time: periods across
// month, year and summer-time borders, header texts, prefill, snapping and drag rules,
// lanes, midnight clipping, the all-day row, the month grid, agenda days near midnight,
// link lengths, the slug rule, the availability steppers and presets, the upcoming
// meetings and which addresses may be opened.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <ctime>

#include "bookingrules.h"
#include "calendarlayout.h"

using namespace velko;
using namespace Qt::Literals::StringLiterals;

namespace {

// Parses the text as local wall-clock time, so once initTestCase has set the zone every fixture
// time is Copenhagen time; an unparseable text gives an invalid QDateTime.
QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm"_s); }

// Builds a timed event unless allDay is passed; only the fields these rules read are set.
calendar::Event ev(const char *id, const char *start, const char *end, bool allDay = false)
{
    calendar::Event e;
    e.id = QString::fromLatin1(id);
    e.start = at(start);
    e.end = at(end);
    e.allDay = allDay;
    return e;
}

// Returns the indices 0..n-1, so every event counts as visible; month() erases one index from this
// list to hide an event.
std::vector<int> all(const std::vector<calendar::Event> &events)
{
    std::vector<int> out(events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        out[i] = int(i);
    return out;
}

// "id@top+height lane/lanes" per placed piece, minutes for top and height.
QString placed(const std::vector<calendar::Event> &events, QDate day)
{
    // The layout's top and height are fractions of the day, and times 1440 they become minutes: a
    // piece from 09:00 lasting an hour prints as 540+60.
    QStringList out;
    for (const auto &p : calendar::layoutDay(events, all(events), day))
        out << u"%1@%2+%3 %4/%5"_s.arg(events[std::size_t(p.index)].id)
                   .arg(qRound(p.top * 1440))
                   .arg(qRound(p.height * 1440))
                   .arg(p.lane)
                   .arg(p.lanes);
    return out.join(u", ");
}

} // namespace

class TestCalendarRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every _data function, so all fixture times built with at() are read in the zone
    // set here.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Copenhagen");
        // Makes the C library read the new TZ value at once rather than keeping the zone it had at
        // start-up.
        tzset();
    }

    void ranges_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // The end is 23:59:59.999, so a plain 24-hour day measures 24 h less a millisecond and
        // rounds to 24.
        QTest::addColumn<int>("hours");  // from the first start to the last end, rounded
        QTest::newRow("day") << "day" << QDate(2026, 3, 14) << "2026-03-14" << "2026-03-14" << 24;
        // In Copenhagen the clocks jump from 02:00 to 03:00 on this date, so the day has 23 real
        // hours.
        QTest::newRow("day of 23 hours") << "day" << QDate(2026, 3, 29) << "2026-03-29" << "2026-03-29" << 23;
        QTest::newRow("week over a month") << "week" << QDate(2025, 10, 2) << "2025-09-29" << "2025-10-05" << 168;
        QTest::newRow("week over a year") << "week" << QDate(2026, 1, 1) << "2025-12-29" << "2026-01-04" << 168;
        QTest::newRow("Sunday belongs to its Monday") << "week" << QDate(2026, 12, 20) << "2026-12-14" << "2026-12-20" << 168;
        // This week holds the spring change, so it is 167 hours; the autumn week holds the hour
        // that repeats and is 169.
        QTest::newRow("spring week") << "week" << QDate(2026, 3, 26) << "2026-03-23" << "2026-03-29" << 167;
        QTest::newRow("autumn week") << "week" << QDate(2026, 10, 25) << "2026-10-19" << "2026-10-25" << 169;
        // Twenty-nine days of 24 hours gives 696, and the agenda's 31 days give 744.
        QTest::newRow("February of a leap year") << "month" << QDate(2028, 2, 10) << "2028-02-01" << "2028-02-29" << 696;
        QTest::newRow("agenda: 31 days") << "agenda" << QDate(2026, 12, 15) << "2026-12-15" << "2027-01-14" << 744;
    }
    void ranges()
    {
        QFETCH(QString, view);
        QFETCH(QDate, reference);
        const auto range = calendar::rangeFor(calendar::viewFromName(view), reference);
        QTEST(range.firstDay().toString(Qt::ISODate), "first");
        QCOMPARE(range.start.time(), QTime(0, 0));
        QCOMPARE(range.end.time(), QTime(23, 59, 59, 999));
        QTEST(range.lastDay().toString(Qt::ISODate), "last");
        QFETCH(int, hours);
        // Dividing by 3600.0 and rounding absorbs the missing final millisecond of the range.
        QCOMPARE(qRound(range.start.secsTo(range.end) / 3600.0), hours);
    }

    void stepping()
    {
        // Three presses of ← in the week view: three weeks back; months keep to the month.
        QDate d(2026, 12, 15);
        for (int i = 0; i < 3; ++i)
            d = calendar::stepped(calendar::View::Week, d, -1);
        // Fifteenth of December minus 21 days is 24 November.
        QCOMPARE(d, QDate(2026, 11, 24));
        // Stepping a month from 31 January clamps to the last day of February rather than
        // overflowing into March.
        QCOMPARE(calendar::stepped(calendar::View::Month, QDate(2026, 1, 31), 1), QDate(2026, 2, 28));
        QCOMPARE(calendar::stepped(calendar::View::Day, QDate(2026, 12, 31), 1), QDate(2027, 1, 1));
        // The agenda view does not move with the arrows: the reference date comes back unchanged.
        QCOMPARE(calendar::stepped(calendar::View::Agenda, QDate(2026, 12, 15), 1), QDate(2026, 12, 15));
    }

    void headers_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<QString>("expected");
        QTest::newRow("week over two months") << "week" << QDate(2025, 10, 1) << u"29. sep. - 5. okt. 2025"_s;
        QTest::newRow("week in one month") << "week" << QDate(2026, 12, 15) << u"14 - 20 december 2026"_s;
        QTest::newRow("day") << "day" << QDate(2026, 12, 15) << u"tirsdag 15. december 2026"_s;
        QTest::newRow("month") << "month" << QDate(2026, 12, 15) << u"december 2026"_s;
        QTest::newRow("agenda") << "agenda" << QDate(2026, 12, 15) << u"Kommende begivenheder"_s;
    }
    void headers()
    {
        QFETCH(QString, view);
        QFETCH(QDate, reference);
        QFETCH(QString, expected);
        QCOMPARE(calendar::headerText(calendar::viewFromName(view), reference), expected);
    }

    void prefill_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // The table shows the start rounded up to the next half hour and the slot lasting 30
        // minutes.
        QTest::newRow("10:07") << at("2026-12-15 10:07") << "2026-12-15 10:30" << "2026-12-15 11:00";
        QTest::newRow("10:30 exactly") << at("2026-12-15 10:30") << "2026-12-15 10:30" << "2026-12-15 11:00";
        // Twenty seconds past 10:30 is already past the half hour, so the start moves on to 11:00.
        QTest::newRow("10:30 and seconds") << at("2026-12-15 10:30").addSecs(20) << "2026-12-15 11:00" << "2026-12-15 11:30";
        QTest::newRow("23:50 runs into tomorrow") << at("2026-12-15 23:50") << "2026-12-16 00:00" << "2026-12-16 00:30";
    }
    void prefill()
    {
        QFETCH(QDateTime, now);
        const auto slot = calendar::prefillFromNow(now);
        QTEST(slot.start.toString(u"yyyy-MM-dd HH:mm"_s), "start");
        QTEST(slot.end.toString(u"yyyy-MM-dd HH:mm"_s), "end");
        // A slot from the 23:00 cell ends at the next day's midnight, not at 24:00 on the same
        // date.
        const auto cell = calendar::prefillFromHour(QDate(2026, 12, 15), 23);
        QCOMPARE(cell.end, at("2026-12-16 00:00"));
    }

    void snapping_data()
    {
        // The minute is offset divided by column height times 1440, rounded to the nearest quarter
        // hour and clamped to the day.
        QTest::addColumn<double>("offset");  // of a 1440-pixel column: one pixel a minute
        QTest::addColumn<int>("minute");
        QTest::newRow("on the hour") << 600.0 << 600;
        QTest::newRow("7 minutes rounds down") << 607.0 << 600;
        // Eight minutes is past the 7.5-minute midpoint, so 608 snaps up to 615.
        QTest::newRow("8 minutes rounds up") << 608.0 << 615;
        // Minute 652 lies 7 from 645 and 8 from 660, so it snaps down and stays at 10:45.
        QTest::newRow("52 minutes stays in its hour") << 652.0 << 645;
        QTest::newRow("above the column") << -30.0 << 0;
        // Offsets past the bottom clamp to 23:45, the last quarter-hour start of the day.
        QTest::newRow("below the column") << 1500.0 << 23 * 60 + 45;
    }
    void snapping()
    {
        QFETCH(double, offset);
        QTEST(calendar::snappedMinute(offset, 1440.0), "minute");
    }

    void dragging_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        const QDate d(2026, 12, 15);
        // The test event runs 10:00-10:30, so a move to 13:15 on the next day keeps its 30
        // minutes.
        QTest::newRow("move keeps the length") << int(calendar::DragKind::Move) << d.addDays(1) << 13 * 60 + 15
                                               << "2026-12-16 13:15" << "2026-12-16 13:45";
        // Dragging the top past the 10:30 end puts the start 15 minutes before the end instead of
        // reversing the event.
        QTest::newRow("top edge below the end") << int(calendar::DragKind::ResizeTop) << d << 10 * 60 + 45
                                                << "2026-12-15 10:15" << "2026-12-15 10:30";
        QTest::newRow("top edge up") << int(calendar::DragKind::ResizeTop) << d << 9 * 60 << "2026-12-15 09:00"
                                     << "2026-12-15 10:30";
        // Dragging the bottom above the 10:00 start leaves the event 15 minutes long, ending at
        // 10:15.
        QTest::newRow("bottom edge above the start") << int(calendar::DragKind::ResizeBottom) << d << 9 * 60
                                                     << "2026-12-15 10:00" << "2026-12-15 10:15";
        QTest::newRow("bottom edge to another day") << int(calendar::DragKind::ResizeBottom) << d.addDays(1) << 60
                                                    << "2026-12-15 10:00" << "2026-12-16 01:00";
        // At 02:30 on this date the Copenhagen clock has no such time, so the dropped slot lands
        // on 03:00.
        QTest::newRow("a skipped hour moves on") << int(calendar::DragKind::Move) << QDate(2026, 3, 29) << 2 * 60 + 30
                                                 << "2026-03-29 03:00" << "2026-03-29 03:30";
    }
    void dragging()
    {
        QFETCH(int, kind);
        QFETCH(QDate, day);
        QFETCH(int, minute);
        const auto e = ev("e", "2026-12-15 10:00", "2026-12-15 10:30");
        const auto slot = calendar::dragged(e, calendar::DragKind(kind), day, minute);
        QTEST(slot.start.toString(u"yyyy-MM-dd HH:mm"_s), "start");
        QTEST(slot.end.toString(u"yyyy-MM-dd HH:mm"_s), "end");
    }

    // Expected strings use the format documented above placed(): id@top+height lane/lanes, all in
    // minutes.
    void lanes_data()
    {
        QTest::addColumn<std::vector<calendar::Event>>("events");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("expected");
        const QDate d(2026, 12, 14);
        // Events that only touch at 10:00 do not overlap, so each keeps a single lane.
        QTest::newRow("apart") << std::vector{ev("a", "2026-12-14 09:00", "2026-12-14 10:00"),
                                              ev("b", "2026-12-14 10:00", "2026-12-14 11:00")}
                               << d << u"a@540+60 0/1, b@600+60 0/1"_s;
        // a, b and c overlap, so that group needs three lanes; d starts as a and b end and takes
        // lane 0 again, still reporting 3 lanes because c runs on to 11:15.
        QTest::newRow("three overlapping, the third reuses a lane")
            << std::vector{ev("a", "2026-12-14 09:00", "2026-12-14 11:00"),
                           ev("b", "2026-12-14 10:00", "2026-12-14 11:00"),
                           ev("c", "2026-12-14 10:30", "2026-12-14 11:15"),
                           ev("d", "2026-12-14 11:00", "2026-12-14 12:00")}
            << d << u"a@540+120 0/3, b@600+60 1/3, c@630+45 2/3, d@660+60 0/3"_s;
        QTest::newRow("all-day stays out of the hours")
            << std::vector{ev("x", "2026-12-14 00:00", "2026-12-15 00:00", true),
                           ev("a", "2026-12-14 09:00", "2026-12-14 10:00")}
            << d << u"a@540+60 0/1"_s;
        // The event is clipped at midnight: 22:30 is minute 1350 and the part up to 24:00 is 90
        // minutes.
        QTest::newRow("across midnight: the evening part")
            << std::vector{ev("n", "2026-12-14 22:30", "2026-12-15 01:00")} << d << u"n@1350+90 0/1"_s;
        QTest::newRow("across midnight: the night part")
            << std::vector{ev("n", "2026-12-14 22:30", "2026-12-15 01:00")} << d.addDays(1) << u"n@0+60 0/1"_s;
        QTest::newRow("three days: a whole middle day")
            << std::vector{ev("j", "2026-12-16 07:00", "2026-12-18 22:00")} << QDate(2026, 12, 17) << u"j@0+1440 0/1"_s;
        // Five minutes would be 5/1440 of the column; the height is raised to 2 %, which is 28.8
        // minutes and prints as 29.
        QTest::newRow("short keeps 2 %") << std::vector{ev("s", "2026-12-14 09:00", "2026-12-14 09:05")} << d
                                         << u"s@540+29 0/1"_s;
        // Placement follows the clock: 09:00 is minute 540 although only eight hours have passed
        // since midnight.
        QTest::newRow("after the spring change by the clock")
            << std::vector{ev("m", "2026-03-29 09:00", "2026-03-29 10:00")} << QDate(2026, 3, 29) << u"m@540+60 0/1"_s;
        // From 01:30 to 04:00 is 210 real minutes across the repeated hour, but the height follows
        // the clock and is 150.
        QTest::newRow("autumn night's repeated hour")
            << std::vector{ev("r", "2026-10-25 01:30", "2026-10-25 04:00")} << QDate(2026, 10, 25) << u"r@90+150 0/1"_s;
    }
    void lanes()
    {
        QFETCH(std::vector<calendar::Event>, events);
        QFETCH(QDate, day);
        QTEST(placed(events, day), "expected");
    }

    void allDayRow()
    {
        // The row starts on Monday 14 December and spans seven columns; all-day ends are exclusive
        // midnights.
        const std::vector events{ev("w", "2026-12-14 00:00", "2026-12-17 00:00", true),  // Mon-Wed
                                 ev("t", "2026-12-16 00:00", "2026-12-17 00:00", true),  // Wed
                                 ev("f", "2026-12-18 00:00", "2026-12-19 00:00", true),  // Fri
                                 ev("p", "2026-12-10 00:00", "2026-12-15 00:00", true),  // ends Mon
                                 ev("a", "2026-12-16 09:00", "2026-12-16 10:00")};
        const auto row = calendar::layoutAllDay(events, all(events), QDate(2026, 12, 14), 7);
        QStringList bars;
        for (const auto &b : row.bars)
            bars << u"%1:%2+%3 r%4"_s.arg(events[std::size_t(b.index)].id).arg(b.column).arg(b.span).arg(b.row);
        // p ends on Monday and takes row 0 there, so w is pushed to row 1; t on Wednesday finds
        // row 0 free again, and the timed event a gets no bar.
        QCOMPARE(bars.join(u", "), u"p:0+1 r0, w:0+3 r1, t:2+1 r0, f:4+1 r0"_s);
        // Only Monday needs two stacked bars, so the row is two high.
        QCOMPARE(row.rows, 2);
    }

    void month()
    {
        std::vector<calendar::Event> events;
        for (int i = 0; i < 5; ++i)
            events.push_back(ev("d", "2026-12-15 08:00", "2026-12-15 09:00"));
        events.push_back(ev("hidden", "2026-12-16 08:00", "2026-12-16 09:00"));
        events.push_back(ev("edge", "2026-11-30 23:30", "2026-12-01 00:30"));
        std::vector<int> visible = all(events);
        // Index 5 is the "hidden" event, so it is left off every cell.
        visible.erase(visible.begin() + 5);  // a calendar that is not selected
        const auto cells = calendar::monthGrid(events, visible, QDate(2026, 12, 15));
        // The grid is six weeks of seven days starting on the Monday on or before the 1st, here 30
        // November.
        QCOMPARE(cells.size(), 42u);
        QCOMPARE(cells.front().date, QDate(2026, 11, 30));
        QVERIFY(!cells.front().inMonth);
        QCOMPARE(cells.back().date, QDate(2027, 1, 10));
        const auto &fifteenth = cells[15];
        QCOMPARE(fifteenth.date, QDate(2026, 12, 15));
        // Five events fall on the 15th: the table shows two are drawn and the other three are
        // counted in more.
        QCOMPARE(int(fifteenth.shown.size()), 2);
        QCOMPARE(fifteenth.more, 3);
        QVERIFY(cells[16].shown.empty());
        // The edge event runs from 23:30 on 30 November to 00:30 on 1 December, so it is drawn in
        // both of the first two cells.
        QCOMPARE(int(cells[0].shown.size()), 1);  // across midnight: both days
        QCOMPARE(int(cells[1].shown.size()), 1);
    }

    void agendaByLocalDay()
    {
        // 00:30 in Copenhagen is 23:30 UTC the day before: listed under its local day.
        const auto early = calendar::eventFromJson(QJsonObject{{u"id"_s, u"1"_s}, {u"start"_s, u"2026-12-15T23:30:00Z"_s},
                                                               {u"end"_s, u"2026-12-16T00:30:00Z"_s}});
        const auto late = calendar::eventFromJson(QJsonObject{{u"id"_s, u"2"_s}, {u"start"_s, u"2026-12-15T22:00:00Z"_s},
                                                              {u"end"_s, u"2026-12-15T22:30:00Z"_s}});
        const auto before = calendar::eventFromJson(QJsonObject{{u"id"_s, u"3"_s}, {u"start"_s, u"2026-12-15T08:00:00+01:00"_s},
                                                                {u"end"_s, u"2026-12-15T09:00:00+01:00"_s}});
        const std::vector events{early, late, before};
        const auto groups = calendar::agendaGroups(events, all(events));
        QCOMPARE(groups.size(), 2u);
        QCOMPARE(groups[0].date, QDate(2026, 12, 15));
        // In winter Copenhagen is UTC+1: late starts at 23:00 on the 15th and before at 08:00, so
        // the day lists index 2 first, ordered by start.
        QCOMPARE(groups[0].events, (std::vector<int>{2, 1}));
        QCOMPARE(groups[1].date, QDate(2026, 12, 16));
        // The times are shown in local time: 23:30Z to 00:30Z reads as 00:30 - 01:30.
        QCOMPARE(calendar::timeText(early, u"Hele dagen"_s), u"00:30 - 01:30"_s);
        // The source is trimmed and lowercased and joined to the address with a double colon.
        QCOMPARE(calendar::calendarKey(u" Outlook "_s, u"a@b.dk"_s), u"outlook::a@b.dk"_s);
        // A start that does not parse as a date gives an event with an empty id.
        QVERIFY(calendar::eventFromJson(QJsonObject{{u"id"_s, u"4"_s}, {u"start"_s, u"i morgen"_s}}).id.isEmpty());
    }

    void lengths_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        // Under an hour shows minutes, whole hours use the Danish singular or plural, and mixed
        // lengths use the short 1t 30m form.
        QTest::newRow("15") << 15 << u"15 min"_s;
        QTest::newRow("60") << 60 << u"1 time"_s;
        QTest::newRow("90") << 90 << u"1t 30m"_s;
        QTest::newRow("120") << 120 << u"2 timer"_s;
    }
    void lengths()
    {
        QFETCH(int, minutes);
        QTEST(bookings::lengthText(minutes), "text");
    }

    void slugs_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<bool>("usable");
        // Each character outside the kept set becomes a dash and letters are lowercased, so ø
        // gives the dash in mit-m-de.
        QTest::newRow("Danish letters") << u"Mit Møde"_s << u"mit-m-de"_s << true;
        // A slug made only of dashes is rejected as unusable.
        QTest::newRow("only Danish letters") << u"ÆØÅ"_s << u"---"_s << false;
        QTest::newRow("kept") << u"kort-opkald-15"_s << u"kort-opkald-15"_s << true;
        // Dots and the slash become dashes, so the slug cannot climb out of its path.
        QTest::newRow("path characters") << u"../x"_s << u"---x"_s << true;
    }
    void slugs()
    {
        QFETCH(QString, typed);
        QFETCH(QString, slug);
        QCOMPARE(bookings::slugFrom(typed), slug);
        QTEST(bookings::slugUsable(slug), "usable");
    }

    void steppers_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // The start moves to the next whole hour and falls back to 07:00 once past the upper limit
        // in the table; the end steps between 12:00 and 18:00.
        QTest::newRow("06:45") << u"06:45"_s << u"07:00"_s << u"12:00"_s;
        QTest::newRow("07:30") << u"07:30"_s << u"08:00"_s << u"12:00"_s;
        QTest::newRow("10:00 wraps") << u"10:00"_s << u"07:00"_s << u"12:00"_s;
        QTest::newRow("17:00") << u"17:00"_s << u"07:00"_s << u"18:00"_s;
        QTest::newRow("20:00 wraps") << u"20:00"_s << u"07:00"_s << u"12:00"_s;
    }
    void steppers()
    {
        QFETCH(QString, from);
        QTEST(bookings::nextStart(from), "start");
        QTEST(bookings::nextEnd(from), "end");
    }

    void availability()
    {
        // Whole hours print without a decimal, half hours as 4.5t, and a zero-length span gives an
        // empty text.
        QCOMPARE(bookings::hoursText(u"07:00"_s, u"15:00"_s), u"8t"_s);
        QCOMPARE(bookings::hoursText(u"07:30"_s, u"12:00"_s), u"4.5t"_s);
        QVERIFY(bookings::hoursText(u"12:00"_s, u"12:00"_s).isEmpty());
        // The service's days over the default; a broken entry keeps the default.
        const auto week = bookings::weekFrom(QJsonDocument::fromJson(R"([
            {"day_of_week": 1, "start_time": "07:00", "end_time": "15:00", "is_enabled": true},
            {"day_of_week": 6, "start_time": "9", "end_time": "12:00", "is_enabled": true}])").array());
        // The entry for day 1 replaces the default for that day.
        QCOMPARE(week[1].start, u"07:00"_s);
        // Day 2 is not in the JSON, so it keeps the default start of 09:00.
        QCOMPARE(week[2].start, u"09:00"_s);
        // The day 6 entry has the start "9", which is not in HH:mm form, so the default stays and
        // the day remains disabled.
        QVERIFY(!week[6].enabled);
        const auto &nineToFive = bookings::presets().at(0);
        QVERIFY(!bookings::presetActive(week, nineToFive));
        // applied() turns a preset into a full week, which must then count as matching that preset
        // but not the second one.
        auto preset = bookings::applied(nineToFive);
        QVERIFY(bookings::presetActive(preset, nineToFive));
        QVERIFY(!bookings::presetActive(preset, bookings::presets().at(1)));
        // The comparison skips disabled days, so odd hours on a day off leave the match intact.
        preset[0] = {0, u"07:00"_s, u"20:00"_s, false};  // a day off does not count
        QVERIFY(bookings::presetActive(preset, nineToFive));
        // The week is written back as seven entries, one per day.
        QCOMPARE(bookings::weekJson(preset).size(), 7);
    }

    void upcomingMeetings()
    {
        const QDateTime now = at("2026-12-15 12:00");
        QList<bookings::Booking> list;
        // i from -3 to 11 puts bookings 15 days down to 1 day ahead, so "11" is the nearest.
        for (int i = -3; i < 12; ++i)
            list.append(bookings::Booking{QString::number(i), now.addDays(12 - i), {}, {}, u"confirmed"_s, {}, {}});
        // A booking starting exactly now must not appear, since every returned start has to be
        // strictly later.
        list.append(bookings::Booking{u"now"_s, now, {}, {}, u"confirmed"_s, {}, {}});
        const auto next = bookings::upcoming(list, now);
        // Fifteen bookings lie ahead but only ten come back, sorted soonest first.
        QCOMPARE(next.size(), 10);
        QCOMPARE(next.first().id, u"11"_s);  // the soonest first
        for (const auto &b : next)
            QVERIFY(b.start > now);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("openable");
        QTest::addColumn<QString>("path");
        // Only https with a host, or http to the loopback address, may be opened; pathOf then
        // returns just the path.
        QTest::newRow("https") << u"https://velko.example/book/mette/kort"_s << true << u"/book/mette/kort"_s;
        QTest::newRow("http on loopback") << u"http://127.0.0.1:8000/event/ev_1"_s << true << u"/event/ev_1"_s;
        // For an address that may not be opened, pathOf returns the input unchanged.
        QTest::newRow("file") << u"file:///etc/passwd"_s << false << u"file:///etc/passwd"_s;
        QTest::newRow("script") << u"javascript:alert(1)"_s << false << u"javascript:alert(1)"_s;
        QTest::newRow("no host") << u"https:///x"_s << false << u"https:///x"_s;
        QTest::newRow("empty") << QString() << false << QString();
    }
    void addresses()
    {
        QFETCH(QString, address);
        QTEST(bookings::openable(address), "openable");
        QTEST(bookings::pathOf(address), "path");
        // The handle is the path segment after /book/; with no address the placeholder dit-navn is
        // used.
        QCOMPARE(bookings::handleFrom(u"https://velko.example/book/mette-holm/kort"_s), u"mette-holm"_s);
        QCOMPARE(bookings::handleFrom(QString()), u"dit-navn"_s);
    }
};

QTEST_GUILESS_MAIN(TestCalendarRules)
#include "tst_calendar_rules.moc"
