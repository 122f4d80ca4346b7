// The deals board's costs. Without the service: a fresh answer of 1 000 deals applied over
// the same board with one deal changed (target 50 ms; the rows that changed are counted,
// unchanged cards are kept) and one search keystroke (target 16 ms). With velko-service
// seeded with 1 000 extra deals: the board painted from the cache on opening the screen
// (target 200 ms, from the navigation to the first frame with cards) and the render
// passes while a card is dragged across all seven columns (target: no frame over 16 ms).
// Offscreen, software renderer. Prints figures; never fails.
//
// usage: bench_deals

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

#include "api.h"
#include "benchframes.h"
#include "benchstats.h"
#include "client.h"
#include "dealboardmodel.h"
#include "dealrules.h"
#include "dealscontroller.h"
#include "dealstore.h"
#include "qmltestkit.h"
#include "router.h"
#include "storage/cachestorage.h"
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
using bench::worst;

namespace {

const QStringList kWords{u"køkken"_s, u"tag"_s, u"vinduer"_s, u"gulv"_s, u"tilbygning"_s, u"skole"_s};

QJsonArray dealsOf(int count)
{
    QJsonArray out;
    const QString analysed = QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODateWithMs);
    for (int i = 0; i < count; ++i) {
        QJsonObject deal{{u"id"_s, QString::number(i + 1)},
                         {u"title"_s, u"Deal %1: %2"_s.arg(i).arg(kWords.at(i % kWords.size()))},
                         {u"stage"_s, deals::kStages[size_t(i % 7)].toString()},
                         {u"value"_s, 25000 + (i * 7919) % 1775000},
                         {u"probability"_s, (i * 13) % 100},
                         {u"priority"_s, i % 5 == 0 ? u"high"_s : u"medium"_s},
                         {u"health_score"_s, (i * 37) % 100},
                         {u"customer"_s, QJsonObject{{u"name"_s, u"Kunde %1"_s.arg(i)},
                                                     {u"email"_s, u"kunde%1@example.dk"_s.arg(i)}}}};
        if (i % 3 == 0) {
            deal.insert(u"win_score"_s, 40.5 + i % 50);
            deal.insert(u"last_analyzed_at"_s, analysed);
        }
        out.append(deal);
    }
    return out;
}

void rules(DealsController &deals)
{
    DealStore &store = deals.store();
    const QJsonArray answer = dealsOf(1000);
    for (QStringView stage : deals::kStages)
        deals.setStageVisible(stage.toString(), true);
    deals.setSimpleView(false);
    store.apply(answer, {});

    // A fresh answer with one deal changed, applied over the shown board.
    std::vector<double> applied;
    int changedRows = 0, resets = 0;
    for (int run = 0; run < 30; ++run) {
        QJsonArray next = answer;
        QJsonObject one = next.at(run * 7).toObject();
        one.insert(u"title"_s, u"Ændret %1"_s.arg(run));
        next.replace(run * 7, one);
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const QString &key : deals.board()->columnKeys()) {
            spies.push_back(std::make_unique<QSignalSpy>(deals.board()->cards(key), &QAbstractItemModel::dataChanged));
            spies.push_back(std::make_unique<QSignalSpy>(deals.board()->cards(key), &QAbstractItemModel::modelReset));
        }
        QElapsedTimer clock;
        clock.start();
        store.apply(next, {});
        applied.push_back(clock.nsecsElapsed() / 1e6);
        for (size_t i = 0; i < spies.size(); ++i)
            (i % 2 ? resets : changedRows) += int(spies[i]->count());
    }
    std::printf("  fresh answer of 1 000 deals applied: median %.2f ms, worst %.2f ms (target 50 ms); "
                "%d rows updated in 30 runs, %d column resets\n",
                median(applied), worst(applied), changedRows, resets);

    // A search keystroke: the board narrowed and its column models updated.
    std::vector<double> keys;
    for (int round = 0; round < 10; ++round) {
        for (const QString &text : {u"k"_s, u"kø"_s, u"køk"_s, u"køkk"_s, u"kunde 1"_s, u""_s}) {
            QElapsedTimer clock;
            clock.start();
            deals.setSearchText(text);
            keys.push_back(clock.nsecsElapsed() / 1e6);
        }
    }
    std::printf("  search keystroke over 1 000 deals: median %.2f ms, worst %.2f ms (target 16 ms)\n", median(keys),
                worst(keys));
    store.forget();
}

