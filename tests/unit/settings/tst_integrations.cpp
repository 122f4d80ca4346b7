// The integration list as every screen reads it, the shared mailbox test, and the
// integrations screen against a scripted service and host: connecting Microsoft 365 (the
// sheet, its fallbacks, the deep link and what counts as proof), IMAP, synchronising and
// disconnecting.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "api.h"
#include "awaittask.h"
#include "bridge.h"
#include "clientevents.h"
#include "fakenetwork.h"
#include "integrationlist.h"
#include "integrationscontroller.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"
#include "toasts.h"

using namespace velko;
using namespace Qt::Literals::StringLiterals;
using test::FakeAnswer;
using test::RecordedRequest;

namespace {

// Parses text as JSON. Anything that is not an array comes back as an object, including
// unparseable text and "null", and that object is empty when there is nothing to read. That is why
// normalisation builds the Null value itself.
QJsonValue json(const QByteArray &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Compact serialisation of an array or object. QJsonObject keeps its keys sorted, so the expected
// strings in these tests list keys alphabetically.
QByteArray compact(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// A message handler is a plain function pointer and cannot capture, so the captured lines go into
// this global. imapPasswordIsNeitherKeptNorLogged clears it before use.
QStringList capturedLog;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog.append(message);
}

// One connected Outlook entry with id 11, plus two offered types. The id becomes the card's
// integrationId "11" and the 11 in the full-sync and sync-progress paths.
const QByteArray kOneOutlook = R"({"connected": [{"id": 11, "integration_type": "outlook", "email": "kontor@holm.dk",
    "last_sync_at": "2026-03-14T09:30:00Z"}], "available": [{"type": "gmail"}, {"type": "imap"}]})";

// The service and the host, scripted per test.
struct Fixture
{
    // Each fixture gets its own store with the ":memory:" path; the ids written below live only
    // for one test.
    LocalStore plain{u":memory:"_s};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    ApiClient client{ApiClient::Config{QUrl(u"https://api.example.test/api"_s), &plain, &secure, {}, {}}};
    test::FakeNetwork network;
    Api api{client};
    Bridge bridge;
    ClientEvents events;
    // Toasts are built on the events object, and toastTitles reads their model.
    Toasts toasts{&events};
    // "METHOD /path" → answers in turn (the last one repeats).
    QHash<QString, QList<FakeAnswer>> script;
    QStringList invoked;
    std::optional<QJsonObject> sheetAnswer; // unset: the host has no sign-in sheet
    // When false, open_with_system records the call and then fails, which sends the controller on
    // to openExternally.
    bool browserOpens = true;
    QList<QUrl> openedExternally;
    // The value openExternally reports back. Each call is recorded in openedExternally whatever
    // this says.
    bool externalOpens = false;
    // Held by pointer so the destructor can destroy it before the client shuts down.
    std::unique_ptr<IntegrationsController> controller;

    // A token, tenant "7" and user "9" are stored before the controller is built. Authorize and
    // disconnect requests carry them as tenant_id=7 and user_id=9.
    Fixture()
    {
        client.setNetworkAccessManager(&network);
        test::await(secure.setItem(StorageKeys::TOKEN, u"access-1"_s));
        plain.setItemSync(StorageKeys::TENANT_ID, u"7"_s);
        plain.setItemSync(StorageKeys::USER_ID, u"9"_s);
        bridge.setWindowLookup([](const QString &) { return true; });
        // Answers by "METHOD /path" with the query left out, so "GET /api/oauth/outlook/authorize"
        // matches whatever parameters the controller adds. Unscripted requests get a 404. With
        // several answers, the first is taken off and the last one stays and repeats: a list {A,
        // B} answers A, then B for every later request.
        network.respond = [this](const RecordedRequest &request) {
            const QString key = QString::fromLatin1(request.method) + u' ' + request.url.path();
            auto found = script.find(key);
            if (found == script.end() || found->isEmpty())
                return FakeAnswer{404, R"({"detail": "Not found"})", "application/json", "Not Found"};
            return found->size() > 1 ? found->takeFirst() : found->first();
        };
        bridge.registerCommand(u"open_with_system"_s, {ArgSpec::text(u"path"_s)}, [this](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
            invoked.append(u"open_with_system "_s + args.value("path"_L1).toString());
            if (!browserOpens)
                co_return BridgeResult::failure(u"No browser"_s);
            co_return BridgeResult::success();
        });
        // The default list, loaded when a screen opens. Tests that need a different list overwrite
        // this entry before openScreen.
        script[u"GET /api/integrations"_s] = {FakeAnswer{200, kOneOutlook}};

        IntegrationsController::Dependencies deps;
        deps.api = &api;
        deps.bridge = &bridge;
        deps.plain = &plain;
        deps.toasts = &toasts;
        deps.serviceBase = QUrl(u"https://api.example.test/api"_s);
        // Records the URL and reports externalOpens. It is the last step, tried after the sheet
        // and the host's browser.
        deps.openExternally = [this](const QUrl &url) {
            openedExternally.append(url);
            return externalOpens;
        };
        // Timing is shrunk so each wait ends inside QTRY's default timeout. There are no delays
        // before verifying, after deep links or after a sync. The busy time after a sync start is
        // 20 ms, and progress is polled every 10 ms.
        IntegrationsController::Timing timing;
        timing.verifyDelayMs = 0;
        timing.deepLinkDelayMs = 0;
        timing.reloadAfterSyncMs = 0;
        timing.syncBusyMs = 20;
        timing.followIntervalMs = 10;
        controller = std::make_unique<IntegrationsController>(std::move(deps), timing);
    }
    // The controller goes first because it holds pointers into the members above. As a member, its
    // unique_ptr would otherwise be destroyed only after the body has shut the client down.
    ~Fixture()
    {
        controller.reset();
        client.shutdown();
    }

