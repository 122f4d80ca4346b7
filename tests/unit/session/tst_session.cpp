// Sign-in: which deep links get through, what a callback carries, and the controller's
// ways in (password, the sign-in sheet, the browser plus deep link, Apple's fallback),
// each storing a session only once and only when asked for.

#include <QCoroFuture>
#include <QJsonArray>
#include <QPromise>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "api.h"
#include "awaittask.h"
#include "bridge.h"
#include "callbackaddress.h"
#include "fakenetwork.h"
#include "session.h"
#include "signincontroller.h"
#include "storage/cachestorage.h"
#include "storage/datacache.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

using namespace velko;
using namespace Qt::Literals::StringLiterals;
using test::FakeAnswer;
using test::RecordedRequest;

namespace {

// A full callback with token, tenant_id, user_id, refresh_token and expires_in. checkDeepLink
// accepts it with the path "oauth-callback/microsoft". readCallback reads it as Kind::Session with
// tenant "7" and a 3600 expiry. The sign-in tests hand it in both as a sheet answer and as a deep
// link, and expect "tok-1" and "ref-1" to be stored.
const QString kCallback = u"velko://oauth-callback/microsoft?token=tok-1&tenant_id=7&user_id=9&refresh_token=ref-1&expires_in=3600"_s;

// One complete sign-in stack per test, all in memory. Members are built in declaration order, and
// most take a pointer or reference to earlier ones: cache needs cacheStorage, which needs plain;
// session needs the stores, cache and client; controller needs api, bridge and session. Reordering
// the fields would hand over objects that are not yet constructed.
struct Fixture
{
    // Each fixture gets its own store with the ":memory:" path. The tests count on a fresh fixture
    // holding no token and no tenant id.
    LocalStore plain{u":memory:"_s};
    // The token and refresh token are read back from this store; the tenant id and token expiry
    // come from plain.
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    CacheStorage cacheStorage{&plain};
    DataCache cache{&cacheStorage};
    // The base URL ends in "/api", which is why recorded request lines start with "GET
    // /api/oauth/...".
    ApiClient client{ApiClient::Config{QUrl(u"https://api.example.test/api"_s), &plain, &secure, {}, {}}};
    // Handed to the client in the constructor. Tests script answers through respond and read what
    // was sent from requests.
    test::FakeNetwork network;
    Api api{client};
    Bridge bridge;
    Session session{Session::Stores{&plain, &secure, &cache, &client}};
    SignInController controller{SignInController::Dependencies{&api, &bridge, &session, [] { return u"da"_s; }}};
    // Every bridge command the tests register appends "command argument" here, so a test can check
    // both what was opened and in which order.
    QStringList invoked;
    QJsonObject sheetAnswer; // empty: the sheet command is missing

    // Only open_with_system is registered, so until offerSheet is called the bridge has no
    // open_auth_session and the controller takes the browser route. screenOpened runs before the
    // wait for ready(). The wait's result is discarded with (void), so a fixture that never gets
    // ready still reaches the test body and fails there.
    Fixture()
    {
        client.setNetworkAccessManager(&network);
        // Every window name is reported as found.
        bridge.setWindowLookup([](const QString &) { return true; });
        // The browser command records the path and always reports success, so in these tests the
        // browser step never fails.
        bridge.registerCommand(u"open_with_system"_s, {ArgSpec::text(u"path"_s)}, [this](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
            invoked.append(u"open_with_system "_s + args.value("path"_L1).toString());
            co_return BridgeResult::success();
        });
        controller.screenOpened();
        (void)QTest::qWaitFor([this] { return controller.ready(); }, 2000);
    }
    // The destructor body runs before any member is destroyed, so the client is shut down while
    // session and controller still exist.
    ~Fixture() { client.shutdown(); }

