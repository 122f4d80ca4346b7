// The host log: line layout, level filter, the single file that starts over.

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "log/hostlog.h"

using namespace velko;

class TestHostLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesCarryTimeLevelAndTarget()
    {
        QTemporaryDir dir;
        // The "logs" folder does not exist yet. The file opens below only because the log creates
        // the folders on its path.
        const QString path = dir.filePath(QStringLiteral("logs/Velko AI.log"));
        HostLog log(path, nullptr);
        log.install();
        qCInfo(lcHost, "started");
        // Debug messages are filtered out, which is why only three lines are expected.
        qCDebug(lcHost, "debug is dropped");
        qCWarning(lcAuthSession, "sheet gone");
        qCInfo(lcAppleSignIn, "apple");

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // Each line starts with a UTC timestamp with three fractional digits and a trailing Z,
        // followed by a space.
        const QRegularExpression utc(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )"));
        QVERIFY2(utc.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY(lines[0].endsWith(QLatin1String(" INFO velko_desktop_lib: started")));
        // Each category has its own target after the level. Here the auth session category maps to
        // the "::auth_session::macos" target.
        QVERIFY(lines[1].endsWith(QLatin1String(" WARN velko_desktop_lib::auth_session::macos: sheet gone")));
        QVERIFY(lines[2].endsWith(QLatin1String(" INFO velko_desktop_lib::apple_signin::macos: apple")));
    }

    void fileStartsOverPastTheLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Velko AI.log"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("from an earlier launch\n");
        }
        HostLog log(path, nullptr);
        // 400 writes of a 200-character message. Each check allows 300 bytes over the limit,
        // roughly one line with its prefix.
        const QString message(200, QLatin1Char('x'));
        qint64 largest = 0;
        bool restarted = false;
        for (int i = 0; i < 400; ++i) {
            log.write(QtInfoMsg, "velko_desktop_lib", message);
            const qint64 size = QFileInfo(path).size();
            QVERIFY(size <= HostLog::maxFileSize + 300);
            // A smaller size than any size seen before means the file started over.
            if (size < largest)
                restarted = true;
            largest = std::max(largest, size);
        }
        QVERIFY(restarted);
        // The file grew to within 300 bytes of the limit before starting over, so it is not cut
        // short early.
        QVERIFY(largest > HostLog::maxFileSize - 300);
        // Starting over leaves no rotated sibling file, only the one log.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Velko AI.log")});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Nothing from the earlier launch's file is left once the log has been written past the
        // limit.
        QVERIFY(!f.readAll().contains("from an earlier launch"));
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("logged");
        QTest::newRow("query") << "velko://cb?token=abc" << "velko://cb";
        QTest::newRow("fragment first") << "https://x/a#frag?q" << "https://x/a";
        QTest::newRow("plain") << "velko://open/inbox" << "velko://open/inbox";
    }
    void redaction()
    {
        QFETCH(QString, address);
        QFETCH(QString, logged);
        QCOMPARE(HostLog::redactAddress(address), logged);
    }
};

QTEST_GUILESS_MAIN(TestHostLog)
#include "tst_hostlog.moc"
