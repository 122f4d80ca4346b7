// The sign-in screen offscreen against the real controller over a scripted service:
// screenshots in light, dark and at the smallest window, and what a user does with the
// keyboard and mouse reaching the controller and the service as it should.

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "themedscene.h"
#include "api.h"
#include "bridge.h"
#include "fakenetwork.h"
#include "i18n/dictionaries.h"
#include "i18n/dictionarytranslator.h"
#include "preferences/systemtheme.h"
#include "qmlsingletons.h"
#include "qmltestkit.h"
#include "session.h"
#include "signincontroller.h"
#include "storage/cachestorage.h"
#include "storage/datacache.h"
#include "storage/localstore.h"
#include "storage/securestore.h"

// The three QML plugins are imported here so the engine can resolve the Velko modules that
// SignInScreen.qml uses from the resources.
Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)

using namespace velko;
using namespace Qt::Literals::StringLiterals;
using test::FakeAnswer;
using test::RecordedRequest;

namespace {

// The preprocessor joins the directory macro and the slash into one literal, so shoot() only
// appends a bare file name to it.
const QString kShots = QStringLiteral(VELKO_SCREENSHOT_DIR "/");

// Types text the way a keyboard does, one key press per character (letters beyond ASCII too).
void typeText(QWindow *window, const QString &text)
{
    // Each character becomes one key event. A space maps to Key_Space. An ASCII letter or digit
    // maps to its upper-case code, which equals the Qt::Key value, so 'm' gives Key_M. Anything
    // else, such as 'å', '@' or '-', gives Key_unknown but still carries its own text.
    for (const QChar c : text) {
        const Qt::Key key = c == u' ' ? Qt::Key_Space
                            : c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode())
                                                                         : Qt::Key_unknown;
        // Both the press and the release carry the character as event text, and a text field
        // inserts that text whatever the key code is.
        QTest::sendKeyEvent(QTest::Press, window, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window, key, QString(c), Qt::NoModifier);
    }
}

// Reads the Danish wording of a key from the login dictionary, so checks follow the dictionary
// rather than repeating its text. The fixture's language manager starts in da-DK, which is why the
// screen shows these Danish texts.
QString login(const char *key)
{
    return i18n::text(u"login"_s, QString::fromLatin1(key), u"da"_s);
}

// The controller with everything it talks to, a service answering from `respond`, and the
// screen in a window of its own.
struct Fixture
{
    // Storage lives only in memory, so each Fixture starts empty and no test sees another test's
    // tokens or settings.
    LocalStore plain{u":memory:"_s};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    CacheStorage cacheStorage{&plain};
    DataCache cache{&cacheStorage};
    // The base URL ends in /api, so every recorded request path starts with /api and requestsTo()
    // can match on the end of the path.
    ApiClient client{ApiClient::Config{QUrl(u"https://api.example.test/api"_s), &plain, &secure, {}, {}}};
    test::FakeNetwork network;
    Api api{client};
    Bridge bridge;
    Session session{Session::Stores{&plain, &secure, &cache, &client}};
    // Danish is the starting language. The Danish texts compared in the tests depend on it, and
    // the top-bar test switches away from it.
    LanguageManager language{PreferencesContext{&plain, &secure, nullptr, nullptr}, {u"da-DK"_s}};
    SignInController controller{
        SignInController::Dependencies{&api, &bridge, &session, [this] { return language.language(); }}};
    // Records the path of each open_with_system call in order. The sign-on test compares it with
    // the authorisation URL from the service.
    QStringList opened;
    // The view and the warning gate are built in the constructor after the singletons are set, and
    // the view is destroyed first in the destructor.
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<test::QmlWarningGate> gate;

