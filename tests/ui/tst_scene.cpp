// Preferences reach QML, and the warning gate that every scene test relies on catches
// what it must.

#include <QCoroTask>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "bridge.h"
#include "hostconnection.h"
#include "qmlsingletons.h"
#include "preferences/systemtheme.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "qmltestkit.h"

// Checks that stored preferences reach QML through the Theme, Language and AppMode singletons, and
// that test::QmlWarningGate records the kinds of QML warnings other scene tests depend on it to
// catch. preferencesReachQml builds the managers over an in-memory LocalStore and SecureStore and
// a SystemTheme that prefers dark. It publishes them through the Foreign instances and reads them
// back from a probe component. gateCatchesWarnings compiles each faulty snippet and waits until
// the gate has something.
Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)

using namespace velko;

class TestScene : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preferencesReachQml()
    {
        LocalStore plain(QStringLiteral(":memory:"));
        // Stored app mode "email"; the probe then sees showDeals as false.
        plain.setItemSync(QStringLiteral("velko_app_mode"), QStringLiteral("email"));
        SecureStore secure(std::make_unique<MemorySecretBackend>());
        const PreferencesContext context{&plain, &secure, nullptr, nullptr};
        SystemTheme system;
        // With no stored theme, "system" follows this flag, so the probe reads dark.
        system.setPrefersDark(true);
        ThemeManager theme(context, &system);
        // The test expects the locale "nb-NO" to come out as the language "no".
        LanguageManager language(context, {QStringLiteral("nb-NO")});
        AppModeManager mode(context);
        ThemeForeign::instance = &theme;
        LanguageForeign::instance = &language;
        AppModeForeign::instance = &mode;
        // Starts the asynchronous load with an empty continuation. The test later waits on isReady
        // before reading showDeals.
        QCoro::connect(mode.load(), &mode, [] {});

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        test::QmlWarningGate gate(&engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velko.Core\nItem {\n"
                          "  property bool dark: Theme.isDark\n"
                          "  property string language: Language.language\n"
                          "  property bool deals: AppMode.showDeals\n"
                          "  function next() { Theme.cycle() }\n}",
                          QUrl(QStringLiteral("qrc:/probe.qml")));
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        QCOMPARE(probe->property("dark").toBool(), true); // "system" follows the desktop
        QCOMPARE(probe->property("language").toString(), QStringLiteral("no"));
        QTRY_VERIFY(mode.isReady());
        QCOMPARE(probe->property("deals").toBool(), false);
        // Cycling from system leads to light, which makes dark false in the probe through its
        // binding.
        QMetaObject::invokeMethod(probe.get(), "next");
        QCOMPARE(theme.theme(), QStringLiteral("light"));
        QCOMPARE(probe->property("dark").toBool(), false);
        VELKO_VERIFY_NO_QML_WARNINGS(gate);
    }

    void gateCatchesWarnings_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::newRow("reference error") << QByteArray("import QtQuick\nItem { width: missingThing.width }");
        QTest::newRow("type error") << QByteArray("import QtQuick\nItem { property var o: null; width: o.width }");
        QTest::newRow("binding loop") << QByteArray("import QtQuick\nItem { width: height + 1; height: width + 1 }");
    }
    void gateCatchesWarnings()
    {
        QFETCH(QByteArray, qml);
        QQmlEngine engine;
        test::QmlWarningGate gate(&engine);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/probe.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY(object);
        // QTRY because some warnings may only arrive after create returns.
        QTRY_VERIFY(!gate.warnings().isEmpty());
    }
};

QTEST_MAIN(TestScene)
#include "tst_scene.moc"
