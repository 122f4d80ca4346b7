// The secure store on the desktop's real keychain (Secret Service in a scratch D-Bus
// session), and its fallback when there is no keychain at all.

#include <QCoroTask>
#include <QTest>

#include "awaittask.h"

#include "storage/localstore.h"
#include "storage/securestore.h"

using namespace velko;
using velko::test::await;

namespace {
} // namespace

class TestKeychain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void realKeychain()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("runs inside with-keyring.sh");
        const QString service = QStringLiteral("dk.velko.desktop.test-%1").arg(QCoreApplication::applicationPid());
        KeychainSecretBackend backend(service);
        QCOMPARE(await(backend.read("token")).status, SecretBackend::Status::NotFound);
        QCOMPARE(await(backend.write("token", "t-123")).status, SecretBackend::Status::Ok);
        const SecretBackend::Result read = await(backend.read("token"));
        QCOMPARE(read.status, SecretBackend::Status::Ok);
        QCOMPARE(read.value, QString("t-123"));

        // Migration through the real keychain, then a clean sign-out.
        LocalStore plain(":memory:");
        plain.setItemSync("refresh_token", "r-456");
        SecureStore secure(std::make_unique<KeychainSecretBackend>(service));
        await(migrateSecrets(plain, secure));
        QVERIFY(!secure.usingMemoryFallback());
        QCOMPARE(plain.getItemSync("refresh_token"), StoreValue());
        QCOMPARE(await(secure.getItem("refresh_token")), StoreValue(QString("r-456")));
        QCOMPARE(await(secure.getAllKeys()), (QStringList{"token", "refresh_token"}));
        await(secure.clear());
        QCOMPARE(await(backend.read("token")).status, SecretBackend::Status::NotFound);
        QCOMPARE(await(backend.read("refresh_token")).status, SecretBackend::Status::NotFound);
    }

    void noKeychainKeepsTheSessionInMemory()
    {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("runs without a session bus");
        LocalStore plain(":memory:");
        plain.setItemSync("token", "only-copy");
        SecureStore secure(std::make_unique<KeychainSecretBackend>());
        await(migrateSecrets(plain, secure));
        QVERIFY(secure.usingMemoryFallback());
        QCOMPARE(await(secure.getItem("token")), StoreValue(QString("only-copy")));
        // Without a keychain the plain copy is the only one that survives a restart.
        QCOMPARE(plain.getItemSync("token"), StoreValue(QString("only-copy")));
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
