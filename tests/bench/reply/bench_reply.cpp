// The reply panel's costs, offscreen with the software renderer: against velko-service with
// instant pacing, the time from the generate action to the first piece of text on screen;
// in-process with a scripted stream, the client's cost per token when 2 000 tokens arrive at
// once, and the interface thread's longest stall and the longest render pass while 2 000
// tokens stream at 200 per second. Prints figures; never fails.
//
// usage: bench_reply

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "benchstats.h"
#include "aidraftpanel.h"
#include "fakenetwork.h"
#include "inboxcontroller.h"
#include "readingpane.h"
#include "router.h"
#include "testclient.h"
#include "testservice.h"

// Registers the statically linked QML plugins, so the client's QML modules resolve when the view
// loads.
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

// Brings the client to an opened first mail. It signs in, waits for the splash screen and the
// router, opens the inbox, waits for rows, activates row 0, then waits until the body and reply
// material are loaded. Each wait has its own limit, and the first that times out returns false.
// signIn is false on the in-process path, where the token is stored beforehand.
bool openFirstMail(test::App &app, bool signIn = true)
{
    if (signIn && !app.signInAsDemo())
        return false;
    if (!QTest::qWaitFor([&] { return app.splashGone() && app.client->router().signedIn(); }, 10000))
        return false;
    app.client->router().navigate(u"/inbox"_s);
    InboxController &inbox = app.client->inbox();
    if (!QTest::qWaitFor([&] { return inbox.rows()->rowCount() > 0 && !inbox.isLoading(); }, 15000))
        return false;
    inbox.activateRow(0);
    ReadingPane &pane = app.client->readingPane();
    return QTest::qWaitFor([&] { return pane.hasEmail() && !pane.loadingBody() && !pane.replyMaterialLoading(); }, 10000);
}

// Generate to the first frame that shows text, against the real service.
void firstTokenAgainstTheService()
{
    test::TestService service;
    if (!service.start(QStringLiteral(VELKO_SERVICE), {u"--draft-token-ms"_s, u"0"_s})) {
        std::printf("  velko-service did not start\n");
        return;
    }
    test::App app(service.apiBase());
    if (!openFirstMail(app)) {
        std::printf("  could not open a mail\n");
        return;
    }
    AIDraftPanel &panel = app.client->draftPanel();
    panel.openPanel({{u"mode"_s, u"manual"_s}}); // no automatic draft: the loop below starts each one
    QTest::qWait(300);
    std::vector<double> firstShown;
    std::vector<double> whole;
    for (int run = 0; run < 12; ++run) {
        // Clears the previous run's draft so panel.text() starts empty. Otherwise the frame check
        // below would fire on old text.
        panel.history()->reset(QString());
        QTest::qWait(50);
        bool shown = false;
        QElapsedTimer clock;
        double at = 0;
        // Records the first swapped frame after the panel's text becomes non-empty, measured on
        // this run's clock. A run where no frame showed text is left out of firstShown but still
        // counted in whole, so the two medians may cover different runs.
        const auto connection = QObject::connect(&app.view, &QQuickWindow::frameSwapped, [&] {
            if (!shown && !panel.text().isEmpty()) {
                shown = true;
                at = clock.nsecsElapsed() / 1e6;
            }
        });
        clock.start();
        panel.generateAuto();
        (void)QTest::qWaitFor([&] { return !panel.generating() && panel.hasText(); }, 10000);
        // The 50 ms pause comes before done is read, so "to the finished draft" includes it.
        QTest::qWait(50);
        const double done = clock.nsecsElapsed() / 1e6;
        QObject::disconnect(connection);
        if (shown)
            firstShown.push_back(at);
        whole.push_back(done);
    }
    std::printf("  service, instant pacing: generate to first text on screen median %.1f ms (worst %.1f), "
                "to the finished draft median %.1f ms (%zu runs)\n",
                median(firstShown), worst(firstShown), median(whole), whole.size());
}

// Builds a server-sent-event body: two status events, tokens "ord0 ", "ord1 ", …, then metadata
// and [DONE]. Every token whose index is 39 mod 40 ends with an escaped "\n\n" instead of a space,
// giving the draft paragraphs. For example, i = 39 yields {"token":"ord39\n\n"}. Each event ends
// with a blank line.
QByteArray streamOf(int tokens)
{
    QByteArray body = "data: {\"status\":\"reading_email\"}\n\ndata: {\"status\":\"writing_draft\"}\n\n";
    for (int i = 0; i < tokens; ++i) {
        body += "data: {\"token\":\"ord" + QByteArray::number(i) + (i % 40 == 39 ? "\\n\\n" : " ") + "\"}\n\n";
    }
    body += "data: {\"metadata\":{\"draft_id\":\"b1\"}}\n\ndata: [DONE]\n\n";
    return body;
}