    void offerSheet(QJsonObject answer)
    {
        // Makes a sign-in sheet available. It records the "url" inside the "request" argument and
        // gives back the same answer, captured by value, on every call.
        bridge.registerCommand(u"open_auth_session"_s, {}, [this, answer](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
            invoked.append(u"open_auth_session "_s + args.value("request"_L1).toObject().value("url"_L1).toString());
            co_return BridgeResult::success(answer);
        });
    }
    // QVERIFY in a helper returns only from the helper. A screen that never loads is recorded as a
    // failure while the test body goes on.
    void openScreen()
    {
        controller->open();
        QVERIFY(QTest::qWaitFor([this] { return controller->loaded(); }, 3000));
    }
    // Card ids are the type strings, such as "outlook", "imap" and "gmail".
    const ProviderCardModel::Card &card(const char *id) { return *controller->providers()->card(QString::fromLatin1(id)); }
    // Each entry reads "type: title", the form the tests compare against, such as "success: ...".
    QStringList toastTitles() const
    {
        QStringList titles;
        const ToastModel &model = toasts.model();
        for (int row = 0; row < model.rowCount(); ++row)
            titles.append(model.data(model.index(row), ToastModel::TypeRole).toString() + u": "_s
                          + model.data(model.index(row), ToastModel::TitleRole).toString());
        return titles;
    }
    // Counts requests by exact path with queries ignored, so authorize calls with any parameters
    // all count.
    int requestsTo(const QString &path) const
    {
        int count = 0;
        for (const RecordedRequest &request : network.requests)
            count += request.url.path() == path ? 1 : 0;
        return count;
    }
};

// The status read that a callback leads to. Tests count requests to it to see whether a callback
// was acted on.
const QString kStatusPath = u"/api/oauth/outlook/status"_s;

} // namespace

// Pure checks of the integrations:: and imap:: functions come first, then the screen tests, each
// of which builds its own Fixture.
class TestIntegrations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalisation_data();
    void normalisation();
    void mailboxTest_data();
    void mailboxTest();
    void authAddresses_data();
    void authAddresses();
    void imapRecords();
    void screenShowsTheList();
    void sheetAnswerCountsOnlyWhenTheServiceConfirms_data();
    void sheetAnswerCountsOnlyWhenTheServiceConfirms();
    void deepLinksCountOnlyDuringAnAttempt();
    void unsafeAddressIsNeverOpened();
    void fallbackChain();
    void syncStaysBusyUntilItsFollowingEnds();
    void syncThatCannotStartSaysSo();
    void disconnectSendsTheStoredIds();
    void imapPasswordIsNeitherKeptNorLogged();
};

// ---- The list ---------------------------------------------------------------------------------

