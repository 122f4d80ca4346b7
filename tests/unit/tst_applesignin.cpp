// native_apple_signin: the error-code table, reading the credential (names, e-mail, token
// bytes), failures while building the request, one answer for the latest call only, the
// time limit, the presentation anchor, and this desktop's answer.

#include <QTest>
#include <QWindow>

#include "app/host.h"
#include "commands/hostcommands.h"
#include "platform/test/scriptedsignin.h"
#include "signin/anchor.h"
#include "signin/applesignin.h"
#include "signinfixture.h"
#include "testhost.h"

using namespace velko;
using namespace std::chrono_literals;
using test::appleTarget;

namespace {

// Drives the native_apple_signin host command through a Fixture that registers the host commands
// on a private Bridge, with an AppleSignIn built over a scripted authorizer. Each test makes a
// call, waits until the scripted sheet is recorded, then answers it by index with an error or a
// credential and compares the whole JSON answer and the captured log. Data rows use the kNull
// marker for an absent value, which optional() and jsonOrNull() turn into nullopt or a JSON null.
// Later tests cover a newer call replacing an older one, the deadline, choosing a presentation
// anchor from the key window and the listed windows, and a real Host on this desktop, which
// refuses with a pointer to macOS.
const QString kNull = QStringLiteral("<null>");

// Only the kNull marker becomes nullopt; any other text, the empty string included, stays present.
// The 'padded, empty family' row depends on this, because it passes an empty family name that must
// be dropped by the code under test, not by this helper.
std::optional<QString> optional(const QString &text)
{
    return text == kNull ? std::nullopt : std::optional<QString>(text);
}

// Applies the same marker rule to expected values: kNull becomes a JSON null, so a data row can
// name an absent field and the test can still compare whole objects with QCOMPARE.
QJsonValue jsonOrNull(const QString &text)
{
    return text == kNull ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Builds the answer expected from every failed sign-in: success false, the given error text, and
// each credential field present as JSON null. QJsonObject equality treats a missing key and a null
// key as different, so this also checks that failures keep the full shape of the answer.
QJsonObject failure(const QString &error)
{
    QJsonObject answer{{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
    for (const char *field : {"identity_token", "user_identifier", "email", "full_name", "authorization_code"})
        answer.insert(QLatin1String(field), QJsonValue::Null);
    return answer;
}

// Fills in a fixed user identifier and authorization code, so each test varies only the name, the
// e-mail and the token. The default token carries the SECRET-TOKEN marker, and credentials() later
// checks that this marker never appears in the log.
AppleIdAuthorization credential(std::optional<AppleIdName> name, std::optional<QString> email,
                                std::optional<QByteArray> token = QByteArray("eyJ.identity.SECRET-TOKEN"))
{
    AppleIdAuthorization authorization;
    authorization.credential.user = QStringLiteral("001234.abcd.0001");
    authorization.credential.identityToken = std::move(token);
    authorization.credential.authorizationCode = QByteArray("c0de");
    authorization.credential.email = std::move(email);
    authorization.credential.name = std::move(name);
    return authorization;
}

// Members are built in the order they are declared: the log capture first, then the bridge, the
// scripted authorizer and the AppleSignIn that points at that authorizer. They are destroyed in
// reverse order, so apple is gone before the authorizer and the bridge it uses.
struct Fixture
{
    // By default the deadline is AppleSignIn::defaultDeadline; the timeout test passes 250 ms so
    // that it finishes quickly. The deps carry only the bridge and appleSignIn, which is enough
    // for native_apple_signin to be answered on this bridge.
    explicit Fixture(std::chrono::milliseconds deadline = AppleSignIn::defaultDeadline)
        : apple(std::make_unique<AppleSignIn>(&authorizer, deadline))
    {
        HostCommandDeps deps;
        deps.bridge = &bridge;
        deps.appleSignIn = apple.get();
        registerHostCommands(deps);
    }
    // Sends native_apple_signin with empty arguments. The returned PendingCall fills result once
    // the command answers, and tests wait for that with the QTRY macros.
    std::shared_ptr<test::PendingCall> signIn(QObject *context)
    {
        return test::call(bridge, context, QStringLiteral("native_apple_signin"), {});
    }

    test::LogCapture log;
    Bridge bridge;
    test::ScriptedAppleIdAuthorizer authorizer;
    std::unique_ptr<AppleSignIn> apple;
};

} // namespace

class TestAppleSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives an error code, the description the system attaches (kNull for none) and the
    // error text the client must get. Known codes map to fixed messages, whatever their
    // description. For other codes the description itself becomes the error, as in the 'newer
    // code' row with 1006. When there is no description at all, as in the -7 row, the error is
    // 'Unknown error'.
    void errorCodes_data()
    {
        QTest::addColumn<qlonglong>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("error");

        const QString system = QStringLiteral("The operation couldn’t be completed.");
        QTest::newRow("cancelled") << qlonglong(appleIdError::canceled) << system << "Sign in was cancelled";
        QTest::newRow("invalid response") << qlonglong(appleIdError::invalidResponse) << system << "Invalid response from Apple";
        QTest::newRow("not handled") << qlonglong(appleIdError::notHandled) << system << "Request not handled";
        QTest::newRow("failed") << qlonglong(appleIdError::failed) << system << "Sign in failed";
        QTest::newRow("not interactive") << qlonglong(appleIdError::notInteractive) << kNull << "Not interactive";
        QTest::newRow("unknown") << qlonglong(appleIdError::unknown) << "Something odd" << "Something odd";
        QTest::newRow("newer code") << qlonglong(1006) << "Matched an excluded credential" << "Matched an excluded credential";
        QTest::newRow("no description") << qlonglong(-7) << kNull << "Unknown error";
    }
    void errorCodes()
    {
        QFETCH(qlonglong, code);
        QFETCH(QString, description);
        QFETCH(QString, error);
        Fixture f;
        auto pending = f.signIn(this);
        // fail and authorize pick a sheet by its index, so the sheet must be recorded before index
        // 0 can be answered.
        QTRY_COMPARE(f.authorizer.sheets.size(), size_t(1));
        f.authorizer.fail(0, AppleIdError{code, optional(description)});
        QTRY_VERIFY(pending->result.has_value());
        QCOMPARE(pending->answer(), failure(error));

        // The log falls back to 'Unknown error' whenever there is no description, even where the
        // client gets a fixed message. For example, the 'not interactive' row logs its code with
        // 'Unknown error' but answers 'Not interactive'.
        const QString logged = description == kNull ? QStringLiteral("Unknown error") : description;
        const int codeLine = f.log.indexOf("ERROR", appleTarget, QStringLiteral("Apple Sign In error (code %1): %2").arg(code).arg(logged));
        QVERIFY2(codeLine >= 0, qPrintable(f.log.text()));
        // The error line must come before the completion line, so the code is logged before
        // success=false is reported.
        QVERIFY(codeLine < f.log.indexOf("INFO", appleTarget, QStringLiteral("Apple Sign In completed: success=false")));
    }

    // The name is split into a given part and a family part, and hasName says whether a name
    // object exists at all. A null QByteArray means no token, while an empty but non-null one
    // would still be a token. The expected full name joins the trimmed, non-empty parts with one
    // space, and it is null when no part is left. For example, '  Anne ' with an empty family name
    // gives 'Anne', and two empty parts give null.
    void credentials_data()
    {
        QTest::addColumn<bool>("hasName");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("token"); // null: absent
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("identityToken");

        const QByteArray token("eyJ.identity.SECRET-TOKEN");
        QTest::newRow("given and family") << true << "Anne" << "Holm" << "anne@holm.dk" << token << "Anne Holm" << QString::fromUtf8(token);
        QTest::newRow("given only") << true << "Anne" << kNull << "anne@holm.dk" << token << "Anne" << QString::fromUtf8(token);
        QTest::newRow("family only") << true << kNull << "Holm" << "anne@holm.dk" << token << "Holm" << QString::fromUtf8(token);
        QTest::newRow("padded, empty family") << true << "  Anne " << "" << "anne@holm.dk" << token << "Anne" << QString::fromUtf8(token);
        QTest::newRow("empty components") << true << "" << "" << kNull << token << kNull << QString::fromUtf8(token);
        QTest::newRow("no name, no e-mail") << false << kNull << kNull << kNull << token << kNull << QString::fromUtf8(token);
        // A token that is not valid UTF-8 comes back as a null identity_token, while the names
        // with non-ASCII letters still pass through whole.
        QTest::newRow("token not UTF-8") << true << "Søren" << "Ærø" << "s@x.dk" << QByteArray("\xff\xfe\xfd") << "Søren Ærø" << kNull;
        QTest::newRow("no token") << false << kNull << kNull << "s@x.dk" << QByteArray() << kNull << kNull;
    }
    void credentials()
    {
        QFETCH(bool, hasName);
        QFETCH(QString, given);
        QFETCH(QString, family);
        QFETCH(QString, email);
        QFETCH(QByteArray, token);
        QFETCH(QString, fullName);
        QFETCH(QString, identityToken);
        Fixture f;
        auto pending = f.signIn(this);
        QTRY_COMPARE(f.authorizer.sheets.size(), size_t(1));
        // With hasName false the name stays nullopt. This is different from a name that exists but
        // whose parts are absent or empty, although both end up as a null full_name.
        std::optional<AppleIdName> name;
        if (hasName)
            name = AppleIdName{optional(given), optional(family)};
        // Whether the token column is null decides between passing no token and passing the bytes.
        f.authorizer.authorize(0, credential(name, optional(email), token.isNull() ? std::nullopt : std::optional<QByteArray>(token)));
        QTRY_VERIFY(pending->result.has_value());

        // Success answers also carry every key, with error present as JSON null.
        const QJsonObject expected{{QStringLiteral("success"), true},
                                   {QStringLiteral("identity_token"), jsonOrNull(identityToken)},
                                   {QStringLiteral("user_identifier"), QStringLiteral("001234.abcd.0001")},
                                   {QStringLiteral("email"), jsonOrNull(email)},
                                   {QStringLiteral("full_name"), jsonOrNull(fullName)},
                                   {QStringLiteral("authorization_code"), QStringLiteral("c0de")},
                                   {QStringLiteral("error"), QJsonValue::Null}};
        QCOMPARE(pending->answer(), expected);

        // The log reports whether a token was present by whether it could be read. The non-UTF-8
        // row therefore logs false, although bytes were supplied.
        const bool tokenRead = identityToken != kNull;
        const QStringList lines{QStringLiteral("Apple Sign In: didCompleteWithAuthorization called"),
                                    QStringLiteral("Apple Sign In: User identifier: 001234.abcd.0001"),
                                    QStringLiteral("Apple Sign In: Identity token present: ") + (tokenRead ? QLatin1String("true") : QLatin1String("false")),
                                    QStringLiteral("Apple Sign In: Authorization code present: true"),
                                    QStringLiteral("Apple Sign In: Email: ") + (email == kNull ? QStringLiteral("none") : email),
                                    QStringLiteral("Apple Sign In: Full name: ") + (fullName == kNull ? QStringLiteral("none") : fullName),
                                    QStringLiteral("Apple Sign In completed: success=true")};
        // Each line must appear exactly once under the Apple target; a missing e-mail or name is
        // logged as 'none'.
        for (const QString &line : lines)
            QVERIFY2(f.log.count("INFO", appleTarget, line) == 1, qPrintable(line + QLatin1Char('\n') + f.log.text()));
        // The token itself never reaches the log.
        QVERIFY(!f.log.text().contains(QLatin1String("SECRET-TOKEN")));
    }

    // For both kinds that are not an Apple ID credential, the authorization still carries a name
    // and an e-mail. The kind alone decides the failure text and the single error line, and those
    // fields do not reach the answer.
    void credentialOfAnotherKind()
    {
        for (const auto &[kind, error, line] :
             {std::tuple{AppleIdAuthorization::Kind::NoCredential, "No credential received", "Apple Sign In: No credential in authorization"},
              std::tuple{AppleIdAuthorization::Kind::OtherCredential, "Invalid credential type",
                         "Apple Sign In: Credential is not ASAuthorizationAppleIDCredential"}}) {
            // A fresh Fixture in each pass keeps the two cases' sheets and logs apart.
            Fixture f;
            auto pending = f.signIn(this);
            QTRY_COMPARE(f.authorizer.sheets.size(), size_t(1));
            AppleIdAuthorization authorization = credential(AppleIdName{QStringLiteral("A"), {}}, QStringLiteral("a@b.dk"));
            authorization.kind = kind;
            f.authorizer.authorize(0, authorization);
            QTRY_VERIFY(pending->result.has_value());
            QCOMPARE(pending->answer(), failure(QLatin1String(error)));
            QCOMPARE(f.log.count("ERROR", appleTarget, QLatin1String(line)), 1);
        }
    }

    // failAt names the build step that the scripted authorizer breaks on the next request. Each
    // step has its own log line and a shorter error for the client. The 'performed' row breaks
    // nothing and takes the test's success branch.
    void buildingTheRequest_data()
    {
        QTest::addColumn<int>("failAt"); // -1: every step works
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("error");

        using Step = AppleIdAuthorizer::Step;
        QTest::newRow("provider") << int(Step::Provider) << "Failed to create ASAuthorizationAppleIDProvider" << "Failed to create Apple ID provider";
        QTest::newRow("request") << int(Step::Request) << "Failed to create authorization request" << "Failed to create authorization request";
        QTest::newRow("controller") << int(Step::Controller) << "Failed to create ASAuthorizationController" << "Failed to create authorization controller";
        QTest::newRow("delegate") << int(Step::Delegate) << "Failed to create delegate instance" << "Failed to create delegate instance";
        QTest::newRow("performed") << -1 << "" << "";
    }
    // When a step fails, the call must be answered at once with no sheet recorded and no
    // 'Performing' line. When nothing fails, the progress lines must follow the start line in the
    // listed order, and the call stays open.
    void buildingTheRequest()
    {
        QFETCH(int, failAt);
        QFETCH(QString, logLine);
        QFETCH(QString, error);
        Fixture f;
        if (failAt >= 0)
            f.authorizer.failNextAt = AppleIdAuthorizer::Step(failAt);
        auto pending = f.signIn(this);
        const QStringList progress{QStringLiteral("Apple Sign In: Set requested scopes (fullName, email)"),
                                   QStringLiteral("Apple Sign In: Delegate and presentation context provider set"),
                                   QStringLiteral("Apple Sign In: Performing authorization request...")};
        if (failAt < 0) {
            QTRY_COMPARE(f.authorizer.sheets.size(), size_t(1));
            // Each index must be greater than the one before it, which proves the order of the
            // lines and not only that they are there.
            int previous = f.log.indexOf("INFO", appleTarget, QStringLiteral("Starting native Apple Sign In flow"));
            QVERIFY(previous >= 0);
            for (const QString &line : progress) {
                const int at = f.log.indexOf("INFO", appleTarget, line);
                QVERIFY2(at > previous, qPrintable(line));
                previous = at;
            }
            // Nothing answers the sheet in this branch, so the call must still be waiting.
            QVERIFY(!pending->result);
            // The sheet asks the host for its anchor: no window is shown in this test.
            QCOMPARE(f.authorizer.sheets[0]->handlers.anchor(), nullptr);
            QCOMPARE(f.log.count("WARN", appleTarget, QStringLiteral("Apple Sign In: No windows available for presentation anchor")), 1);
            return;
        }
        QTRY_VERIFY(pending->result.has_value());
        // The bound is far below the deadline, so only an immediate failure passes.
        QVERIFY(pending->elapsedMs < 2000);
        QCOMPARE(pending->answer(), failure(error));
        QCOMPARE(f.log.count("ERROR", appleTarget, logLine), 1);
        QVERIFY(f.authorizer.sheets.empty());
        // The request is never performed.
        QCOMPARE(f.log.count("INFO", appleTarget, progress.last()), 0);
    }

    // With the full deadline, the first call can only end within 3 s because the second call
    // replaced it. It is answered with the timeout text, its sheet is cancelled and released, and
    // a second sheet opens for the newer call.
    void newerCallSupersedesTheOlder()
    {
        Fixture f; // the full 120 s
        auto first = f.signIn(this);
        QTRY_COMPARE(f.authorizer.sheets.size(), size_t(1));
        // The handle to the first sheet is kept so that its flags can still be read after the
        // second sheet is added.
        const auto firstSheet = f.authorizer.sheets.front();
        auto second = f.signIn(this);
        QTRY_VERIFY_WITH_TIMEOUT(first->result.has_value(), 3000);
        QCOMPARE(first->answer(), failure(QStringLiteral("Timeout waiting for Apple Sign In response")));
        QTRY_COMPARE(f.authorizer.sheets.size(), size_t(2));
        QTRY_VERIFY(firstSheet->cancelled);
        QVERIFY(!firstSheet->alive);

        // The older sheet answers late: dropped, it does not answer the newer call.
        f.authorizer.fail(0, AppleIdError{appleIdError::canceled, std::nullopt});
        // The short wait gives an answer sent to the wrong call time to arrive before the test
        // checks that none did.
        QTest::qWait(50);
        QVERIFY(!second->result);
        QVERIFY(f.authorizer.sheets[1]->alive);

        f.authorizer.authorize(1, credential(AppleIdName{QStringLiteral("Anne"), QStringLiteral("Holm")}, QStringLiteral("anne@holm.dk")));
        QTRY_VERIFY(second->result.has_value());
        QCOMPARE(second->answer().value(QLatin1String("full_name")), QJsonValue(QStringLiteral("Anne Holm")));
        // answers counts deliveries, and the first call received exactly one: the timeout.
        QCOMPARE(first->answers, 1);
    }

    // The second call comes before the first sheet may have been recorded. So the test requires
    // only that every sheet except the last is cancelled, and that answering the last sheet
    // reaches the second call.
    void callsInQuickSuccession()
    {
        Fixture f;
        auto first = f.signIn(this);
        auto second = f.signIn(this);
        QTRY_VERIFY_WITH_TIMEOUT(first->result.has_value(), 3000);
        QCOMPARE(first->answer(), failure(QStringLiteral("Timeout waiting for Apple Sign In response")));
        // Whether the first sheet got to show depends on timing; the newer call gets the
        // answer of the sheet that is left, and any other sheet was taken away.
        QTRY_VERIFY(!f.authorizer.sheets.empty());
        QTest::qWait(50);
        // The bound i + 1 < size leaves out the last sheet, which is kept for the newer call; the
        // check at 279 makes sure the list is not empty.
        for (size_t i = 0; i + 1 < f.authorizer.sheets.size(); ++i)
            QVERIFY(f.authorizer.sheets[i]->cancelled);
        // Cancelling the remaining sheet gives 'Sign in was cancelled', the same text as the
        // canceled row of the error table.
        f.authorizer.fail(f.authorizer.sheets.size() - 1, AppleIdError{appleIdError::canceled, std::nullopt});
        QTRY_VERIFY(second->result.has_value());
        QCOMPARE(second->answer(), failure(QStringLiteral("Sign in was cancelled")));
    }

    // With a 250 ms deadline the answer comes no sooner than that, one timeout error is logged,
    // and the sheet is cancelled. A credential that arrives afterwards must not produce a second
    // answer.
    void timeoutTakesTheSheetAway()
    {
        Fixture f(250ms);
        auto pending = f.signIn(this);
        QTRY_COMPARE(f.authorizer.sheets.size(), size_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(pending->result.has_value(), 5000);
        QVERIFY(pending->elapsedMs >= 250);
        QCOMPARE(pending->answer(), failure(QStringLiteral("Timeout waiting for Apple Sign In response")));
        QCOMPARE(f.log.count("ERROR", appleTarget, QStringLiteral("Apple Sign In timeout - no response received")), 1);
        QTRY_VERIFY(f.authorizer.sheets[0]->cancelled);
        f.authorizer.authorize(0, credential(std::nullopt, std::nullopt));
        // The 20 ms wait lets a stray second answer arrive before answers is checked.
        QTest::qWait(20);
        QCOMPARE(pending->answers, 1);
    }

    // chosen encodes the expected window: 1 is the key window and 2 is the first listed window.
    // Both users prefer the key window, then the first listed window, then none. Only the Apple
    // Sign In user logs every choice; the session sheet logs only when it finds no window.
    void presentationAnchor_data()
    {
        QTest::addColumn<bool>("apple");
        QTest::addColumn<bool>("keyWindow");
        QTest::addColumn<int>("windows");
        QTest::addColumn<int>("chosen"); // 0 none, 1 the key window, 2 the first window
        QTest::addColumn<QString>("logLine"); // "LEVEL|message", or empty: nothing logged

        QTest::newRow("apple, key window") << true << true << 2 << 1 << "INFO|Apple Sign In: Using key window as presentation anchor";
        QTest::newRow("apple, windows") << true << false << 2 << 2 << "INFO|Apple Sign In: Using first window as presentation anchor";
        QTest::newRow("apple, none") << true << false << 0 << 0 << "WARN|Apple Sign In: No windows available for presentation anchor";
        QTest::newRow("sheet, key window") << false << true << 1 << 1 << "";
        QTest::newRow("sheet, windows") << false << false << 2 << 2 << "";
        QTest::newRow("sheet, none") << false << false << 0 << 0
                                     << "WARN|ASWebAuthenticationSession: No windows available for presentation anchor";
    }
    void presentationAnchor()
    {
        QFETCH(bool, apple);
        QFETCH(bool, keyWindow);
        QFETCH(int, windows);
        QFETCH(int, chosen);
        QFETCH(QString, logLine);
        test::LogCapture log;
        QWindow key, first, second;
        QList<QWindow *> list{&first, &second};
        // mid(0, windows) keeps the first windows entries: 0 gives an empty list and 2 keeps both.
        list = list.mid(0, windows);
        const AnchorUser user = apple ? AnchorUser::AppleSignIn : AnchorUser::AuthSession;
        // Calling choosePresentationAnchor directly with a key window and a list means no real
        // window has to be shown.
        QWindow *anchor = choosePresentationAnchor(user, keyWindow ? &key : nullptr, list);
        QCOMPARE(anchor, chosen == 0 ? nullptr : chosen == 1 ? &key : &first);
        if (logLine.isEmpty()) {
            QVERIFY(log.lines().isEmpty());
        } else {
            const QStringList parts = logLine.split(QLatin1Char('|'));
            // The log target follows the user: appleTarget for Apple Sign In and authTarget for
            // the session sheet.
            QCOMPARE(log.count(qPrintable(parts[0]), apple ? appleTarget : test::authTarget, parts[1]), 1);
        }
    }

    // presentationAnchor works from real windows. A window that has not been shown gives nullptr,
    // a shown one becomes the anchor, and once hidden it is passed over, which makes the session
    // user log one warning.
    void hiddenWindowIsNoAnchor()
    {
        test::LogCapture log;
        QWindow window;
        QCOMPARE(velko::presentationAnchor(AnchorUser::AppleSignIn), nullptr);
        window.show();
        // Polls until the window reports that it is visible before it is expected as the anchor.
        QTRY_VERIFY(window.isVisible());
        QCOMPARE(velko::presentationAnchor(AnchorUser::AppleSignIn), &window);
        window.hide();
        QCOMPARE(velko::presentationAnchor(AnchorUser::AuthSession), nullptr);
        QCOMPARE(log.count("WARN", test::authTarget, QStringLiteral("ASWebAuthenticationSession: No windows available for presentation anchor")), 1);
    }

    // Here a real Host answers the command. The bridge call succeeds, but the answer is a failure
    // whose error mentions macOS. Comparing it with failure() built from its own error text checks
    // the shape of the answer while leaving the exact wording free.
    void thisDesktopSendsTheClientToTheWeb()
    {
        HostOptions options = test::quietHostOptions();
        Host host(std::move(options));
        // start() must return a value that converts to false before any call is made.
        QVERIFY(!host.start());
        auto pending = test::call(*host.bridge(), this, QStringLiteral("native_apple_signin"), {});
        QTRY_VERIFY(pending->result.has_value());
        QVERIFY(pending->result->ok);
        const QJsonObject answer = pending->answer();
        QCOMPARE(answer, failure(answer.value(QLatin1String("error")).toString()));
        QVERIFY(answer.value(QLatin1String("error")).toString().contains(QLatin1String("only available on macOS")));
    }
};

// QTEST_MAIN supplies main() and the application object that the QWindow tests need; the included
// .moc file holds the meta-object code for the Q_OBJECT class above.
QTEST_MAIN(TestAppleSignIn)
#include "tst_applesignin.moc"
