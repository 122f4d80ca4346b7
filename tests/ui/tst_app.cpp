// The whole client against velko-service, offscreen: the start signed out, signing in,
// moving around with the sidebar, the keyboard, the palette and the host's events,
// the themes, toasts and signing out. Every route is drawn in light and dark into
// build/screenshots for people to look at (the screenshot tour).

#include <QJsonObject>
#include <QSignalSpy>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

#include "api.h"
#include "awaittask.h"
#include "bridge.h"
#include "client.h"
#include "commandpalette.h"
#include "framesingletons.h"
#include "hostconnection.h"
#include "preferences/language.h"
#include "preferences/systemtheme.h"
#include "preferences/theme.h"
#include "qmltestkit.h"
#include "router.h"
#include "sidebar.h"
#include "signincontroller.h"
#include "splash.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"
#include "testclient.h"
#include "testservice.h"
#include "toasts.h"

Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)

using namespace velko;
using namespace Qt::Literals::StringLiterals;

// The inbox's mail view needs its engine set up before the application object exists;
// tests run as root here, and only they may turn its sandbox off.
static const bool webEngineReady = [] {
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
    return true;
}();

namespace {

using test::App;

} // namespace

class TestApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_service.start(QStringLiteral(VELKO_SERVICE)), m_service.log().constData());
    }

    void startsSignedOutAndKeepsHostNavigationOut()
    {
        App app(m_service.apiBase());
        QTRY_VERIFY(app.client->sessionChecked());
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QCOMPARE(app.client->router().path(), u"/login"_s);
        app.bridge.emitEvent(u"navigate-to"_s, u"/calendar"_s);
        QTest::qWait(50);
        QCOMPARE(app.client->router().path(), u"/login"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    void signInMoveAroundAndSignOut()
    {
        App app(m_service.apiBase());
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QVERIFY(app.signInAsDemo());
        Router &router = app.client->router();
        QCOMPARE(router.path(), u"/dashboard"_s);
        QTRY_COMPARE(app.pageTitle(), u"Dit overblik lige nu"_s);
        QVERIFY(test::await(app.secure.getItem(StorageKeys::TOKEN)).has_value());

        // The host's menu, the keyboard and the sidebar all move the route.
        app.bridge.emitEvent(u"navigate-to"_s, u"/inbox"_s);
        QTRY_COMPARE(router.path(), u"/inbox"_s);
        QTRY_COMPARE(app.pageTitle(), u"Dine nye beskeder"_s);
        QTest::keyClick(&app.view, Qt::Key_5, Qt::ControlModifier);
        QTRY_COMPARE(router.path(), u"/agents"_s);
        // The menu's keys arrive as host events; the scene itself leaves them alone.
        QTest::keyClick(&app.view, Qt::Key_2, Qt::ControlModifier);
        QTest::qWait(50);
        QCOMPARE(router.path(), u"/agents"_s);
        app.bridge.emitEvent(u"app-action"_s, u"toggle-sidebar"_s);
        QTRY_VERIFY(!SidebarForeign::instance->collapsed());
        auto *sidebar = SidebarForeign::instance.data();
        QVERIFY(sidebar);
        sidebar->openEntry(0);
        QTRY_COMPARE(router.path(), u"/dashboard"_s);

        // The palette: the menu's ⌘K opens it with the input focused, "deal" leaves one entry.
        app.bridge.emitEvent(u"app-action"_s, u"command-palette"_s);
        auto *palette = CommandPaletteForeign::instance.data();
        QTRY_VERIFY(palette->isOpen());
        QTRY_VERIFY(app.find(u"paletteInput"_s)->property("activeFocus").toBool());
        for (const char letter : {'d', 'e', 'a', 'l'})
            QTest::keyClick(&app.view, letter);
        QTRY_COMPARE(palette->rowCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        app.snapshot(u"frame-palette-light"_s);
        QTest::keyClick(&app.view, Qt::Key_Return);
        QTRY_COMPARE(router.path(), u"/deals"_s);
        QVERIFY(!palette->isOpen());

        // Sign-out leaves nothing of the session and shows the sign-in screen.
        QVERIFY(QMetaObject::invokeMethod(sidebar, "signOut"));
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QCOMPARE(router.path(), u"/login"_s);
        QVERIFY(!test::await(app.secure.getItem(StorageKeys::TOKEN)).has_value());
        QVERIFY(!app.plain.getItemSync(StorageKeys::TENANT_ID).has_value());
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // A new account: different passwords send nothing; then the account is made and used.
    void createAccount()
    {
        App app(m_service.apiBase());
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        SignInController &signIn = app.client->signIn();
        signIn.switchMode();
        signIn.setProperty("name", u"Ida Krogh"_s);
        signIn.setProperty("company", u"Krogh VVS"_s);
        signIn.setProperty("email", u"ida@krogh-vvs.example"_s);
        signIn.setProperty("password", u"lang-og-sikker-42"_s);
        signIn.setProperty("passwordRepeat", u"lang-og-sikker-43"_s);
        signIn.setProperty("termsAccepted", true);
        test::await(signIn.submitAsync());
        QCOMPARE(signIn.errorText(), u"Kodeordene matcher ikke"_s);
        QVERIFY(!app.loaderActive(u"frameLoader"_s));
        signIn.setProperty("passwordRepeat", u"lang-og-sikker-42"_s);
        test::await(signIn.submitAsync());
        QTRY_VERIFY(app.loaderActive(u"frameLoader"_s));
        QTRY_COMPARE(SidebarForeign::instance->displayName(), u"Ida Krogh"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // The host's menus follow the language; a session the service refuses and that cannot be
    // renewed ends on the sign-in screen, once.
    void languageAndRefusedSession()
    {
        App app(m_service.apiBase());
        QJsonObject menuTexts;
        app.bridge.registerCommand(u"set_menu_texts"_s, {}, [&menuTexts](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
            menuTexts = args.value("texts"_L1).toObject();
            co_return BridgeResult::success();
        });
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QVERIFY(app.signInAsDemo());
        QTRY_COMPARE(menuTexts.value("inbox"_L1).toString(), u"Indbakke"_s);
        QTRY_VERIFY(!app.client->language().isLoading());
        app.client->language().setLanguage(u"en"_s);
        QTRY_COMPARE(menuTexts.value("inbox"_L1).toString(), u"Inbox"_s);

        test::await(app.secure.setItem(StorageKeys::TOKEN, u"not-a-valid-token"_s));
        test::await(app.secure.removeItem(StorageKeys::REFRESH_TOKEN));
        QSignalSpy routes(&app.client->router(), &Router::routeChanged);
        const ApiResult refused = test::await(app.client->api().getUserProfile());
        QVERIFY(!refused.ok);
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QCOMPARE(app.client->router().path(), u"/login"_s);
        QTest::qWait(300);
        QCOMPARE(app.client->router().path(), u"/login"_s);
        QVERIFY(routes.count() <= 2);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // The screenshot tour: every route, both themes, the sidebar both ways, a toast.
    void screenshotTour()
    {
        App app(m_service.apiBase());
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        app.snapshot(u"tour-login-light"_s);
        QVERIFY(app.signInAsDemo());

        const QStringList routes{u"/dashboard"_s,    u"/dashboard/daily-overview"_s, u"/inbox"_s,        u"/tasks"_s,
                                 u"/deals"_s,        u"/customers"_s,                u"/agents"_s,       u"/calendar"_s,
                                 u"/knowledge"_s,    u"/bookings"_s,                 u"/integrations"_s, u"/settings"_s,
                                 u"/settings/ai"_s,  u"/profile"_s,                  u"/organization"_s, u"/tone-profiles"_s,
                                 u"/weekly-reports"_s, u"/compose"_s,                u"/guides"_s};
        ThemeManager &theme = app.client->theme();
        // The account's own preferences load after signing in; set the theme after them.
        QTRY_VERIFY(!theme.isLoading());
        for (const QString &themeName : {u"light"_s, u"dark"_s}) {
            test::await(theme.setThemeAsync(themeName));
            for (const QString &route : routes) {
                app.client->router().navigate(route);
                QTRY_COMPARE(app.client->router().path(), route);
                QString name = route.mid(1);
                name.replace(u'/', u'-');
                app.snapshot(u"tour-"_s + name + u'-' + themeName);
            }
        }
        auto *sidebar = SidebarForeign::instance.data();
        sidebar->setCollapsed(false);
        app.client->toasts().error(u"Kunne ikke gemme"_s, u"Prøv igen om lidt."_s);
        app.client->toasts().success(u"Kladde gemt"_s);
        QTest::qWait(250);
        app.snapshot(u"tour-sidebar-expanded-dark"_s);
        test::await(theme.setThemeAsync(u"light"_s));
        QTest::qWait(250);
        app.snapshot(u"tour-sidebar-expanded-light"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

private:
    test::TestService m_service;
};

QTEST_MAIN(TestApp)
#include "tst_app.moc"