void TestIntegrations::normalisation_data()
{
    // answer is the raw service reply, and expected is the compact, key-sorted result of
    // normalize.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("expected");

    // A bare list is passed through untouched: no connected, name or description fields are added.
    QTest::newRow("a list is taken as it is") << QByteArray(R"([{"integration_type": "imap", "x": 1}])")
                                              << QByteArray(R"([{"integration_type":"imap","x":1}])");
    QTest::newRow("an empty object") << QByteArray("{}") << QByteArray("[]");
    // Any value that is neither a list nor an object holding lists gives an empty list.
    QTest::newRow("lists that are no lists") << QByteArray(R"({"connected": "yes"})") << QByteArray("[]");
    QTest::newRow("null") << QByteArray("null") << QByteArray("[]");
    // Worked example. Connected entries come before available ones, and integration_type wins over
    // type ("x" becomes "outlook"). Name and description are lifted from integration_info, and
    // email comes from external_account_name. The empty connected_at is replaced by created_at
    // converted to UTC with milliseconds, so "08:00:00+01:00" gives "07:00:00.000Z". The available
    // entry gets connected false and an empty description.
    QTest::newRow("connected first, fields from the info")
        << QByteArray(R"({"available": [{"type": "gmail", "name": "Google"}],
                          "connected": [{"integration_type": "outlook", "type": "x",
                                         "integration_info": {"name": "Microsoft 365", "description": "Mail"},
                                         "external_account_name": "Kontor", "connected_at": "",
                                         "created_at": "2026-03-01T08:00:00+01:00"}]})")
        << QByteArray(R"([{"connected":true,"connected_at":"2026-03-01T07:00:00.000Z","created_at":"2026-03-01T08:00:00+01:00",)"
                      R"("description":"Mail","email":"Kontor","external_account_name":"Kontor",)"
                      R"("integration_info":{"description":"Mail","name":"Microsoft 365"},"integration_type":"outlook",)"
                      R"("name":"Microsoft 365","type":"outlook"},)"
                      R"({"connected":false,"description":"","name":"Google","type":"gmail"}])");
    // When last_sync_at does not parse as a date, it stays as given and no last_sync field is
    // written. The name falls back to the type.
    QTest::newRow("a last sync that is no date is left out")
        << QByteArray(R"({"connected": [{"type": "outlook", "last_sync_at": "i går", "email": "a@b.dk"}]})")
        << QByteArray(R"([{"connected":true,"description":"","email":"a@b.dk","last_sync_at":"i går","name":"outlook","type":"outlook"}])");
    // The last sync can come from metadata.sync_completed_at, written as last_sync in UTC with
    // milliseconds. The email falls back to external_account_id.
    QTest::newRow("last sync from the metadata, address from the account id")
        << QByteArray(R"({"connected": [{"type": "imap", "external_account_id": "x@icloud.com",
                                         "metadata": {"sync_completed_at": "2026-03-14T09:30:00Z"}}]})")
        << QByteArray(R"([{"connected":true,"description":"","email":"x@icloud.com","external_account_id":"x@icloud.com",)"
                      R"("last_sync":"2026-03-14T09:30:00.000Z","metadata":{"sync_completed_at":"2026-03-14T09:30:00Z"},)"
                      R"("name":"imap","type":"imap"}])");
    // integration_type is copied to type, the given description is kept, and the name falls back
    // to the type.
    QTest::newRow("available: name falls back to the type")
        << QByteArray(R"({"available": [{"integration_type": "imap", "description": "Any mailbox"}]})")
        << QByteArray(R"([{"connected":false,"description":"Any mailbox","integration_type":"imap","name":"imap","type":"imap"}])");
}

void TestIntegrations::normalisation()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, expected);
    // json() would turn "null" into an empty object, so the Null row is built directly.
    const QJsonValue value = answer == "null" ? QJsonValue(QJsonValue::Null) : json(answer);
    QCOMPARE(compact(integrations::normalize(value)), expected);
}

void TestIntegrations::mailboxTest_data()
{
    // A connected imap, outlook or gmail entry counts, gmail also when only integration_type names
    // it. An offered entry with connected false does not count, and neither does a connected
    // calendar.
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("hasMailbox");
    QTest::newRow("nothing") << QByteArray("[]") << false;
    QTest::newRow("IMAP only") << QByteArray(R"([{"type": "imap", "connected": true}])") << true;
    QTest::newRow("Outlook") << QByteArray(R"([{"type": "outlook", "connected": true}])") << true;
    QTest::newRow("Gmail by its service name") << QByteArray(R"([{"integration_type": "gmail", "connected": true}])")
                                               << true;
    QTest::newRow("offered, not connected") << QByteArray(R"([{"type": "imap", "connected": false}])") << false;
    QTest::newRow("a calendar is no mailbox") << QByteArray(R"([{"type": "google_calendar", "connected": true}])")
                                              << false;
}

void TestIntegrations::mailboxTest()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, hasMailbox);
    QCOMPARE(integrations::hasConnectedMailbox(json(list).toArray()), hasMailbox);
}

