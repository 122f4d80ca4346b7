// Theme, language and application mode: how they load, what they store and what they
// mirror to the service and the host.

#include <QCoroTask>
#include <QCoroTimer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "awaittask.h"

#include "bridge.h"
#include "preferences/appmode.h"
#include "preferences/language.h"
#include "preferences/preferencesapi.h"
#include "preferences/systemtheme.h"
#include "preferences/theme.h"
#include "storage/localstore.h"
#include "storage/securestore.h"

using namespace velko;
using velko::test::await;


namespace {

// An API whose answers are set through its fields. It records every update it receives so tests
// can check what was sent.
class ScriptedApi final : public PreferencesApi
{
public:
    ApiResult preferences = ApiResult::success(QJsonObject{});
    ApiResult profile = ApiResult::success(QJsonObject{});
    ApiResult updates = ApiResult::success();
    QList<QJsonObject> preferenceUpdates;
    QList<QJsonObject> profileUpdates;
    // Incremented on each getUserPreferences call.
    int preferenceReads = 0;
    // When set, a preferences update sleeps 20 ms before answering. This keeps a change in
    // progress while other calls are made.
    bool slowUpdates = false;

    QCoro::Task<ApiResult> getUserPreferences() override { ++preferenceReads; co_return preferences; }
    QCoro::Task<ApiResult> updateUserPreferences(QJsonObject fields) override
    {
        // Each update is recorded before the optional delay, so it is visible even while the call
        // is still pending.
        preferenceUpdates.append(fields);
        if (slowUpdates)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return updates;
    }
    QCoro::Task<ApiResult> getUserProfile() override { co_return profile; }
    QCoro::Task<ApiResult> updateUserProfile(QJsonObject fields) override
    {
        profileUpdates.append(fields);
        co_return updates;
    }
};

// Holds an in-memory plain store, a memory-backed secret store, the scripted API and a bridge. The
// managers in each test are built from its context, so the fixture must outlive them.
struct Fixture
{
    LocalStore plain{QStringLiteral(":memory:")};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    ScriptedApi api;
    Bridge bridge;
    QStringList appearance; // what the host was asked, in order
    SystemTheme system;

