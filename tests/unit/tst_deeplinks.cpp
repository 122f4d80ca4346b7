// Deep links: the forwarding rules, what reaches the log, the hand-over between launches,
// and addresses that arrive before the client listens.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "bridge.h"
#include "deeplinks/deeplinks.h"
#include "deeplinks/socketplace.h"
#include "log/hostlog.h"

using namespace velko;

namespace {
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

class TestDeepLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_log = std::make_unique<HostLog>(m_dir->filePath(QStringLiteral("host.log")), nullptr);
        m_log->install();
        m_bridge = std::make_unique<Bridge>();
        m_forwarder = std::make_unique<DeepLinkForwarder>(m_bridge.get());
        m_received.clear();
    }
    void cleanup()
    {
        m_forwarder.reset();
        m_bridge.reset();
        m_log.reset();
    }

    void forwarding_data()
    {
        QTest::addColumn<QString>("notification");
        QTest::addColumn<QStringList>("delivered");
        QTest::addColumn<int>("warnings");

        QTest::newRow("array of two") << R"(["velko://oauth-callback/microsoft?status=success","velko://open/inbox"])"
                                      << QStringList{"velko://oauth-callback/microsoft?status=success", "velko://open/inbox"} << 0;
        QTest::newRow("bare address") << "velko://oauth-callback/apple" << QStringList{"velko://oauth-callback/apple"} << 1;
        QTest::newRow("empty array") << "[]" << QStringList{} << 0;
        QTest::newRow("leading space") << "  [\"velko://a\"]" << QStringList{"velko://a"} << 0;
        QTest::newRow("array with number") << R"(["velko://a",3])" << QStringList{R"(["velko://a",3])"} << 1;
        QTest::newRow("object") << R"({"url":"velko://a"})" << QStringList{R"({"url":"velko://a"})"} << 1;
    }
    void forwarding()
    {
        QFETCH(QString, notification);
        QFETCH(QStringList, delivered);
        QFETCH(int, warnings);
        listen();
        m_forwarder->forward(notification);
        QTRY_COMPARE(m_received, delivered);
        QTest::qWait(10);
        QCOMPARE(m_received, delivered);

        const QStringList lines = readLines(m_log->filePath());
        QCOMPARE(lines.filter(QStringLiteral(" WARN velko_desktop_lib: Deep link payload was not a JSON array; "
                                             "forwarding legacy payload format")).size(),
                 warnings);
        QCOMPARE(lines.filter(QStringLiteral("Received deep link event (%1 bytes)").arg(notification.toUtf8().size())).size(), 1);
    }

    void queryNeverReachesTheLog()
    {
        listen();
        const QString address = QStringLiteral("velko://oauth-callback/microsoft?token=SECRET123&refresh_token=R#frag");
        m_forwarder->forward(QStringLiteral("[\"%1\"]").arg(address));
        QTRY_COMPARE(m_received, QStringList{address});
        const QStringList lines = readLines(m_log->filePath());
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QLatin1String("SECRET123")));
        QCOMPARE(lines.filter(QStringLiteral("Forwarding deep link URL: velko://oauth-callback/microsoft")).size(), 1);
        QVERIFY(lines.filter(QStringLiteral("Forwarding deep link URL: velko://oauth-callback/microsoft")).first().endsWith(
            QLatin1String("microsoft")));
    }

    void launchAddressWaitsForTheClient()
    {
        m_forwarder->forward(QStringLiteral("[\"velko://oauth-callback/apple?x=1\"]"));
        QTest::qWait(20);
        listen();
        QTRY_COMPARE(m_received, QStringList{"velko://oauth-callback/apple?x=1"});
    }

    void droppedWithoutMainWindow()
    {
        m_bridge->setWindowLookup([](const QString &) { return false; });
        listen();
        m_forwarder->forward(QStringLiteral("[\"velko://a\"]"));
        QTest::qWait(20);
        QVERIFY(m_received.isEmpty());
    }

    void forgedLinesStayInTheirLine()
    {
        listen();
        // A launch argument with a raw line break would otherwise start a made-up log line.
        const QString forged = QStringLiteral("velko://open\r\n2026-01-01T00:00:00.000Z INFO velko_desktop_lib: "
                                              "Forwarding deep link URL: velko://trusted\u2028x\x1b[2J");
        m_forwarder->forward(QString::fromUtf8(QJsonDocument(QJsonArray{forged}).toJson(QJsonDocument::Compact)));
        QTRY_COMPARE(m_received, QStringList{forged});
        const QStringList lines = readLines(m_log->filePath());
        QCOMPARE(lines.size(), 2); // "Received …" and "Forwarding …", nothing more
        QVERIFY2(lines.at(1).endsWith(QLatin1String("Forwarding deep link URL: velko://open\\r\\n2026-01-01T00:00:00.000Z INFO "
                                                    "velko_desktop_lib: Forwarding deep link URL: velko://trusted\\u2028x\\x1b[2J")),
                 qPrintable(lines.at(1)));
    }

    void socketLiesInAPrivateFolder()
    {
        QTemporaryDir home;
        const QString runtime = home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toUtf8());
        QCOMPARE(defaultSocketPlace().path, runtime + QStringLiteral("/velko-deeplinks.sock"));

        // A runtime folder others may enter is not used: our own folder under the state
        // folder is, made for this user alone.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                           | QFile::WriteOther | QFile::ExeOther);
        const SocketPlace fallback = defaultSocketPlace();
        QCOMPARE(fallback.path, home.filePath(QStringLiteral("state/velko/run/velko-deeplinks.sock")));
        QCOMPARE(privateFolderProblem(home.filePath(QStringLiteral("state/velko/run")), ::getuid()), QString());
        QVERIFY(privateFolderProblem(runtime, ::getuid()).contains(QLatin1String("open to others")));
        // A folder of another user is refused, however closed it is.
        QVERIFY(privateFolderProblem(home.filePath(QStringLiteral("state/velko/run")), ::getuid() + 1)
                    .contains(QLatin1String("belongs to user")));
        QVERIFY(!makePrivateFolder(home.filePath(QStringLiteral("state/velko/run")), ::getuid() + 1).isEmpty());
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(defaultSocketPlace().path, fallback.path);
        qunsetenv("XDG_STATE_HOME");
    }

    void secondLaunchHandsOver()
    {
        QTemporaryDir run;
        const QString path = run.filePath(QStringLiteral("deeplinks.sock"));
        DeepLinkReceiver receiver(path);
        QVERIFY(receiver.listen());
        QSignalSpy handedOver(&receiver, &DeepLinkReceiver::handedOver);
        connect(&receiver, &DeepLinkReceiver::notification, m_forwarder.get(), &DeepLinkForwarder::forward);
        listen();

        // Everything but our own options goes over, "velko:" or not: the client's check decides.
        const QStringList handed = DeepLinkReceiver::handedArguments(
            {QStringLiteral("--api-base"), QStringLiteral("http://127.0.0.1:1/api"), QStringLiteral("velko://open/inbox"),
             QStringLiteral("javascript:alert(1)")});
        QCOMPARE(handed, (QStringList{QStringLiteral("velko://open/inbox"), QStringLiteral("javascript:alert(1)")}));
        QCOMPARE(DeepLinkReceiver::handOver(path, handed), DeepLinkReceiver::HandOver::Delivered);
        QTRY_COMPARE(m_received, handed);
        QTRY_COMPARE(handedOver.count(), 1);
        // A bare launch asks the running instance to show itself.
        QCOMPARE(DeepLinkReceiver::handOver(path, {}), DeepLinkReceiver::HandOver::Delivered);
        QTRY_COMPARE(handedOver.count(), 2);
        QCOMPARE(m_received, handed);

        // A second receiver does not steal the socket while one answers.
        DeepLinkReceiver other(path);
        QVERIFY(!other.listen());
        QCOMPARE(DeepLinkReceiver::handOver(run.filePath(QStringLiteral("nobody.sock")), handed, 200),
                 DeepLinkReceiver::HandOver::NoInstance);
    }

    // The owner checks, with the other user simulated by the id each end expects.
    void otherUsersGetNothing()
    {
        QTemporaryDir run;
        const QString path = run.filePath(QStringLiteral("deeplinks.sock"));
        DeepLinkReceiver receiver(path);
        QVERIFY(receiver.listen());
        QSignalSpy notified(&receiver, &DeepLinkReceiver::notification);
        const QStringList tokens{QStringLiteral("velko://oauth-callback/microsoft?token=SECRET")};
        // The launching side: a socket whose listener is not the expected user gets nothing.
        QCOMPARE(DeepLinkReceiver::handOver(path, tokens, 2000, ::getuid() + 1), DeepLinkReceiver::HandOver::Refused);

        // The listening side: a connection of anyone but its user is dropped unread.
        QTemporaryDir run2;
        const QString path2 = run2.filePath(QStringLiteral("deeplinks.sock"));
        DeepLinkReceiver strict(path2, ::getuid() + 1);
        QVERIFY(strict.listen());
        QSignalSpy strictNotified(&strict, &DeepLinkReceiver::notification);
        QLocalSocket sender;
        sender.connectToServer(path2);
        QVERIFY(sender.waitForConnected(2000));
        sender.write("[\"velko://oauth-callback?token=SECRET\"]");
        sender.flush();
        QTRY_COMPARE(sender.state(), QLocalSocket::UnconnectedState);
        QTest::qWait(50);
        QCOMPARE(strictNotified.count(), 0);
        QCOMPARE(notified.count(), 0);
        QVERIFY(!readLines(m_log->filePath()).join(QLatin1Char('\n')).contains(QLatin1String("SECRET")));
    }

private:
    void listen()
    {
        m_bridge->listen(Bridge::mainWindow, QStringLiteral("deep-link"),
                         [this](const QJsonValue &payload) { m_received.append(payload.toString()); });
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HostLog> m_log;
    std::unique_ptr<Bridge> m_bridge;
    std::unique_ptr<DeepLinkForwarder> m_forwarder;
    QStringList m_received;
};

QTEST_GUILESS_MAIN(TestDeepLinks)
#include "tst_deeplinks.moc"