void TestIntegrations::authAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("openable");
    const QString remote = u"https://api.velko.example/api"_s;
    const QString local = u"http://127.0.0.1:8000/api"_s;
    QTest::newRow("https") << u"https://login.example.test/consent?state=1"_s << remote << true;
    QTest::newRow("plain http") << u"http://login.example.test/consent"_s << remote << false;
    QTest::newRow("loopback page of a remote service") << u"http://127.0.0.1:8000/consent"_s << remote << false;
    QTest::newRow("the local demo service") << u"http://127.0.0.1:8000/api/oauth/outlook/consent"_s << local << true;
    QTest::newRow("localhost for the local demo") << u"http://localhost:8000/consent"_s << local << true;
    QTest::newRow("a look-alike host") << u"http://127.0.0.1.evil.example/consent"_s << local << false;
    QTest::newRow("a file") << u"file:///etc/passwd"_s << local << false;
    QTest::newRow("script") << u"javascript:alert(1)"_s << remote << false;
    QTest::newRow("credentials in the address") << u"https://user:pw@login.example.test/"_s << remote << false;
    QTest::newRow("empty") << QString() << remote << false;
}

void TestIntegrations::authAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, service);
    QFETCH(bool, openable);
    QCOMPARE(integrations::isOpenableAuthAddress(address, QUrl(service)), openable);
}

void TestIntegrations::imapRecords()
{
    // testRecord trims the email and turns the port text "993" into the number 993. It leaves out
    // the blank third value and the sixth value.
    imap::Fields fields{u" x@icloud.com "_s, u"abcd-efgh"_s, u"  "_s, u"993"_s, u"smtp.mail.me.com"_s, u"5x87"_s};
    QCOMPARE(compact(imap::testRecord(fields)),
             QByteArray(R"({"email":"x@icloud.com","imap_port":993,"password":"abcd-efgh","smtp_host":"smtp.mail.me.com"})"));
    // connectRecord adds tenant_id when one is given and leaves out an empty user id. With an
    // empty tenant, it sends user_id instead and tenant_id reads empty.
    QCOMPARE(compact(imap::connectRecord(fields, u"7"_s, QString())),
             QByteArray(R"({"email":"x@icloud.com","imap_port":993,"password":"abcd-efgh","smtp_host":"smtp.mail.me.com","tenant_id":"7"})"));
    QCOMPARE(imap::connectRecord(fields, QString(), u"9"_s).value("user_id"_L1).toString(), u"9"_s);
    QCOMPARE(imap::connectRecord(fields, QString(), u"9"_s).value("tenant_id"_L1).toString(), QString());
}

// ---- The screen -------------------------------------------------------------------------------

void TestIntegrations::screenShowsTheList()
{
    Fixture f;
    // The count suffix appears in the subtitle only once the list is in.
    QCOMPARE(f.controller->headerSubtitle(), u"Forbind dine email- og kalenderkonti"_s);
    f.openScreen();
    // The card values come from kOneOutlook. gmail is offered but marked comingSoon. The last-sync
    // text starts with the date in day.month.year form.
    QCOMPARE(f.controller->connectedCount(), 1);
    QCOMPARE(f.controller->headerSubtitle(), u"Forbind dine email- og kalenderkonti · 1 forbundne"_s);
    QVERIFY(f.card("outlook").connected);
    QCOMPARE(f.card("outlook").email, u"kontor@holm.dk"_s);
    QCOMPARE(f.card("outlook").integrationId, u"11"_s);
    QVERIFY(f.card("outlook").lastSyncText.startsWith(u"Sidst synk: 14.03.2026"_s));
    QVERIFY(!f.card("imap").connected);
    QVERIFY(f.card("gmail").comingSoon);

    // A failed reload keeps the cards and says so.
    f.script[u"GET /api/integrations"_s] = {FakeAnswer{400, R"({"detail": "boom"})", "application/json", "Bad Request"}};
    test::await(f.controller->loadAsync());
    QVERIFY(f.card("outlook").connected);
    QVERIFY(!f.toastTitles().isEmpty());
}