    explicit Fixture(QSize size = {1200, 800})
    {
        client.setNetworkAccessManager(&network);
        // By default every request is refused with 401 and a Danish detail. Tests that need
        // success replace `respond` before they act, and enterSendsWhatWasTyped expects this exact
        // detail on the error line.
        network.respond = [](const RecordedRequest &) {
            return FakeAnswer{401, "{\"detail\":\"Forkert e-mail eller kodeord\"}", "application/json", "Unauthorized"};
        };
        // Any window name is reported as found.
        bridge.setWindowLookup([](const QString &) { return true; });
        // The command takes one text argument, path. The handler only records the path and reports
        // success, so nothing is opened during a test.
        bridge.registerCommand(u"open_with_system"_s, {ArgSpec::text(u"path"_s)},
            [this](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
                opened.append(args.value("path"_L1).toString());
                co_return BridgeResult::success();
            });
        // These are set before setSource below, so the screen that loads there finds this
        // fixture's controller and language manager.
        SignInForeign::instance = &controller;
        LanguageForeign::instance = &language;

        view = std::make_unique<QQuickView>();
        // The gate is attached to the engine before the source is set, so warnings raised while
        // loading are counted too. Each test ends by checking the gate.
        gate = std::make_unique<test::QmlWarningGate>(view->engine());
        view->engine()->addImportPath(u"qrc:/"_s);
        // With SizeRootObjectToView the root item follows the window size, so a Fixture built with
        // {900, 600} really lays the screen out at that size.
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(size);
        view->setSource(QUrl(u"qrc:/Velko/Session/SignInScreen.qml"_s));
        view->show();
    }
    // The view is torn down before the client shuts down. After this body, the members are
    // destroyed in reverse order of declaration.
    ~Fixture()
    {
        view.reset();
        client.shutdown();
    }

    // Returns true only when the QML compiled and produced a root object.
    [[nodiscard]] bool loaded() const { return view->status() == QQuickView::Ready && view->rootObject(); }
    // Looks up an item by objectName below the content item. It returns null when no item has that
    // name.
    [[nodiscard]] QQuickItem *item(const char *name) const
    {
        return test::findItem(view->contentItem(), QString::fromLatin1(name));
    }
    // Returns false for an item that is missing, hidden or disabled. It never dereferences a
    // missing item.
    [[nodiscard]] bool isOn(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() && found->isEnabled();
    }
    // Scrolls the form so that the item is inside the window, as a user would.
    void reveal(QQuickItem *target)
    {
        // Walks up the ancestors to the nearest Flickable. A target that has no such ancestor is
        // left where it is.
        QQuickItem *flickable = target->parentItem();
        while (flickable && !flickable->inherits("QQuickFlickable"))
            flickable = flickable->parentItem();
        if (!flickable)
            return;
        // The box is measured in the flickable's coordinates. In a 600-tall flickable, a box
        // spanning 650 to 690 adds 90 to contentY so that its bottom meets the edge. A box whose
        // top is at -40 subtracts 40.
        const QRectF box = target->mapRectToItem(flickable, QRectF(0, 0, target->width(), target->height()));
        const qreal contentY = flickable->property("contentY").toReal();
        if (box.top() < 0)
            flickable->setProperty("contentY", contentY + box.top());
        else if (box.bottom() > flickable->height())
            flickable->setProperty("contentY", contentY + box.bottom() - flickable->height());
    }
    void click(const char *name)
    {
        // A failed check here returns from click() only. The test is already marked failed when it
        // carries on.
        QVERIFY(test::waitForFrame(view.get())); // positions are settled when a frame is drawn
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), name);
        reveal(target);
        // reveal() may have moved contentY, so the new position counts only after another frame
        // has been drawn.
        QVERIFY(test::waitForFrame(view.get()));
        // Clicks the centre of the item, mapped into window coordinates.
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    void typeInto(const char *name, const QString &text)
    {
        // Clicking first gives the field focus, so the typed keys land in it.
        click(name);
        typeText(view.get(), text);
    }
    // Matches on the end of the URL path only. "/auth/login" finds "/api/auth/login", and query
    // strings are not part of path().
    [[nodiscard]] QList<RecordedRequest> requestsTo(const QString &path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : network.requests) {
            if (request.url.path().endsWith(path))
                found.append(request);
        }
        return found;
    }
    void shoot(const QString &file)
    {
        // The fixed pause lets opening animations finish before the frame is drawn and saved.
        QTest::qWait(300); // dialogs and menus ease in
        QVERIFY(test::waitForFrame(view.get()));
        QVERIFY(test::renderToPng(view.get(), kShots + file));
    }
};

} // namespace

// Every test function shares m_scene. It is installed once in initTestCase, and its theme is reset
// before each test.
class TestUiSignIn : public QObject
{
    Q_OBJECT