    // Makes a sign-in sheet available. The command records the "url" inside the "request" argument
    // and gives back the same answer, captured by value, on every call.
    void offerSheet(QJsonObject answer)
    {
        bridge.registerCommand(u"open_auth_session"_s, {}, [this, answer](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
            invoked.append(u"open_auth_session "_s + args.value("request"_L1).toObject().value("url"_L1).toString());
            co_return BridgeResult::success(answer);
        });
    }
    // The 20 ms wait gives the event loop time to hand the link to the controller. The checks that
    // nothing happened after a link depend on it, since they do not poll.
    void deliverDeepLink(const QString &address)
    {
        bridge.emitEvent(u"deep-link"_s, address);
        QTest::qWait(20);
    }
    // A missing token and an empty one both read as an empty string here.
    QString storedToken() { return test::await(secure.getItem(StorageKeys::TOKEN)).value_or(QString()); }
};

// The only scripted service page. Any path ending in "/authorize" gets an auth_url and everything
// else gets a 404, so a sign-in that needed another request would fail.
FakeAnswer microsoftPage(const RecordedRequest &request)
{
    if (request.url.path().endsWith("/authorize"_L1))
        return FakeAnswer{200, "{\"auth_url\":\"https://login.example.test/consent?x=1\"}"};
    return FakeAnswer{404, "{\"detail\":\"Not found\"}"};
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deepLinkChecks_data();
    void deepLinkChecks();
    void callbackReading();
    void createModeRefusesDifferentPasswords();
    void incompleteAnswerStoresNothing();
    void passwordResetSaysTheSameForEveryAddress();
    void sheetAnswerSignsInOnce();
    void deepLinkBeforeTheSheetAnswerSignsInOnce();
    void browserAndDeepLinkSignIn();
    void unaskedDeepLinkIsIgnored();
    void refusedCallbackShowsTheSharedText();
    void appleFallsBackToTheWeb();
    void cancelledSheetEndsTheAttempt();
    void browserWaitEnds();
    void signOutLeavesNothing();
};

void TestSession::deepLinkChecks_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("detail"); // the path when accepted, else the reason
    QTest::newRow("blank") << u"  "_s << false << u"Empty payload"_s;
    QTest::newRow("script") << u"JavaScript:alert(1)"_s << false << u"Blocked scheme: javascript"_s;
    QTest::newRow("data") << u"data:text/html,x"_s << false << u"Blocked scheme: data"_s;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false << u"Blocked scheme: file"_s;
    QTest::newRow("web") << u"https://evil.example/oauth-callback"_s << false << u"Only velko:// scheme allowed"_s;
    QTest::newRow("other path") << u"velko://settings/danger"_s << false << u"Path not in whitelist: settings/danger"_s;
    QTest::newRow("empty path") << u"velko://"_s << false << u"Path not in whitelist: /"_s;
    QTest::newRow("look-alike") << u"velko://oauth-callbacks"_s << false << u"Path not in whitelist: oauth-callbacks"_s;
    QTest::newRow("callback with provider") << kCallback << true << u"oauth-callback/microsoft"_s;
    QTest::newRow("capitals") << u"VELKO://OAUTH-CALLBACK/Apple?token=a"_s << true << u"oauth-callback/Apple"_s;
    QTest::newRow("trailing slash") << u"velko://oauth-callback/?token=a"_s << true << u"oauth-callback"_s;
}

void TestSession::deepLinkChecks()
{
    QFETCH(QString, payload);
    QFETCH(bool, accepted);
    QFETCH(QString, detail);
    // checkDeepLink is a free function, so this test needs no fixture.
    const session::DeepLinkCheck check = session::checkDeepLink(payload);
    QCOMPARE(check.accepted, accepted);
    QCOMPARE(accepted ? check.path : check.reason, detail);
}