void TestIntegrations::sheetAnswerCountsOnlyWhenTheServiceConfirms_data()
{
    QTest::addColumn<QString>("callback");
    // Each row gives a sheet callback, the status answer and the list loaded after the attempt. An
    // empty status means the status read answers 503. Worked cases: "already connected" with no
    // readable status and an unconnected list ends in an error, while an unreadable status with a
    // connected list still counts as connected. The message parameter in the second row changes
    // only the success toast.
    QTest::addColumn<QByteArray>("status"); // empty: the status read fails
    QTest::addColumn<QByteArray>("listAfter");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("toast");

    const QByteArray notConnected = R"({"available": [{"type": "outlook"}]})";
    const QByteArray nowConnected = R"({"connected": [{"id": 12, "type": "outlook", "email": "ny@holm.dk"}]})";
    QTest::newRow("confirmed by the status") << u"velko://oauth-callback/outlook?status=success"_s
                                             << QByteArray(R"({"connected": true, "email": "ny@holm.dk"})") << nowConnected
                                             << true << "success: Forbindelsen lykkedes!";
    QTest::newRow("already connected, confirmed")
        << u"velko://oauth-callback/outlook?status=success&message=Kontoen%20er%20allerede%20tilsluttet"_s
        << QByteArray(R"({"connected": true})") << nowConnected << true << "success: Allerede forbundet!";
    QTest::newRow("'already connected' alone proves nothing")
        << u"velko://oauth-callback/outlook?status=success&message=Already%20connected"_s << QByteArray() << notConnected
        << false << "error: Kunne ikke forbinde";
    QTest::newRow("status unreadable, the list confirms")
        << u"velko://oauth-callback/outlook?status=success"_s << QByteArray() << nowConnected << true
        << "success: Forbindelsen lykkedes!";
    QTest::newRow("the service refused") << u"velko://oauth-callback/outlook?status=error&error=Consent%20declined"_s
                                         << QByteArray(R"({"connected": false})") << notConnected << false
                                         << "error: OAuth fejl";
}