// The client alone: a scripted service answers the panel's requests.
void streamingInProcess()
{
    test::App app(QUrl(u"https://api.example.test/api"_s), false);
    test::FakeNetwork network;
    // The respond lambda captures pieceMs by reference and reads it per request. Setting it to 5
    // later changes only the streams requested after that.
    int pieceMs = -1;
    const QByteArray stream = streamOf(2000);
    network.respond = [&](const test::RecordedRequest &r) {
        // Drops the first four characters of the path (the base URL's "/api"). For example,
        // "/api/emails/1" becomes "/emails/1".
        const QString path = r.url.path().mid(4);
        if (path.endsWith(u"/generate-draft-stream"_s))
            return test::FakeAnswer{200, stream, "text/event-stream", "OK", 0, pieceMs};
        if (path == u"/emails"_s)
            return test::FakeAnswer{200, R"([{"id":"1","subject":"Tilbud","from_email":"jens@holm.dk","from_name":"Jens Holm","received_at":"2026-12-14T09:00:00Z","body":"Hej"}])"};
        if (path == u"/emails/1"_s)
            return test::FakeAnswer{200, R"({"id":"1","subject":"Tilbud","from_email":"jens@holm.dk","from_name":"Jens Holm","body_text":"Hej, kan I give et tilbud?"})"};
        if (path == u"/integrations"_s)
            return test::FakeAnswer{200, R"({"integrations":[{"provider":"outlook","connected":true,"email":"mette@firma.dk"}]})"};
        // Any other request gets an empty JSON object with status 200.
        return test::FakeAnswer{200, "{}"};
    };
    app.client->setNetworkAccessManager(&network);
    // The token is stored and awaited before start(), so the client starts already holding a token
    // and openFirstMail is called without signing in.
    test::await(app.secure.setItem(u"token"_s, u"t"_s));
    // Start is launched without being awaited; the empty callback only gives the coroutine a
    // continuation tied to the client object.
    QCoro::connect(app.client->start(), app.client.get(), [] {});
    if (!openFirstMail(app, false)) {
        std::printf("  in-process: could not open a mail\n");
        return;
    }
    AIDraftPanel &panel = app.client->draftPanel();
    panel.openPanel({{u"mode"_s, u"manual"_s}});
    QTest::qWait(200);

    // 2 000 tokens at once: what the client spends on each.
    {
        QElapsedTimer clock;
        clock.start();
        panel.generateAuto();
        (void)QTest::qWaitFor([&] { return !panel.generating() && panel.hasText(); }, 30000);
        // The per-token figure divides the whole wall time, including request setup, by the fixed
        // 2 000.
        const double ms = clock.nsecsElapsed() / 1e6;
        std::printf("  in-process, 2 000 tokens at once: %.1f ms in all, %.3f ms per token (%lld characters)\n", ms,
                    ms / 2000, static_cast<long long>(panel.text().size()));
    }

    // 2 000 tokens at 200 per second: frames and stalls while the text grows.
    {
        // Five milliseconds between pieces is the 200 tokens per second of this phase.
        pieceMs = 5;
        // A frame's work: from the end of its animations (bindings, polish, sync) through
        // rendering, without the wait for the next frame.
        std::vector<double> renders;
        QElapsedTimer renderClock;
        // Measures from afterAnimating to afterRendering. Only frames that finish while the panel
        // is generating are kept.
        const auto before = QObject::connect(&app.view, &QQuickWindow::afterAnimating, [&] { renderClock.start(); });
        const auto after = QObject::connect(&app.view, &QQuickWindow::afterRendering, [&] {
            if (renderClock.isValid() && panel.generating())
                renders.push_back(renderClock.nsecsElapsed() / 1e6);
        });
        std::vector<double> stalls;
        QElapsedTimer tickClock;
        // A 1 ms ticker. Each tick records the full time since the previous tick while generating,
        // without subtracting the interval, so a 30 ms stall shows as about 30 ms.
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (panel.generating())
                stalls.push_back(tickClock.nsecsElapsed() / 1e6);
            tickClock.restart();
        });
        QElapsedTimer clock;
        clock.start();
        panel.generateAuto();
        // The tick clock starts after generateAuto returns, so the first recorded gap excludes the
        // call itself.
        tickClock.start();
        ticker.start();
        (void)QTest::qWaitFor([&] { return !panel.generating() && panel.hasText(); }, 60000);
        ticker.stop();
        QObject::disconnect(before);
        QObject::disconnect(after);
        std::printf("  in-process, 2 000 tokens at 200/s over %.1f s: longest gap in the interface thread %.1f ms, "
                    "frame work median %.2f ms, 99th percentile %.2f ms, worst %.2f ms (%zu frames)\n",
                    clock.nsecsElapsed() / 1e9, worst(stalls), median(renders), percentile(renders, 0.99), worst(renders),
                    renders.size());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The platform plugin is chosen when QGuiApplication is constructed, so offscreen has to be
    // set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    std::printf("bench_reply\n");
#ifdef VELKO_SERVICE
    // The service phase exists only when the build defines VELKO_SERVICE; the in-process phase
    // runs either way.
    firstTokenAgainstTheService();
#endif
    streamingInProcess();
    return 0;
}
