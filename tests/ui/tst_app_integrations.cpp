// Mailboxes and synchronisation in the whole client against velko-service: disconnecting
// and connecting Microsoft 365 through the service's consent page, connecting an IMAP
// mailbox (a refused login, then a working one) against a local mail server, a
// synchronisation followed to its end, the banner while one runs, the summary card after
// it, and its dismissal surviving a restart.

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>

#include "../../service/tests/fake_mail_server.h"
#include "api.h"
#include "integrationscontroller.h"
#include "router.h"
#include "syncstatus.h"
#include "testclient.h"
#include "testservice.h"
#include "toasts.h"

// Drives the whole client and its QML view against a running velko-service and two local fake mail
// servers, clicking real items found by objectName and reading controller state to confirm the
// result. initTestCase makes one certificate, gives it to both the IMAP and the SMTP fake, and
// passes it to the service as its CA file, so both tests share those servers and the service's
// data. ConsentSheet answers the client's open_auth_session bridge command, and Screen wraps item
// lookup and clicks for one App. The second test closes its first App before launching another, so
// the dismissed summary can only come back from stored state.
Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)

using namespace velko;
using namespace Qt::Literals::StringLiterals;

namespace {

// The login both fake servers are built with; the IMAP part of connectingMailboxes first sends a
// different password to get a refusal, then this one.
const QString kImapUser = u"holm@firma-post.dk"_s;
const QString kImapPassword = u"app-pass-4417"_s;
// The account the consent form accepts with; the Outlook card must later show exactly this
// address, and a deep link naming another address must not replace it.
const QString kOutlookAddress = u"kontor@holm-toemrer.dk"_s;

// The system's sign-in sheet as a person uses it: it opens the service's consent page,
// the person allows the connection, and the sheet answers the page's final address.
class ConsentSheet : public QObject
{
public:
    // Body of the consent page from the last GET, kept so the test can check what the service put
    // on it.
    QString lastPage;

    // Works the page in two requests: a GET of the address the client passed in args.request.url,
    // then a POST of the accept form to that address with its query removed. The state value is
    // copied from the page's query into the form so the service can match the answer to the
    // session it started. The reply's Location header becomes the url of the bridge result, which
    // the client then treats as the page's final address.
    QCoro::Task<BridgeResult> open(QJsonObject args)
    {
        const QString address = args.value("request"_L1).toObject().value("url"_L1).toString();
        const QUrl page(address);
        QNetworkRequest get(page);
        QNetworkReply *shown = co_await m_network.get(get);
        lastPage = QString::fromUtf8(shown->readAll());
        shown->deleteLater();
        QUrlQuery form;
        form.addQueryItem(u"state"_s, QUrlQuery(page).queryItemValue(u"state"_s));
        form.addQueryItem(u"decision"_s, u"accept"_s);
        form.addQueryItem(u"email"_s, kOutlookAddress);
        QNetworkRequest post(page.adjusted(QUrl::RemoveQuery));
        post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        // With manual redirects the access manager does not follow the service's answer, so its
        // Location header stays readable on this reply.
        post.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *answered = co_await m_network.post(post, form.query(QUrl::FullyEncoded).toUtf8());
        const QString callback = QString::fromUtf8(answered->rawHeader("Location"));
        answered->deleteLater();
        co_return BridgeResult::success(QJsonObject{{u"success"_s, true}, {u"url"_s, callback}});
    }

private:
    // The sheet's own access manager; the sheet lives for the whole test, so its replies finish
    // while it exists.
    QNetworkAccessManager m_network;
};

// Bound to one App for the length of a test; every lookup starts from that App's view content
// item.
struct Screen
{
    test::App &app;

