// Deep links: the forwarding rules, what reaches the log, the hand-over between launches,
// and addresses that arrive before the client listens.

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include "bridge.h"
#include "deeplinks/deeplinks.h"
#include "log/hostlog.h"

using namespace velko;

namespace {
// Returns the file's non-empty lines. A file that cannot be opened gives an empty list, so checks
// on its lines then fail on their counts instead of stopping the test.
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
    // Each test row gets a fresh temporary directory, log, bridge and forwarder, so log lines and
    // delivered addresses never carry over between rows. The log is installed before the forwarder
    // is built, so everything the forwarder logs lands in this row's file.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_log = std::make_unique<HostLog>(m_dir->filePath(QStringLiteral("host.log")), nullptr);
        m_log->install();
        m_bridge = std::make_unique<Bridge>();
        m_forwarder = std::make_unique<DeepLinkForwarder>(m_bridge.get());
        m_received.clear();
    }
    // Teardown runs in reverse order of creation. The forwarder was built from the bridge pointer,
    // so it goes before the bridge, and the log goes last.
    void cleanup()
    {
        m_forwarder.reset();
        m_bridge.reset();
        m_log.reset();
    }

    // An array of strings becomes one delivery per element, with no warning. A bare address, an
    // array holding a non-string, or an object is delivered whole as one payload and logs exactly
    // one legacy warning. Whitespace before the array still reads as an array, and "[]" delivers
    // nothing.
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
        // The client listens before the forward, so these rows test forwarding and not the waiting
        // path.
        listen();
        m_forwarder->forward(notification);
        // QTRY waits until the deliveries match. The short wait and second compare then show that
        // no extra or duplicate delivery arrives afterwards.
        QTRY_COMPARE(m_received, delivered);
        QTest::qWait(10);
        QCOMPARE(m_received, delivered);

        const QStringList lines = readLines(m_log->filePath());
        QCOMPARE(lines.filter(QStringLiteral(" WARN velko_desktop_lib: Deep link payload was not a JSON array; "
                                             "forwarding legacy payload format")).size(),
                 warnings);
        // The receipt line is logged once per notification with its UTF-8 byte count. For example,
        // "[]" is logged as "(2 bytes)".
        QCOMPARE(lines.filter(QStringLiteral("Received deep link event (%1 bytes)").arg(notification.toUtf8().size())).size(), 1);
    }

    // The address carries tokens in its query and a fragment. The client receives it unchanged,
    // but the log must hold none of the query.
    void queryNeverReachesTheLog()
    {
        listen();
        const QString address = QStringLiteral("velko://oauth-callback/microsoft?token=SECRET123&refresh_token=R#frag");
        m_forwarder->forward(QStringLiteral("[\"%1\"]").arg(address));
        QTRY_COMPARE(m_received, QStringList{address});
        const QStringList lines = readLines(m_log->filePath());
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QLatin1String("SECRET123")));
        QCOMPARE(lines.filter(QStringLiteral("Forwarding deep link URL: velko://oauth-callback/microsoft")).size(), 1);
        // The endsWith check shows that nothing follows the path on that line, not even a '?' or
        // '#'.
        QVERIFY(lines.filter(QStringLiteral("Forwarding deep link URL: velko://oauth-callback/microsoft")).first().endsWith(
            QLatin1String("microsoft")));
    }

    // The address is forwarded before anyone listens. It is kept and still delivered once listen()
    // runs 20 ms later.
    void launchAddressWaitsForTheClient()
    {
        m_forwarder->forward(QStringLiteral("[\"velko://oauth-callback/apple?x=1\"]"));
        QTest::qWait(20);
        listen();
        QTRY_COMPARE(m_received, QStringList{"velko://oauth-callback/apple?x=1"});
    }

    // The window lookup reports no window, so nothing is delivered within 20 ms, even though a
    // listener is registered.
    void droppedWithoutMainWindow()
    {
        m_bridge->setWindowLookup([](const QString &) { return false; });
        listen();
        m_forwarder->forward(QStringLiteral("[\"velko://a\"]"));
        QTest::qWait(20);
        QVERIFY(m_received.isEmpty());
    }

    void secondLaunchHandsOver()
    {
        // The process id in the socket name keeps runs of this test in separate processes from
        // sharing a socket.
        const QString name = QStringLiteral("velko-test-%1").arg(QCoreApplication::applicationPid());
        DeepLinkReceiver receiver(name);
        QVERIFY(receiver.listen());
        // The receiver's notifications go straight into forward, so a hand-over takes the same
        // path as an address given at launch.
        connect(&receiver, &DeepLinkReceiver::notification, m_forwarder.get(), &DeepLinkForwarder::forward);
        listen();

        const QStringList addresses = DeepLinkReceiver::addressesIn(
            {QStringLiteral("--flag"), QStringLiteral("velko://open/inbox"), QStringLiteral("VELKO://Second?q=1")});
        QCOMPARE(addresses.size(), 2);
        QVERIFY(DeepLinkReceiver::handOver(name, addresses));
        // Both addresses arrive in their original order and unchanged.
        QTRY_COMPARE(m_received, addresses);

        // A second receiver of the same name does not steal the socket while one answers.
        DeepLinkReceiver other(name);
        QVERIFY(!other.listen());
        // Handing over to a name that no receiver listens on fails; 200 is passed as the third
        // argument.
        QVERIFY(!DeepLinkReceiver::handOver(QStringLiteral("velko-test-nobody-%1").arg(QCoreApplication::applicationPid()),
                                            addresses, 200));
    }

private:
    // Registers on the main window's "deep-link" event. Each payload is appended via
    // QJsonValue::toString, which turns a non-string payload into an empty string.
    void listen()
    {
        m_bridge->listen(Bridge::mainWindow, QStringLiteral("deep-link"),
                         [this](const QJsonValue &payload) { m_received.append(payload.toString()); });
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HostLog> m_log;
    std::unique_ptr<Bridge> m_bridge;
    std::unique_ptr<DeepLinkForwarder> m_forwarder;
    // Holds delivered payloads in arrival order. It is cleared in init.
    QStringList m_received;
};

QTEST_GUILESS_MAIN(TestDeepLinks)
#include "tst_deeplinks.moc"
