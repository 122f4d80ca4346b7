// The knowledge screen's costs, against velko-service: one keystroke in the FAQ search over
// 2 000 entries as the user meets it (narrowing, the list model's update and the next frame
// drawn), and a 100 MB upload: how much the client grows while it streams the file from
// disk, and the longest gap of its event loop meanwhile. Prints figures; never fails.
//
// usage: bench_knowledge

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

#include "api.h"
#include "benchstats.h"
#include "benchwait.h"
#include "knowledgecontroller.h"
#include "qmltestkit.h"
#include "router.h"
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

// Resident memory of this process in kB.
long residentKb()
{
    // Reads the VmRSS line of /proc/self/status, so it only works on Linux. The line reads like
    // "VmRSS:   51234 kB": mid(6) drops the label, trimming and splitting on spaces leaves
    // "51234". It returns 0 if the file cannot be opened or has no such line, and a 0 reading
    // makes the growth figure meaningless.
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Builds count FAQ objects, cycling through six topics by index, with ids from 100000 upward.
// Entries whose index is a multiple of 3 get a null category, multiples of 7 are disabled, and
// usage_count runs 0..12. For example, i = 7 gives topic "tagrender", category "Priser", enabled
// false and usage_count 7.
QJsonArray faqsOf(int count)
{
    static const QStringList topics{u"terrasse"_s, u"tagrender"_s, u"vinduer"_s, u"betaling"_s, u"levering"_s, u"garanti"_s};
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        const QString topic = topics.at(i % topics.size());
        out.append(QJsonObject{{u"id"_s, i + 100000},
                               {u"question"_s, u"Spørgsmål %1 om %2 og pris?"_s.arg(i).arg(topic)},
                               {u"answer_template"_s, u"Tak for din henvendelse om %1. Vi vender tilbage med et tilbud inden "
                                                     u"for to hverdage, og prisen afhænger af opgavens omfang."_s.arg(topic)},
                               {u"category"_s, i % 3 ? u"Priser"_s : QJsonValue()},
                               {u"keywords"_s, QJsonArray{topic, u"pris"_s, u"tilbud"_s, u"svar"_s}},
                               {u"enabled"_s, i % 7 != 0},
                               {u"usage_count"_s, i % 13}});
    }
    return out;
}

void keystrokes(test::App &app)
{
    KnowledgeController &k = app.client->knowledge();
    // Waits for the controller's own load to finish before the list is replaced, so the generated
    // entries are not mixed up with that load. The wait's result is ignored, so on a timeout the
    // run goes on anyway.
    app.client->router().navigate(u"/knowledge"_s);
    (void)QTest::qWaitFor([&] { return k.loaded() && !k.loading(); }, 20000);
    // Refilters and waits one frame, so the cost of building the full 2 000-row list stays out of
    // the first timed keystroke.
    k.data().setFaqs(faqsOf(2000));
    k.refilter();
    (void)test::waitForFrame(&app.view);
    std::vector<double> keys, narrowing;
    const QString typed = u"tagrender"_s;
    for (int run = 0; run < 5; ++run) {
        // Each run has 2 × 9 = 18 steps. n climbs 1..9, typing "tagrender" one letter at a time,
        // then falls 8..0, deleting back to empty. For example, step 10 gives n = 8 and step 18
        // gives n = 0. Five runs give 90 keystrokes.
        for (int step = 1; step <= 2 * typed.size(); ++step) {
            const int n = step <= typed.size() ? step : 2 * typed.size() - step;
            QElapsedTimer clock;
            clock.start();
            k.setSearch(typed.left(n));
            // The narrowing figure stops when setSearch returns. The same clock keeps running
            // through the next drawn frame for the keystroke figure.
            narrowing.push_back(clock.nsecsElapsed() / 1e6);
            (void)test::waitForFrame(&app.view);
            keys.push_back(clock.nsecsElapsed() / 1e6);
        }
    }
    std::printf("  FAQ search keystroke over 2 000 entries: narrowing median %.2f ms, worst %.2f ms; "
                "with the frame drawn median %.1f ms, worst %.1f ms (%zu keystrokes; target 16 ms)\n",
                median(narrowing), worst(narrowing), median(keys), worst(keys), keys.size());
    // Clears the search so the upload below runs with the unfiltered list.
    k.setSearch(QString());
}

void upload(test::App &app)
{
    // QTemporaryDir deletes the directory and the generated file when it goes out of scope at the
    // end of this function.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"stor-fil.txt"_s);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // Each write appends 1 024 copies of the line, and the loop stops at the first write that
        // brings the total to at least 100 000 000 bytes.
        const QByteArray line = QByteArray("Linje med tekst om terrasser, tagrender og vinduer til vidensbasen.\n").repeated(1024);
        qint64 written = 0;
        while (written < 100'000'000)
            written += file.write(line);
    }
    KnowledgeUpload &upload = *app.client->knowledge().upload();
    KnowledgeUpload::Timing timing = upload.timing();
    // Shortens only the poll interval; the other timing fields keep the values read from the
    // upload object.
    timing.pollMs = 20; // the first status right after the files are in
    upload.setTiming(timing);
    const long before = residentKb();
    long peak = before;
    QElapsedTimer gapClock;
    double worstGap = 0;
    // Ticks every 5 ms. Each tick records the peak RSS and how much later than the nominal 5 ms it
    // fired. For example, a tick 23 ms after the previous one records an 18 ms gap. The first tick
    // only starts gapClock.
    QTimer sampler;
    sampler.setInterval(5);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        peak = std::max(peak, residentKb());
        if (gapClock.isValid())
            worstGap = std::max(worstGap, gapClock.nsecsElapsed() / 1e6 - 5.0);
        gapClock.start();
    });
    sampler.start();
    QElapsedTimer clock;
    clock.start();
    upload.start({QUrl::fromLocalFile(path)});
    // On the event loop itself: QTest's waiting naps between its looks, which would pace the
    // upload's reads from disk instead of the client.
    (void)bench::waitFor([&] { return !upload.jobId().isEmpty() || upload.stage() == u"error"_s; }, 120000);
    const double sent = clock.nsecsElapsed() / 1e6;
    sampler.stop();
    std::printf("  100 MB upload: sent in %.0f ms (%s); client grew by %.1f MB at most (target 30 MB); "
                "longest event-loop gap %.1f ms (target 16 ms)\n",
                sent, upload.jobId().isEmpty() ? qPrintable(upload.error()) : "job accepted",
                double(peak - before) / 1024.0, worstGap);
    // Clears the upload's state once its figures are printed.
    upload.forget();
}

} // namespace

int main(int argc, char **argv)
{
    // Chromium's sandbox will not run as root, so under root it is switched off before QtWebEngine
    // starts.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // QtWebEngineQuick::initialize must come before the QGuiApplication is constructed.
    QtWebEngineQuick::initialize();
    QGuiApplication application(argc, argv);
    std::printf("bench_knowledge\n");
    test::TestService service;
    // Starts the service with job steps set to 0 and allows 120 s for it to come up. Failure
    // prints the service log and exits 0, in keeping with a bench that never fails.
    if (!service.start(QStringLiteral(VELKO_SERVICE), {u"--job-step-ms"_s, u"0"_s}, 120000)) {
        std::printf("  velko-service did not start: %s\n", service.log().constData());
        return 0;
    }
    test::App app(service.apiBase());
    if (!app.signInAsDemo()) {
        std::printf("  sign-in failed\n");
        return 0;
    }
    keystrokes(app);
    upload(app);
    return 0;
}