    QQuickItem *item(const QString &name) const { return test::findItem(app.view.contentItem(), name); }
    // Searches only inside the card named providerCard_ plus `card`, so buttons with the same name
    // on the Outlook and IMAP cards stay apart; nullptr when the card is absent.
    QQuickItem *on(const QString &card, const QString &name) const
    {
        QQuickItem *scope = item(u"providerCard_"_s + card);
        return scope ? test::findItem(scope, name) : nullptr;
    }
    // Accepts nullptr, so QTRY_ conditions can poll it while the item does not exist yet.
    bool shows(QQuickItem *target) const { return target && target->isVisible(); }
    // A rendered frame first, so geometry and visibility are current; a missing, hidden or
    // disabled target fails the test and returns from this helper without clicking. The click
    // lands at the item's centre mapped to scene coordinates.
    void click(QQuickItem *target) const
    {
        QVERIFY(test::waitForFrame(&app.view));
        QVERIFY(target && target->isVisible() && target->isEnabled());
        QTest::mouseClick(&app.view, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        // Empty string when no item has that name, so comparisons against expected text fail
        // rather than crash.
        return found ? found->property("text").toString() : QString();
    }
    // Waits up to five seconds for either the integrations controller to load or the router to
    // leave /integrations, so a redirect away also ends the wait; the caller's next checks tell
    // the two apart.
    bool open(const QString &path) const
    {
        app.client->router().navigate(path);
        return QTest::qWaitFor([this] { return app.client->integrations().loaded() || app.client->router().path() != u"/integrations"_s; }, 5000);
    }
};

} // namespace

class TestAppIntegrations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The temporary directory must exist before the certificate files are written into it.
        QVERIFY(m_certificates.isValid());
        const auto certificate = test::TestCertificate::make(m_certificates.path().toStdString());
        m_imap = std::make_unique<test::FakeMailServer>(test::FakeMailServer::Setup{
            test::FakeMailServer::Protocol::Imap, true, kImapUser.toStdString(), kImapPassword.toStdString(), certificate});
        m_smtp = std::make_unique<test::FakeMailServer>(test::FakeMailServer::Setup{
            test::FakeMailServer::Protocol::Smtp, true, kImapUser.toStdString(), kImapPassword.toStdString(), certificate});
        QVERIFY2(m_service.start(QStringLiteral(VELKO_SERVICE),
                                 {u"--sync-step-ms"_s, u"350"_s, u"--imap-allow-local"_s, u"--imap-ca-file"_s,
                                  QString::fromStdString(certificate.certFile), u"--imap-timeout-ms"_s, u"3000"_s}),
                 m_service.log().constData());
    }

    void connectingMailboxes()
    {
        test::App app(m_service.apiBase());
        ConsentSheet sheet;
        // Replaces the client's open_auth_session bridge command with the sheet, so the consent
        // flow runs without a browser; the sheet must outlive every call, which it does as a local
        // of this test.
        app.bridge.registerCommand(u"open_auth_session"_s, {}, [&sheet](const QJsonObject &args) {
            return sheet.open(args);
        });
        QVERIFY(app.signInAsDemo());
        // Clicks sent while the splash covers the view would land on it instead of the screen.
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000); // it would take the clicks
        Screen screen{app};
        IntegrationsController &integrations = app.client->integrations();
        QVERIFY(screen.open(u"/integrations"_s));
        QTRY_VERIFY(screen.shows(screen.on(u"outlook"_s, u"syncButton"_s))); // the demo's mailbox
        QTRY_VERIFY(app.pageTitle().startsWith(u"Integrationer"_s));

        // Disconnect, then connect again through the consent page.
        screen.click(screen.on(u"outlook"_s, u"disconnectButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows(screen.on(u"outlook"_s, u"connectButton"_s)), 5000);
        // Disconnecting reports through at least one toast.
        QVERIFY(app.client->toasts().model().rowCount() > 0);
        screen.click(screen.on(u"outlook"_s, u"connectButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows(screen.on(u"outlook"_s, u"connectedEmail"_s)), 10000);
        QCOMPARE(screen.on(u"outlook"_s, u"connectedEmail"_s)->property("text").toString(), kOutlookAddress);
        QVERIFY(sheet.lastPage.contains(u"Microsoft 365"_s));
        // Once the sheet's result has arrived, the controller is no longer waiting for a
        // connection callback.
        QVERIFY(!integrations.connectionWaiting());
        // Proof came from the service: a forged success link changes nothing now.
        app.bridge.emitEvent(u"deep-link"_s, u"velko://oauth-callback/outlook?status=success&email=evil@example.com"_s);
        // Lets the event loop deliver the deep-link event before the address is checked again.
        QTest::qWait(100);
        QCOMPARE(screen.on(u"outlook"_s, u"connectedEmail"_s)->property("text").toString(), kOutlookAddress);

        // IMAP: "other" with the local servers; a refused login, then the right password.
        screen.click(screen.on(u"imap"_s, u"connectButton"_s));
        QTRY_VERIFY(screen.shows(screen.item(u"imapProvider_other"_s)));
        screen.click(screen.item(u"imapProvider_other"_s));
        QTRY_VERIFY(screen.shows(screen.item(u"imapServers"_s)));
        // The form's fields are set directly; the ports come from the fakes, which listen on ports
        // chosen at start.
        ImapConnectForm &form = *integrations.imap();
        form.setEmail(kImapUser);
        form.setPassword(u"wrong-password"_s);
        form.setProperty("imapHost", u"127.0.0.1"_s);
        form.setProperty("imapPort", QString::number(m_imap->port()));
        form.setProperty("smtpHost", u"127.0.0.1"_s);
        form.setProperty("smtpPort", QString::number(m_smtp->port()));
        screen.click(screen.item(u"imapTestButton"_s));
        // The test button only tries the login; the form stays open and reports failure in
        // testOutcome and in the result text.
        QTRY_COMPARE_WITH_TIMEOUT(form.testOutcome(), u"failure"_s, 10000);
        QVERIFY(!screen.text(u"imapTestResult"_s).isEmpty());
        QVERIFY(screen.text(u"imapTestResult"_s) != u"Forbindelsen virker!"_s);
        form.setPassword(kImapPassword);
        screen.click(screen.item(u"imapTestButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(screen.text(u"imapTestResult"_s), u"Forbindelsen virker!"_s, 10000);
        app.snapshot(u"app-integrations-imap-light"_s);
        screen.click(screen.item(u"imapConnectButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!integrations.imapDialogOpen(), 10000);
        QTRY_VERIFY(screen.shows(screen.on(u"imap"_s, u"connectedEmail"_s)));
        QCOMPARE(screen.on(u"imap"_s, u"connectedEmail"_s)->property("text").toString(), kImapUser);
        // A completed connect leaves no password in the form.
        QVERIFY(form.password().isEmpty());
        // Outlook and IMAP together.
        QTRY_COMPARE(integrations.connectedCount(), 2);
        app.snapshot(u"app-integrations-connected-light"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    void synchronisingAndTheSummary()
    {
        {
            // This App lives only in this block; it is destroyed before the second launch below.
            test::App app(m_service.apiBase());
            QVERIFY(app.signInAsDemo());
            QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
            Screen screen{app};
            IntegrationsController &integrations = app.client->integrations();
            SyncStatusManager &status = app.client->syncStatus();
            QVERIFY(screen.open(u"/integrations"_s));

            // Followed to the end in the progress dialog.
            QTRY_VERIFY(screen.shows(screen.on(u"outlook"_s, u"syncButton"_s)));
            screen.click(screen.on(u"outlook"_s, u"syncButton"_s));
            QTRY_VERIFY(screen.shows(screen.item(u"syncConfirmButton"_s)));
            screen.click(screen.item(u"syncConfirmButton"_s));
            QTRY_VERIFY(integrations.progressDialogOpen());
            // While the progress dialog is open the card's sync button is disabled, so no second
            // run can start.
            QVERIFY(!screen.on(u"outlook"_s, u"syncButton"_s)->isEnabled());
            QTRY_COMPARE_WITH_TIMEOUT(screen.text(u"syncPhaseBadge"_s), u"Synkronisering fuldført"_s, 15000);
            QVERIFY(screen.shows(screen.item(u"syncCompletedCounts"_s)));
            // The counts are the service's.
            const QString outlookId = integrations.cards().value(u"outlook"_s).toMap().value(u"integrationId"_s).toString();
            const ApiResult final = test::await(app.client->api().getSyncProgress(outlookId));
            QVERIFY(final.ok);
            // Four count tiles; the first must equal the service's emails_found and the fourth its
            // tasks_extracted.
            const QVariantList counts = integrations.progress().value(u"completedCounts"_s).toList();
            QCOMPARE(counts.size(), 4);
            QCOMPARE(counts.at(0).toMap().value(u"value"_s).toString(),
                     QString::number(final.data.toObject().value("emails_found"_L1).toInt()));
            QCOMPARE(counts.at(3).toMap().value(u"value"_s).toString(),
                     QString::number(final.data.toObject().value("tasks_extracted"_L1).toInt()));
            app.snapshot(u"app-integrations-progress-completed-light"_s);
            screen.click(screen.item(u"syncCloseButton"_s));
            QTRY_VERIFY(screen.on(u"outlook"_s, u"syncButton"_s)->isEnabled());
            QTest::qWait(300); // the dialog eases out

            // Another one, watched from the dashboard: the banner while it runs, the card after.
            screen.click(screen.on(u"outlook"_s, u"syncButton"_s));
            QTRY_VERIFY(screen.shows(screen.item(u"syncConfirmButton"_s)));
            screen.click(screen.item(u"syncConfirmButton"_s));
            // The dashboard is opened only once the controller follows the run, so the banner has
            // a run to show.
            QTRY_VERIFY(integrations.following());
            app.client->router().navigate(u"/dashboard"_s);
            QTRY_VERIFY_WITH_TIMEOUT(screen.shows(screen.item(u"syncStatusBanner"_s)), 5000);
            QVERIFY(status.isSyncing());
            app.snapshot(u"app-dashboard-syncing-light"_s);
            QTRY_VERIFY_WITH_TIMEOUT(screen.shows(screen.item(u"syncSummaryCard"_s)), 20000);
            QVERIFY(!screen.shows(screen.item(u"syncStatusBanner"_s))); // the card says it here
            app.snapshot(u"app-dashboard-summary-light"_s);
            // Away from the dashboard the banner shows the finished state, since the summary card
            // is not there.
            app.client->router().navigate(u"/tasks"_s);
            QTRY_VERIFY(screen.shows(screen.item(u"syncStatusBanner"_s)));
            QCOMPARE(screen.text(u"syncBannerTitle"_s), u"Opsætning færdig"_s);
            app.client->router().navigate(u"/dashboard"_s);
            QTRY_VERIFY(screen.shows(screen.item(u"syncSummaryUnderstood"_s)));
            screen.click(screen.item(u"syncSummaryUnderstood"_s));
            QTRY_VERIFY(!screen.shows(screen.item(u"syncSummaryCard"_s)));
            // completed-hidden is the phase after the dismissal, and the one the next launch must
            // read back.
            QTRY_VERIFY(!status.refreshing() && status.phase() == u"completed-hidden"_s);
            QTest::qWait(300); // the stored state settles
            VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
        }

        // A new launch reads the stored state: the dismissed card stays away.
        test::App app(m_service.apiBase());
        QVERIFY(app.signInAsDemo());
        Screen screen{app};
        // After loading, a short wait gives a late refresh the chance to change the phase or show
        // the card before the checks.
        QTRY_VERIFY(app.client->syncStatus().isLoaded());
        QTest::qWait(400);
        QCOMPARE(app.client->syncStatus().phase(), u"completed-hidden"_s);
        QVERIFY(!screen.shows(screen.item(u"syncSummaryCard"_s)));

        // Signing out leaves nothing of the status for the next account.
        test::await(app.client->signOut());
        QVERIFY(!app.client->syncStatus().isLoaded());
        QCOMPARE(app.client->syncStatus().subscriberCount(), 0);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

private:
    // Holds the certificate files; as the first member it is destroyed last, after the servers
    // that use them.
    QTemporaryDir m_certificates;
    std::unique_ptr<test::FakeMailServer> m_imap;
    std::unique_ptr<test::FakeMailServer> m_smtp;
    // Last member, so the service is destroyed first, before the mail servers it connects to.
    test::TestService m_service;
};

QTEST_MAIN(TestAppIntegrations)
#include "tst_app_integrations.moc"
