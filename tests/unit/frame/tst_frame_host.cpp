// What the frame sends the host (menu texts, tray counters) and what runs with the launch:
// the splash, the offline banner and the client-wide events.

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "awaittask.h"
#include "bridge.h"
#include "clientevents.h"
#include "connectivity.h"
#include "hostconnection.h"
#include "i18n/dictionaries.h"
#include "menus/menutexts.h"
#include "preferences/language.h"
#include "splash.h"
#include "storage/localstore.h"
#include "traystats.h"

using namespace velko;
using velko::test::await;

namespace {

using Read = TrayStatsUpdater::Read;

// The host's two commands with their real argument checks, recording what arrives.
struct RecordingHost
{
    // Owns the command table; the connection is built over it, so commands sent through the
    // connection reach the handlers registered in the constructor.
    Bridge bridge;
    HostConnection connection{&bridge};
    // Each set_menu_texts call appends its "texts" record here in arrival order, so a repeated
    // send shows up as an extra entry when tests compare sizes.
    QList<QJsonObject> menuTexts;
    // Each update_tray_stats call appends its whole argument object, which holds the three label
    // strings.
    QList<QJsonObject> trayStats;

    RecordingHost()
    {
        // The record spec is built from MenuTexts::fieldNames(), the same list the menu-texts test
        // checks every language against, so this host accepts exactly the fields the frame
        // produces.
        bridge.registerCommand(QStringLiteral("set_menu_texts"),
                               {ArgSpec::record(QStringLiteral("texts"), MenuTexts::fieldNames())},
                               [this](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
                                   menuTexts.append(args.value(QStringLiteral("texts")).toObject());
                                   co_return BridgeResult::success();
                               });
        bridge.registerCommand(QStringLiteral("update_tray_stats"),
                               {ArgSpec::text(QStringLiteral("emailsLabel")), ArgSpec::text(QStringLiteral("draftsLabel")),
                                ArgSpec::text(QStringLiteral("agentsLabel"))},
                               [this](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
                                   trayStats.append(args);
                                   co_return BridgeResult::success();
                               });
    }
};

// Puts the three tray labels in a fixed order (emails, drafts, agents) so a whole update can be
// compared with one QStringList; a missing key yields an empty string.
QStringList labelsOf(const QJsonObject &args)
{
    return {args.value(QStringLiteral("emailsLabel")).toString(), args.value(QStringLiteral("draftsLabel")).toString(),
            args.value(QStringLiteral("agentsLabel")).toString()};
}

} // namespace

class TestHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every language's record passes the host's own check of set_menu_texts.
    void menuTextsFitTheHost()
    {
        // The same field list feeds the spec for every language in the loop below.
        const QStringList &fields = MenuTexts::fieldNames();
        for (const QString &language : i18n::languages()) {
            const QJsonObject record = menuTextsRecord(language);
            // checkArguments returns an empty optional when the arguments fit and a message
            // otherwise; the message goes into the failure text behind the language code.
            const auto problem = checkArguments(QStringLiteral("set_menu_texts"),
                                                {ArgSpec::record(QStringLiteral("texts"), fields)},
                                                {{QStringLiteral("texts"), record}});
            QVERIFY2(!problem, qPrintable(language + u": " + problem.value_or(QString())));
            // These three entries are templates, so each must still contain a '{' placeholder; a
            // translation that wrote a number out would pass the field check but fail here.
            for (const char *key : {"emailsWaitingTpl", "draftsReadyTpl", "agentsActiveTpl"})
                QVERIFY(record.value(QLatin1String(key)).toString().contains(u'{'));
        }
        QCOMPARE(menuTextsRecord(u"en").value(QStringLiteral("toggleSidebar")).toString(), QStringLiteral("Show/Hide Sidebar"));
        // A code not listed by i18n::languages() still yields a record, checked here by its file
        // entry.
        QCOMPARE(menuTextsRecord(u"xx").value(QStringLiteral("file")).toString(), QStringLiteral("Arkiv"));
    }

    // Each row gives the raw payloads of the two reads and the three labels they must produce.
    void trayLabels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QJsonValue>("briefing"); // undefined: the read fails
        QTest::addColumn<QJsonValue>("settings"); // undefined: the read fails
        QTest::addColumn<QStringList>("labels");

        const QJsonValue failed(QJsonValue::Undefined);
        // With both reads failing there are no counts, and the agent label reads 0/7, so 7 is the
        // total used when no tool list is available.
        QTest::newRow("both fail") << "da" << failed << failed
                                   << QStringList{"Ingen ventende emails", "Ingen kladder klar", "0/7 agenter aktive"};
        // Trace: emails_waiting 4 and drafts_ready 1 come from stats; of three tools only the
        // first has enabled true, and the empty object does not count, giving 1/3.
        QTest::newRow("counts")
            << "da" << QJsonValue(QJsonObject{{"stats", QJsonObject{{"emails_waiting", 4}, {"drafts_ready", 1}}}})
            << QJsonValue(QJsonObject{{"tools", QJsonArray{QJsonObject{{"enabled", true}}, QJsonObject{{"enabled", false}},
                                                           QJsonObject{}}}})
            << QStringList{"4 emails venter", "1 kladder klar", "1/3 agenter aktive"};
        // A successful briefing without "stats" gives the same no-count texts as a failed read.
        QTest::newRow("English, stats absent")
            << "en" << QJsonValue(QJsonObject{}) << QJsonValue(QJsonObject{{"tools", QJsonArray{QJsonObject{{"enabled", true}}}}})
            << QStringList{"No emails waiting", "No drafts ready", "1/1 agents active"};
        // Tools may also be an object keyed by name: a bare true and an object with enabled true
        // both count as active and false does not, giving 2/3; drafts is 2 while emails is absent.
        QTest::newRow("tools by name")
            << "de" << QJsonValue(QJsonObject{{"stats", QJsonObject{{"drafts_ready", 2}}}})
            << QJsonValue(QJsonObject{{"tools", QJsonObject{{"faq", true}, {"calendar", QJsonObject{{"enabled", true}}},
                                                            {"crm", false}}}})
            << QStringList{"Keine wartenden E-Mails", "2 Entwürfe bereit", "2/3 Agenten aktiv"};
        // An empty tools array gives 0/7, not 0/0, so an empty list is treated like no list.
        QTest::newRow("no tools listed") << "sv" << failed << QJsonValue(QJsonObject{{"tools", QJsonArray{}}})
                                         << QStringList{"Inga väntande e-post", "Inga utkast redo", "0/7 agenter aktiva"};
    }
    void trayLabels()
    {
        QFETCH(QString, language);
        QFETCH(QJsonValue, briefing);
        QFETCH(QJsonValue, settings);
        QFETCH(QStringList, labels);
        // Turns a row value into a read result: undefined becomes a network failure, anything else
        // a success carrying the value.
        const auto result = [](const QJsonValue &v) {
            return v.isUndefined() ? ApiResult::fail(QStringLiteral("x"), ApiResult::Failure::Network) : ApiResult::success(v);
        };
        // trayCounts merges the two results into counts, trayLabels renders them in the row's
        // language, and arguments() is the object that would be sent to the host.
        QCOMPARE(labelsOf(velko::trayLabels(trayCounts(result(briefing), result(settings)), language).arguments()),
                 labels);
    }

    void updaterRunsWithTheFrame()
    {
        RecordingHost host;
        // Starts in "da"; the first setLanguage below switches to "en" while the updater is still
        // stopped.
        LanguageManager languages(PreferencesContext{}, {QStringLiteral("da")});
        int reads = 0;
        // Used for both reads; it counts every call and always fails, so every round shows the
        // no-count labels.
        const Read counted = [&reads]() -> QCoro::Task<ApiResult> {
            ++reads;
            co_return ApiResult::fail(QStringLiteral("offline"), ApiResult::Failure::Network);
        };
        TrayStatsUpdater updater(counted, counted, hostCommandSender(&host.connection), &languages);
        // The default interval is one minute, in milliseconds.
        QCOMPARE(updater.interval(), 60000);

        // Stopped, language changes send nothing.
        languages.setLanguage(QStringLiteral("en"));
        // Gives pending events a chance to run; while stopped, no menu texts may arrive.
        QTest::qWait(10);
        QVERIFY(host.menuTexts.isEmpty());

        // Starting sends the menu texts and runs a round without waiting for the interval; by the
        // time the first counters arrive the menus have been sent exactly once.
        updater.start();
        QTRY_COMPARE(host.trayStats.size(), 1);
        QCOMPARE(host.menuTexts.size(), 1);
        // The menus are in English, the language set while stopped, so start uses the current
        // language rather than one captured at construction.
        QCOMPARE(host.menuTexts.at(0).value(QStringLiteral("help")).toString(), QStringLiteral("Help"));
        QCOMPARE(labelsOf(host.trayStats.at(0)), (QStringList{"No emails waiting", "No drafts ready", "0/7 agents active"}));

        // A language change renews the menus and then the counters in that language.
        languages.setLanguage(QStringLiteral("da"));
        // Menus already at two when the second counters arrive shows the menus go out before the
        // counters on each change.
        QTRY_COMPARE(host.trayStats.size(), 2);
        QCOMPARE(host.menuTexts.size(), 2);
        QCOMPARE(labelsOf(host.trayStats.at(1)),
                 (QStringList{"Ingen ventende emails", "Ingen kladder klar", "0/7 agenter aktive"}));

        // And the timer keeps them current.
        updater.setInterval(20);
        // The interval is shortened on a running updater; four more reads within the QTRY timeout
        // show the timer firing repeatedly at the new interval.
        const int before = reads;
        QTRY_VERIFY(reads >= before + 4);
        updater.stop();
        // The first wait lets any round already in flight at stop() finish; the count taken after
        // it must then stay fixed.
        QTest::qWait(50);
        const int stopped = host.trayStats.size();
        QTest::qWait(50);
        QCOMPARE(host.trayStats.size(), stopped);
    }

    // A round overtaken by a newer one, or by the frame closing, sends nothing.
    void staleRoundsAreDropped()
    {
        QList<QJsonObject> sent;
        int calls = 0;
        // Odd calls sleep 40 ms before answering and even calls answer at once; each answer
        // reports its call number as emails_waiting, so the label shows which round got through.
        const Read slowThenFast = [&calls]() -> QCoro::Task<ApiResult> {
            const int call = ++calls;
            if (call % 2 == 1)
                co_await QCoro::sleepFor(std::chrono::milliseconds(40));
            co_return ApiResult::success(
                QJsonObject{{QStringLiteral("stats"), QJsonObject{{QStringLiteral("emails_waiting"), call}}}});
        };
        // No settings read is given and a plain lambda is the sender; only update_tray_stats sends
        // are kept.
        TrayStatsUpdater updater(slowThenFast, {}, [&sent](const QString &command, const QJsonObject &args) {
            if (command == QLatin1String("update_tray_stats"))
                sent.append(args);
        });
        // Round one starts and suspends in its sleep; round two answers at once and is awaited
        // first. When round one wakes it has been overtaken and sends nothing, so only call 2's
        // label arrives.
        QCoro::Task<> first = updater.refresh();
        await(updater.refresh());
        await(std::move(first));
        QCOMPARE(sent.size(), 1);
        // With no language manager given, the label comes out in the same texts as the "da" rows.
        QCOMPARE(sent.at(0).value(QStringLiteral("emailsLabel")).toString(), QStringLiteral("2 emails venter"));

        // Call 3 is odd, so this round sleeps; stopping while it sleeps must drop its result too.
        QCoro::Task<> late = updater.refresh();
        updater.stop();
        await(std::move(late));
        QCOMPARE(sent.size(), 1);
    }

    void splashOncePerLaunch()
    {
        // The store stands for one launch; the splash records in it that it has been shown.
        SessionStore launch;
        Splash splash(&launch);
        QVERIFY(splash.isVisible());
        QCOMPARE(splash.phase(), QStringLiteral("enter"));
        // Only the ranges of each particle are checked: delay 0 to 2000, left 0 to 100, duration
        // 2000 to 4000.
        QCOMPARE(splash.particles().size(), Splash::ParticleCount);
        for (const QVariant &p : splash.particles()) {
            const QVariantMap particle = p.toMap();
            QVERIFY(particle.value(QStringLiteral("delay")).toDouble() >= 0 && particle.value(QStringLiteral("delay")).toDouble() <= 2000);
            QVERIFY(particle.value(QStringLiteral("left")).toDouble() >= 0 && particle.value(QStringLiteral("left")).toDouble() <= 100);
            QVERIFY(particle.value(QStringLiteral("duration")).toDouble() >= 2000
                    && particle.value(QStringLiteral("duration")).toDouble() <= 4000);
        }

        QStringList phases;
        QElapsedTimer clock;
        QList<qint64> at;
        // Records each phase with its time since start() so both the order and the earliest times
        // can be checked.
        connect(&splash, &Splash::phaseChanged, this, [&] {
            phases.append(splash.phase());
            at.append(clock.elapsed());
        });
        QSignalSpy focus(&splash, &Splash::focusRequested);
        clock.start();
        splash.start();
        // The whole sequence must end with the splash hidden within five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!splash.isVisible(), 5000);
        QCOMPARE(phases, (QStringList{"show", "exit", "done"}));
        // Never early; how late depends on the machine's load.
        QVERIFY2(at.at(0) >= 100, qPrintable(QString::number(at.at(0))));
        QVERIFY2(at.at(1) >= 1000, qPrintable(QString::number(at.at(1))));
        QVERIFY2(at.at(2) >= 1500, qPrintable(QString::number(at.at(2))));
        // Focus is requested exactly once over the whole run.
        QCOMPARE(focus.count(), 1);
        // This key is what a later Splash on the same store reads to skip itself.
        QCOMPARE(launch.getItemSync(QStringLiteral("__velko_splash_shown__")), std::optional<QString>(QStringLiteral("true")));

        // A second start within the same launch shows nothing.
        Splash again(&launch);
        // A splash built on the same store starts hidden in phase done, and starting it emits no
        // finished signal.
        QVERIFY(!again.isVisible());
        QCOMPARE(again.phase(), QStringLiteral("done"));
        QSignalSpy finished(&again, &Splash::finished);
        again.start();
        QTest::qWait(20);
        QCOMPARE(finished.count(), 0);
    }

    void offlineBanner()
    {
        LanguageManager languages(PreferencesContext{}, {QStringLiteral("da")});
        // With the manual source the test sets reachability itself, and the state starts as
        // online.
        Connectivity connectivity(&languages, Connectivity::Source::Manual);
        QVERIFY(connectivity.isOnline());
        QSignalSpy changed(&connectivity, &Connectivity::onlineChanged);
        // Disconnected counts as offline and Local as online.
        connectivity.setReachability(QNetworkInformation::Reachability::Disconnected);
        QVERIFY(!connectivity.isOnline());
        connectivity.setReachability(QNetworkInformation::Reachability::Local);
        QVERIFY(connectivity.isOnline());
        // Going from online to Unknown emits no change, so the spy holds exactly two.
        connectivity.setReachability(QNetworkInformation::Reachability::Unknown);
        QCOMPARE(changed.count(), 2);
        // The banner text is in Danish, the manager's starting language.
        QCOMPARE(connectivity.bannerText(), QStringLiteral("Forbindelse mistet — Tjek din internetforbindelse og prøv igen."));
        QSignalSpy text(&connectivity, &Connectivity::bannerTextChanged);
        languages.setLanguage(QStringLiteral("en"));
        // A language change re-renders the banner and emits the change once.
        QTRY_COMPARE(text.count(), 1);
        QCOMPARE(connectivity.bannerText(), QStringLiteral("Connection lost — Check your internet connection and try again."));

        // Following the system works whether or not this machine offers a backend.
        Connectivity system(&languages);
    }

    void globalRefreshIsLogged()
    {
        ClientEvents events;
        QSignalSpy refresh(&events, &ClientEvents::globalRefresh);
        QSignalSpy sent(&events, &ClientEvents::draftSent);
        // The test fails unless this exact info line is logged, and the line is kept out of the
        // output.
        QTest::ignoreMessage(QtInfoMsg, "[RefreshEvents] Dispatched global refresh event deal-merge");
        events.dispatchGlobalRefresh(QStringLiteral("deal-merge"));
        // The refresh signal carries the given reason as its first argument.
        QCOMPARE(refresh.value(0).value(0).toString(), QStringLiteral("deal-merge"));
        events.announceDraftSent(QStringLiteral("d-17"));
        // The draft signal carries the draft id as its first argument.
        QCOMPARE(sent.value(0).value(0).toString(), QStringLiteral("d-17"));
    }
};

// Builds the application and runs each private slot as a test; trayLabels_data feeds trayLabels
// row by row.
QTEST_MAIN(TestHost)
#include "tst_frame_host.moc"
