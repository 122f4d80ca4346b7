// The calendar's layout costs, in Copenhagen time: a week of 300 events (overlaps, all-day
// and midnight-crossing ones among them) into day columns with lanes and the all-day row,
// and a month of 1 500 into the 42-day grid and the agenda groups. Prints median and worst
// of many runs; never fails. Targets: the week within 20 ms, the month within 30 ms.
// With velko-service (3 000 extra events): a period step from the service's answer to the
// first frame that shows the new week (target 50 ms), and the render passes while an
// event is dragged across all seven columns (target: no frame over 16 ms). Offscreen,
// software renderer.
//
// usage: bench_calendar [runs]

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

#include "benchframes.h"
#include "benchstats.h"
#include "benchwait.h"
#include "calendarcontroller.h"
#include "calendarlayout.h"
#include "qmltestkit.h"
#include "router.h"
#include "storage/cachestorage.h"
#include "testclient.h"
#include "testservice.h"

Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)

using namespace velko;
using namespace Qt::Literals::StringLiterals;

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

void report(const char *name, const std::vector<double> &ms, double target)
{
    const double median = bench::median(ms);
    std::printf("%-40s median %7.3f ms  worst %7.3f ms  (target %.0f ms: %s)\n", name, median, bench::worst(ms), target,
                median <= target ? "met" : "NOT met");
}

#ifdef VELKO_SERVICE
// The calendar screen as a user meets it, in the week view with about 500 events a week.
void screen()
{
    test::TestService service;
    if (!service.start(QStringLiteral(VELKO_SERVICE), {u"--seed-size"_s, u"1"_s}, 180000)) {
        std::printf("  velko-service did not start: %s\n", service.log().constData());
        return;
    }
    test::App app(service.apiBase());
    QNetworkAccessManager network;
    app.client->setNetworkAccessManager(&network);
    if (!app.signInAsDemo()) {
        std::printf("  sign-in failed\n");
        return;
    }
    CalendarController &cal = app.client->calendar();
    app.client->router().navigate(u"/calendar"_s);
    (void)QTest::qWaitFor([&] { return !cal.loading() && cal.eventCount() > 0; }, 20000);
    cal.setView(u"week"_s);
    (void)QTest::qWaitFor([&] { return !cal.loading(); }, 20000);

    // A period step to a week not seen before: from the events' answer to the first frame
    // that shows it.
    std::vector<double> paint;
    int shown = 0;
    for (int run = 0; run < 12; ++run) {
        QElapsedTimer clock;
        bool answered = false;
        bool laidOut = false;
        bool swapped = false;
        const auto finished = QObject::connect(&network, &QNetworkAccessManager::finished, [&](QNetworkReply *reply) {
            if (reply->url().path().endsWith(u"/calendar/events"_s)) {
                answered = true;
                clock.start();
            }
        });
        const auto layout = QObject::connect(&cal, &CalendarController::layoutChanged, [&] { laidOut = answered; });
        const auto frame = QObject::connect(&app.view, &QQuickWindow::frameSwapped, [&] {
            if (laidOut && !swapped) {
                swapped = true;
                paint.push_back(clock.nsecsElapsed() / 1e6);
            }
        });
        app.client->cacheStorage().clearAll();
        // Forward through the generated six weeks and back, so every step asks the service.
        if (run % 6 < 3)
            cal.next();
        else
            cal.previous();
        (void)bench::waitFor([&] { return swapped && !cal.loading(); }, 20000);
        shown = std::max(shown, cal.eventCount());
        QObject::disconnect(finished);
        QObject::disconnect(layout);
        QObject::disconnect(frame);
    }
    std::printf("  period step, answer to first paint: median %.1f ms, worst %.1f ms (target 50 ms; up to %d events in a week)\n",
                bench::median(paint), bench::worst(paint), shown);

    // Dragging the first timed event of Monday across all seven columns and back.
    // A short event of Monday that lies in that day alone (a piece of a longer event
    // shares its id with the other days' pieces).
    QString id;
    const auto &boxes = cal.boxes()->boxes();
    for (const auto &box : boxes) {
        const auto pieces = std::count_if(boxes.begin(), boxes.end(), [&](const auto &b) { return b.id == box.id; });
        if (id.isEmpty() && !box.id.isEmpty() && box.column == 0 && pieces == 1 && box.extent < 0.1)
            id = box.id;
    }
    QQuickItem *box = test::findItem(app.view.rootObject(), u"calendarEvent-"_s + id);
    QQuickItem *hours = test::findItem(app.view.rootObject(), u"calendarHours"_s);
    if (!box || !hours) {
        std::printf("  (no event to drag)\n");
        return;
    }
    hours->setProperty("contentY", std::max(0.0, box->mapToItem(hours, QPointF(0, 0)).y()
                                                    + hours->property("contentY").toReal() - 100));
    (void)test::waitForFrame(&app.view);
    const QPoint start = box->mapToScene(QPointF(box->width() / 2, std::min(10.0, box->height() / 2))).toPoint();
    const double columnWidth = hours->parentItem() ? hours->parentItem()->property("columnWidth").toDouble() : 120;
    std::vector<double> steps;
    bench::RenderPasses passes(&app.view);
    QTest::mouseMove(&app.view, start);
    QTest::mousePress(&app.view, Qt::LeftButton, {}, start);
    const int perColumn = 8;
    for (int step = 1; step <= 12 * perColumn; ++step) {
        // Six columns right, then back: 8 moves a column, drifting down an hour.
        const int along = step <= 6 * perColumn ? step : 12 * perColumn - step;
        const QPoint at = start + QPoint(int(along * columnWidth / perColumn), step / 2);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseMove(&app.view, at);
        (void)test::waitForFrame(&app.view);
        steps.push_back(clock.nsecsElapsed() / 1e6);
    }
    passes.stop();
    const std::vector<double> &frames = passes.ms();
    const bool previewed = !cal.dragPreview().isEmpty();
    cal.dragCancel();
    QTest::mouseRelease(&app.view, Qt::LeftButton, {}, start);
    const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16; });
    std::printf("  dragging across seven columns (%zu moves%s): render median %.2f ms, worst %.2f ms, %ld over 16 ms; "
                "move to frame median %.1f ms, worst %.1f ms\n",
                steps.size(), previewed ? "" : ", NO PREVIEW", bench::median(frames), bench::worst(frames), long(over),
                bench::median(steps), bench::worst(steps));
}
#endif

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Europe/Copenhagen");
    tzset();
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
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
#ifdef VELKO_SERVICE
    std::printf("calendar screen against velko-service\n");
    screen();
#endif
    return 0;
}