// Kind::Session needs token, tenant_id and user_id; without user_id the result is Incomplete.
// status=error makes it Refused. The error value is percent-decoded as UTF-8. expires_in is
// optional and left empty when absent. A link without refresh_token still signs in, as
// browserAndDeepLinkSignIn shows.
void TestSession::callbackReading()
{
    using Kind = session::SsoCallback::Kind;
    const session::SsoCallback full = session::readCallback(kCallback);
    QCOMPARE(full.kind, Kind::Session);
    QCOMPARE(full.tenantId, u"7"_s);
    QCOMPARE(full.expiresIn, std::optional<qint64>(3600));
    QCOMPARE(session::readCallback(u"velko://oauth-callback?status=error"_s).kind, Kind::Refused);
    QCOMPARE(session::readCallback(u"velko://oauth-callback?error=Konto%20l%C3%A5st"_s).error, u"Konto låst"_s);
    QCOMPARE(session::readCallback(u"velko://oauth-callback?token=a&tenant_id=1"_s).kind, Kind::Incomplete);
    QVERIFY(!session::readCallback(u"velko://oauth-callback?token=a&tenant_id=1&user_id=2"_s).expiresIn);
    // withoutQuery cuts everything from the "?", and callbackProvider takes the segment after
    // "oauth-callback/".
    QCOMPARE(session::withoutQuery(kCallback), u"velko://oauth-callback/microsoft"_s);
    QCOMPARE(session::callbackProvider(u"oauth-callback/microsoft"_s), u"microsoft"_s);
}

// In create mode both refusals happen before any request is sent. The second submit still has
// unequal passwords but reports the terms, so the terms check runs before the password comparison.
void TestSession::createModeRefusesDifferentPasswords()
{
    Fixture fixture;
    fixture.controller.switchMode();
    fixture.controller.setProperty("termsAccepted", true);
    fixture.controller.setProperty("password", u"abc12345"_s);
    fixture.controller.setProperty("passwordRepeat", u"abc12346"_s);
    test::await(fixture.controller.submitAsync());
    QCOMPARE(fixture.controller.errorText(), u"Kodeordene matcher ikke"_s);
    QVERIFY(!fixture.controller.busy());
    QVERIFY(fixture.network.requests.isEmpty());

    fixture.controller.setProperty("termsAccepted", false);
    test::await(fixture.controller.submitAsync());
    QCOMPARE(fixture.controller.errorText(), u"Du skal acceptere vilkårene"_s);
    QVERIFY(fixture.network.requests.isEmpty());
}

// Email and password are left empty, yet the login request goes out both times. The first answer
// lacks tenant_id and refresh_token, so it ends in "Login failed" with nothing stored and no
// signedIn. The second is complete: its numeric tenant_id 3 is stored in the plain store as the
// string "3", and the token goes to the secure one.
void TestSession::incompleteAnswerStoresNothing()
{
    Fixture fixture;
    QSignalSpy signedIn(&fixture.controller, &SignInController::signedIn);
    fixture.network.respond = [](const RecordedRequest &) { return FakeAnswer{200, "{\"token\":\"t\",\"user_id\":1}"}; };
    test::await(fixture.controller.submitAsync());
    QCOMPARE(fixture.controller.errorText(), u"Login failed"_s);
    QVERIFY(fixture.storedToken().isEmpty());
    QCOMPARE(signedIn.count(), 0);

    fixture.network.respond = [](const RecordedRequest &) {
        return FakeAnswer{200, "{\"token\":\"t\",\"tenant_id\":3,\"user_id\":1,\"refresh_token\":\"r\"}"};
    };
    test::await(fixture.controller.submitAsync());
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(fixture.storedToken(), u"t"_s);
    QCOMPARE(fixture.plain.getItemSync(StorageKeys::TENANT_ID), StoreValue(u"3"_s));
}

