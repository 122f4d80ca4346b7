// Routes, redirects, the signed-out guard and history; the keyboard shortcuts and the
// host's menu events as the frame turns them into navigation; QML reaching the router.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "awaittask.h"
#include "bridge.h"
#include "clientevents.h"
#include "commandpalette.h"
#include "framecontroller.h"
#include "framesingletons.h"
#include "hostconnection.h"
#include "preferences/appmode.h"
#include "router.h"
#include "routes.h"
#include "shortcuts.h"
#include "sidebar.h"

// Links the two statically built QML module plugins into the test binary, so that the QQmlEngine
// created further down can resolve `import Velko.Frame`.
Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)

using namespace velko;
using velko::test::await;

namespace {

// Returns the same router so a call can stay inline. As historyBackAndForward shows, signing in
// also moves the router to /dashboard with an empty back history.
Router &signedIn(Router &router)
{
    router.setSignedIn(true);
    return router;
}

} // namespace

class TestNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the sign-in state, a raw path and what resolve() must return for it. Signed
    // out, everything becomes /login, and signed in, /login is still reachable. Unknown paths fall
    // back to /dashboard, and the rest of the rows pin down how a path is normalised.
    void resolve_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        QTest::newRow("signed out: any path") << false << "/calendar" << "/login";
        QTest::newRow("signed out: index") << false << "/" << "/login";
        QTest::newRow("signed out: login") << false << "/login" << "/login";
        QTest::newRow("signed in: login stays reachable") << true << "/login" << "/login";
        QTest::newRow("index") << true << "/" << "/dashboard";
        QTest::newRow("empty path is the index") << true << "" << "/dashboard";
        QTest::newRow("website") << true << "/website" << "/knowledge";
        QTest::newRow("unknown") << true << "/nowhere" << "/dashboard";
        // The inbox route takes one parameter, so a third segment matches no route and falls back
        // like an unknown path.
        QTest::newRow("too deep for its route") << true << "/inbox/42/extra" << "/dashboard";
        QTest::newRow("query kept") << true << "/knowledge?tab=websites" << "/knowledge?tab=websites";
        QTest::newRow("parameter") << true << "/inbox/42" << "/inbox/42";
        QTest::newRow("two parameters") << true << "/agents/7/jobs/99" << "/agents/7/jobs/99";
        // "create" could also fill the :id of an agents route; the fixed segment must win.
        QTest::newRow("fixed segment beats parameter") << true << "/agents/create" << "/agents/create";
        QTest::newRow("without leading slash") << true << "inbox" << "/inbox";
        QTest::newRow("trailing and doubled slashes") << true << "//tasks/" << "/tasks";
        // Worked through: /settings, then "." is dropped, "ai" is added, ".." removes "ai", and
        // "llm-provider" is added, giving /settings/llm-provider.
        QTest::newRow("dot segments") << true << "/settings/./ai/../llm-provider" << "/settings/llm-provider";
        // ".." at the root is dropped rather than failing the whole path.
        QTest::newRow("above the root") << true << "/../../calendar" << "/calendar";
        // Fixed segments match regardless of case and come back in the table's spelling, while the
        // parameter value "AbC" keeps its case.
        QTest::newRow("letter case of fixed segments") << true << "/Inbox/AbC" << "/inbox/AbC";
        QTest::newRow("fragment dropped") << true << "/tasks#top" << "/tasks";
    }
    void resolve()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // A fresh router for each row, so no history or state from an earlier row can affect the
        // result.
        Router router;
        router.setSignedIn(signedIn);
        QCOMPARE(router.resolve(path), expected);
    }

    // Builds a concrete path from every table key, for example agents/:id/jobs/:jobId becomes
    // /agents/1/jobs/2. Navigating there must land on exactly that path and report the key
    // unchanged.
    void everyRouteOfTheTableIsReachable()
    {
        Router router;
        signedIn(router);
        for (const routes::Route &route : routes::table()) {
            QString path = QLatin1Char('/') + route.key;
            // Both placeholders are replaced in place on the same string, so a key with both of
            // them gets both values.
            path.replace(QStringLiteral(":id"), QStringLiteral("1")).replace(QStringLiteral(":jobId"), QStringLiteral("2"));
            router.navigate(path);
            QCOMPARE(router.path(), path);
            QCOMPARE(router.routeKey(), route.key);
            // Only these two keys are expected to be lazy. A new lazy route in the table makes
            // this line fail until the expression is extended.
            QCOMPARE(router.isLazy(), route.key == QLatin1String("settings/ai") || route.key == QLatin1String("learning"));
        }
    }

    void currentRouteCarriesParamsAndQuery()
    {
        Router router;
        signedIn(router);
        QSignalSpy changed(&router, &Router::routeChanged);
        // The path holds percent-encoded text in both the parameter ("a%20b") and the query
        // ("%C3%A6").
        router.navigate(QStringLiteral("/agents/a%20b/jobs/9?tab=runs&x=%C3%A6"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(router.routeKey(), QStringLiteral("agents/:id/jobs/:jobId"));
        // Parameter and query values come back decoded. pathname() keeps the encoding and drops
        // the query.
        QCOMPARE(router.param(QStringLiteral("id")), QStringLiteral("a b"));
        QCOMPARE(router.params().value(QStringLiteral("jobId")).toString(), QStringLiteral("9"));
        QCOMPARE(router.pathname(), QStringLiteral("/agents/a%20b/jobs/9"));
        QCOMPARE(router.queryValue(QStringLiteral("x")), QStringLiteral("æ"));
        QCOMPARE(router.query().value(QStringLiteral("tab")).toString(), QStringLiteral("runs"));

        // The same path again is no navigation.
        router.navigate(QStringLiteral("/agents/a%20b/jobs/9?tab=runs&x=%C3%A6"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!router.isLazy());
        // Switching to a lazy route turns isLazy() on and offers a loading text.
        router.navigate(QStringLiteral("/learning"));
        QVERIFY(router.isLazy());
        QCOMPARE(router.loadingText(), QStringLiteral("Loading..."));
    }

    void historyBackAndForward()
    {
        Router router;
        signedIn(router);
        // A signed-in router starts on /dashboard with nothing behind it.
        QCOMPARE(router.path(), QStringLiteral("/dashboard"));
        QVERIFY(!router.canGoBack());

        router.navigate(QStringLiteral("/inbox"));
        router.navigate(QStringLiteral("/inbox/5"));
        router.navigate(QStringLiteral("/tasks"), true); // replaces /inbox/5
        // backHistory() lists the entries behind the current one, oldest first. /inbox/5 no longer
        // appears because the replace overwrote it.
        QCOMPARE(router.backHistory(), (QStringList{"/dashboard", "/inbox"}));

        router.back();
        QCOMPARE(router.path(), QStringLiteral("/inbox"));
        QVERIFY(router.canGoForward());
        router.forward();
        QCOMPARE(router.path(), QStringLiteral("/tasks"));
        QVERIFY(!router.canGoForward());

        // A redirect leaves no entry of its own: back from /knowledge is /tasks.
        router.navigate(QStringLiteral("/website"));
        QCOMPARE(router.path(), QStringLiteral("/knowledge"));
        router.back();
        QCOMPARE(router.path(), QStringLiteral("/tasks"));
        // A new navigation drops the forward entries.
        router.navigate(QStringLiteral("/calendar"));
        QVERIFY(!router.canGoForward());

        // Alternating between two paths makes every step a real navigation, since a repeat of the
        // current path would be ignored. Twice the limit of entries must still leave exactly
        // HistoryLimit behind.
        for (int i = 0; i < 2 * Router::HistoryLimit; ++i)
            router.navigate(i % 2 ? QStringLiteral("/inbox") : QStringLiteral("/tasks"));
        QCOMPARE(router.backHistory().size(), Router::HistoryLimit);
    }

    void signingInAndOutStartsAFreshHistory()
    {
        Router router;
        // Signed out, the router starts on /login, and any other path is turned back to /login
        // without adding history.
        QCOMPARE(router.path(), QStringLiteral("/login"));
        router.navigate(QStringLiteral("/inbox"));
        QCOMPARE(router.path(), QStringLiteral("/login"));
        QVERIFY(!router.canGoBack());

        QSignalSpy signedInChanged(&router, &Router::signedInChanged);
        // Signing in emits one change signal and lands on /dashboard.
        router.setSignedIn(true);
        QCOMPARE(signedInChanged.count(), 1);
        QCOMPARE(router.path(), QStringLiteral("/dashboard"));
        router.navigate(QStringLiteral("/inbox"));

        // Signing out drops the history built up while signed in, so back cannot reach account
        // pages.
        router.setSignedIn(false);
        QCOMPARE(router.path(), QStringLiteral("/login"));
        QVERIFY(!router.canGoBack());
        QVERIFY(router.routeKey() == QLatin1String("login"));
    }

    // Without the full application, deals and customers lead home whichever way they are asked for.
    void emailModeKeepsDealsAndCustomersAway()
    {
        Router router;
        bool full = false;
        // The callback is read at navigation time, so changing `full` later changes the outcome
        // without registering it again.
        router.setFullModeCheck([&full] { return full; });
        router.setSignedIn(true);
        // Each path is visited from /inbox, so the move to /dashboard is visible every time.
        // "/Deals?id=3" shows the block still holds with a different letter case and a query.
        for (const char *path : {"/deals", "/customers/42", "/Deals?id=3"}) {
            router.navigate(QStringLiteral("/inbox"));
            router.navigate(QString::fromLatin1(path));
            QCOMPARE(router.path(), QStringLiteral("/dashboard"));
        }
        router.navigate(QStringLiteral("/dealsx"));
        QCOMPARE(router.path(), QStringLiteral("/dashboard"));
        // Once the check reports full mode, the same customer route is followed.
        full = true;
        router.navigate(QStringLiteral("/customers/42"));
        QCOMPARE(router.path(), QStringLiteral("/customers/42"));
    }

    void shortcuts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("consumed");

        using Kind = ShortcutAction::Kind;
        QTest::newRow("K") << "k" << "full" << int(Kind::OpenPalette) << "" << true;
        QTest::newRow("K upper case") << "K" << "full" << int(Kind::OpenPalette) << "" << true;
        QTest::newRow("0") << "0" << "full" << int(Kind::Navigate) << "/dashboard" << true;
        QTest::newRow("1") << "1" << "email" << int(Kind::Navigate) << "/inbox" << true;
        QTest::newRow("2") << "2" << "email" << int(Kind::Navigate) << "/tasks" << true;
        QTest::newRow("3 full") << "3" << "full" << int(Kind::Navigate) << "/deals" << true;
        // Rows 3 and 4 in email mode are consumed with no action, so the key is claimed and goes
        // no further even though nothing happens.
        QTest::newRow("3 email: taken, nothing") << "3" << "email" << int(Kind::None) << "" << true;
        QTest::newRow("4 full") << "4" << "full" << int(Kind::Navigate) << "/customers" << true;
        QTest::newRow("4 email: taken, nothing") << "4" << "email" << int(Kind::None) << "" << true;
        QTest::newRow("5") << "5" << "email" << int(Kind::Navigate) << "/agents" << true;
        QTest::newRow("comma") << "," << "full" << int(Kind::Navigate) << "/settings" << true;
        QTest::newRow("B") << "b" << "full" << int(Kind::ToggleSidebar) << "" << true;
        // Keys the frame does not know, and an empty key, are not consumed and are left for
        // others.
        QTest::newRow("6 is not ours") << "6" << "full" << int(Kind::None) << "" << false;
        QTest::newRow("R is not ours") << "r" << "full" << int(Kind::None) << "" << false;
        QTest::newRow("no key") << "" << "full" << int(Kind::None) << "" << false;
    }
    void shortcuts()
    {
        QFETCH(QString, key);
        QFETCH(QString, mode);
        QFETCH(int, kind);
        QFETCH(QString, path);
        QFETCH(bool, consumed);
        // shortcutFor() depends only on the key and the mode string, so no frame objects are
        // needed here.
        const ShortcutAction action = shortcutFor(key, mode);
        QCOMPARE(int(action.kind), kind);
        QCOMPARE(action.path, path);
        QCOMPARE(action.consumed, consumed);
    }

    // The frame's own reaction to keys and host events, wired as the composition root does.
    void frameActsOnKeysAndHostEvents()
    {
        Bridge bridge;
        HostConnection host(&bridge);
        Router router;
        ClientEvents events;
        CommandPalette palette;
        AppModeManager mode(PreferencesContext{});
        Sidebar sidebar(&router, nullptr, &mode, {});
        // The controller receives its collaborators as one list. This test passes nullptr for one
        // of them, as it does for the sidebar.
        FrameController frame({&router, &events, &sidebar, &palette, &mode, nullptr, &host});
        QSignalSpy updateCheck(&events, &ClientEvents::checkForUpdates);

        // Signed out: a menu's route ends on the sign-in screen; keys and actions are not ours.
        bridge.emitEvent(QStringLiteral("navigate-to"), QStringLiteral("/calendar"));
        // Bridge events arrive asynchronously, so QTRY_COMPARE waits until the host has recorded
        // "name payload" before the router is checked.
        QTRY_COMPARE(host.lastEvent(), QStringLiteral("navigate-to /calendar"));
        QCOMPARE(router.path(), QStringLiteral("/login"));
        // While signed out, handleShortcut() returns false even for a key that would otherwise
        // navigate.
        QVERIFY(!frame.handleShortcut(QStringLiteral("1")));
        frame.handleAppAction(QStringLiteral("check-for-updates"));
        QCOMPARE(updateCheck.count(), 0);

        router.setSignedIn(true);
        bridge.emitEvent(QStringLiteral("navigate-to"), QStringLiteral("/calendar"));
        QTRY_COMPARE(router.path(), QStringLiteral("/calendar"));
        // The same route again after the user moved on is still followed.
        router.navigate(QStringLiteral("/tasks"));
        bridge.emitEvent(QStringLiteral("navigate-to"), QStringLiteral("/calendar"));
        QTRY_COMPARE(router.path(), QStringLiteral("/calendar"));

        QVERIFY(frame.handleShortcut(QStringLiteral("1")));
        QCOMPARE(router.path(), QStringLiteral("/inbox"));
        // In email mode "3" is still consumed but leaves the router on /inbox, and the sidebar
        // drops its deals entry.
        await(mode.setMode(QStringLiteral("email")));
        QVERIFY(frame.handleShortcut(QStringLiteral("3")));
        QCOMPARE(router.path(), QStringLiteral("/inbox"));
        QVERIFY(!sidebar.paths().contains(QStringLiteral("/deals")));

        // The sidebar starts collapsed in this setup; "b" expands it.
        QVERIFY(sidebar.collapsed());
        QVERIFY(frame.handleShortcut(QStringLiteral("b")));
        QVERIFY(!sidebar.collapsed());
        QVERIFY(frame.handleShortcut(QStringLiteral("k")));
        QVERIFY(palette.isOpen());
        palette.close();

        // Host menu actions reach the same sidebar and palette state as the keys, again
        // asynchronously.
        bridge.emitEvent(QStringLiteral("app-action"), QStringLiteral("toggle-sidebar"));
        QTRY_VERIFY(sidebar.collapsed());
        bridge.emitEvent(QStringLiteral("app-action"), QStringLiteral("command-palette"));
        QTRY_VERIFY(palette.isOpen());
        router.navigate(QStringLiteral("/settings"));
        // "new-draft" moves the router from /settings to /inbox.
        frame.handleAppAction(QStringLiteral("new-draft"));
        QCOMPARE(router.path(), QStringLiteral("/inbox"));
        frame.handleAppAction(QStringLiteral("check-for-updates"));
        QCOMPARE(updateCheck.count(), 1);

        // Signing out closes what belongs to the frame.
        router.setSignedIn(false);
        QVERIFY(!palette.isOpen());
    }

    // QML binds to the router and calls it through the module's singleton.
    void qmlReachesTheFrameSingletons()
    {
        // The Foreign instance pointers are set before the component is created, so the QML
        // singletons Router and Toasts resolve to these objects.
        Router router;
        signedIn(router);
        RouterForeign::instance = &router;
        ClientEvents events;
        Toasts toasts(&events);
        ToastsForeign::instance = &toasts;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // `path` is a binding, so it has to follow Router.path after go() without being read again
        // by hand.
        component.setData(R"(
            import QtQml
            import Velko.Frame
            QtObject {
                property string path: Router.path
                property int toastCount: Toasts.toasts.count
                function go() { Router.navigate("/inbox/7?view=waiting") }
                function toast() { return Toasts.success("Gemt") }
            }
        )", QUrl());
        // `object` is declared after `engine` and is therefore destroyed before it. If creation
        // fails it is null, and the check below prints the component's errors.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("path").toString(), QStringLiteral("/dashboard"));
        QMetaObject::invokeMethod(object.get(), "go");
        QCOMPARE(object->property("path").toString(), QStringLiteral("/inbox/7?view=waiting"));
        QVariant id;
        // success() returns the new toast's id, which must be non-empty, and the bound count must
        // rise to 1.
        QMetaObject::invokeMethod(object.get(), "toast", Q_RETURN_ARG(QVariant, id));
        QVERIFY(!id.toString().isEmpty());
        QCOMPARE(object->property("toastCount").toInt(), 1);
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_frame_navigation.moc"
