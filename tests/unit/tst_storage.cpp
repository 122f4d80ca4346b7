// The plain store, the secure store and its migration, the cache entries and the keyed
// data cache.

#include <QCoroTask>
#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "awaittask.h"
#include <QTimer>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/cachestorage.h"
#include "storage/datacache.h"
#include "storage/localstore.h"
#include "storage/securestore.h"

using namespace velko;
using velko::test::await;

namespace {

// A keychain whose availability and honesty a test decides.
class ScriptedBackend final : public SecretBackend
{
public:
    Status writeStatus = Status::Ok;
    bool unavailable = false;
    bool present = true;  // false: this desktop has no keychain at all
    int failNext = 0;     // so many operations fail (Failed) before it works again
    QHash<QString, QString> items;
    int calls = 0;

    bool exists() const override { return present; }
    bool failing()
    {
        if (failNext <= 0)
            return false;
        --failNext;
        return true;
    }
    QCoro::Task<Result> read(QString key) override
    {
        ++calls;
        if (failing())
            co_return Result{Status::Failed, {}};
        if (unavailable)
            co_return Result{Status::Unavailable, {}};
        if (!items.contains(key))
            co_return Result{Status::NotFound, {}};
        co_return Result{Status::Ok, items.value(key)};
    }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        ++calls;
        if (failing())
            co_return Result{Status::Failed, {}};
        if (unavailable)
            co_return Result{Status::Unavailable, {}};
        if (writeStatus == Status::Ok)
            items.insert(key, value);
        co_return Result{writeStatus, {}};
    }
    QCoro::Task<Result> remove(QString key) override
    {
        ++calls;
        if (failing())
            co_return Result{Status::Failed, {}};
        items.remove(key);
        co_return Result{unavailable ? Status::Unavailable : Status::Ok, {}};
    }
};

// A fetcher that answers when the test says so, counting its calls.
struct ControlledFetch
{
    int calls = 0;
    QTimer gate;
    ApiResult answer = ApiResult::success(QJsonArray{1, 2});

    ControlledFetch() { gate.setSingleShot(true); }
    DataCache::Fetcher fetcher()
    {
        return [this]() -> QCoro::Task<ApiResult> {
            ++calls;
            gate.start(30);
            co_await gate;
            co_return answer;
        };
    }
};

} // namespace

class TestStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainStoreSurvivesRestartAndKill()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        {
            LocalStore store(path);
            QVERIFY(store.isOpen());
            await(store.multiSet({{"a", QString("1")}, {"b", QString("2")}, {"c", std::nullopt}}));
            await(store.setItem("quillary_theme", "dark"));
        }
        // A process killed right after its write returned loses nothing.
        const pid_t child = fork();
        if (child == 0) {
            LocalStore store(path);
            store.setItemSync("written_before_kill", "yes");
            ::kill(::getpid(), SIGKILL);
            _exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFSIGNALED(status));

        LocalStore reopened(path);
        QCOMPARE(reopened.getItemSync("quillary_theme"), StoreValue(QString("dark")));
        QCOMPARE(reopened.getItemSync("written_before_kill"), StoreValue(QString("yes")));
        const StorePairs got = await(reopened.multiGet({"b", "missing", "a"}));
        QCOMPARE(got.size(), 3);
        QCOMPARE(got[0].second, StoreValue(QString("2")));
        QCOMPARE(got[1].second, StoreValue());
        QCOMPARE(got[2].first, QString("a"));
        await(reopened.multiRemove({"a", "b"}));
        QCOMPARE(await(reopened.getAllKeys()), (QStringList{"quillary_theme", "written_before_kill"}));
        await(reopened.clear());
        QVERIFY(reopened.keysSync().isEmpty());
    }

    void cacheEntries()
    {
        LocalStore store(":memory:");
        qint64 now = 1'000'000;
        CacheStorage cache(&store, 1, "cache", [&now] { return now; });

        QCOMPARE(cache.storageKey("org:data"), std::optional<QString>("cache:v1:anon:org:data"));
        cache.set("deals:list", QJsonArray{1});
        QVERIFY(store.getItemSync("cache:v1:anon:deals:list").has_value());
        QCOMPARE(cache.getSync("deals:list"), std::optional<QJsonValue>(QJsonArray{1}));

        // After sign-in the tenant's own scope is read; the anonymous entry is not.
        store.setItemSync("tenant_id", "t42");
        QCOMPARE(cache.getSync("deals:list"), std::nullopt);
        cache.set("deals:list", QJsonArray{2});
        QVERIFY(store.getItemSync("cache:v1:t42:deals:list").has_value());

        // Maximum age.
        now += 5000;
        QVERIFY(cache.getSync("deals:list", 6000).has_value());
        QCOMPARE(cache.getSync("deals:list", 4000), std::nullopt);

        // Another cache version, or a damaged entry, reads as absent.
        CacheStorage version2(&store, 2, "cache", [&now] { return now; });
        QCOMPARE(version2.getSync("deals:list"), std::nullopt);
        store.setItemSync("cache:v1:t42:broken", "{not json");
        QCOMPARE(cache.getSync("broken"), std::nullopt);

        // Secrets are never cached.
        for (const QString &blocked : SecureStore::secretKeys()) {
            cache.set(blocked, QString("secret"));
            QCOMPARE(cache.getSync(blocked), std::nullopt);
        }
        for (const QString &key : store.keysSync())
            QVERIFY2(!store.getItemSync(key)->contains("secret"), qPrintable(key));

        store.setItemSync("quillary_language", "da");
        cache.clearAll();
        QCOMPARE(store.keysSync(), (QStringList{"quillary_language", "tenant_id"}));
    }

    void twoAskersShareOneRequest()
    {
        LocalStore store(":memory:");
        CacheStorage storage(&store);
        DataCache cache(&storage);
        ControlledFetch fetch;
        CachedQuery first(&cache, {"deals:list", fetch.fetcher()});
        CachedQuery second(&cache, {"deals:list", fetch.fetcher()});
        QVERIFY(first.isLoading() && second.isLoading());
        first.open();
        second.open();
        QTRY_VERIFY(!first.isLoading() && !second.isLoading());
        QCOMPARE(fetch.calls, 1);
        QCOMPARE(first.json(), QJsonValue(QJsonArray{1, 2}));
        QCOMPARE(second.json(), QJsonValue(QJsonArray{1, 2}));
        QVERIFY(!cache.inFlight("deals:list"));

        // The next screen paints from the cache at once and refreshes behind it.
        CachedQuery third(&cache, {"deals:list", fetch.fetcher()});
        QVERIFY(!third.isLoading());
        QCOMPARE(third.json(), QJsonValue(QJsonArray{1, 2}));
        third.open();
        QVERIFY(third.isRefreshing());
        QTRY_VERIFY(!third.isRefreshing());
        QCOMPARE(fetch.calls, 2);
    }

    void lateAnswersAreDropped()
    {
        LocalStore store(":memory:");
        CacheStorage storage(&store);
        DataCache cache(&storage);
        ControlledFetch fetch;
        {
            auto closing = std::make_unique<CachedQuery>(&cache, CachedQuery::Options{"agents:list", fetch.fetcher()});
            closing->open();
        } // the screen closed with its request in flight
        QVERIFY(cache.inFlight("agents:list"));
        QTRY_VERIFY(!cache.inFlight("agents:list"));

        // Changed inputs drop the answer of the old ones.
        ControlledFetch other;
        other.answer = ApiResult::success(QString("other"));
        CachedQuery query(&cache, {"profile:user", fetch.fetcher()});
        query.open();
        query.setOptions({"profile:tenant", other.fetcher()});
        QTRY_VERIFY(!query.isLoading());
        QTest::qWait(60);
        QCOMPARE(query.json(), QJsonValue(QString("other")));
    }

    void failedRefreshKeepsData()
    {
        LocalStore store(":memory:");
        CacheStorage storage(&store);
        DataCache cache(&storage);
        storage.set("org:data", QString("cached"));
        ControlledFetch fetch;
        fetch.answer = ApiResult::fail("Serverfejl");
        CachedQuery query(&cache, {"org:data", fetch.fetcher()});
        query.refresh();
        QTRY_VERIFY(!query.isRefreshing());
        QCOMPARE(query.json(), QJsonValue(QString("cached")));
        QCOMPARE(query.error(), QString("Serverfejl"));

        // Disabled: nothing read, nothing fetched, not loading.
        CachedQuery disabled(&cache, {"org:data", fetch.fetcher(), 0, false, false});
        disabled.open();
        QVERIFY(!disabled.isLoading() && !disabled.hasData());
        QCOMPARE(fetch.calls, 1);
    }

    void secureStoreHoldsOnlySecrets()
    {
        auto backend = std::make_unique<ScriptedBackend>();
        ScriptedBackend *keychain = backend.get();
        SecureStore secure(std::move(backend));
        await(secure.setItem("token", "abc"));
        await(secure.setItem("quillary_theme", "dark"));
        QCOMPARE(keychain->items.keys(), QStringList{"token"});
        QCOMPARE(await(secure.getItem("token")), StoreValue(QString("abc")));
        QCOMPARE(await(secure.getAllKeys()), QStringList{"token"});
        await(secure.clear());
        QVERIFY(keychain->items.isEmpty());
    }

    // Memory keeps the secrets only on a desktop without any keychain, decided once.
    void noKeychainAtAllKeepsTheSessionInMemory()
    {
        auto backend = std::make_unique<ScriptedBackend>();
        backend->present = false;
        ScriptedBackend *keychain = backend.get();
        SecureStore secure(std::move(backend));
        QTest::ignoreMessage(QtWarningMsg, "[SecureStore] This desktop has no keychain; the session is kept in memory for this launch");
        await(secure.setItem("token", "abc"));
        QVERIFY(secure.usingMemoryFallback());
        QCOMPARE(await(secure.getItem("token")), StoreValue(QString("abc")));
        await(secure.setItem("refresh_token", "r")); // said once only
        QCOMPARE(keychain->calls, 0);
    }

    // A keychain that fails now and then: each operation is tried twice and then fails
    // alone. No switch to memory, no session lost, no renewed token lost.
    void keychainFaultsFailOneOperation()
    {
        auto backend = std::make_unique<ScriptedBackend>();
        ScriptedBackend *keychain = backend.get();
        SecureStore secure(std::move(backend));
        await(secure.setItem("token", "t1"));
        await(secure.setItem("refresh_token", "r1"));

        // One failure: the second try answers.
        keychain->failNext = 1;
        QCOMPARE(await(secure.getItem("token")), StoreValue(QString("t1")));

        // A read that fails twice answers what this launch knows, instead of "signed out".
        keychain->failNext = 2;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Reading token failed"));
        QCOMPARE(await(secure.getItem("token")), StoreValue(QString("t1")));
        QVERIFY(!secure.usingMemoryFallback());

        // A renewed refresh token the keychain refuses: the write says so, and this launch
        // goes on with the new one (the spent one would end the whole token family).
        keychain->failNext = 2;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not store refresh_token"));
        QVERIFY(!await(secure.setItemVerified("refresh_token", "r2")));
        QCOMPARE(keychain->items.value("refresh_token"), QString("r1"));
        keychain->failNext = 2;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Reading refresh_token failed"));
        QCOMPARE(await(secure.getItem("refresh_token")), StoreValue(QString("r2")));
        // Once the keychain works again it takes writes as before.
        QVERIFY(await(secure.setItemVerified("refresh_token", "r3")));
        QCOMPARE(keychain->items.value("refresh_token"), QString("r3"));

        // A removal that fails twice is reported, not hidden.
        keychain->failNext = 2;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not remove token"));
        QVERIFY(!await(secure.removeItemVerified("token")));
        QCOMPARE(keychain->items.value("token"), QString("t1"));
        QVERIFY(await(secure.clearVerified()));
        QVERIFY(keychain->items.isEmpty());
        QVERIFY(!secure.usingMemoryFallback());
    }

    void migration_data()
    {
        QTest::addColumn<QString>("plain");    // value in the plain store
        QTest::addColumn<QString>("keychain"); // value already in the keychain, or empty
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<QString>("plainAfter");
        QTest::addColumn<QString>("keychainAfter");

        QTest::newRow("moved") << "old-token" << "" << false << "" << "old-token";
        QTest::newRow("keychain newer") << "stale" << "fresh" << false << "" << "fresh";
        QTest::newRow("keychain refuses") << "only-copy" << "" << true << "only-copy" << "";
    }
    void migration()
    {
        QFETCH(QString, plain);
        QFETCH(QString, keychain);
        QFETCH(bool, writeFails);
        QFETCH(QString, plainAfter);
        QFETCH(QString, keychainAfter);
        LocalStore store(":memory:");
        store.setItemSync("refresh_token", plain);
        store.setItemSync("tenant_id", "t1");
        auto backend = std::make_unique<ScriptedBackend>();
        ScriptedBackend *kc = backend.get();
        if (!keychain.isEmpty())
            kc->items.insert("refresh_token", keychain);
        if (writeFails)
            kc->writeStatus = SecretBackend::Status::Failed;
        SecureStore secure(std::move(backend));
        if (writeFails)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not store|Kept"));
        await(migrateSecrets(store, secure));
        QCOMPARE(store.getItemSync("refresh_token").value_or(QString()), plainAfter);
        QCOMPARE(kc->items.value("refresh_token"), keychainAfter);
        QCOMPARE(store.getItemSync("tenant_id"), StoreValue(QString("t1")));
    }
};

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
