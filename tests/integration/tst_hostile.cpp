// The desktop host against a hostile local user: a deep-link socket of another user gets
// no addresses, a forged callback during a browser sign-in answers nothing, and a second
// launch brings the first instance's window back instead of starting another instance.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/host.h"
#include "deeplinks/deeplinks.h"
#include "bridge.h"
#include "testhost.h"

using namespace velko;

namespace {

constexpr uid_t nobody = 65534;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

    // A private runtime folder per case, so that no case meets another's socket.
    QString runtimeFolder(const QString &name) const
    {
        const QString folder = m_home.filePath(QStringLiteral("run-") + name);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return folder;
    }

    QProcessEnvironment environment(const QString &runtime) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral(".local/state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("PATH"), m_home.filePath(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("OPENED_LOG"), m_home.filePath(QStringLiteral("opened.txt")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    int launch(const QString &runtime, const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(environment(runtime));
        p.start(QStringLiteral(VELKO_BINARY), args);
        if (!p.waitForFinished(20000)) {
            p.kill();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("bin"))));
        // The "browser": notes the address it was asked to open.
        QFile shim(m_home.filePath(QStringLiteral("bin/xdg-open")));
        QVERIFY(shim.open(QIODevice::WriteOnly));
        shim.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$OPENED_LOG\"\n");
        shim.close();
        QVERIFY(shim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // A listener of another user where the user's socket belongs: the launch hands it
    // nothing (not a byte), and the launch carries on as the user's own instance.
    void socketOfAnotherUserGetsNothing()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to listen as another user; tst_deeplinks simulates the owner check");
        const QString runtime = runtimeFolder(QStringLiteral("planted"));
        // Their own folder, somewhere they can reach (our home is closed to them).
        QTemporaryDir theirDir(QDir::tempPath() + QStringLiteral("/velko-other-user-XXXXXX"));
        QVERIFY(theirDir.isValid());
        const QString theirs = theirDir.path();
        QCOMPARE(::chown(QFile::encodeName(theirs).constData(), nobody, nobody), 0);
        const QByteArray socketPath = QFile::encodeName(theirs + QStringLiteral("/sock"));
        const QByteArray receivedPath = QFile::encodeName(theirs + QStringLiteral("/received"));

        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t listener = ::fork();
        QVERIFY(listener >= 0);
        if (listener == 0) {
            // The other user: listens and keeps whatever arrives.
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(2);
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
            if (::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(s, 4) != 0)
                ::_exit(3);
            const int out = ::open(receivedPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            [[maybe_unused]] auto w = ::write(ready[1], "r", 1);
            ::alarm(60);
            for (;;) {
                const int c = ::accept(s, nullptr, nullptr);
                if (c < 0)
                    continue;
                char buffer[4096];
                ssize_t n;
                while ((n = ::read(c, buffer, sizeof buffer)) > 0)
                    [[maybe_unused]] auto written = ::write(out, buffer, size_t(n));
                ::close(c);
            }
        }
        ::close(ready[1]);
        char c = 0;
        // Nothing read: the other user could not listen (the child ended).
        QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
        ::close(ready[0]);
        // Planted where this user's socket goes.
        const QString mine = runtime + QStringLiteral("/velko-deeplinks.sock");
        QCOMPARE(::rename(socketPath.constData(), QFile::encodeName(mine).constData()), 0);

        QProcess app;
        app.setProcessEnvironment(environment(runtime));
        app.start(QStringLiteral(VELKO_BINARY), {QStringLiteral("velko://oauth-callback/microsoft?token=SECRET&refresh_token=R")});
        const QString log = m_home.filePath(QStringLiteral(".local/state/velko/Velko AI.log"));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains("started"), 20000);
        app.terminate();
        QVERIFY(app.waitForFinished(10000));
        ::kill(listener, SIGKILL);
        ::waitpid(listener, nullptr, 0);

        QVERIFY2(readAll(QFile::decodeName(receivedPath)).isEmpty(), readAll(QFile::decodeName(receivedPath)).constData());
        const QByteArray output = app.readAllStandardError() + app.readAllStandardOutput() + readAll(log);
        QVERIFY2(output.contains("belongs to another user (65534); nothing was handed over"), output.constData());
        QVERIFY(output.contains("Replacing a deep-link socket of another user (65534)"));
        QVERIFY(!output.contains("SECRET"));
    }

    // While a browser sign-in waits, other programs of the user open velko: addresses of
    // their choosing; only the callback with the page's state answers the sign-in.
    void forgedCallbackAnswersNothing()
    {
        const QString runtime = runtimeFolder(QStringLiteral("signin"));
        QFile::remove(m_home.filePath(QStringLiteral("opened.txt")));
        QProcess signIn;
        signIn.setProcessEnvironment(environment(runtime));
        const QJsonObject request{{QStringLiteral("request"), QJsonObject{{QStringLiteral("url"), QStringLiteral("https://login.example.test/consent")},
                                                                         {QStringLiteral("callback_url_scheme"), QStringLiteral("velko")}}}};
        signIn.start(QStringLiteral(VELKO_BINARY), {QStringLiteral("--invoke"), QStringLiteral("open_auth_session"),
                                                    QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))});
        QTRY_VERIFY_WITH_TIMEOUT(readAll(m_home.filePath(QStringLiteral("opened.txt"))).contains("state="), 20000);
        const QUrl page(QString::fromUtf8(readAll(m_home.filePath(QStringLiteral("opened.txt"))).trimmed()));
        const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"));
        QVERIFY(state.size() >= 22);

        const QString forged = QStringLiteral("token=FORGED&tenant_id=66&user_id=66");
        const QStringList forgeries{QString(QStringLiteral("velko://evil/x?") + forged + QStringLiteral("&state=") + state),
                                    QString(QStringLiteral("velko://oauth-callback/microsoft?") + forged),
                                    QString(QStringLiteral("velko://oauth-callback/microsoft?") + forged + QStringLiteral("&state=x") + state)};
        for (const QString &address : forgeries) {
            QCOMPARE(launch(runtime, {address}), 0); // handed over to the waiting instance
        }
        QTest::qWait(200);
        QCOMPARE(signIn.state(), QProcess::Running);

        QCOMPARE(launch(runtime, {QString(QStringLiteral("velko://oauth-callback/microsoft?token=GOOD&tenant_id=7&user_id=9&state=") + state)}), 0);
        QVERIFY(signIn.waitForFinished(20000));
        const QJsonObject answer = QJsonDocument::fromJson(signIn.readAllStandardOutput()).object();
        QCOMPARE(answer.value(QStringLiteral("success")), QJsonValue(true));
        const QString url = answer.value(QStringLiteral("url")).toString();
        QVERIFY2(url.contains(QLatin1String("token=GOOD")) && !url.contains(QLatin1String("FORGED")), qPrintable(url));
    }

    // Through the real socket: a plain second launch ends at once and the first instance's
    // hidden window shows again; an address of another scheme is passed for the client's
    // check instead of starting an instance nobody checks.
    void secondLaunchShowsTheFirst()
    {
        const QString runtime = runtimeFolder(QStringLiteral("second"));
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        HostOptions options = test::quietHostOptions();
        options.receiveDeepLinks = true;
        options.deepLinkSocket.clear(); // the user's own place
        Host host(std::move(options));
        QVERIFY(!host.start().has_value());
        QStringList deepLinks;
        host.bridge()->listen(Bridge::mainWindow, QStringLiteral("deep-link"),
                              [&deepLinks](const QJsonValue &payload) { deepLinks.append(payload.toString()); });
        QVERIFY(host.deepLinkReceiver()->isListening());
        QVERIFY(!host.mainWindow()->isVisible());

        QCOMPARE(launch(runtime, {}), 0);
        QTRY_VERIFY(host.mainWindow()->isVisible());
        QVERIFY(deepLinks.isEmpty());

        host.mainWindow()->hide();
        QCOMPARE(launch(runtime, {QStringLiteral("javascript:alert(1)")}), 0);
        QTRY_COMPARE(deepLinks, QStringList{QStringLiteral("javascript:alert(1)")});
        QTRY_VERIFY(host.mainWindow()->isVisible());
        qunsetenv("XDG_RUNTIME_DIR");
    }
};

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
