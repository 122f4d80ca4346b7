// The design system offscreen: every component renders in light and dark without a QML
// warning (screenshots for people to look at), and the behaviour screens rely on holds.

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "imageproviders.h"
#include "monogram.h"
#include "preferences/systemtheme.h"
#include "qmlsingletons.h"
#include "qmltestkit.h"
#include "storage/localstore.h"
#include "storage/securestore.h"

Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_GalleryPlugin)

using namespace velko;

namespace {

// A view on a snippet of QML that imports the design system.
struct Scene
{
    QQuickView view;
    std::unique_ptr<test::QmlWarningGate> gate;

    // A failed compile logs the error and leaves no root, so root() returns null.
    explicit Scene(const QByteArray &body, QSize size = { 400, 200 })
    {
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        gate = std::make_unique<test::QmlWarningGate>(view.engine());
        auto *component = new QQmlComponent(view.engine(), &view);
        // The snippet's own text follows the two import lines.
        component->setData("import QtQuick\nimport Velko.Ui\n" + body, QUrl(QStringLiteral("qrc:/scene.qml")));
        auto *root = qobject_cast<QQuickItem *>(component->create());
        if (!root) {
            qWarning().noquote() << component->errorString();
            return;
        }
        view.setContent(QUrl(), component, root);
        view.resize(size);
        view.show();
    }
    [[nodiscard]] QQuickItem *root() const { return view.rootObject(); }
    [[nodiscard]] QQuickItem *item(const char *name) const { return test::findItem(root(), QString::fromLatin1(name)); }
};

} // namespace

class TestUiGallery : public QObject
{
    Q_OBJECT

    LocalStore m_plain { QStringLiteral(":memory:") };
    SecureStore m_secure { std::make_unique<MemorySecretBackend>() };
    SystemTheme m_system;
    std::unique_ptr<ThemeManager> m_theme;

private Q_SLOTS:
    // Runs once before the first slot, so every later slot finds ThemeForeign set.
    void initTestCase()
    {
        m_theme
            = std::make_unique<ThemeManager>(PreferencesContext { &m_plain, &m_secure, nullptr, nullptr }, &m_system);
        ThemeForeign::instance = m_theme.get();
    }

    void init() { m_theme->setTheme(QStringLiteral("light")); }

