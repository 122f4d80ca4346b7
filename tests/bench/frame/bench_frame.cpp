// The frame's speed against velko-service, offscreen: start to the sign-in screen, start
// with a stored session to the signed-in frame, switching routes, and the longest frame
// while the sidebar animates. Prints figures; never fails.
//
// usage: bench_frame [runs]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "benchstats.h"
#include "api.h"
#include "router.h"
#include "sidebar.h"
#include "framesingletons.h"
#include "storage/storagekeys.h"
#include "testclient.h"
#include "testservice.h"

Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)

using namespace velko;
using namespace Qt::Literals::StringLiterals;

using bench::median;
using bench::percentile;
using bench::worst;

namespace {

// Milliseconds until `ready` holds and the next frame after that was shown.
double timeUntilShown(QQuickWindow &window, const std::function<bool()> &ready, const QElapsedTimer &clock)
{
    (void)QTest::qWaitFor(ready, 20000);
    bool swapped = false;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swapped] { swapped = true; });
    window.update();
    (void)QTest::qWaitFor([&swapped] { return swapped; }, 5000);
    QObject::disconnect(connection);
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the QGuiApplication is built, because the platform plugin is chosen when the
    // application object is constructed; this overrides any platform the caller set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Turns off the app's own logging categories so the printed figures are not mixed with log
    // lines.
    QLoggingCategory::setFilterRules(u"velko.*=false"_s);
    // Runs come from the first argument, with at least 1: atoi gives 0 for text such as "abc",
    // which becomes 1. With no argument there are 5 runs.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    test::TestService service;
    // If the service does not start, the program prints why and still returns 0, so the benchmark
    // never fails.
    if (!service.start(QStringLiteral(VELKO_SERVICE))) {
        std::printf("velko-service did not start\n");
        return 0;
    }

    // A session to start with, taken once.
    QString token, tenant, user;
    {
        // The probe client signs in once. Its scope ends before any timing starts, so its window
        // and client do not run beside the measured ones.
        test::App probe(service.apiBase());
        // The login result is not checked: if sign-in fails, token, tenant and user stay empty and
        // the stored-session runs start with empty values.
        const ApiResult login = test::await(probe.client->api().login(u"demo@velko.example"_s, u"velko-demo-2026"_s));
        const QJsonObject answer = login.data.toObject();
        token = answer.value("token"_L1).toString();
        // toVariant().toString() yields text for the ids whether the JSON holds them as numbers or
        // as strings.
        tenant = answer.value("tenant_id"_L1).toVariant().toString();
        user = answer.value("user_id"_L1).toVariant().toString();
    }

    // Each run adds one value to each series, so both hold `runs` values and their medians are
    // never taken of an empty vector.
    std::vector<double> signInTimes, frameTimes;
    for (int run = 0; run < runs; ++run) {
        {
            test::App client(service.apiBase(), false);
            // The clock starts just before start() is called, so the figure covers the whole start
            // and not only the wait for the screen.
            QElapsedTimer clock;
            clock.start();
            // An empty continuation lets the start task run without being awaited;
            // timeUntilShown's waits spin the event loop that drives it.
            QCoro::connect(client.client->start(), client.client.get(), [] {});
            signInTimes.push_back(timeUntilShown(client.view, [&client] { return client.loaderActive(u"signInLoader"_s); }, clock));
        }
        {
            test::App client(service.apiBase(), false);
            // The session is stored before start(), and this run waits for frameLoader instead of
            // signInLoader.
            test::await(client.secure.setItem(StorageKeys::TOKEN, token));
            client.plain.setItemSync(StorageKeys::TENANT_ID, tenant);
            client.plain.setItemSync(StorageKeys::USER_ID, user);
            QElapsedTimer clock;
            clock.start();
            QCoro::connect(client.client->start(), client.client.get(), [] {});
            frameTimes.push_back(timeUntilShown(client.view, [&client] { return client.loaderActive(u"frameLoader"_s); }, clock));
        }
    }
    // The targets are only printed beside the medians; nothing compares against them.
    std::printf("start to the sign-in screen shown: median %.0f ms over %d runs  [target < 500 ms]\n", median(signInTimes), runs);
    std::printf("start with a stored session to the signed-in frame shown: median %.0f ms  [target < 700 ms]\n",
                median(frameTimes));

    // Route switches and the sidebar, signed in.
    test::App client(service.apiBase());
    (void)QTest::qWaitFor([&client] { return client.loaderActive(u"signInLoader"_s); }, 10000);
    // A failed demo sign-in ends the program with 0, like every other failure here.
    if (!client.signInAsDemo()) {
        std::printf("signing in failed\n");
        return 0;
    }
    (void)QTest::qWaitFor([&client] { return client.splashGone(); }, 5000);
    // There are eight routes and each run visits all of them, so switches holds runs × 8 values (5
    // runs give 40). This is why max_element below always has an element.
    const QStringList routes{u"/inbox"_s, u"/tasks"_s, u"/deals"_s, u"/customers"_s, u"/agents"_s,
                             u"/calendar"_s, u"/settings"_s, u"/dashboard"_s};
    std::vector<double> switches;
    for (int run = 0; run < runs; ++run) {
        for (const QString &route : routes) {
            QElapsedTimer clock;
            clock.start();
            client.client->router().navigate(route);
            // Each switch counts until the router reports the new path and one more frame has been
            // swapped.
            switches.push_back(timeUntilShown(client.view, [&] { return client.client->router().path() == route; }, clock));
        }
    }
    std::printf("route switch to the next frame shown: median %.1f ms, slowest %.1f ms over %zu switches  [target < 50 ms]\n",
                median(switches), *std::max_element(switches.begin(), switches.end()), switches.size());

    // The longest frame (synchronising to shown) while the sidebar opens and closes.
    double longest = 0;
    // frames counts only swaps that came after a beforeSynchronizing had started frameClock, so
    // earlier swaps are skipped by the isValid check.
    int frames = 0;
    QElapsedTimer frameClock;
    // beforeSynchronizing may be emitted on the rendering thread. The direct connection restarts
    // the clock at that moment rather than when the main thread next handles events.
    QObject::connect(&client.view, &QQuickWindow::beforeSynchronizing, &client.view, [&frameClock] { frameClock.start(); },
                     Qt::DirectConnection);
    QObject::connect(&client.view, &QQuickWindow::frameSwapped, &client.view, [&] {
        if (frameClock.isValid()) {
            longest = std::max(longest, double(frameClock.nsecsElapsed()) / 1e6);
            ++frames;
        }
    });
    // The number of toggles is even (runs × 2), so every collapse is followed by an expand and the
    // sidebar ends as it started. The 300 ms wait after each toggle gives its animation time to
    // play.
    for (int run = 0; run < runs * 2; ++run) {
        Sidebar *sidebar = SidebarForeign::instance.data();
        sidebar->toggleCollapsed();
        QTest::qWait(300);
    }
    // The longest frame is measured from synchronising to the swap and covers every frame drawn
    // after the connections were made.
    std::printf("sidebar animation: longest frame %.1f ms over %d frames  [target <= 16 ms]\n", longest, frames);
    return 0;
}