// A fresh fixture per status. The 200 and the 404 answer end in the same success text, so the
// screen never tells whether the address is known. forgotPassword only validates and asks for
// confirmation through resetConfirmationRequested. The request itself goes out from
// passwordResetAsync, with the email trimmed.
void TestSession::passwordResetSaysTheSameForEveryAddress()
{
    for (const int status : {200, 404}) {
        Fixture fixture;
        fixture.network.respond = [status](const RecordedRequest &) { return FakeAnswer{status, "{\"detail\":\"x\"}"}; };
        QSignalSpy asked(&fixture.controller, &SignInController::resetConfirmationRequested);
        fixture.controller.forgotPassword();
        QCOMPARE(fixture.controller.errorText(), u"Indtast din e-mail først"_s);
        QCOMPARE(asked.count(), 0);
        fixture.controller.setProperty("email", u"  nogen@firma.dk "_s);
        fixture.controller.forgotPassword();
        QCOMPARE(asked.count(), 1);
        test::await(fixture.controller.passwordResetAsync());
        QCOMPARE(fixture.controller.successText(), u"Tjek din e-mail for instruktioner."_s);
        QCOMPARE(fixture.network.requests.constFirst().body, QByteArray("{\"email\":\"nogen@firma.dk\"}"));
    }
}

// The sheet route. The authorize page is fetched with flow=login&platform=desktop, and its
// auth_url goes to open_auth_session. The callback in the sheet's "url" is read like a deep link.
// expires_in=3600 leads to a stored expiry, and ssoBusy is off again once microsoftAsync returns.
void TestSession::sheetAnswerSignsInOnce()
{
    Fixture fixture;
    fixture.network.respond = microsoftPage;
    fixture.offerSheet(QJsonObject{{u"success"_s, true}, {u"url"_s, kCallback}});
    QSignalSpy signedIn(&fixture.controller, &SignInController::signedIn);
    test::await(fixture.controller.microsoftAsync());
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(fixture.invoked, QStringList{u"open_auth_session https://login.example.test/consent?x=1"_s});
    QCOMPARE(fixture.network.requests.constFirst().line(), u"GET /api/oauth/microsoft/authorize?flow=login&platform=desktop"_s);
    QCOMPARE(fixture.storedToken(), u"tok-1"_s);
    QCOMPARE(test::await(fixture.secure.getItem(StorageKeys::REFRESH_TOKEN)), StoreValue(u"ref-1"_s));
    QVERIFY(fixture.plain.getItemSync(StorageKeys::TOKEN_EXPIRES_AT).has_value());
    QVERIFY(!fixture.controller.ssoBusy());

    // The same answer arriving again as a deep link signs in no second time.
    fixture.deliverDeepLink(kCallback);
    QCOMPARE(signedIn.count(), 1);
}

void TestSession::deepLinkBeforeTheSheetAnswerSignsInOnce()
{
    // The browser sheet of a desktop without a native one: the callback comes back through
    // the deep-link receiver, so the client hears it as a deep link first and as the sheet's
    // answer right after.
    Fixture fixture;
    fixture.network.respond = microsoftPage;
    // The sheet's answer is held back by a promise the test finishes by hand. This keeps
    // microsoftAsync suspended inside the sheet command when the deep link arrives.
    auto sheet = std::make_shared<QPromise<QJsonObject>>();
    sheet->start();
    const QFuture<QJsonObject> sheetAnswer = sheet->future();
    fixture.bridge.registerCommand(u"open_auth_session"_s, {}, [&fixture, sheetAnswer](const QJsonObject &) -> QCoro::Task<BridgeResult> {
        fixture.invoked.append(u"open_auth_session"_s);
        // Copied into a local so the awaited future lives in the coroutine frame rather than in
        // the lambda's const captures.
        QFuture<QJsonObject> answer = sheetAnswer;
        co_await answer;
        co_return BridgeResult::success(answer.result());
    });
    QSignalSpy signedIn(&fixture.controller, &SignInController::signedIn);
    bool finished = false;
    // Not awaited with test::await, which would block until the sheet answers. QCoro::connect lets
    // the test go on and sets finished when the task ends.
    QCoro::connect(fixture.controller.microsoftAsync(), &fixture.controller, [&finished] { finished = true; });
    // Waits until the command has actually started before the link is sent.
    QTRY_COMPARE(fixture.invoked, QStringList{u"open_auth_session"_s});

    fixture.deliverDeepLink(kCallback);
    QTRY_COMPARE(signedIn.count(), 1);
    // The same callback a second time, with an explicit null error. It must neither sign in again
    // nor start the browser, and the unchanged invoked list below shows the browser was not
    // started.
    sheet->addResult(QJsonObject{{u"success"_s, true}, {u"url"_s, kCallback}, {u"error"_s, QJsonValue::Null}});
    sheet->finish();
    QTRY_VERIFY(finished);
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(fixture.invoked, QStringList{u"open_auth_session"_s});
    QCOMPARE(fixture.storedToken(), u"tok-1"_s);
    QVERIFY(!fixture.controller.ssoBusy());
}

