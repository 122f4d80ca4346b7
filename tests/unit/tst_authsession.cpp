// open_auth_session: refusals before any sheet shows, the sheet's answers and what reaches
// the log, the time limit, sessions side by side, closing the host while one waits; and the
// browser sheet of this desktop, answered through the deep-link receiver.

#include <QJsonArray>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "app/host.h"
#include "commands/hostcommands.h"
#include "deeplinks/deeplinks.h"
#include "platform/linux/browserauthsheet.h"
#include "platform/test/scriptedsignin.h"
#include "platform/test/testplatform.h"
#include "signin/authsessions.h"
#include "signinfixture.h"
#include "testhost.h"

using namespace velko;
using namespace std::chrono_literals;
using test::authTarget;

namespace {

// Exercises open_auth_session and cancel_auth_session through a Fixture that registers the host
// commands on a private Bridge, with AuthSessions driving a scripted sheet, so tests can see which
// sheets opened and answer them by index with a redirect or an error. Each test compares the JSON
// answer, the sheet's cancelled and alive flags, and the log under authTarget, which must never
// carry the SECRET markers. Later tests use BrowserAuthSheet directly, checking the state it puts
// on each page and which offered callbacks end a session. The last test runs a full Host whose
// deep-link receiver delivers the browser's callback.
const QString kState = QStringLiteral("vks_Zx81-rTq0pL9mN2bV7cX4aS");
// kPage carries kState in its query, so the browser sheet keeps that state instead of making a new
// one, and a callback with kState ends the session opened on kPage.
const QString kPage = QStringLiteral("https://login.example.test/api/oauth/microsoft/consent?state=") + kState;

// Opener calls are recorded as 'url ' followed by the address; mid(4) drops that four-character
// prefix before the query's state is read.
QString stateIn(const QString &openerCall)
{
    return QUrlQuery(QUrl(openerCall.mid(4))).queryItemValue(QStringLiteral("state"));
}

// Wraps the page and the callback scheme in the request object the command takes. requestIsChecked
// shows that leaving out the scheme is refused by the bridge itself.
QJsonObject request(const QString &url, const QString &scheme = QStringLiteral("velko"))
{
    return QJsonObject{{QStringLiteral("request"),
                        QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("callback_url_scheme"), scheme}}}};
}

// Failed answers keep url as JSON null rather than leaving it out, so comparing whole objects also
// checks the shape.
QJsonObject failure(const QString &error)
{
    return QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("url"), QJsonValue::Null}, {QStringLiteral("error"), error}};
}

// The log capture is built first and the sessions last, so sessions are destroyed before the sheet
// and the bridge they use. closingEndsTheWait relies on the unique_ptr to destroy the sessions
// early while the rest stays alive.
struct Fixture
{
    // By default the deadline is AuthSessions::defaultDeadline, the 300 s the comments mention;
    // timing tests pass 250 ms instead.
    explicit Fixture(std::chrono::milliseconds deadline = AuthSessions::defaultDeadline)
        : sessions(std::make_unique<AuthSessions>(&sheet, deadline))
    {
        HostCommandDeps deps;
        deps.bridge = &bridge;
        deps.authSessions = sessions.get();
        registerHostCommands(deps);
    }
    // The scheme defaults to velko, the one the callback addresses in these tests use.
    std::shared_ptr<test::PendingCall> open(QObject *context, const QString &url, const QString &scheme = QStringLiteral("velko"))
    {
        return test::call(bridge, context, QStringLiteral("open_auth_session"), request(url, scheme));
    }

    test::LogCapture log;
    Bridge bridge;
    test::ScriptedAuthSheet sheet;
    std::unique_ptr<AuthSessions> sessions;
};

} // namespace

class TestAuthSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows cover addresses refused as 'Invalid URL format' (plain words, a relative path, a
    // file address and a web address with no host), text that cannot be converted, and each way
    // the sheet can fail to start. A startFailure of -1 means the sheet itself would have started.
    void refusedBeforeAnySheet_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("startFailure"); // -1: the sheet would start
        QTest::addColumn<QString>("error");

        // A lone high surrogate, U+D800, makes otherwise valid text impossible to convert. This
        // triggers the 'Failed to create ... string' errors for either field.
        const QString lone(QChar(0xD800));
        QTest::newRow("plain words") << "plain words" << "velko" << -1 << "Invalid URL format";
        QTest::newRow("relative path") << "api/oauth/microsoft/consent" << "velko" << -1 << "Invalid URL format";
        QTest::newRow("local file") << "file:///etc/passwd" << "velko" << -1 << "Invalid URL format";
        QTest::newRow("no host") << "https:///consent" << "velko" << -1 << "Invalid URL format";
        QTest::newRow("url not text") << QString(kPage + lone) << "velko" << -1 << "Failed to create URL string";
        QTest::newRow("scheme not text") << kPage << QString(QStringLiteral("velko") + lone) << -1
                                         << "Failed to create callback scheme string";
        QTest::newRow("not allocated") << kPage << "velko" << int(AuthSheet::StartFailure::Allocate)
                                       << "Failed to allocate ASWebAuthenticationSession";
        QTest::newRow("not initialised") << kPage << "velko" << int(AuthSheet::StartFailure::Initialize)
                                         << "Failed to initialize ASWebAuthenticationSession";
        QTest::newRow("not started") << kPage << "velko" << int(AuthSheet::StartFailure::Start)
                                     << "ASWebAuthenticationSession failed to start";
    }
    // Every refusal answers at once: the bridge call succeeds, the answer is a failure object, and
    // no sheet is recorded. Only the Start failure logs its own line, and that line must come
    // before the generic 'OAuth authentication failed' line.
    void refusedBeforeAnySheet()
    {
        QFETCH(QString, url);
        QFETCH(QString, scheme);
        QFETCH(int, startFailure);
        QFETCH(QString, error);
        Fixture f;
        if (startFailure >= 0)
            f.sheet.failNextStart = AuthSheet::StartFailure(startFailure);
        auto pending = f.open(this, url, scheme);
        QTRY_VERIFY_WITH_TIMEOUT(pending->result.has_value(), 5000);
        QVERIFY(pending->result->ok);
        QCOMPARE(pending->answer(), failure(error));
        QVERIFY(f.sheet.sheets.empty());
        // At once: the 300 s limit plays no part.
        QVERIFY2(pending->elapsedMs < 2000, qPrintable(QString::number(pending->elapsedMs)));

        QCOMPARE(f.log.count("INFO", authTarget, QStringLiteral("Starting ASWebAuthenticationSession OAuth flow")), 1);
        QCOMPARE(f.log.count("ERROR", authTarget, QStringLiteral("OAuth authentication failed")), 1);
        const bool notStarted = startFailure == int(AuthSheet::StartFailure::Start);
        const int startLine = f.log.indexOf("ERROR", authTarget, QStringLiteral("ASWebAuthenticationSession failed to start"));
        // The start line must appear exactly when the row breaks the Start step, and never for the
        // other refusals.
        QCOMPARE(startLine >= 0, notStarted);
        if (notStarted)
            QVERIFY(startLine < f.log.indexOf("ERROR", authTarget, QStringLiteral("OAuth authentication failed")));
    }

    // A request without callback_url_scheme makes the call itself fail, with ok false and an error
    // naming the command and its request argument, instead of producing a failure answer.
    void requestIsChecked()
    {
        Fixture f;
        const QJsonObject noScheme{{QStringLiteral("request"), QJsonObject{{QStringLiteral("url"), kPage}}}};
        auto pending = test::call(f.bridge, this, QStringLiteral("open_auth_session"), noScheme);
        QTRY_VERIFY(pending->result.has_value());
        QVERIFY(!pending->result->ok);
        QVERIFY(pending->result->error.contains(QLatin1String("open_auth_session")));
        QVERIFY(pending->result->error.contains(QLatin1String("request")));
        QVERIFY(f.sheet.sheets.empty());
    }

    // A redirect answers success with the full callback address, but the log keeps only the
    // scheme, host and path, dropping the query and the fragment with their SECRET values. An
    // error with a description passes that text through. An error without one falls back to
    // 'Authentication cancelled or failed'.
    void sheetAnswers_data()
    {
        QTest::addColumn<bool>("redirected");
        QTest::addColumn<QString>("text"); // the callback address, or the error description
        QTest::addColumn<bool>("described");
        QTest::addColumn<QJsonObject>("expected");
        QTest::addColumn<QString>("logLine");

        const QString callback = QStringLiteral(
            "velko://oauth-callback/microsoft?status=success&token=SECRET-ACCESS&refresh_token=SECRET-REFRESH#SECRET-FRAGMENT");
        QTest::newRow("callback with query")
            << true << callback << false
            << QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("url"), callback}, {QStringLiteral("error"), QJsonValue::Null}}
            << "INFO|OAuth callback received: velko://oauth-callback/microsoft";
        const QString cancelled = QStringLiteral("The operation couldn’t be completed. (WebAuthenticationSession error 1.)");
        QTest::newRow("cancelled by the user") << false << cancelled << true << failure(cancelled) << "ERROR|OAuth error: " + cancelled;
        QTest::newRow("error without description")
            << false << QString() << false << failure(QStringLiteral("Authentication cancelled or failed")) << "";
    }
    void sheetAnswers()
    {
        QFETCH(bool, redirected);
        QFETCH(QString, text);
        QFETCH(bool, described);
        QFETCH(QJsonObject, expected);
        QFETCH(QString, logLine);
        Fixture f;
        auto pending = f.open(this, kPage);
        QTRY_COMPARE(f.sheet.sheets.size(), size_t(1));
        const auto sheet = f.sheet.sheets.front();
        QCOMPARE(sheet->url, QUrl(kPage));
        QCOMPARE(sheet->scheme, QStringLiteral("velko"));
        // After the wait the call must still be open, because nothing has answered the sheet yet.
        QTest::qWait(20);
        QVERIFY(!pending->result);
        // The sheet's objects are kept while it is open.
        QVERIFY(sheet->alive);
        QCOMPARE(sheet->anchor(), nullptr); // no window is shown in this test

        if (redirected)
            f.sheet.redirect(0, text);
        else
            f.sheet.fail(0, described ? std::optional<QString>(text) : std::nullopt);
        QTRY_VERIFY(pending->result.has_value());
        QCOMPARE(pending->answer(), expected);
        // Once answered, the sheet is released (alive false) but not cancelled, because it ended
        // by itself.
        QTRY_VERIFY(!sheet->alive);
        QVERIFY(!sheet->cancelled);

        if (!logLine.isEmpty()) {
            const QStringList parts = logLine.split(QLatin1Char('|'));
            QCOMPARE(f.log.count(qPrintable(parts[0]), authTarget, parts[1]), 1);
        }
        // The generic failure line appears once for every error answer and never for a redirect.
        QCOMPARE(f.log.count("ERROR", authTarget, QStringLiteral("OAuth authentication failed")), redirected ? 0 : 1);
        QVERIFY2(!f.log.text().contains(QLatin1String("SECRET")), qPrintable(f.log.text()));
    }

    // A 250 ms deadline answers with the timeout text no sooner than that, logs one timeout error,
    // and cancels and releases the sheet.
    void timeoutTakesTheSheetAway()
    {
        Fixture f(250ms);
        auto pending = f.open(this, kPage);
        QTRY_COMPARE(f.sheet.sheets.size(), size_t(1));
        const auto sheet = f.sheet.sheets.front();
        QTRY_VERIFY_WITH_TIMEOUT(pending->result.has_value(), 5000);
        QCOMPARE(pending->answer(), failure(QStringLiteral("Timeout waiting for authentication response")));
        QVERIFY(pending->elapsedMs >= 250);
        QCOMPARE(f.log.count("ERROR", authTarget, QStringLiteral("OAuth session timeout - no response received")), 1);
        // No sign-in page stays open behind the timeout message.
        QTRY_VERIFY(sheet->cancelled);
        QVERIFY(!sheet->alive);

        // The page redirects after all: too late, nobody is answered twice.
        f.sheet.redirect(0, QStringLiteral("velko://oauth-callback/microsoft?token=late"));
        // The wait gives the late redirect time to reach the call, if it wrongly could, before
        // answers is checked.
        QTest::qWait(50);
        QCOMPARE(pending->answers, 1);
        QCOMPARE(pending->answer().value(QLatin1String("success")), QJsonValue(false));
    }

    // Unlike Apple sign-in, a second session does not replace the first. Both sheets stay open,
    // and answering index 1 leaves index 0 waiting until its own error arrives.
    void sessionsSideBySide()
    {
        Fixture f;
        const QString second = QStringLiteral("https://appleid.example.test/auth?state=s2");
        auto first = f.open(this, kPage);
        QTRY_COMPARE(f.sheet.sheets.size(), size_t(1));
        auto other = f.open(this, second);
        QTRY_COMPARE(f.sheet.sheets.size(), size_t(2));
        QCOMPARE(f.sheet.sheets[1]->url, QUrl(second));

        const QString callback = QStringLiteral("velko://oauth-callback/apple?token=t2");
        f.sheet.redirect(1, callback);
        QTRY_VERIFY(other->result.has_value());
        QCOMPARE(other->answer().value(QLatin1String("url")), QJsonValue(callback));
        QTest::qWait(20);
        QVERIFY(!first->result);
        QVERIFY(f.sheet.sheets[0]->alive);

        f.sheet.fail(0, QStringLiteral("cancelled"));
        QTRY_VERIFY(first->result.has_value());
        QCOMPARE(first->answer(), failure(QStringLiteral("cancelled")));
        QCOMPARE(other->answers, 1);
    }

    void closingEndsTheWait()
    {
        Fixture f; // the full 300 s
        auto pending = f.open(this, kPage);
        QTRY_COMPARE(f.sheet.sheets.size(), size_t(1));
        const auto sheet = f.sheet.sheets.front();
        // reset destroys AuthSessions while the bridge and the scripted sheet still exist, as if
        // the host closed.
        f.sessions.reset();
        // The call is answered with the timeout text right away, well within 3 s, not after the
        // 300 s deadline.
        QTRY_VERIFY_WITH_TIMEOUT(pending->result.has_value(), 3000);
        QCOMPARE(pending->answer(), failure(QStringLiteral("Timeout waiting for authentication response")));
        QVERIFY(sheet->cancelled);
        QVERIFY(!sheet->alive);
        // A sheet that answers after the host closed reaches nothing.
        f.sheet.redirect(0, QStringLiteral("velko://oauth-callback/microsoft"));
        QCOMPARE(pending->answers, 1);
    }

    void cancelAnswersAtOnce()
    {
        Fixture f; // the full 300 s
        auto pending = f.open(this, kPage);
        QTRY_COMPARE(f.sheet.sheets.size(), size_t(1));
        // cancel_auth_session ends the waiting session at once with the generic failure text, long
        // before the deadline.
        auto cancel = test::call(f.bridge, this, QStringLiteral("cancel_auth_session"), {});
        QTRY_VERIFY(pending->result.has_value());
        QCOMPARE(pending->answer(), failure(QStringLiteral("Authentication cancelled or failed")));
        QVERIFY(cancel->result.has_value());
        QTRY_VERIFY(f.sheet.sheets.front()->cancelled);
        // The page's late redirect reaches nothing.
        f.sheet.redirect(0, QStringLiteral("velko://oauth-callback/microsoft"));
        QCOMPARE(pending->answers, 1);
    }

    // Only the callback path with the state the page was opened with ends a session; every
    // other velko: address is an ordinary deep link.
    void browserSheetRouting()
    {
        // opener records each page it is asked to open. The lambda counts how often the sheet asks
        // whether deep links can be received, and answers with receiving.
        RecordingOpener opener;
        int receiverChecks = 0;
        bool receiving = true;
        BrowserAuthSheet sheet(&opener, [&] {
            ++receiverChecks;
            return receiving;
        });
        QStringList answers;
        const auto answerInto = [&answers](const QString &name) {
            return [&answers, name](std::optional<QString> callback, std::optional<QString>) {
                answers.append(name + QLatin1Char(' ') + callback.value_or(QString()));
            };
        };

        // Only schemes this application is registered for ever come back.
        QCOMPARE(sheet.start(QUrl(kPage), QStringLiteral("other"), {}, answerInto(QStringLiteral("x"))).failure,
                 AuthSheet::StartFailure::Initialize);
        // With a registered scheme but no receiver, start fails as Start; neither refusal opens a
        // page.
        receiving = false;
        QCOMPARE(sheet.start(QUrl(kPage), QStringLiteral("velko"), {}, answerInto(QStringLiteral("x"))).failure,
                 AuthSheet::StartFailure::Start);
        QVERIFY(opener.calls.isEmpty());
        receiving = true;

        auto a = sheet.start(QUrl(kPage), QStringLiteral("velko"), {}, answerInto(QStringLiteral("a"))).session;
        auto b = sheet.start(QUrl(QStringLiteral("https://b.example.test/x?state=short")), QStringLiteral("velko"), {},
                             answerInto(QStringLiteral("b"))).session;
        auto c = sheet.start(QUrl(QStringLiteral("https://c.example.test/")), QStringLiteral("velko"), {},
                             answerInto(QStringLiteral("c"))).session;
        QVERIFY(a && b && c);
        // Four checks for five starts: the refused velko start and a, b and c each asked, while
        // the 'other' scheme was refused before asking.
        QCOMPARE(receiverChecks, 4);
        // A page with a state of its own keeps it; any other gets a fresh one of 192 bits.
        QCOMPARE(opener.calls.at(0), QStringLiteral("url ") + kPage);
        // b's page has a state of its own, 'short', yet it gets a fresh 32-character state in the
        // same parameter. kPage's state is kept, as the first call shows.
        const QString stateB = stateIn(opener.calls.at(1));
        const QString stateC = stateIn(opener.calls.at(2));
        QVERIFY(opener.calls.at(1).startsWith(QLatin1String("url https://b.example.test/x?state=")));
        QCOMPARE(stateB.size(), 32);
        QCOMPARE(stateC.size(), 32);
        QVERIFY(stateB != stateC);

        const auto callback = [](const QString &path, const QString &state) {
            return QStringLiteral("velko://%1?token=T&tenant_id=7&user_id=9&state=%2").arg(path, state);
        };
        // offer returns true only when the address ends a waiting session. Other schemes, text
        // with no scheme, another path, and a missing, lengthened or unknown state all return
        // false and answer no session.
        QVERIFY(!sheet.offer(QStringLiteral("mailto:someone@example.test")));
        QVERIFY(!sheet.offer(QStringLiteral("no scheme at all")));
        QVERIFY(!sheet.offer(callback(QStringLiteral("evil/x"), kState)));            // another path
        QVERIFY(!sheet.offer(QStringLiteral("velko://oauth-callback/microsoft?token=T"))); // no state
        QVERIFY(!sheet.offer(callback(QStringLiteral("oauth-callback/microsoft"), kState + QLatin1Char('x'))));
        QVERIFY(!sheet.offer(callback(QStringLiteral("oauth-callback/microsoft"), QStringLiteral("short"))));
        QVERIFY(answers.isEmpty());
        // All three sessions are still waiting, because none of the rejected offers took one.
        QCOMPARE(sheet.waitingCount(), 3);

        // Cancelling b removes its state, so a callback carrying stateB is no longer matched.
        b->cancel();
        QVERIFY(!sheet.offer(callback(QStringLiteral("oauth-callback/microsoft"), stateB))); // ended
        // Scheme and path are compared without regard to case: the upper-cased callback carrying
        // c's state is accepted.
        QVERIFY(sheet.offer(callback(QStringLiteral("OAUTH-CALLBACK/microsoft"), stateC).replace(0, 5, QStringLiteral("VELKO"))));
        // Once c has been answered, its state no longer matches, so a second callback with it is
        // refused.
        QVERIFY(!sheet.offer(callback(QStringLiteral("oauth-callback/microsoft"), stateC)));  // once
        // The bare oauth-callback path with kState ends session a, so no segment after that path
        // is needed.
        QVERIFY(sheet.offer(callback(QStringLiteral("oauth-callback"), kState)));
        // Answers arrive in the order of the offers, each carrying the exact address offered,
        // upper case included.
        QCOMPARE(answers, (QStringList{QStringLiteral("c ") + callback(QStringLiteral("OAUTH-CALLBACK/microsoft"), stateC)
                                                                    .replace(0, 5, QStringLiteral("VELKO")),
                                       QStringLiteral("a ") + callback(QStringLiteral("oauth-callback"), kState)}));

        // A session let go before its answer stops waiting too.
        auto d = sheet.start(QUrl(kPage), QStringLiteral("velko"), {}, answerInto(QStringLiteral("d"))).session;
        // Dropping the last handle to a session removes it from the waiting set, leaving none once
        // a and c are answered and b is cancelled.
        d.reset();
        QCOMPARE(sheet.waitingCount(), 0);
    }

    // A full Host listens on a socket in a temporary directory. Opening a session sends the page
    // to the opener and starts the receiver. Deep links handed over through the socket reach the
    // client as 'deep-link' events, and only the matching callback also answers the session.
    void browserSignInThroughTheReceiver()
    {
        QTemporaryDir run;
        const QString socket = run.filePath(QStringLiteral("deeplinks.sock"));
        RecordingOpener *opener = nullptr;
        // quietHostOptions hands back the host's RecordingOpener through the pointer, so the test
        // can read what the host asked to open.
        HostOptions options = test::quietHostOptions(&opener);
        options.deepLinkSocket = socket;
        test::LogCapture log;
        Host host(std::move(options));
        QVERIFY(!host.start());
        QStringList deepLinks;
        host.bridge()->listen(Bridge::mainWindow, QStringLiteral("deep-link"),
                              [&deepLinks](const QJsonValue &payload) { deepLinks.append(payload.toString()); });

        auto pending = test::call(*host.bridge(), this, QStringLiteral("open_auth_session"), request(kPage));
        QTRY_COMPARE(opener->calls, QStringList{QStringLiteral("url ") + kPage});
        // The host did not listen for deep links; the sign-in made it.
        QVERIFY(host.deepLinkReceiver() && host.deepLinkReceiver()->isListening());

        // What the desktop does with the browser's redirect: a launch hands it over.
        const QString callback = QStringLiteral("velko://oauth-callback/microsoft?status=success&token=SECRET-T&tenant_id=7&user_id=9&state=") + kState;
        // A forged callback first: another path, then the right path without the state.
        const QStringList forged{QStringLiteral("velko://evil/x?token=FORGED&tenant_id=1&user_id=1&state=") + kState,
                                 QStringLiteral("velko://oauth-callback/microsoft?token=FORGED&tenant_id=1&user_id=1")};
        // handOver reaches the receiver through the socket; Delivered means the receiver took both
        // addresses. They arrive as ordinary deep links without answering the session.
        QCOMPARE(DeepLinkReceiver::handOver(socket, forged), DeepLinkReceiver::HandOver::Delivered);
        QTRY_COMPARE(deepLinks, forged);
        QTest::qWait(50);
        // After the forged links the session must still be waiting.
        QVERIFY(!pending->result.has_value());
        deepLinks.clear();
        // Only the callback with the right path and kState answers the session, and its full
        // address becomes the answer's url.
        QCOMPARE(DeepLinkReceiver::handOver(socket, {callback}), DeepLinkReceiver::HandOver::Delivered);
        QTRY_VERIFY(pending->result.has_value());
        QCOMPARE(pending->answer(), (QJsonObject{{QStringLiteral("success"), true},
                                                 {QStringLiteral("url"), callback},
                                                 {QStringLiteral("error"), QJsonValue::Null}}));
        // The client still hears it as a deep link, and signs in only once (its own rule).
        QTRY_COMPARE(deepLinks, QStringList{callback});
        QCOMPARE(log.count("INFO", authTarget, QStringLiteral("OAuth callback received: velko://oauth-callback/microsoft")), 1);
        // The log keeps the path of the callback but not its query, so the SECRET token never
        // appears in it.
        QVERIFY(!log.text().contains(QLatin1String("SECRET")));
    }
};

// QTEST_MAIN supplies main() and the application object; the included .moc file holds the
// meta-object code for the Q_OBJECT class above.
QTEST_MAIN(TestAuthSession)
#include "tst_authsession.moc"