    test::ThemedScene m_scene;

private Q_SLOTS:
    void initTestCase()
    {
        m_scene.install();
    }
    // screenshots and topBarSwitchesThemeAndLanguage change the theme, so each test starts again
    // from light.
    void init() { m_scene.theme->setTheme(u"light"_s); }

    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        // The theme is set before the Fixture is built, so the screen loads in that theme.
        m_scene.theme->setTheme(theme);
        Fixture fixture;
        QVERIFY(fixture.loaded());
        QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
        // Waits until the single sign-on button is ready, so the first picture shows the settled
        // screen.
        QTRY_VERIFY(fixture.isOn("microsoftButton"));
        fixture.shoot(u"signin-%1.png"_s.arg(theme));

        // A new account with the form open, refused for the unticked terms box.
        fixture.click("switchModeLink");
        fixture.click("passwordButton");
        fixture.typeInto("nameField", u"Mette Frederiksen"_s);
        fixture.typeInto("emailField", u"mette@nordlys.dk"_s);
        fixture.typeInto("passwordField", u"hemmeligt-42"_s);
        fixture.typeInto("repeatField", u"hemmeligt-42"_s);
        // The terms box is left unticked, so Return is refused before anything is sent, as the
        // empty request list below confirms.
        QTest::keyClick(fixture.view.get(), Qt::Key_Return);
        QTRY_COMPARE(fixture.item("errorLine")->property("text").toString(), login("mustAcceptTerms"));
        QVERIFY(fixture.item("errorLine")->isVisible());
        QVERIFY(fixture.network.requests.isEmpty());
        // Focus is taken away so no blinking caret makes the picture differ from run to run.
        fixture.view->activeFocusItem()->setFocus(false); // no caret in the picture
        fixture.shoot(u"signin-create-%1.png"_s.arg(theme));
        VELKO_VERIFY_NO_QML_WARNINGS(*fixture.gate);
    }

    // The e-mail field, Tab to the password, Enter: one login with the texts exactly as typed.
    void enterSendsWhatWasTyped()
    {
        Fixture fixture;
        QVERIFY(fixture.loaded());
        QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
        // The password form stays hidden until its button is pressed.
        QVERIFY(!fixture.item("passwordForm")->isVisible());
        fixture.click("passwordButton");
        QTRY_VERIFY(fixture.item("emailField")->hasActiveFocus());

        // Empty required fields hold the form back and take the focus.
        QTest::keyClick(fixture.view.get(), Qt::Key_Return);
        QVERIFY(fixture.item("emailField")->hasActiveFocus());

        // The leading space is typed on purpose. The request body must carry it untrimmed.
        typeText(fixture.view.get(), u" mette@nordlys.dk"_s);
        QTest::keyClick(fixture.view.get(), Qt::Key_Tab);
        QVERIFY(fixture.item("passwordField")->hasActiveFocus());
        QTest::keyClick(fixture.view.get(), Qt::Key_Return);
        // Return with an empty password keeps the form from being sent and leaves the focus in the
        // password field.
        QVERIFY(fixture.item("passwordField")->hasActiveFocus());
        // The 'å', 'æ' and trailing space go through typeText's Key_unknown and Key_Space paths.
        // The body must keep all of them.
        typeText(fixture.view.get(), u"Blåbær 42 "_s);

        QStringList busyLook;
        // Records the buttons' state the first time busy turns true. The isEmpty guard stops later
        // busy changes, including the one back to false, from overwriting it. The controller is
        // the context object, so the connection ends with the controller.
        QObject::connect(&fixture.controller, &SignInController::busyChanged, &fixture.controller, [&] {
            if (!fixture.controller.busy() || !busyLook.isEmpty())
                return;
            busyLook = QStringList{fixture.item("submitButton")->isEnabled() ? u"submit on"_s : u"submit off"_s,
                fixture.item("submitButton")->property("text").toString(),
                fixture.item("microsoftButton")->isEnabled() ? u"microsoft on"_s : u"microsoft off"_s,
                fixture.item("appleButton")->isEnabled() ? u"apple on"_s : u"apple off"_s};
        });
        // The comparison below runs straight after the key press. It therefore depends on busy
        // having turned true while the key was handled, before any answer came back.
        QTest::keyClick(fixture.view.get(), Qt::Key_Return);

        // Busy from the moment it is sent: nothing can be sent twice, and single sign-on waits.
        QCOMPARE(busyLook, (QStringList{u"submit off"_s, login("loggingIn"), u"microsoft off"_s, u"apple off"_s}));
        // The refusal text is the detail of the fixture's default 401 answer.
        QTRY_COMPARE(fixture.item("errorLine")->property("text").toString(), u"Forkert e-mail eller kodeord"_s);
        const QList<RecordedRequest> logins = fixture.requestsTo(u"/auth/login"_s);
        // Exactly one login request shows that the Return pressed while busy sent nothing twice.
        QCOMPARE(logins.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(logins.constFirst().body).object();
        QCOMPARE(body.value("email"_L1).toString(), u" mette@nordlys.dk"_s);
        QCOMPARE(body.value("password"_L1).toString(), u"Blåbær 42 "_s);
        // After the refusal, the submit button is enabled again and shows its normal label instead
        // of the busy one.
        QVERIFY(fixture.item("submitButton")->isEnabled());
        QCOMPARE(fixture.item("submitButton")->property("text").toString(), login("login"));
        VELKO_VERIFY_NO_QML_WARNINGS(*fixture.gate);
    }

    // Off for the first 100 ms, on once ready, off while a sign-on waits for the browser's
    // answer, and on again when that answer is a refusal.
    void singleSignOnButtonsFollowReadyAndBusy()
    {
        Fixture fixture;
        QVERIFY(fixture.loaded());
        // Checked straight after loading, before the test waits for anything.
        QVERIFY(!fixture.item("microsoftButton")->isEnabled());
        QVERIFY(!fixture.item("appleButton")->isEnabled());
        QTRY_VERIFY(fixture.item("microsoftButton")->isEnabled());
        QVERIFY(fixture.item("appleButton")->isEnabled());

        // Every request now gets an auth_url. The controller passes it to the open_with_system
        // command registered by the fixture, which records it in `opened`.
        fixture.network.respond = [](const RecordedRequest &) {
            return FakeAnswer{200, "{\"auth_url\":\"https://login.example.test/consent\"}"};
        };
        QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
        fixture.click("microsoftButton");
        QTRY_COMPARE(fixture.opened, QStringList{u"https://login.example.test/consent"_s});
        QVERIFY(!fixture.item("microsoftButton")->isEnabled());
        QVERIFY(!fixture.item("appleButton")->isEnabled());
        // Only the single sign-on buttons wait for the browser. The password route stays
        // available.
        QVERIFY(fixture.item("passwordButton")->isEnabled());

        // A deep link whose status is error is the browser's refusal. It turns the buttons back on
        // and shows the error line.
        fixture.bridge.emitEvent(u"deep-link"_s, u"velko://oauth-callback/microsoft?status=error"_s);
        QTRY_VERIFY(fixture.item("microsoftButton")->isEnabled());
        QVERIFY(fixture.item("errorLine")->isVisible());
        VELKO_VERIFY_NO_QML_WARNINGS(*fixture.gate);
    }

    void switchingModeClearsAndCloses()
    {
        Fixture fixture;
        QVERIFY(fixture.loaded());
        QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
        fixture.click("passwordButton");
        fixture.typeInto("emailField", u"mette@nordlys.dk"_s);
        fixture.typeInto("passwordField", u"forkert"_s);
        // With the default 401 answer this submit fails, which puts an error on the screen for the
        // mode switch to clear.
        QTest::keyClick(fixture.view.get(), Qt::Key_Return);
        QTRY_VERIFY(fixture.item("errorLine")->isVisible());

        fixture.click("switchModeLink");
        QVERIFY(!fixture.item("errorLine")->isVisible());
        QVERIFY(!fixture.item("passwordForm")->isVisible());
        QCOMPARE(fixture.item("signInTitle")->property("text").toString(), login("createAccount"));
        QCOMPARE(fixture.item("microsoftButton")->property("text").toString(), login("signUpWithMicrosoft"));

        // Reopened in create mode: the e-mail stays, the password is gone, the new fields show.
        fixture.click("passwordButton");
        QVERIFY(fixture.isOn("nameField") && fixture.isOn("repeatField") && fixture.isOn("termsBox"));
        // The remember box belongs to sign-in mode only, so it is hidden in create mode.
        QVERIFY(!fixture.item("rememberBox")->isVisible());
        QCOMPARE(fixture.item("emailField")->property("text").toString(), u"mette@nordlys.dk"_s);
        QCOMPARE(fixture.item("passwordField")->property("text").toString(), QString());

        // Switching back returns the title to the sign-in wording.
        fixture.click("switchModeLink");
        QCOMPARE(fixture.item("signInTitle")->property("text").toString(), login("welcomeBack"));
        VELKO_VERIFY_NO_QML_WARNINGS(*fixture.gate);
    }

    // The forgot-password question is asked in a dialog; only yes sends the request.
    void passwordResetAsksFirst()
    {
        Fixture fixture;
        // Every request succeeds from here, so the reset's success line can appear once yes is
        // chosen.
        fixture.network.respond = [](const RecordedRequest &) { return FakeAnswer{200, "{}"}; };
        QVERIFY(fixture.loaded());
        QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
        fixture.click("passwordButton");
        fixture.typeInto("emailField", u"mette@nordlys.dk"_s);
        fixture.click("forgotLink");
        // The dialog is found as a QObject child of the root object, not through item().
        QObject *dialog = fixture.view->rootObject()->findChild<QObject *>(u"resetDialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Escape closes the question without sending anything.
        QTest::keyClick(fixture.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(fixture.network.requests.isEmpty());

        fixture.click("forgotLink");
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Only this answer produces the single forgot-password request.
        fixture.click("resetYes");
        QTRY_COMPARE(fixture.item("successLine")->property("text").toString(), login("resetSuccess"));
        QCOMPARE(fixture.requestsTo(u"/auth/forgot-password"_s).size(), 1);
        VELKO_VERIFY_NO_QML_WARNINGS(*fixture.gate);
    }

    // The terms open over the screen, scroll inside, and close by Escape, either close
    // button and a click on the backdrop.
    void legalDialogOpensAndCloses()
    {
        Fixture fixture;
        QVERIFY(fixture.loaded());
        QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
        fixture.click("switchModeLink");
        fixture.click("passwordButton");
        QObject *dialog = fixture.view->rootObject()->findChild<QObject *>(u"legalDialog"_s);
        QVERIFY(dialog);
        // The expected titles come from the controller itself, so the check does not depend on the
        // wording of the legal texts.
        const QVariantMap terms = fixture.controller.legalDocument(u"terms"_s);

        fixture.click("termsLink");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), terms.value(u"title"_s).toString());
        QQuickItem *scroller = fixture.item("legalScroller");
        QVERIFY(scroller);
        // The content must be taller than the scroller, or there would be nothing to show
        // scrolling inside.
        QVERIFY2(scroller->property("contentHeight").toReal() > scroller->height(), "the terms fit: nothing to scroll");
        fixture.shoot(u"signin-legal.png"_s);

        QTest::keyClick(fixture.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());

        fixture.click("privacyLink");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(),
            fixture.controller.legalDocument(u"privacy"_s).value(u"title"_s).toString());
        fixture.click("legalFooterClose");
        QTRY_VERIFY(!dialog->property("visible").toBool());

        fixture.click("termsLink");
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The point near the window's corner lies outside the dialog, so the click lands on the
        // backdrop.
        QTest::mouseClick(fixture.view.get(), Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        VELKO_VERIFY_NO_QML_WARNINGS(*fixture.gate);
    }

    void topBarSwitchesThemeAndLanguage()
    {
        Fixture fixture;
        QVERIFY(fixture.loaded());
        QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
        // The screen starts in light (set in init), and the button offers dark. After one click it
        // offers system, so light, dark and system form the cycle.
        QCOMPARE(fixture.item("themeButton")->property("text").toString(), u"Skift til mørkt tema"_s);
        fixture.click("themeButton");
        QCOMPARE(m_scene.theme->theme(), u"dark"_s);
        QCOMPARE(fixture.item("themeButton")->property("text").toString(), u"Skift til system tema"_s);

        fixture.click("languageButton");
        // The language menu eases in, so the test waits until the Swedish entry is visible and
        // enabled.
        QTRY_VERIFY(fixture.isOn("language-sv"));
        fixture.click("language-sv");
        QCOMPARE(fixture.language.language(), u"sv"_s);
        // The button shows the chosen language code in capitals.
        QCOMPARE(fixture.item("languageButton")->property("text").toString(), u"SV"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*fixture.gate);
    }

    // The smallest window, in the tallest state: no showcase, every control inside the
    // window's width, none on top of another, and the rest reachable by scrolling.
    void smallestWindow()
    {
        // The window is 900 by 600, which the width and bottom checks below use as limits.
        Fixture fixture({900, 600});
        QVERIFY(fixture.loaded());
        QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
        fixture.click("switchModeLink");
        fixture.click("passwordButton");
        fixture.typeInto("emailField", u"mette@nordlys.dk"_s);
        QTest::keyClick(fixture.view.get(), Qt::Key_Return); // refused: the name is missing
        QVERIFY(fixture.item("nameField")->hasActiveFocus());
        // The terms flag is cleared directly on the controller, so the submit below is refused and
        // the error line takes its share of the height.
        fixture.controller.setProperty("termsAccepted", false);
        fixture.typeInto("nameField", u"Mette Frederiksen"_s);
        // The two passwords differ on purpose, "a" against "b".
        fixture.typeInto("passwordField", u"a"_s);
        fixture.typeInto("repeatField", u"b"_s);
        QTest::keyClick(fixture.view.get(), Qt::Key_Return);
        QTRY_VERIFY(fixture.item("errorLine")->isVisible());

        // Walks up from the form to the Flickable that scrolls it.
        QQuickItem *flickable = fixture.item("passwordForm");
        while (flickable && !flickable->inherits("QQuickFlickable"))
            flickable = flickable->parentItem();
        QVERIFY(flickable);
        // The content being taller than the view shows the form must scroll at this size.
        QVERIFY(flickable->property("contentHeight").toReal() > flickable->height());
        // Measurement starts from the top of the form.
        flickable->setProperty("contentY", 0);
        fixture.view->activeFocusItem()->setFocus(false); // no caret in the picture

        const QList<const char *> names{"themeButton", "languageButton", "signInTitle", "errorLine", "microsoftButton",
            "passwordButton", "appleButton", "nameField", "companyField", "emailField", "passwordField", "repeatField",
            "termsBox", "termsLink", "privacyLink", "submitButton", "switchModeLink"};
        QList<QPair<QByteArray, QRectF>> boxes;
        for (const char *name : names) {
            QQuickItem *target = fixture.item(name);
            QVERIFY2(target && target->isVisible(), name);
            const QRectF box = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
            // Every control must lie inside the 900-pixel window width.
            QVERIFY2(box.left() >= 0 && box.right() <= 900, name);
            if (!target->inherits("QQuickTextInput")) // a field's implicit width is a default, not its content
                QVERIFY2(box.width() >= target->implicitWidth() - 0.5, name);
            boxes.append({QByteArray(name), box});
        }
        // Compares each pair once. An overlap thinner than one pixel in either direction passes,
        // so boxes that share an edge, such as one ending at y = 100 and the next starting there,
        // count as apart.
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            for (qsizetype j = i + 1; j < boxes.size(); ++j) {
                const QRectF overlap = boxes[i].second.intersected(boxes[j].second);
                QVERIFY2(overlap.width() < 1 || overlap.height() < 1,
                    QByteArray(boxes[i].first + " overlaps " + boxes[j].first).constData());
            }
        }
        fixture.shoot(u"signin-small.png"_s);

        // The end of the form is reachable.
        flickable->setProperty("contentY", flickable->property("contentHeight").toReal() - flickable->height());
        QQuickItem *last = fixture.item("switchModeLink");
        const QRectF end = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
        // The last control must end within the 600-pixel window height.
        QVERIFY(end.bottom() <= 600);
        VELKO_VERIFY_NO_QML_WARNINGS(*fixture.gate);
    }
};

// The GUI variant of the test main is used because the tests open windows.
QTEST_MAIN(TestUiSignIn)
#include "tst_ui_signin.moc"