void TestSession::browserAndDeepLinkSignIn()
{
    Fixture fixture;
    fixture.network.respond = microsoftPage;
    QSignalSpy signedIn(&fixture.controller, &SignInController::signedIn);
    // No sheet on this system: the browser opens and the answer comes as a deep link.
    test::await(fixture.controller.microsoftAsync());
    // The browser gets the auth_url and the attempt stays open: ssoBusy is true and ssoEnabled is
    // false until a link or the wait's end closes it.
    QCOMPARE(fixture.invoked, QStringList{u"open_with_system https://login.example.test/consent?x=1"_s});
    QVERIFY(fixture.controller.ssoBusy());
    QVERIFY(!fixture.controller.ssoEnabled());

    // An upper-case scheme is accepted. Without expires_in, no expiry is stored.
    fixture.deliverDeepLink(u"VELKO://oauth-callback/microsoft?token=tok-2&tenant_id=7&user_id=9"_s);
    QTRY_COMPARE(signedIn.count(), 1);
    QCOMPARE(fixture.storedToken(), u"tok-2"_s);
    QVERIFY(!fixture.plain.getItemSync(StorageKeys::TOKEN_EXPIRES_AT).has_value());
    // The wait ended with the first link, so this one carrying tok-3 changes nothing.
    fixture.deliverDeepLink(u"velko://oauth-callback/microsoft?token=tok-3&tenant_id=7&user_id=9"_s);
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(fixture.storedToken(), u"tok-2"_s);
}

// No attempt is running. A valid callback is ignored and a settings link fails the path check, so
// neither stores anything.
void TestSession::unaskedDeepLinkIsIgnored()
{
    Fixture fixture;
    QSignalSpy signedIn(&fixture.controller, &SignInController::signedIn);
    fixture.deliverDeepLink(kCallback);
    fixture.deliverDeepLink(u"velko://settings?token=x&tenant_id=1&user_id=2"_s);
    QCOMPARE(signedIn.count(), 0);
    QVERIFY(fixture.storedToken().isEmpty());
}

// status=error ends the browser wait with the shared failure text rather than any text taken from
// the link.
void TestSession::refusedCallbackShowsTheSharedText()
{
    Fixture fixture;
    fixture.network.respond = microsoftPage;
    test::await(fixture.controller.microsoftAsync());
    fixture.deliverDeepLink(u"velko://oauth-callback/microsoft?status=error"_s);
    QTRY_COMPARE(fixture.controller.errorText(), u"SSO login fejlede"_s);
    QVERIFY(!fixture.controller.ssoBusy());
}

