// The browser sign-in of this desktop from end to end: `velko --invoke open_auth_session`
// opens the service's consent page in "the browser" (a simulated one, found as xdg-open),
// the browser accepts and follows the redirect to the velko: address, the desktop's scheme
// handler (velko itself) hands it to the waiting instance, and the command answers it.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "testservice.h"

// Velko, the service and the simulated browser run as separate processes; the only links between
// them are the environment built here, the xdg-open shim on PATH and the log files the test reads
// back.
class TestBrowserSignIn : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    velko::test::TestService m_service;
    QNetworkAccessManager m_nam;

    // Every per-user location points into the temporary home, so the child's config, state,
    // runtime and temporary files stay out of the real user's. PATH puts the shim's folder first
    // so xdg-open resolves to it. The display and BROWSER variables of the calling session are
    // dropped.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.filePath(".config"));
        env.insert("XDG_STATE_HOME", m_home.filePath(".local/state"));
        env.insert("XDG_RUNTIME_DIR", m_home.filePath("run"));
        // The deep-link socket lies in the temporary folder: this test's own.
        env.insert("TMPDIR", m_home.filePath("tmp"));
        env.insert("PATH", m_home.filePath("bin") + ":" + env.value("PATH"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The simulated browser hands non-web addresses to this program, so velko itself plays the
        // desktop's scheme handler.
        env.insert("VELKO_SCHEME_HANDLER", VELKO_BINARY);
        env.insert("SIMBROWSER_LOG", m_home.filePath("browser.log"));
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("BROWSER");
        return env;
    }

    // Polls for up to 10 s and returns status -1 with an empty body on timeout. `deleteLater` only
    // takes effect once an event loop runs, so reading the reply after it in this same call is
    // still valid.
    QPair<int, QByteArray> get(const QUrl &url, const QByteArray &token = {})
    {
        QNetworkRequest request(url);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = m_nam.get(request);
        const bool done = QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
        reply->deleteLater();
        if (!done)
            return {-1, {}};
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

private Q_SLOTS:
    // The runtime folder gets owner-only permissions, as XDG_RUNTIME_DIR requires. If the service
    // fails to start, the failure message shows its log.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        for (const char *dir : {"run", "tmp", "bin"})
            QVERIFY(QDir().mkpath(m_home.filePath(dir)));
        QFile::setPermissions(m_home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile shim(m_home.filePath("bin/xdg-open"));
        QVERIFY(shim.open(QIODevice::WriteOnly));
        // The shim execs the simulator with every argument it received, so the browser gets the
        // exact address velko opened.
        shim.write("#!/bin/sh\nexec '" SIMBROWSER "' \"$@\"\n");
        shim.close();
        QVERIFY(shim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY2(m_service.start(VELKO_SERVICE), m_service.log().constData());
    }

    void consentPageAnswersTheCallback()
    {
        // The service answers with JSON whose `auth_url` must be a consent page carrying a state
        // parameter. That state is the one the callback later has to match.
        const auto [status, body] = get(QUrl(m_service.origin() + "/api/oauth/microsoft/authorize?flow=login&platform=desktop"));
        QCOMPARE(status, 200);
        const QString consent = QJsonDocument::fromJson(body).object().value("auth_url").toString();
        QVERIFY2(consent.contains("/api/oauth/microsoft/consent?state="), body.constData());

        QProcess velko;
        velko.setProcessEnvironment(environment());
        // The command argument is a single compact JSON string of the form
        // {"request":{"url":…,"callback_url_scheme":"velko"}}.
        const QJsonObject request{{"request", QJsonObject{{"url", consent}, {"callback_url_scheme", "velko"}}}};
        velko.start(VELKO_BINARY, {"--invoke", "open_auth_session", QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))});
        // The 60 s limit covers the whole round trip: consent page, form post, redirect and
        // handler hand-over.
        QVERIFY(velko.waitForFinished(60000));
        const QByteArray out = velko.readAllStandardOutput();
        const QByteArray log = velko.readAllStandardError();
        const auto browserLog = [this] {
            QFile f(m_home.filePath("browser.log"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // On failure the message shows velko's stderr followed by the browser's step log.
        QVERIFY2(velko.exitCode() == 0, QByteArray(log + "\n" + browserLog()).constData());

        const QJsonObject answer = QJsonDocument::fromJson(out).object();
        QCOMPARE(answer.value("success"), QJsonValue(true));
        QCOMPARE(answer.value("error"), QJsonValue(QJsonValue::Null));
        const QUrl callback(answer.value("url").toString());
        QCOMPARE(callback.scheme(), QStringLiteral("velko"));
        QCOMPARE(callback.host() + callback.path(), QStringLiteral("oauth-callback/microsoft"));
        const QUrlQuery query(callback);
        QCOMPARE(query.queryItemValue("status"), QStringLiteral("success"));
        // The token is fully decoded so it can go straight into a Bearer header.
        const QString token = query.queryItemValue("token", QUrl::FullyDecoded);
        QVERIFY(!token.isEmpty());

        // The browser went the whole way: page, consent, redirect, handler (which may end
        // just after the answer).
        QTRY_VERIFY_WITH_TIMEOUT(browserLog().contains("handler exit"), 10000);
        // The log is read again after the wait so the checks see the handler's exit line.
        const QByteArray browser = browserLog();
        // These lines match the simulator's trace format "METHOD path status".
        QVERIFY2(browser.contains("GET /api/oauth/microsoft/consent 200") && browser.contains("POST /api/oauth/microsoft/consent 302")
                     && browser.contains("handler exit 0"),
                 browser.constData());
        // The answer carries a live session.
        const auto [profileStatus, profile] = get(QUrl(m_service.origin() + "/api/auth/profile"), token.toUtf8());
        // A 200 profile answer for this token shows the session is real on the service, not just a
        // well-formed address.
        QCOMPARE(profileStatus, 200);
        QVERIFY(profile.contains("demo@velko.example"));

        // Logged without the query; the same address also went out as a deep link.
        QVERIFY2(log.contains("INFO velko_desktop_lib::auth_session::macos: OAuth callback received: velko://oauth-callback/microsoft\n"),
                 log.constData());
        // The forwarded deep link is logged without its query, like the callback line above.
        QVERIFY(log.contains("Forwarding deep link URL: velko://oauth-callback/microsoft\n"));
        QVERIFY(!log.contains(token.toUtf8()));
        // Printing the log on failure is harmless here, because this check fails exactly when a
        // state value would be in it.
        QVERIFY2(!log.contains("state="), log.constData());
        QVERIFY(!log.contains("refresh_token"));
    }
};

QTEST_GUILESS_MAIN(TestBrowserSignIn)
#include "tst_browser_signin.moc"