void TestIntegrations::sheetAnswerCountsOnlyWhenTheServiceConfirms()
{
    QFETCH(QString, callback);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, listAfter);
    QFETCH(bool, connected);
    QFETCH(QString, toast);

    Fixture f;
    // The first list answer is used when the screen opens, and listAfter for every reload after
    // the attempt.
    f.script[u"GET /api/integrations"_s] = {FakeAnswer{200, R"({"available": [{"type": "outlook"}]})"},
                                            FakeAnswer{200, listAfter}};
    f.script[u"GET /api/oauth/outlook/authorize"_s] = {FakeAnswer{200, R"({"auth_url": "https://login.example.test/consent?s=1"})"}};
    f.script[u"GET "_s + kStatusPath] = {status.isEmpty() ? FakeAnswer{503, "{}", "application/json", "Unavailable"}
                                                          : FakeAnswer{200, status}};
    f.offerSheet(QJsonObject{{u"success"_s, true}, {u"url"_s, callback}});
    f.openScreen();
    QVERIFY(!f.card("outlook").connected);

    test::await(f.controller->connectOutlookAsync());
    // Every row makes exactly one status request and sends the stored ids on the authorize
    // request. Every row also ends with the card neither connecting nor waiting.
    QTRY_VERIFY(!f.controller->connectionWaiting());
    QCOMPARE(f.invoked, QStringList{u"open_auth_session https://login.example.test/consent?s=1"_s});
    // Keeps the last request whose path ends in "/authorize".
    const RecordedRequest *page = nullptr;
    for (const RecordedRequest &request : f.network.requests)
        if (request.url.path().endsWith("/authorize"_L1))
            page = &request;
    QVERIFY(page);
    QCOMPARE(page->url.query(), u"tenant_id=7&user_id=9&platform=desktop"_s);
    QCOMPARE(f.requestsTo(kStatusPath), 1);
    QTRY_COMPARE(f.card("outlook").connected, connected);
    QVERIFY2(f.toastTitles().contains(toast), qPrintable(f.toastTitles().join(u" | ")));
    QVERIFY(!f.card("outlook").connecting);
}

void TestIntegrations::deepLinksCountOnlyDuringAnAttempt()
{
    Fixture f;
    f.script[u"GET /api/integrations"_s] = {FakeAnswer{200, R"({"available": [{"type": "outlook"}]})"},
                                            FakeAnswer{200, R"({"connected": [{"id": 3, "type": "outlook", "email": "ny@holm.dk"}]})"}};
    f.script[u"GET /api/oauth/outlook/authorize"_s] = {FakeAnswer{200, R"({"auth_url": "https://login.example.test/c"})"}};
    f.script[u"GET "_s + kStatusPath] = {FakeAnswer{200, R"({"connected": true, "email": "ny@holm.dk"})"}};
    f.openScreen();

    // A link from anywhere (a mail, a web page) while nothing was started here.
    f.bridge.emitEvent(u"deep-link"_s, u"velko://oauth-callback/outlook?status=success"_s);
    QTest::qWait(30);
    // No attempt was running, so the link reads no status, shows no toast and connects nothing.
    QCOMPARE(f.requestsTo(kStatusPath), 0);
    QVERIFY(f.toastTitles().isEmpty());
    QVERIFY(!f.card("outlook").connected);

    // No sheet on this host: the browser opens and the answer comes as a deep link.
    test::await(f.controller->connectOutlookAsync());
    QCOMPARE(f.invoked, QStringList{u"open_with_system https://login.example.test/c"_s});
    QVERIFY(f.controller->connectionWaiting());
    f.bridge.emitEvent(u"deep-link"_s, u"velko://oauth-callback/microsoft?token=x&tenant_id=1&user_id=2"_s);
    QTest::qWait(20);
    QVERIFY(f.controller->connectionWaiting()); // a sign-in's answer is not ours
    // Two identical links in a row. The checks below expect a single status request and a single
    // success toast, with the email taken from the status answer.
    f.bridge.emitEvent(u"deep-link"_s, u"velko://oauth-callback/outlook?status=success"_s);
    f.bridge.emitEvent(u"deep-link"_s, u"velko://oauth-callback/outlook?status=success"_s);
    QTRY_VERIFY(f.card("outlook").connected);
    QCOMPARE(f.card("outlook").email, u"ny@holm.dk"_s);
    QCOMPARE(f.requestsTo(kStatusPath), 1); // the copy found nothing waiting
    QCOMPARE(f.toastTitles().count(u"success: Forbindelsen lykkedes!"_s), 1);

    // An error answer and an answer without a status.
    test::await(f.controller->connectOutlookAsync());
    // status=error ends the wait with the OAuth error toast. A link with no status at all also
    // ends it.
    f.bridge.emitEvent(u"deep-link"_s, u"velko://oauth-callback/outlook?status=error"_s);
    QTRY_VERIFY(!f.controller->connectionWaiting());
    QVERIFY(f.toastTitles().contains(u"error: OAuth fejl"_s));
    test::await(f.controller->connectOutlookAsync());
    f.bridge.emitEvent(u"deep-link"_s, u"velko://oauth-callback/outlook?foo=bar"_s);
    QTRY_VERIFY(!f.controller->connectionWaiting());

    // Leaving the screen ends the wait.
    test::await(f.controller->connectOutlookAsync());
    QVERIFY(f.controller->connectionWaiting());
    // close() ends the wait at once, with no turn of the event loop in between.
    f.controller->close();
    QVERIFY(!f.controller->connectionWaiting());
}

void TestIntegrations::unsafeAddressIsNeverOpened()
{
    Fixture f;
    f.offerSheet(QJsonObject{{u"success"_s, true}});
    f.openScreen();
    // The three authorize answers are a plain http address, a file address and no auth_url at all.
    // Each is refused before anything is opened: the registered sheet records nothing, no wait
    // starts, and an error toast follows. The toast list keeps growing, so each pass checks the
    // last one.
    for (const QByteArray &answer : {QByteArray(R"({"auth_url": "http://login.example.test/consent"})"),
                                     QByteArray(R"({"auth_url": "file:///home/demo/.ssh/id_rsa"})"), QByteArray("{}")}) {
        f.script[u"GET /api/oauth/outlook/authorize"_s] = {FakeAnswer{200, answer}};
        test::await(f.controller->connectOutlookAsync());
        QVERIFY(f.invoked.isEmpty());
        QVERIFY(!f.controller->connectionWaiting());
        QCOMPARE(f.toastTitles().last(), u"error: Kunne ikke starte forbindelse"_s);
    }
}

void TestIntegrations::fallbackChain()
{
    Fixture f;
    f.script[u"GET /api/oauth/outlook/authorize"_s] = {FakeAnswer{200, R"({"auth_url": "https://login.example.test/c"})"}};
    f.openScreen();

    // The sheet was cancelled: the browser next.
    f.offerSheet(QJsonObject{{u"success"_s, false}, {u"error"_s, u"cancelled"_s}});
    test::await(f.controller->connectOutlookAsync());
    QCOMPARE(f.invoked, (QStringList{u"open_auth_session https://login.example.test/c"_s,
                                     u"open_with_system https://login.example.test/c"_s}));
    QVERIFY(f.controller->connectionWaiting());

    // No browser from the host: the desktop's own handler, else a message.
    f.browserOpens = false;
    f.externalOpens = true;
    test::await(f.controller->connectOutlookAsync());
    QCOMPARE(f.openedExternally, QList<QUrl>{QUrl(u"https://login.example.test/c"_s)});
    QVERIFY(f.controller->connectionWaiting());
    f.externalOpens = false;
    test::await(f.controller->connectOutlookAsync());
    QVERIFY(!f.controller->connectionWaiting());
    QCOMPARE(f.toastTitles().last(), u"error: Kunne ikke åbne login-vinduet"_s);

    // A sheet that succeeds without an address: nothing more is opened.
    f.invoked.clear();
    f.offerSheet(QJsonObject{{u"success"_s, true}});
    test::await(f.controller->connectOutlookAsync());
    QCOMPARE(f.invoked.size(), 1);
}

void TestIntegrations::syncStaysBusyUntilItsFollowingEnds()
{
    Fixture f;
    f.script[u"POST /api/integrations/11/full-sync"_s] = {FakeAnswer{200, R"({"status": "queued"})"}};
    // Eight progress answers in the syncing phase, then "completed", which repeats. At a 10 ms
    // poll this keeps following running for about 80 ms or more, longer than the 20 ms busy time.
    QList<FakeAnswer> progress;
    for (int i = 0; i < 8; ++i)
        progress.append(FakeAnswer{200, R"({"phase": "syncing_emails", "progress_percent": 40})"});
    progress.append(FakeAnswer{200, R"({"phase": "completed", "emails_found": 320})"});
    f.script[u"GET /api/integrations/11/sync-progress"_s] = progress;
    f.openScreen();

    // askSync only asks for confirmation; cancelSync drops it without sending anything.
    f.controller->askSync(u"outlook"_s);
    QCOMPARE(f.controller->confirmingSync(), u"outlook"_s);
    f.controller->cancelSync();
    QCOMPARE(f.requestsTo(u"/api/integrations/11/full-sync"_s), 0);

    f.controller->askSync(u"outlook"_s);
    f.controller->confirmSync();
    QTRY_VERIFY(f.controller->following());
    QVERIFY(f.controller->progressDialogOpen());
    QVERIFY(f.card("outlook").syncBusy);
    QTest::qWait(40); // past the start's own busy time: the following keeps it busy
    QVERIFY(f.controller->following());
    QVERIFY(f.card("outlook").syncBusy);
    // While following runs, askSync does not start a new confirmation.
    f.controller->askSync(u"outlook"_s);
    QVERIFY(f.controller->confirmingSync().isEmpty());

    f.controller->closeProgressDialog(); // closing leaves the following running
    QVERIFY(f.controller->following());
    // The completed phase ends following and shows as state "completed" in progress().
    QTRY_VERIFY(!f.controller->following());
    QCOMPARE(f.controller->progress().value(u"state"_s).toString(), u"completed"_s);
    QTRY_VERIFY(!f.card("outlook").syncBusy);
    // Exactly one full-sync POST for the whole run, since the cancelled confirmation sent nothing.
    QCOMPARE(f.requestsTo(u"/api/integrations/11/full-sync"_s), 1);
}

void TestIntegrations::syncThatCannotStartSaysSo()
{
    Fixture f;
    // A 409 on the start: no following, no dialog, and an error toast. The card stays busy for
    // syncBusyMs before it clears.
    f.script[u"POST /api/integrations/11/full-sync"_s] = {FakeAnswer{409, R"({"detail": "busy"})", "application/json", "Conflict"}};
    f.openScreen();
    test::await(f.controller->syncAsync(u"outlook"_s));
    QVERIFY(!f.controller->following());
    QVERIFY(!f.controller->progressDialogOpen());
    QCOMPARE(f.toastTitles().last(), u"error: Synkronisering fejlede"_s);
    QVERIFY(f.card("outlook").syncBusy);
    QTRY_VERIFY(!f.card("outlook").syncBusy); // 2 s after the attempt (here 20 ms)
}

void TestIntegrations::disconnectSendsTheStoredIds()
{
    Fixture f;
    f.script[u"DELETE /api/oauth/disconnect"_s] = {FakeAnswer{200, R"({"success": true})"}};
    f.openScreen();
    test::await(f.controller->disconnectAsync(u"outlook"_s));
    // The delete request is second to last because the list reload comes after it. It carries the
    // stored tenant and user ids along with the type.
    const RecordedRequest &request = f.network.requests.at(f.network.requests.size() - 2);
    QCOMPARE(request.line(), u"DELETE /api/oauth/disconnect?tenant_id=7&integration_type=outlook&user_id=9"_s);
    QVERIFY(f.toastTitles().contains(u"success: Forbindelse afbrudt"_s));
    QCOMPARE(f.network.requests.last().url.path(), u"/api/integrations"_s); // reloaded

    // A 500 on disconnect gives the error toast.
    f.script[u"DELETE /api/oauth/disconnect"_s] = {FakeAnswer{500, "{}", "application/json", "Error"}};
    test::await(f.controller->disconnectAsync(u"outlook"_s));
    QCOMPARE(f.toastTitles().last(), u"error: Kunne ikke afbryde forbindelse"_s);
}

void TestIntegrations::imapPasswordIsNeitherKeptNorLogged()
{
    const QString secret = u"zq-secret-app-pw-7731"_s;
    Fixture f;
    f.script[u"POST /api/oauth/imap/test"_s] = {FakeAnswer{200, R"({"success": false, "error": "Login refused by server"})"},
                                                 FakeAnswer{200, R"({"success": true})"}};
    f.script[u"POST /api/oauth/imap/connect"_s] = {FakeAnswer{200, R"({"connected": false})"},
                                                    FakeAnswer{200, R"({"connected": true})"}};
    f.openScreen();
    capturedLog.clear();
    // Every message is captured from here on, so the check on the log covers the whole test and
    // connect run.
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);

    // connectProvider("imap") opens the dialog with the form at step 1. Choosing a provider sets
    // the email placeholder and keeps the server fields hidden. canSubmit needs both an email and
    // a password.
    f.controller->connectProvider(u"imap"_s);
    QVERIFY(f.controller->imapDialogOpen());
    ImapConnectForm &form = *f.controller->imap();
    QCOMPARE(form.step(), 1);
    form.chooseProvider(u"apple"_s);
    QCOMPARE(form.emailPlaceholder(), u"bruger@icloud.com"_s);
    QVERIFY(!form.showAdvanced());
    QVERIFY(!form.canSubmit());
    form.setEmail(u"holm@icloud.com"_s);
    form.setPassword(secret);
    QVERIFY(form.canSubmit());

    // The test endpoint answers failure first and success after. Its error text is shown as it
    // comes, and changing the password clears the result.
    test::await(form.testAsync());
    QCOMPARE(form.testOutcome(), u"failure"_s);
    QCOMPARE(form.testText(), u"Login refused by server"_s);
    form.setPassword(secret + u"x"_s);
    QVERIFY(form.testText().isEmpty()); // editing clears the result
    form.setPassword(secret);
    test::await(form.testAsync());
    QCOMPARE(form.testText(), u"Forbindelsen virker!"_s);

    // The first connect answers connected false, so the error text shows and the dialog stays
    // open. The second closes the dialog, shows the success toast, clears the password and puts
    // the form back at step 1.
    test::await(form.connectAsync());
    QCOMPARE(form.errorText(), u"Kunne ikke forbinde"_s);
    QVERIFY(f.controller->imapDialogOpen());
    test::await(form.connectAsync());
    QVERIFY(!f.controller->imapDialogOpen());
    QVERIFY(f.toastTitles().contains(u"success: Forbindelsen lykkedes!"_s));
    QVERIFY(form.password().isEmpty());
    QCOMPARE(form.step(), 1);

    // The previous handler is restored before the checks below run.
    qInstallMessageHandler(previous);
    // The password leaves the client only in the connect request body, together with tenant_id "7"
    // from the stored ids. It appears in no captured log line and under no "password" key of the
    // plain store.
    const RecordedRequest &connect = *std::find_if(f.network.requests.rbegin(), f.network.requests.rend(),
                                                   [](const RecordedRequest &r) { return r.url.path().endsWith("/imap/connect"_L1); });
    QCOMPARE(json(connect.body).toObject().value("tenant_id"_L1).toString(), u"7"_s);
    QCOMPARE(json(connect.body).toObject().value("password"_L1).toString(), secret);
    for (const QString &line : capturedLog)
        QVERIFY2(!line.contains(secret), qPrintable(line));
    QVERIFY(!f.plain.getItemSync(u"password"_s).has_value());

    // "other" opens the server fields at once; back returns to the providers.
    f.controller->connectProvider(u"imap"_s);
    form.chooseProvider(u"other"_s);
    QVERIFY(form.showAdvanced());
    QVERIFY(!form.namedProvider());
    form.back();
    QCOMPARE(form.step(), 1);
    f.controller->closeImapDialog();
    QVERIFY(!f.controller->imapDialogOpen());
}

// QTEST_MAIN, unlike the session tests, which use QTEST_GUILESS_MAIN. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestIntegrations)
#include "tst_integrations.moc"
