// The tasks screen's costs: merging, grouping and sorting 5 000 tasks and 1 000 deal
// activities; one search keystroke (narrowing, grouping and the list model's update); and,
// against velko-service seeded with 5 000 extra tasks, the answer to the first frame that
// shows it and the render passes while scrolling (offscreen, software renderer). Prints
// figures; never fails.
//
// usage: bench_tasks

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "benchframes.h"
#include "benchstats.h"
#include "benchwait.h"
#include "api.h"
#include "clientevents.h"
#include "router.h"
#include "storage/cachestorage.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "tasklist.h"
#include "tasklistmodel.h"
#include "taskrules.h"
#include "taskscontroller.h"
#include "testclient.h"
#include "testservice.h"
#include "toasts.h"

// These link the statically built QML plugins into this executable, so the view in screen() can
// load the app's modules.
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

const QStringList kPriorities{u"urgent"_s, u"high"_s, u"medium"_s, u"low"_s, u"normal"_s};
// "pending" appears twice, so half the generated tasks are pending, a quarter suggested and a
// quarter completed.
const QStringList kStatuses{u"pending"_s, u"pending"_s, u"suggested"_s, u"completed"_s};
const QStringList kWords{u"faktura"_s, u"tilbud"_s, u"møde"_s, u"kontrakt"_s, u"stillads"_s, u"tagrenovering"_s};

QJsonArray tasksOf(int count, QDate today)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        QJsonObject task{{u"id"_s, u"t%1"_s.arg(i)},
                         {u"title"_s, u"Opgave %1 om %2"_s.arg(i).arg(kWords.at(i % kWords.size()))},
                         {u"description"_s, u"Kunden skriver om %1 og beder om svar inden fredag."_s.arg(kWords.at((i / 7) % kWords.size()))},
                         {u"status"_s, kStatuses.at(i % kStatuses.size())},
                         {u"priority"_s, kPriorities.at((i * 7) % kPriorities.size())},
                         {u"category"_s, u"Salg"_s},
                         {u"source_email_id"_s, QString::number(i)}};
        // Every ninth task gets no due date. The others fall between 7 days before and 13 days
        // after today, and odd ones carry a time and offset as well. For example, i = 10 gives 10
        // % 21 - 7 = 3, a date-only due three days ahead.
        if (i % 9 != 0)
            task.insert(u"due_date"_s, QString(tasks::dayKey(today.addDays(i % 21 - 7)) + (i % 2 ? u"T10:00:00+02:00"_s : QString())));
        out.append(task);
    }
    return out;
}

// Every fifth activity is completed, due dates run from 5 days back to 9 days ahead, and the
// titles repeat across 40 deals.
QJsonArray activitiesOf(int count, QDate today)
{
    static const QStringList types{u"call"_s, u"meeting"_s, u"task"_s, u"deadline"_s, u"followup"_s};
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        out.append(QJsonObject{{u"id"_s, u"a%1"_s.arg(i)},
                               {u"title"_s, u"Aktivitet %1"_s.arg(i)},
                               {u"activity_type"_s, types.at(i % types.size())},
                               {u"status"_s, i % 5 == 0 ? u"completed"_s : u"pending"_s},
                               {u"due_date"_s, tasks::dayKey(today.addDays(i % 15 - 5))},
                               {u"deal_title"_s, u"Deal %1"_s.arg(i % 40)}});
    }
    return out;
}

void rules()
{
    const QDate today = QDate::currentDate();
    const QJsonArray tasks = tasksOf(5000, today);
    const QJsonArray activities = activitiesOf(1000, today);
    const QString todayKey = tasks::dayKey(today);
    std::vector<double> merge, group;
    for (int run = 0; run < 30; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QList<tasks::TaskEntry> entries = tasks::mergeEntries(tasks, activities);
        // One clock times both steps. The merge time is taken here, merge below holds merge plus
        // grouping, and group is their difference.
        const double merged = clock.nsecsElapsed() / 1e6;
        const tasks::TaskView view = tasks::buildView(entries, QString(), u"all"_s, todayKey);
        merge.push_back(clock.nsecsElapsed() / 1e6);
        group.push_back(clock.nsecsElapsed() / 1e6 - merged);
        // With no search text and the "all" filter, all 5000 tasks and 1000 activities should be
        // listed. Only a different count is printed.
        if (view.listed != 6000)
            std::printf("  unexpected: %d listed\n", view.listed);
    }
    std::printf("  5 000 tasks + 1 000 activities: merge, group and sort median %.2f ms (grouping and sorting alone %.2f ms)\n",
                median(merge), median(group));

    // A keystroke: the controller narrows, groups and updates the list model.
    LocalStore plain(u":memory:"_s);
    // The controller runs against in-memory stores and an API address that is never asked. The
    // language and today are fixed, so its day grouping matches todayKey above.
    SecureStore secure(std::make_unique<MemorySecretBackend>());
    ApiClient client(ApiClient::Config{QUrl(u"https://api.example.test/api"_s), &plain, &secure, {}, {}});
    Api api(client);
    TasksController controller({&api, nullptr, nullptr, nullptr, nullptr, [] { return u"da"_s; }, [today] { return today; }});
    // The list is filled directly from the generated arrays, so each keystroke measures only
    // narrowing, grouping and the model update.
    controller.list().apply(tasks, activities);
    std::vector<double> keys;
    const QString typed = u"tagrenovering"_s;
    // Each run types the 13 letters one at a time and then deletes them back to empty (n from 12
    // down to 0). That is 26 keystrokes per run, 130 over five runs.
    for (int run = 0; run < 5; ++run) {
        for (int n = 1; n <= typed.size(); ++n) {
            QElapsedTimer clock;
            clock.start();
            controller.setSearchText(typed.left(n));
            keys.push_back(clock.nsecsElapsed() / 1e6);
        }
        for (int n = typed.size() - 1; n >= 0; --n) {
            QElapsedTimer clock;
            clock.start();
            controller.setSearchText(typed.left(n));
            keys.push_back(clock.nsecsElapsed() / 1e6);
        }
    }
    std::printf("  search keystroke over 6 000 entries: median %.2f ms, worst %.2f ms (%zu keystrokes)\n", median(keys),
                worst(keys), keys.size());
    // The client is shut down before it and the stores it points at leave scope.
    client.shutdown();
}