#ifdef VELKO_SERVICE
void screen()
{
    test::TestService service;
    if (!service.start(QStringLiteral(VELKO_SERVICE), {u"--seed-size"_s, u"5000"_s}, 120000)) {
        std::printf("  velko-service did not start: %s\n", service.log().constData());
        return;
    }
    test::App app(service.apiBase());
    if (!app.signInAsDemo()) {
        std::printf("  sign-in failed\n");
        return;
    }
    DealsController &deals = app.client->deals();
    rules(deals);
    app.client->router().navigate(u"/deals"_s);
    (void)QTest::qWaitFor([&] { return deals.store().loaded() && !deals.loading(); }, 20000);
    for (QStringView stage : deals::kStages)
        deals.setStageVisible(stage.toString(), true);
    std::printf("  velko-service with +1 000 deals: %d deals on the board\n", deals.shown());

    // Opening the screen with the board only in the cache: navigation to the first frame
    // that shows cards.
    std::vector<double> paint;
    for (int run = 0; run < 10; ++run) {
        app.client->router().navigate(u"/inbox"_s);
        (void)QTest::qWaitFor([&] { return app.client->router().path() == u"/inbox"_s; }, 5000);
        deals.store().forget();
        bool swapped = false;
        QElapsedTimer clock;
        const auto frame = QObject::connect(&app.view, &QQuickWindow::frameSwapped, [&] {
            if (!swapped && deals.shown() > 0 && app.find(u"dealsBoard"_s)) {
                swapped = true;
                paint.push_back(clock.nsecsElapsed() / 1e6);
            }
        });
        clock.start();
        app.client->router().navigate(u"/deals"_s);
        (void)QTest::qWaitFor([&] { return swapped; }, 20000);
        QObject::disconnect(frame);
        (void)QTest::qWaitFor([&] { return !deals.loading(); }, 20000);
    }
    std::printf("  painted from the cache (1 000+ deals): median %.1f ms, worst %.1f ms (target 200 ms)\n", median(paint),
                worst(paint));

    // Dragging a card across all seven columns: the render pass of every frame.
    (void)test::waitForFrame(&app.view);
    (void)test::waitForFrame(&app.view);
    auto *first = deals.board()->cards(u"kontakt"_s);
    QQuickItem *card = first && first->rowCount() > 0
                           ? test::findItem(app.view.contentItem(), u"dealCard_"_s + first->cards().front().id)
                           : nullptr;
    QQuickItem *last = test::findItem(app.view.contentItem(), u"dealColumn_tabt"_s);
    if (!card || !last) {
        std::printf("  no card to drag\n");
        return;
    }
    bench::RenderPasses passes(&app.view);
    const QPoint from = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
    const QPoint to(int(last->mapToScene(QPointF(last->width() / 2, 0)).x()), from.y());
    QTest::mousePress(&app.view, Qt::LeftButton, {}, from);
    std::vector<double> steps;
    for (int step = 1; step <= 120; ++step) {
        QElapsedTimer clock;
        clock.start();
        QTest::mouseMove(&app.view, from + (to - from) * step / 120);
        (void)test::waitForFrame(&app.view);
        steps.push_back(clock.nsecsElapsed() / 1e6);
    }
    QTest::mouseRelease(&app.view, Qt::LeftButton, {}, from); // back where it came from: nothing moves
    passes.stop();
    const std::vector<double> &frames = passes.ms();
    std::printf("  dragging across seven columns (120 steps): render median %.2f ms, worst %.2f ms; "
                "step (events + render) median %.1f ms, worst %.1f ms (target: no frame over 16 ms)\n",
                median(frames), worst(frames), median(steps), worst(steps));
}
#endif

} // namespace

int main(int argc, char **argv)
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    std::printf("bench_deals\n");
#ifdef VELKO_SERVICE
    screen();
#endif
    return 0;
}
