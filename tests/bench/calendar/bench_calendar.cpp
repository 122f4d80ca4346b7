// The calendar's layout costs, in Copenhagen time: a week of 300 events (overlaps, all-day
// and midnight-crossing ones among them) into day columns with lanes and the all-day row,
// and a month of 1 500 into the 42-day grid and the agenda groups. Prints median and worst
// of many runs; never fails. Targets: the week within 20 ms, the month within 30 ms.
//
// usage: bench_calendar [runs]

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "calendarlayout.h"

using namespace velko;

namespace {

std::vector<calendar::Event> generate(QDate first, int days, int count)
{
    std::vector<calendar::Event> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        calendar::Event e;
        e.id = QString::number(i);
        e.title = QStringLiteral("Opgave %1").arg(i);
        e.provider = i % 3 ? QStringLiteral("outlook") : QStringLiteral("gmail");
        e.calendarId = QStringLiteral("c%1").arg(i % 3);
        const QDate day = first.addDays(i % days);
        if (i % 37 == 0) {
            e.allDay = true;
            e.start = day.startOfDay();
            e.end = day.addDays(1 + i % 3).startOfDay();
        } else {
            const int minute = (6 * 60 + (i * 37) % (15 * 60)) / 15 * 15;
            e.start = QDateTime(day, QTime(minute / 60, minute % 60));
            e.end = e.start.addSecs(60LL * (i % 29 == 0 ? 300 : 30 + (i % 5) * 15));
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<int> all(std::size_t n)
{
    std::vector<int> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = int(i);
    return out;
}

void report(const char *name, std::vector<double> ms, double target)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%-40s median %7.3f ms  worst %7.3f ms  (target %.0f ms: %s)\n", name, median, ms.back(), target,
                median <= target ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Europe/Copenhagen");
    tzset();
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const QDate monday = calendar::weekStart(QDate::currentDate());

    const auto week = generate(monday, 7, 300);
    const auto weekVisible = all(week.size());
    std::vector<double> weekMs;
    std::size_t placed = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        clock.start();
        placed = 0;
        for (int d = 0; d < 7; ++d)
            placed += calendar::layoutDay(week, weekVisible, monday.addDays(d)).size();
        const auto row = calendar::layoutAllDay(week, weekVisible, monday, 7);
        placed += row.bars.size();
        weekMs.push_back(clock.nsecsElapsed() / 1e6);
    }
    const QDate first(monday.year(), monday.month(), 1);
    const auto month = generate(first, first.daysInMonth(), 1500);
    const auto monthVisible = all(month.size());
    std::vector<double> monthMs, agendaMs;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        clock.start();
        const auto cells = calendar::monthGrid(month, monthVisible, first);
        monthMs.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        const auto groups = calendar::agendaGroups(month, monthVisible);
        agendaMs.push_back(clock.nsecsElapsed() / 1e6);
        (void)cells;
        (void)groups;
    }
    std::printf("calendar layout: %d runs, %zu pieces placed in the week\n", runs, placed);
    report("week of 300 (columns, lanes, all-day row)", weekMs, 20);
    report("month of 1500 (42-day grid)", monthMs, 30);
    report("month of 1500 (agenda groups)", agendaMs, 30);
    return 0;
}