// The chain for Apple: the native command answers success:false, the sheet reports it could not
// start, and the browser follows. native_apple_signin records nothing, so invoked lists only the
// sheet and the browser. The authorize request carries platform=desktop but no flow parameter,
// unlike the Microsoft one.
void TestSession::appleFallsBackToTheWeb()
{
    Fixture fixture;
    fixture.bridge.registerCommand(u"native_apple_signin"_s, {}, [](const QJsonObject &) -> QCoro::Task<BridgeResult> {
        co_return BridgeResult::success(QJsonObject{{u"success"_s, false}, {u"error"_s, u"Sign in with Apple is only available on macOS"_s}});
    });
    fixture.offerSheet(QJsonObject{{u"success"_s, false}, {u"error"_s, u"ASWebAuthenticationSession failed to start"_s}});
    fixture.network.respond = [](const RecordedRequest &) {
        return FakeAnswer{200, "{\"auth_url\":\"https://appleid.example.test/auth\"}"};
    };
    test::await(fixture.controller.appleAsync());
    QCOMPARE(fixture.network.requests.constFirst().line(), u"GET /api/oauth/apple/authorize?platform=desktop"_s);
    // A sheet that could not start hands over to the browser.
    QCOMPARE(fixture.invoked, (QStringList{u"open_auth_session https://appleid.example.test/auth"_s,
                                           u"open_with_system https://appleid.example.test/auth"_s}));
}

// A cancelled sheet shows its own error verbatim and ends the attempt without the browser. This
// differs from the start failure in appleFallsBackToTheWeb.
void TestSession::cancelledSheetEndsTheAttempt()
{
    Fixture fixture;
    fixture.network.respond = microsoftPage;
    fixture.offerSheet(QJsonObject{{u"success"_s, false}, {u"error"_s, u"The user canceled the sign-in."_s}});
    test::await(fixture.controller.microsoftAsync());
    QCOMPARE(fixture.invoked, QStringList{u"open_auth_session https://login.example.test/consent?x=1"_s});
    QCOMPARE(fixture.controller.errorText(), u"The user canceled the sign-in."_s);
    QVERIFY(!fixture.controller.ssoBusy());
    // No browser sign-in is waiting, so a callback now is nobody's answer.
    fixture.deliverDeepLink(kCallback);
    QVERIFY(fixture.storedToken().isEmpty());
}

// The deep-link wait is shortened to 50 ms. Once it runs out, ssoBusy drops, the shared failure
// text shows, and a late callback stores nothing.
void TestSession::browserWaitEnds()
{
    Fixture fixture;
    fixture.controller.setDeepLinkWait(std::chrono::milliseconds(50));
    fixture.network.respond = microsoftPage;
    test::await(fixture.controller.microsoftAsync());
    QVERIFY(fixture.controller.ssoBusy());
    QTRY_VERIFY(!fixture.controller.ssoBusy());
    QCOMPARE(fixture.controller.errorText(), u"SSO login fejlede"_s);
    fixture.deliverDeepLink(kCallback);
    QVERIFY(fixture.storedToken().isEmpty());
}

// A stored session, a language value and a cache entry are set up first. signOut calls the given
// function while the token is still stored. It then clears the token, refresh token, tenant id and
// cached emails, and stops the client's refresh timer.
void TestSession::signOutLeavesNothing()
{
    Fixture fixture;
    test::await(fixture.session.store(SessionTokens{u"t"_s, u"1"_s, u"2"_s, u"r"_s, 3600}));
    fixture.plain.setItemSync(StorageKeys::LANGUAGE, u"en"_s);
    fixture.cacheStorage.set(u"emails"_s, QJsonArray{1, 2});
    bool resetFirst = false;
    test::await(fixture.session.signOut([&] { resetFirst = fixture.storedToken() == u"t"_s; }));
    QVERIFY(resetFirst);
    QVERIFY(fixture.storedToken().isEmpty());
    QVERIFY(!test::await(fixture.secure.getItem(StorageKeys::REFRESH_TOKEN)).has_value());
    QVERIFY(!fixture.plain.getItemSync(StorageKeys::TENANT_ID).has_value());
    QVERIFY(!test::await(fixture.cacheStorage.get(u"emails"_s)).has_value());
    QVERIFY(!fixture.client.refreshTimerActive());
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
