// The velko executable from outside: the diagnostic mode and the hand-over of a launch
// address to the running instance.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each case runs the velko binary as a child process in an isolated home, with the offscreen
// platform and no display.
class TestCli : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.filePath(".config"));
        env.insert("XDG_STATE_HOME", m_home.filePath(".local/state"));
        env.insert("XDG_RUNTIME_DIR", m_home.filePath("run"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        return env;
    }

    struct Run
    {
        int code;
        QByteArray out;
        QByteArray err;
    };
    // A timeout yields code -1 and the error text "timed out", so a hang shows up in the failing
    // comparison.
    Run invoke(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(VELKO_BINARY, args);
        if (!p.waitForFinished(20000))
            return {-1, {}, "timed out"};
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QDir().mkpath(m_home.filePath("run"));
        QFile::setPermissions(m_home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // "../a.txt" ends up as a.txt directly in Downloads under the temporary home, so the leading
    // path is not followed. The same name again yields "a (2).txt". The result is printed as a
    // JSON string.
    void diagnosticMode()
    {
        const QString downloads = m_home.filePath("Downloads");
        Run first = invoke({"--invoke", "save_file_to_downloads", R"({"filename":"../a.txt","data":[104,105]})"});
        QCOMPARE(first.code, 0);
        QCOMPARE(first.out.trimmed(), QByteArray("\"" + QDir(downloads).filePath("a.txt").toUtf8() + "\""));
        Run second = invoke({"--invoke", "save_file_to_downloads", R"({"filename":"../a.txt","data":[104,105]})"});
        QCOMPARE(second.out.trimmed(), QByteArray("\"" + QDir(downloads).filePath("a (2).txt").toUtf8() + "\""));

        // 256 does not fit in a byte. The command fails with code 1, prints nothing on stdout,
        // names the command and the field on stderr, and writes no file.
        Run rejected = invoke({"--invoke", "save_file_to_downloads", R"({"filename":"x","data":[256]})"});
        QCOMPARE(rejected.code, 1);
        QVERIFY(rejected.out.isEmpty());
        QVERIFY(rejected.err.contains("save_file_to_downloads") && rejected.err.contains("data"));
        QVERIFY(!QFile::exists(QDir(downloads).filePath("x")));

        Run version = invoke({"--invoke", "get_app_version"});
        QCOMPARE(version.code, 0);
        // The output is compared byte for byte, including the trailing newline.
        QCOMPARE(version.out, QByteArray("\"1.0.3\"\n"));

        Run unknown = invoke({"--invoke", "no_such_command"});
        QCOMPARE(unknown.code, 1);

        // No Apple sheet on this desktop: the answer sends the sign-in screen to the web.
        Run apple = invoke({"--invoke", "native_apple_signin"});
        // The command itself succeeds (code 0); the refusal is carried in the JSON answer as
        // success false.
        QCOMPARE(apple.code, 0);
        QVERIFY2(apple.out.contains("\"success\":false") && apple.out.contains("only available on macOS"), apple.out.constData());
    }

    // The first instance runs with no arguments. The second launch, given an address, must exit 0
    // after handing it over, and the forwarded address appears in the log without its query.
    void launchAddressGoesToTheRunningInstance()
    {
        QProcess app;
        app.setProcessEnvironment(environment());
        app.start(VELKO_BINARY, {});
        QVERIFY(app.waitForStarted());
        // The log file sits under XDG_STATE_HOME, which points into the temporary home.
        const QString log = m_home.filePath(".local/state/velko/Velko AI.log");
        const auto logText = [&log] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The receiver listens before the host reports that it started.
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("started"), 15000);

        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(VELKO_BINARY, {"velko://oauth-callback/microsoft?token=SECRET"});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("Forwarding deep link URL: velko://oauth-callback/microsoft\n"), 10000);
        // The token in the query must never reach the log.
        QVERIFY(!logText().contains("SECRET"));

        // SIGTERM ends it like Quit.
        app.terminate();
        // `terminate` sends SIGTERM. A normal exit with code 0 is expected, not a crash or a
        // signal death.
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