    Fixture()
    {
        // Records each theme the host is asked for. An absent or non-string theme is recorded as
        // "null".
        bridge.registerCommand(QStringLiteral("set_app_appearance"), {ArgSpec::optionalText(QStringLiteral("theme"))},
                               [this](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
                                   const QJsonValue t = args.value(QStringLiteral("theme"));
                                   appearance.append(t.isString() ? t.toString() : QStringLiteral("null"));
                                   co_return BridgeResult::success();
                               });
    }
    PreferencesContext context() { return {&plain, &secure, &api, &bridge}; }
    // Stores a token under "token". Rows that differ only by this call show signed-in and
    // signed-out behaviour.
    void signIn() { await(secure.setItem(QStringLiteral("token"), QStringLiteral("tok"))); }
};

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startAppearance_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("calls");
        // A stored dark theme asks the host for light and then dark. A stored light theme asks for
        // the reverse. System or no stored theme gives a single "null" call.
        QTest::newRow("dark") << "dark" << QStringList{"light", "dark"};
        QTest::newRow("light") << "light" << QStringList{"dark", "light"};
        QTest::newRow("system") << "system" << QStringList{"null"};
        QTest::newRow("absent") << "" << QStringList{"null"};
    }
    void startAppearance()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, calls);
        Fixture f;
        if (!stored.isEmpty())
            f.plain.setItemSync("quillary_theme", stored);
        await(applyStartAppearance(&f.plain, &f.bridge));
        QCOMPARE(f.appearance, calls);
    }

    void themeLoad_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QJsonObject>("service");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("appearance");

        // A stored theme wins over the service. Without one, the service's theme_preference is
        // used, then its dark_mode flag. An unreadable stored value with nothing from the service
        // gives light. When signed out, the service is ignored and the theme is system.
        QTest::newRow("stored wins") << "dark" << true << QJsonObject{{"theme_preference", "light"}} << "dark" << "dark";
        QTest::newRow("service preference") << "" << true << QJsonObject{{"theme_preference", "system"}} << "system" << "null";
        QTest::newRow("dark_mode flag") << "" << true << QJsonObject{{"dark_mode", true}} << "dark" << "dark";
        QTest::newRow("neither") << "bogus" << true << QJsonObject{} << "light" << "light";
        QTest::newRow("signed out") << "" << false << QJsonObject{{"theme_preference", "dark"}} << "system" << "null";
    }
    void themeLoad()
    {
        QFETCH(QString, stored);
        QFETCH(bool, signedIn);
        QFETCH(QJsonObject, service);
        QFETCH(QString, theme);
        QFETCH(QString, appearance);
        Fixture f;
        if (!stored.isEmpty())
            f.plain.setItemSync("quillary_theme", stored);
        if (signedIn)
            f.signIn();
        f.api.preferences = ApiResult::success(service);
        ThemeManager manager(f.context(), &f.system);
        await(manager.load());
        QCOMPARE(manager.theme(), theme);
        QVERIFY(!manager.isLoading());
        // The host call is polled because it may arrive after load has finished.
        QTRY_COMPARE(f.appearance, QStringList{appearance});
    }

    void themeChanges()
    {
        Fixture f;
        f.signIn();
        ThemeManager manager(f.context(), &f.system);
        await(manager.load()); // signed in, nothing chosen anywhere: light
        QCOMPARE(manager.theme(), QString("light"));
        // nextTheme cycles light → dark → system.
        QCOMPARE(manager.nextTheme(), QString("dark"));
        await(manager.setThemeAsync("dark"));
        QCOMPARE(f.plain.getItemSync("quillary_theme"), StoreValue(QString("dark")));
        // A change is stored locally and sent with both fields. Choosing system sends dark_mode
        // false.
        QCOMPARE(f.api.preferenceUpdates.last(), (QJsonObject{{"dark_mode", true}, {"theme_preference", "dark"}}));
        QCOMPARE(manager.nextTheme(), QString("system"));

        // Following the system: the desktop's change resolves anew; the host follows the system itself.
        await(manager.setThemeAsync("system"));
        QCOMPARE(f.api.preferenceUpdates.last(), (QJsonObject{{"dark_mode", false}, {"theme_preference", "system"}}));
        // With the theme on system, a change in the desktop's preference alone switches the
        // resolved theme to dark.
        f.system.setPrefersDark(true);
        QVERIFY(manager.isDark());
        QCOMPARE(manager.resolvedTheme(), QString("dark"));
        // An unknown theme is ignored and the theme stays system.
        await(manager.setThemeAsync("purple"));
        QCOMPARE(manager.theme(), QString("system"));
    }

    void languageDefault_data()
    {
        QTest::addColumn<QStringList>("ui");
        QTest::addColumn<QString>("language");
        // Only the first UI language decides, by its primary subtag, with either '-' or '_' as the
        // separator. nb and nn map to "no". An unsupported first language gives "en", even when a
        // later one is supported.
        QTest::newRow("nb-NO") << QStringList{"nb-NO", "nb"} << "no";
        QTest::newRow("nn") << QStringList{"nn-NO"} << "no";
        QTest::newRow("da-DK") << QStringList{"da-DK"} << "da";
        QTest::newRow("sv_SE") << QStringList{"sv_SE"} << "sv";
        QTest::newRow("de-AT") << QStringList{"de-AT"} << "de";
        QTest::newRow("fr-FR") << QStringList{"fr-FR", "da"} << "en";
        QTest::newRow("none") << QStringList{} << "en";
    }
    void languageDefault()
    {
        QFETCH(QStringList, ui);
        QFETCH(QString, language);
        Fixture f;
        LanguageManager manager(f.context(), ui);
        await(manager.load());
        QCOMPARE(manager.language(), language);
        // The chosen default is written to the store during load.
        QCOMPARE(f.plain.getItemSync("quillary_language"), StoreValue(language));
    }

    void languageMirrorsToProfile()
    {
        Fixture f;
        f.signIn();
        LanguageManager manager(f.context(), {"da-DK"});
        await(manager.load());
        await(manager.setLanguageAsync("sv"));
        QCOMPARE(manager.language(), QString("sv"));
        // Choosing Swedish sends "en" to the profile, while Danish is sent as is.
        QCOMPARE(f.api.profileUpdates.last(), (QJsonObject{{"language", "en"}}));
        await(manager.setLanguageAsync("da"));
        QCOMPARE(f.api.profileUpdates.last(), (QJsonObject{{"language", "da"}}));

        const int updates = f.api.profileUpdates.size();
        // ignoreMessage both suppresses the warning and makes the test fail if it is never logged.
        QTest::ignoreMessage(QtWarningMsg, "Invalid language: fr");
        await(manager.setLanguageAsync("fr"));
        QCOMPARE(manager.language(), QString("da"));
        // An invalid language keeps the current one and sends no profile update.
        QCOMPARE(f.api.profileUpdates.size(), updates);
    }

    void profileLanguageAtStart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("language");
        // "en" is what a Swedish choice writes: it must not undo the choice.
        QTest::newRow("sv kept over en") << "sv" << "en" << "sv";
        QTest::newRow("de kept over en") << "de" << "en" << "de";
        // A profile language other than "en" replaces the stored one. "en" replaces a stored "da"
        // but not a stored "sv" or "de". An unsupported profile language is ignored.
        QTest::newRow("da from another device") << "sv" << "da" << "da";
        QTest::newRow("en from another device") << "da" << "en" << "en";
        QTest::newRow("unsupported ignored") << "da" << "fr" << "da";
    }
    void profileLanguageAtStart()
    {
        QFETCH(QString, stored);
        QFETCH(QString, profile);
        QFETCH(QString, language);
        Fixture f;
        f.signIn();
        f.plain.setItemSync("quillary_language", stored);
        f.api.profile = ApiResult::success(QJsonObject{{"language", profile}});
        LanguageManager manager(f.context(), {"en-US"});
        await(manager.load());
        QCOMPARE(manager.language(), language);
        // Whichever language wins is written back to the store.
        QCOMPARE(f.plain.getItemSync("quillary_language"), StoreValue(language));
    }

    void appModeLoad_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QJsonObject>("answer"); // the service's preferences
        QTest::addColumn<QString>("failure");    // "", "network" or an error text
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<QString>("error");

        // The service's app_mode wins and is stored. When it has none, the stored mode is kept, or
        // "full" is used and stored. An invalid stored "crm" counts as none.
        QTest::newRow("service says email") << "" << QJsonObject{{"app_mode", "email"}} << "" << "email" << "email" << "";
        QTest::newRow("absent keeps stored") << "email" << QJsonObject{} << "" << "email" << "email" << "";
        QTest::newRow("absent and none") << "" << QJsonObject{} << "" << "full" << "full" << "";
        QTest::newRow("invalid stored reads absent") << "crm" << QJsonObject{} << "" << "full" << "full" << "";
        // When the service fails and a mode is stored, that mode is used and no error is shown.
        QTest::newRow("failure uses stored") << "email" << QJsonObject{} << "Serverfejl" << "email" << "email" << "";
        // When the service fails and nothing is stored, the mode is "full" and nothing is stored.
        // Only a non-network failure reports its error text.
        QTest::newRow("unreachable") << "" << QJsonObject{} << "network" << "full" << "" << "";
        QTest::newRow("refused") << "" << QJsonObject{} << "Serverfejl" << "full" << "" << "Serverfejl";
    }
    void appModeLoad()
    {
        QFETCH(QString, stored);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, failure);
        QFETCH(QString, mode);
        QFETCH(QString, storedAfter);
        QFETCH(QString, error);
        Fixture f;
        if (!stored.isEmpty())
            f.plain.setItemSync("velko_app_mode", stored);
        // An empty failure means the service answers. "network" means it is unreachable. Any other
        // text is a failure with that text.
        if (failure.isEmpty())
            f.api.preferences = ApiResult::success(answer);
        else if (failure == "network")
            f.api.preferences = ApiResult::fail("x", ApiResult::Failure::Network);
        else
            f.api.preferences = ApiResult::fail(failure);
        AppModeManager manager(f.context());
        await(manager.load());
        QCOMPARE(manager.mode(), mode);
        QVERIFY(manager.isReady());
        QCOMPARE(manager.showFull(), mode == "full");
        // An absent key reads as an empty string, matching rows where nothing is stored.
        QCOMPARE(f.plain.getItemSync("velko_app_mode").value_or(QString()), storedAfter);
        QCOMPARE(manager.error(), error);
    }

    void choicesSurviveARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("store.sqlite");
        {
            Fixture f;
            LocalStore disk(path);
            PreferencesContext context{&disk, &f.secure, &f.api, &f.bridge};
            ThemeManager theme(context, &f.system);
            LanguageManager language(context, {"da-DK"});
            AppModeManager mode(context);
            await(theme.setThemeAsync("dark"));
            await(language.setLanguageAsync("sv"));
            bool changed = false;
            // setMode is not awaited. QTRY waits until its result callback has run.
            QCoro::connect(mode.setMode("email"), &mode, [&](const ApiResult &) { changed = true; });
            QTRY_VERIFY(changed);
        }
        Fixture f;
        LocalStore disk(path);
        PreferencesContext context{&disk, &f.secure, &f.api, &f.bridge};
        ThemeManager theme(context, &f.system);
        LanguageManager language(context, {"en-US"});
        AppModeManager mode(context);
        // With the service unreachable, all three choices below must come from the disk store.
        f.api.preferences = ApiResult::fail("offline", ApiResult::Failure::Network);
        await(theme.load());
        await(language.load());
        await(mode.load());
        QCOMPARE(theme.theme(), QString("dark"));
        QCOMPARE(language.language(), QString("sv"));
        QCOMPARE(mode.mode(), QString("email"));
    }

    void appModeChange()
    {
        Fixture f;
        AppModeManager manager(f.context());
        int cleared = 0;
        manager.setOnEmailMode([&cleared] { ++cleared; });
        await(manager.load());
        f.api.updates = ApiResult::fail("Serverfejl");
        // Updates now fail after 20 ms, so the change is still running during the next calls.
        f.api.slowUpdates = true;

        std::optional<ApiResult> first;
        QCoro::connect(manager.setMode("email"), &manager, [&](const ApiResult &r) { first = r; });
        // The change is marked as running as soon as setMode returns.
        QVERIFY(manager.isChangingMode());
        // A second change while one runs is ignored.
        QCoro::connect(manager.setMode("full"), &manager, [](const ApiResult &) {});
        // Even though the update failed, email mode is applied and stored locally. The email-mode
        // callback runs once and the service's error text is kept.
        QTRY_VERIFY(first.has_value());
        QVERIFY(!first->ok);
        QCOMPARE(manager.mode(), QString("email"));
        QCOMPARE(f.plain.getItemSync("velko_app_mode"), StoreValue(QString("email")));
        QCOMPARE(cleared, 1);
        QCOMPARE(manager.error(), QString("Serverfejl"));
        // Only one update was sent, which shows the ignored second change never reached the
        // service.
        QCOMPARE(f.api.preferenceUpdates, (QList<QJsonObject>{{{"app_mode", "email"}}}));
        QVERIFY(!manager.showFull());
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