    void gallery_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }
    // Sizes the view to the Gallery's implicit size, renders, then resizes again after the first
    // frame.
    void gallery()
    {
        QFETCH(QString, theme);
        m_theme->setTheme(theme);
        QQuickView view;
        test::QmlWarningGate gate(view.engine());
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(QUrl(QStringLiteral("qrc:/Velko/Gallery/Gallery.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        QQuickItem *root = view.rootObject();
        view.resize(int(root->implicitWidth()), int(root->implicitHeight()));
        view.show();
        QVERIFY(test::waitForFrame(&view));
        // Page height depends on text layout done in the first frame.
        view.resize(int(root->implicitWidth()), int(root->implicitHeight()));

        // showTransients and the two overlay calls below are functions of Gallery.qml's root. The
        // waits give their transitions time to settle before each screenshot.
        QMetaObject::invokeMethod(root, "showTransients");
        QTest::qWait(300);
        QVERIFY(test::waitForFrame(&view));
        const QString dir = QStringLiteral(VELKO_SCREENSHOT_DIR "/");
        QVERIFY(test::renderToPng(&view, dir + QStringLiteral("ui-gallery-%1.png").arg(theme)));

        // Overlays at the size of a real window.
        view.resize(1280, 800);
        QMetaObject::invokeMethod(root, "openDialog");
        QTest::qWait(400);
        QVERIFY(test::waitForFrame(&view));
        QVERIFY(test::renderToPng(&view, dir + QStringLiteral("ui-gallery-dialog-%1.png").arg(theme)));
        QMetaObject::invokeMethod(root, "openPanel");
        QTest::qWait(400);
        QVERIFY(test::waitForFrame(&view));
        QVERIFY(test::renderToPng(&view, dir + QStringLiteral("ui-gallery-panel-%1.png").arg(theme)));
        VELKO_VERIFY_NO_QML_WARNINGS(gate);
    }

    void tokensFollowThemeAndMotion()
    {
        Scene scene("Item {\n"
                    "  property color bg: Tokens.colors.bg\n"
                    "  property color soft: Tokens.toneSoft('purple')\n"
                    "  property int fast: Tokens.motion.fast\n"
                    "  property int dialogWidth: Tokens.layout.dialogMedium\n"
                    "  function reduce(on) { Tokens.reducedMotion = on }\n}");
        QVERIFY(scene.root());
        QObject *probe = scene.root();
        // Light background, then dark after setTheme; the property binding follows the change with
        // no reload.
        QCOMPARE(probe->property("bg").value<QColor>(), QColor(QStringLiteral("#F7F7F8")));
        QCOMPARE(probe->property("dialogWidth").toInt(), 640);
        m_theme->setTheme(QStringLiteral("dark"));
        QCOMPARE(probe->property("bg").value<QColor>(), QColor(QStringLiteral("#0B0B0E")));
        const QColor soft = probe->property("soft").value<QColor>();
        // The purple soft tone in dark is that colour at 12 % alpha.
        QCOMPARE(soft.rgb(), QColor(QStringLiteral("#A78BFA")).rgb());
        QCOMPARE(qRound(soft.alphaF() * 100), 12);

        QCOMPARE(probe->property("fast").toInt(), 120);
        // While reducedMotion is on, motion.fast reads 0. It is switched back off because the
        // Tokens singleton outlives this scene.
        QMetaObject::invokeMethod(probe, "reduce", Q_ARG(QVariant, true));
        QCOMPARE(probe->property("fast").toInt(), 0);
        QMetaObject::invokeMethod(probe, "reduce", Q_ARG(QVariant, false));
        QCOMPARE(probe->property("fast").toInt(), 120);
        VELKO_VERIFY_NO_QML_WARNINGS(*scene.gate);
    }

    // Four inputs times enabled, disabled and loading give 12 rows, plus 3 rows for other
    // controls. Only enabled controls should emit clicked.
    void activation_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("clicks");
        const QByteArray button = "Button { text: 'Send' }";
        const QByteArray disabled = "Button { text: 'Send'; enabled: false }";
        const QByteArray loading = "Button { text: 'Send'; loading: true }";
        for (const QString &input :
            { QStringLiteral("space"), QStringLiteral("return"), QStringLiteral("enter"), QStringLiteral("mouse") }) {
            QTest::addRow("enabled, %s", qPrintable(input)) << button << input << 1;
            QTest::addRow("disabled, %s", qPrintable(input)) << disabled << input << 0;
            QTest::addRow("loading, %s", qPrintable(input)) << loading << input << 0;
        }
        QTest::newRow("icon button, return")
            << QByteArray("IconButton { iconName: 'trash'; text: 'Delete' }") << QStringLiteral("return") << 1;
        QTest::newRow("list row, return") << QByteArray("ListRow { title: 'Inbox' }") << QStringLiteral("return") << 1;
        QTest::newRow("list row, enter") << QByteArray("ListRow { title: 'Inbox' }") << QStringLiteral("enter") << 1;
    }
    void activation()
    {
        QFETCH(QByteArray, control);
        QFETCH(QString, input);
        QFETCH(int, clicks);
        // Each control snippet has exactly one "{", so the replacement names the control "target"
        // and places it at (20, 20).
        Scene scene("Item {\n" + control.replace("{", "{ objectName: 'target'; x: 20; y: 20;") + "\n}");
        QQuickItem *target = scene.item("target");
        QVERIFY(target);
        QVERIFY(QTest::qWaitForWindowExposed(&scene.view));
        // Gives the control keyboard focus so the key presses reach it.
        target->forceActiveFocus(Qt::TabFocusReason);
        QSignalSpy clicked(target, SIGNAL(clicked()));

        if (input == QLatin1String("mouse"))
            QTest::mouseClick(&scene.view, Qt::LeftButton, {}, target->mapToScene(QPointF(10, 10)).toPoint());
        else
            QTest::keyClick(&scene.view,
                input == QLatin1String("space")        ? Qt::Key_Space
                    : input == QLatin1String("return") ? Qt::Key_Return
                                                       : Qt::Key_Enter);
        QCOMPARE(clicked.count(), clicks);
        VELKO_VERIFY_NO_QML_WARNINGS(*scene.gate);
    }

    // The ring is for people on the keyboard: a mouse click focuses without it, Tab shows it.
    void focusRingOnlyForKeyboardFocus()
    {
        Scene scene("Row {\n"
                    "  spacing: 8; padding: 20\n"
                    "  Button { objectName: 'first'; text: 'One' }\n"
                    "  Button { objectName: 'second'; text: 'Two' }\n}");
        QVERIFY(QTest::qWaitForWindowExposed(&scene.view));
        QQuickItem *first = scene.item("first");
        QQuickItem *second = scene.item("second");
        QVERIFY(first && second);
        QQuickItem *firstRing = test::findItem(first, QStringLiteral("focusRing"));
        QQuickItem *secondRing = test::findItem(second, QStringLiteral("focusRing"));
        QVERIFY(firstRing && secondRing);

        // Mouse focus must leave the ring hidden.
        QTest::mouseClick(&scene.view, Qt::LeftButton, {}, first->mapToScene(QPointF(10, 10)).toPoint());
        QVERIFY(first->hasActiveFocus());
        QVERIFY(!firstRing->isVisible());

        // Tab moves focus to the second button, which must show its ring while the first hides its
        // own.
        QTest::keyClick(&scene.view, Qt::Key_Tab);
        QTRY_VERIFY(second->hasActiveFocus());
        QVERIFY(secondRing->isVisible());
        QVERIFY(!firstRing->isVisible());
        VELKO_VERIFY_NO_QML_WARNINGS(*scene.gate);
    }

    void dialogClosesOnEscape()
    {
        // reducedMotion is on for the scene's lifetime, so the dialog opens and closes without
        // animation. It is reset on destruction.
        Scene scene("Item {\n"
                    "  Dialog { objectName: 'dialog'; title: 'Delete'; closeText: 'Close'\n"
                    "    Label { text: 'Sure?' } }\n"
                    "  Component.onCompleted: Tokens.reducedMotion = true\n"
                    "  Component.onDestruction: Tokens.reducedMotion = false\n}",
            { 800, 600 });
        QVERIFY(QTest::qWaitForWindowExposed(&scene.view));
        QObject *dialog = scene.root()->findChild<QObject *>(QStringLiteral("dialog"));
        QVERIFY(dialog);
        QSignalSpy rejected(dialog, SIGNAL(rejected()));
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The dialog is expected at 480 wide in the 800×600 view.
        QCOMPARE(dialog->property("width").toInt(), 480);

        QTest::keyClick(&scene.view, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Escape must close the dialog and emit rejected exactly once.
        QCOMPARE(rejected.count(), 1);
        VELKO_VERIFY_NO_QML_WARNINGS(*scene.gate);
    }

    // Initials are the first letters of the first and last words. Marks and blanks are skipped, a
    // letter outside the basic plane stays whole, and names with no letters give an empty string.
    void monogram_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << QStringLiteral("Mette Frederiksen") << QStringLiteral("MF");
        QTest::newRow("middle name skipped") << QStringLiteral("peter skov hansen") << QStringLiteral("PH");
        QTest::newRow("one word") << QStringLiteral("anna@firma.dk") << QStringLiteral("A");
        QTest::newRow("extra blanks") << QStringLiteral("  Jonas \t Holm ") << QStringLiteral("JH");
        QTest::newRow("marks before letters") << QStringLiteral("\"Nordlys\" (ApS)") << QStringLiteral("NA");
        QTest::newRow("letters outside the basic plane") << QStringLiteral("𝐀da Lovelace") << QStringLiteral("𝐀L");
        QTest::newRow("no letters") << QStringLiteral(" - ") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void monogram()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(ui::Monogram::initials(name), initials);
        // The index must lie in 0..6 and be the same on a second call.
        const int index = ui::Monogram::colorIndex(name, 7);
        QVERIFY(index >= 0 && index < 7);
        QCOMPARE(ui::Monogram::colorIndex(name, 7), index);
    }

    void monogramColoursSpread()
    {
        // The same colour on every run and machine: a fixed value, not a per-process hash.
        QCOMPARE(ui::Monogram::colorIndex(QStringLiteral("Mette Frederiksen"), 1000003), 975107);
        QSet<int> used;
        for (const char *name :
            { "Mette", "Jonas", "Anna", "Peter", "Nordlys", "Sofie", "Lars", "Ida", "Emil", "Freja" })
            used.insert(ui::Monogram::colorIndex(QString::fromLatin1(name), 7));
        // Ten names must land on at least four of the seven colours.
        QVERIFY2(used.size() >= 4, "ten names should not share two or three colours");
        // With zero colours the index is 0.
        QCOMPARE(ui::Monogram::colorIndex(QStringLiteral("x"), 0), 0);
    }

    void iconsAreTintedAndUnknownNamesFail()
    {
        ui::IconProvider provider;
        QSize size;
        // An unknown icon name gives a null image.
        const QImage image = provider.requestImage(QStringLiteral("square-fill-probe/4f46e5"), &size, QSize(16, 16));
        QVERIFY(image.isNull());

        // Requests are "name/colour". The requested 32×32 size is reported back through size, and
        // the centre of the circle carries the colour fully opaque while the corner stays
        // transparent.
        const QImage inbox = provider.requestImage(QStringLiteral("circle-fill/4f46e5"), &size, QSize(32, 32));
        QCOMPARE(size, QSize(32, 32));
        QCOMPARE(inbox.size(), QSize(32, 32));
        const QColor centre = inbox.pixelColor(16, 16);
        QCOMPARE(centre.alpha(), 255);
        QCOMPARE(centre.rgb(), QColor(QStringLiteral("#4f46e5")).rgb());
        QCOMPARE(inbox.pixelColor(0, 0).alpha(), 0);

        // An eight-digit colour carries alpha first, so 0x80 ends up in the pixel's alpha.
        const QImage translucent = provider.requestImage(QStringLiteral("circle-fill/80ff0000"), &size, QSize(32, 32));
        QCOMPARE(translucent.pixelColor(16, 16).alpha(), 0x80);

        // A name that climbs out of the icon directory with ".." gives a null image.
        QVERIFY(provider.requestImage(QStringLiteral("../fonts/Inter-Regular/000000"), &size, QSize()).isNull());
    }

    void shadowSlicesMatchTheirBorders()
    {
        ui::ShadowProvider provider;
        QSize size;
        const QImage shadow = provider.requestImage(QStringLiteral("8/12"), &size, QSize());
        // For "8/12", slice = 2 * 12 + 8 = 32, so the image is 65×65 with a one-pixel centre
        // between the slices.
        const int slice = 2 * 12 + 8;
        QCOMPARE(size, QSize(2 * slice + 1, 2 * slice + 1));
        // Opaque under the middle, fading to nothing at the outer edge.
        QCOMPARE(qAlpha(shadow.pixel(slice, slice)), 255);
        QCOMPARE(qAlpha(shadow.pixel(0, slice)), 0);
        // Partly transparent 12 pixels in from the left edge.
        QVERIFY(qAlpha(shadow.pixel(12, slice)) > 60 && qAlpha(shadow.pixel(12, slice)) < 200);
        // A missing second number gives a null image, as does the out-of-range 9999.
        QVERIFY(provider.requestImage(QStringLiteral("8"), &size, QSize()).isNull());
        QVERIFY(provider.requestImage(QStringLiteral("8/9999"), &size, QSize()).isNull());
    }
};

QTEST_MAIN(TestUiGallery)
#include "tst_ui_gallery.moc"