#ifdef VELKO_SERVICE
void screen()
{
    test::TestService service;
    // The service is seeded with 5000 extra tasks and given up to 120 s to start; seeding happens
    // in that time.
    if (!service.start(QStringLiteral(VELKO_SERVICE), {u"--seed-size"_s, u"5000"_s}, 120000)) {
        std::printf("  velko-service did not start: %s\n", service.log().constData());
        return;
    }
    test::App app(service.apiBase());
    QNetworkAccessManager network;
    // A manager owned here lets the loop below watch every finished reply the client makes.
    app.client->setNetworkAccessManager(&network);
    if (!app.signInAsDemo()) {
        std::printf("  sign-in failed\n");
        return;
    }
    TasksController &tasks = app.client->tasks();
    app.client->router().navigate(u"/tasks"_s);
    (void)QTest::qWaitFor([&] { return tasks.list().loaded() && !tasks.loading(); }, 20000);
    std::printf("  velko-service with +5 000 tasks: %d entries listed\n", tasks.listed());

    // The answer to the first frame that shows it, as a user meets it: the screen opened
    // with nothing listed and nothing cached, timed from the last of its two answers.
    std::vector<double> paint;
    for (int run = 0; run < 10; ++run) {
        // Leaving the screen, forgetting its entries and dropping the cached list make the next
        // visit start with nothing listed and nothing cached, as the first visit does.
        app.client->router().navigate(u"/inbox"_s);
        (void)QTest::qWaitFor([&] { return app.client->router().path() == u"/inbox"_s; }, 5000);
        tasks.forget();
        app.client->cacheStorage().remove(TaskList::cacheKey(false));
        QElapsedTimer clock;
        int answers = 0;
        // The clock starts at the second of the two answers, tasks or upcoming activities, in
        // whichever order they arrive.
        const auto finished = QObject::connect(&network, &QNetworkAccessManager::finished, [&](QNetworkReply *reply) {
            const QString path = reply->url().path();
            if (path.endsWith(u"/tasks"_s) || path.endsWith(u"/activities/upcoming"_s)) {
                if (++answers == 2)
                    clock.start();
            }
        });
        bool replaced = false;
        bool swapped = false;
        // This is set only by an entries change that comes after both answers and leaves the list
        // non-empty, so clearing the list when the screen opens does not count.
        const auto loaded = QObject::connect(&tasks.list(), &TaskList::entriesChanged, [&] {
            replaced = answers >= 2 && !tasks.list().entries().isEmpty();
        });
        const auto frame = QObject::connect(&app.view, &QQuickWindow::frameSwapped, [&] {
            // swapped keeps the measurement to the first swapped frame after the entries are
            // replaced, once per run.
            if (replaced && !swapped) {
                swapped = true;
                paint.push_back(clock.nsecsElapsed() / 1e6);
            }
        });
        app.client->router().navigate(u"/tasks"_s);
        (void)bench::waitFor([&] { return swapped; }, 20000);
        // The lambdas capture this iteration's locals by reference, so they are disconnected
        // before those locals go out of scope.
        QObject::disconnect(finished);
        QObject::disconnect(loaded);
        QObject::disconnect(frame);
    }
    std::printf("  answer to first paint: median %.1f ms, worst %.1f ms\n", median(paint), worst(paint));

    // Scrolling: the render pass of each frame while the list moves 60 px a frame.
    auto *list = qobject_cast<QQuickItem *>(app.find(u"tasksList"_s));
    // Without the list item there is nothing to scroll, so the scrolling figures are skipped.
    if (!list)
        return;
    bench::RenderPasses passes(&app.view);
    std::vector<double> steps;
    for (int step = 0; step < 300; ++step) {
        QElapsedTimer clock;
        clock.start();
        // Each step moves the list 60 px further, so 300 steps cover 18 000 px. Each step is timed
        // from the move to the next frame.
        list->setProperty("contentY", list->property("contentY").toReal() + 60);
        (void)test::waitForFrame(&app.view);
        steps.push_back(clock.nsecsElapsed() / 1e6);
    }
    // Recording stops before the per-frame render times are read.
    passes.stop();
    const std::vector<double> &frames = passes.ms();
    std::printf("  scrolling 300 steps of 60 px: render median %.2f ms, worst %.2f ms; step (layout + render) median %.1f ms, worst %.1f ms\n",
                median(frames), worst(frames), median(steps), worst(steps));
}
#endif

} // namespace

int main(int argc, char **argv)
{
    // When run as root, the WebEngine sandbox is turned off through its environment variable.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt requires WebEngine to be initialised before the QGuiApplication is constructed.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    std::printf("bench_tasks\n");
    rules();
#ifdef VELKO_SERVICE
    screen();
#endif
    return 0;
}
