// The page header offscreen with a scripted notification service: it renders in light and
// dark without a QML warning (screenshots for people to look at), the bell's drop-down
// opens, lists, opens an entry and closes the way users expect.

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "framesingletons.h"
#include "preferences/systemtheme.h"
#include "qmlsingletons.h"
#include "qmltestkit.h"

// Drives the page header QML in an offscreen QQuickView against a notification service whose API
// calls are scripted lambdas. Harness builds the theme, language, router, header controller and a
// NotificationCenter over those lambdas, then points each singleton's Foreign::instance at them.
// Scene then compiles an inline header scene that resolves those singletons. Every test slot
// declares its Harness before its Scene, so the objects exist when the QML binds and are destroyed
// after the view, since locals die in reverse order. Tests click at scene coordinates, wait with
// QTRY_* for the asynchronous popup and model state, and finish by checking the warning gate.
Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
// The frame's screens import the sign-in module.
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)

using namespace velko;

namespace {

// Fixed clock, handed to NotificationCenter and used for every created_at, so relative ages come
// out the same whenever the test runs.
const QDateTime kNow(QDate(2024, 3, 15), QTime(9, 30));

// One canned notification: minutesAgo is subtracted from kNow to form created_at, and read becomes
// is_read.
struct Sample
{
    const char *type;
    const char *title;
    const char *body;
    int minutesAgo;
    bool read;
};

// What the demo account sees on a Friday morning.
constexpr Sample samples[] = {
    {"morning_ready", "Din morgenbriefing er klar", "4 mails venter på svar, og Velko har 2 kladder klar til gennemsyn.", 0, false},
    {"hot_lead", "Varmt lead: Jens Kristensen åbnede dit tilbud", "Han har åbnet tilbuddet på tagrenovering i Viby tre gange i dag.", 52, false},
    {"draft_ready", "Kladde klar: Svar til Lene Bach", "Udkast om levering af nye vinduer til Skovvej 12.", 95, false},
    {"new_deal", "Ny deal: Tilbygning på Fyrrevej", "185.000 kr. ud fra Anders Lunds forespørgsel.", 160, false},
    {"task_reminder", "Påmindelse: Send materialeliste til Bygma", "Forfalder i dag kl. 14:00.", 230, false},
    {"deal_alert", "Intet svar fra Hansen Byg i 7 dage", "Dealen \"Nyt køkken i Brabrand\" er gået i stå.", 1310, true},
    {"deal_score_change", "Højere chance: Kristensen Ejendomme", "Sandsynligheden steg fra 45 % til 70 %.", 2950, true},
    {"briefing_ready", "Ugeoverblik for uge 10 er klar", "42 mails, 9 nye opgaver og 3 nye deals.", 12000, true},
};

// Builds a page of `size` entries by cycling through samples, with 1-based string ids and deal_id
// "3" on every entry. Each full pass over the eight samples is shifted 20 minutes older, and every
// entry is 5 seconds older still. For example, i = 9 uses hot_lead: 52 + 20 * (9 / 8) = 72
// minutes, minus 5 s, so created_at is 08:17:55.
QJsonObject pageOf(int size, int unread)
{
    QJsonArray items;
    for (int i = 0; i < size; ++i) {
        const Sample &s = samples[i % std::size(samples)];
        items.append(QJsonObject{
            {QStringLiteral("id"), QString::number(i + 1)},
            {QStringLiteral("notification_type"), QLatin1String(s.type)},
            {QStringLiteral("title"), QString::fromUtf8(s.title)},
            {QStringLiteral("body"), QString::fromUtf8(s.body)},
            {QStringLiteral("created_at"), kNow.addSecs(-60 * (s.minutesAgo + 20 * (i / 8)) - 5).toString(Qt::ISODate)},
            {QStringLiteral("is_read"), s.read},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("deal_id"), QStringLiteral("3")}}}});
    }
    // unread_count is taken from the argument, not counted from the items. pageOf(20, 5) reports 5
    // although 14 of its 20 entries have is_read false.
    return {{QStringLiteral("notifications"), items}, {QStringLiteral("unread_count"), unread}};
}

// Clicks the centre of the item, mapped into scene coordinates, which is what QTest::mouseClick
// expects for the view.
void click(QQuickView &view, QQuickItem *item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
}

// Everything the header reaches through singletons, with the service scripted.
struct Harness
{
    SystemTheme system;
    // Default PreferencesContext plus the local SystemTheme, so no stored preference feeds the
    // theme.
    ThemeManager theme{PreferencesContext{}, &system};
    // Danish is the only language offered, which is why every expected string in the header tests
    // is Danish until themeAndLanguageControls switches it.
    LanguageManager language{PreferencesContext{}, {QStringLiteral("da")}};
    Router router;
    HeaderController controls{&theme, &language};
    // Returned by every getNotifications call. A test may replace it before opening the drop-down,
    // as emptyDropDown does.
    QJsonObject firstPage = pageOf(20, 5);
    // Number of unread-count requests; rendersInLightAndDark expects exactly one after the scene
    // starts.
    int countsAsked = 0;
    // Ids passed to markNotificationRead, in call order.
    QStringList markedRead;
    std::unique_ptr<NotificationCenter> center;

    Harness()
    {
        router.setSignedIn(true);
        NotificationApi api;
        // Both int arguments are ignored. The lambda captures `this` and reads firstPage when it
        // is called, so a later assignment to firstPage still takes effect.
        api.getNotifications = [this](int, int) -> QCoro::Task<ApiResult> { co_return ApiResult::success(firstPage); };
        api.getUnreadNotificationCount = [this]() -> QCoro::Task<ApiResult> {
            ++countsAsked;
            // Always answers 5, however many entries have been marked read.
            co_return ApiResult::success(QJsonObject{{QString::fromLatin1("count"), 5}});
        };
        api.markNotificationRead = [this](QString id) -> QCoro::Task<ApiResult> {
            markedRead.append(id);
            co_return ApiResult::success();
        };
        api.markAllNotificationsRead = []() -> QCoro::Task<ApiResult> { co_return ApiResult::success(); };
        // The clock lambda makes the center see kNow as the current time.
        center = std::make_unique<NotificationCenter>(std::move(api), &router, &language, [] { return kNow; });
        // Plain global pointers, overwritten by each new Harness. The Harness must outlive any QML
        // that reads them.
        ThemeForeign::instance = &theme;
        LanguageForeign::instance = &language;
        RouterForeign::instance = &router;
        HeaderControllerForeign::instance = &controls;
        NotificationCenterForeign::instance = center.get();
    }
};

// A screen's head: back button, icon, title, subtitle and one control of the screen's own.
const QByteArray kScene = R"(
import QtQuick
import Velko.Ui
import Velko.Frame

Rectangle {
    width: 1040
    height: 600
    color: Tokens.colors.bg

    PageHeader {
        objectName: "header"
        width: parent.width
        backLabel: "Tilbage"
        iconName: "inbox"
        title: "Dine nye beskeder"
        subtitle: "AI hjælper med svar, opgaver og overblik"

        Button {
            kind: "primary"
            size: "small"
            iconName: "pencil-square"
            text: "Ny mail"
        }
    }
}
)";

// Wraps the inline header scene in a view. root stays null if compilation fails, which is why
// every slot checks QVERIFY(scene.root) first.
struct Scene
{
    QQuickView view;
    std::unique_ptr<test::QmlWarningGate> gate;
    QQuickItem *root = nullptr;

    Scene()
    {
        // Resolves the Velko modules from resources.
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        // Created before the component so that warnings raised during creation are recorded too.
        gate = std::make_unique<test::QmlWarningGate>(view.engine());
        // Parented to the view, so it is destroyed together with the view.
        auto *component = new QQmlComponent(view.engine(), &view);
        component->setData(kScene, QUrl(QStringLiteral("qrc:/pageheaderscene.qml")));
        root = qobject_cast<QQuickItem *>(component->create());
        if (!root) {
            qWarning().noquote() << component->errorString();
            return;
        }
        // Hands the already-created root to the view instead of letting the view load a URL.
        view.setContent(QUrl(), component, root);
        view.resize(1040, 600);
        view.show();
    }
    QQuickItem *item(const QString &name) const { return test::findItem(root, name); }
    // Looked up by objectName under root on every call. A null result would be dereferenced by
    // inPopup and popupVisible.
    QObject *popup() const { return root->findChild<QObject *>(QStringLiteral("notificationDropDown")); }
    QQuickItem *inPopup(const QString &name) const
    {
        // Searches from the popup's contentItem property rather than from root.
        return test::findItem(popup()->property("contentItem").value<QQuickItem *>(), name);
    }
    bool popupVisible() const { return popup()->property("visible").toBool(); }
};

} // namespace

class TestPageHeader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rendersInLightAndDark_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    // The theme is set before the Scene is built, so the first frame already uses it.
    void rendersInLightAndDark()
    {
        QFETCH(QString, theme);
        Harness h;
        h.theme.setTheme(theme);
        Scene scene;
        QVERIFY(scene.root);
        // Waits until the center has asked for the unread count once; the badge's "5" comes from
        // that answer.
        QTRY_COMPARE(h.countsAsked, 1);
        QCOMPARE(scene.item(QStringLiteral("pageHeaderTitle"))->property("text").toString(),
                 QStringLiteral("Dine nye beskeder"));
        QQuickItem *badge = scene.item(QStringLiteral("notificationBadge"));
        QVERIFY(badge && badge->isVisible());
        QCOMPARE(badge->property("text").toString(), QStringLiteral("5"));
        // The button names the next theme in the cycle that themeAndLanguageControls walks: light
        // leads to dark, dark leads to system.
        QCOMPARE(scene.item(QStringLiteral("themeButton"))->property("text").toString(),
                 theme == QLatin1String("light") ? QStringLiteral("Skift til mørkt tema")
                                                 : QStringLiteral("Skift til system tema"));

        click(scene.view, scene.item(QStringLiteral("notificationBell")));
        QTRY_VERIFY(scene.popupVisible());
        QVERIFY(h.center->isOpen());
        // All 20 entries from firstPage are in the model.
        QCOMPARE(h.center->model().rowCount(), 20);
        QVERIFY(scene.inPopup(QStringLiteral("loadMoreButton"))->isVisible());
        QVERIFY(scene.inPopup(QStringLiteral("markAllReadButton"))->isVisible());
        QTest::qWait(200); // the opening fade
        QVERIFY(test::waitForFrame(&scene.view));
        // VELKO_SCREENSHOT_DIR is a string macro joined to the literal at compile time, and %1
        // becomes the theme name.
        QVERIFY(test::renderToPng(&scene.view, QStringLiteral(VELKO_SCREENSHOT_DIR "/page-header-%1.png").arg(theme)));
        VELKO_VERIFY_NO_QML_WARNINGS(*scene.gate);
    }

    void emptyDropDown()
    {
        Harness h;
        // Replaced before the Scene exists, so the first page fetched on opening is empty.
        h.firstPage = QJsonObject{{QStringLiteral("notifications"), QJsonArray()}, {QStringLiteral("unread_count"), 0}};
        h.theme.setTheme(QStringLiteral("light"));
        Scene scene;
        QVERIFY(scene.root);
        click(scene.view, scene.item(QStringLiteral("notificationBell")));
        QTRY_VERIFY(scene.popupVisible());
        // The badge must hide after the empty page reports unread_count 0, even though the count
        // endpoint still answers 5.
        QTRY_VERIFY(!scene.item(QStringLiteral("notificationBadge"))->isVisible());
        QVERIFY(scene.inPopup(QStringLiteral("notificationsEmpty"))->isVisible());
        QVERIFY(!scene.inPopup(QStringLiteral("markAllReadButton"))->isVisible());
        QVERIFY(!scene.inPopup(QStringLiteral("loadMoreButton"))->isVisible());
        QTest::qWait(200);
        QVERIFY(test::waitForFrame(&scene.view));
        QVERIFY(test::renderToPng(&scene.view, QStringLiteral(VELKO_SCREENSHOT_DIR "/page-header-empty.png")));
        VELKO_VERIFY_NO_QML_WARNINGS(*scene.gate);
    }

    // Checks the four ways the drop-down closes: Escape, a click outside, the bell again, and
    // choosing an entry.
    void dropDownCloses()
    {
        Harness h;
        Scene scene;
        QVERIFY(scene.root);
        QQuickItem *bell = scene.item(QStringLiteral("notificationBell"));

        // Escape.
        click(scene.view, bell);
        QTRY_VERIFY(scene.popupVisible());
        QTest::keyClick(&scene.view, Qt::Key_Escape);
        QTRY_VERIFY(!scene.popupVisible());
        QVERIFY(!h.center->isOpen());

        // A click outside it.
        click(scene.view, bell);
        QTRY_VERIFY(scene.popupVisible());
        // A point in the lower-left of the 1040×600 scene, away from the bell at the header's
        // edge.
        QTest::mouseClick(&scene.view, Qt::LeftButton, {}, QPoint(100, 400));
        QTRY_VERIFY(!scene.popupVisible());

        // The bell again.
        click(scene.view, bell);
        QTRY_VERIFY(scene.popupVisible());
        click(scene.view, bell);
        QTRY_VERIFY(!scene.popupVisible());

        // An entry: marked read, followed, closed.
        click(scene.view, bell);
        QTRY_VERIFY(scene.popupVisible());
        QQuickItem *list = scene.inPopup(QStringLiteral("notificationList"));
        QVERIFY(list);
        QQuickItem *newDeal = nullptr;
        // QTRY because the list's delegates may not exist yet when the popup first shows.
        // notification-4 is the entry with id "4", the new_deal sample.
        QTRY_VERIFY((newDeal = test::findItem(list, QStringLiteral("notification-4"))));
        click(scene.view, newDeal);
        QTRY_VERIFY(!scene.popupVisible());
        QCOMPARE(h.markedRead, QStringList{"4"});
        // The route is built from the entry's deal_id "3".
        QCOMPARE(h.router.path(), QStringLiteral("/deals?id=3"));
        // The count drops from 5 to 4 locally after the mark, although the scripted count endpoint
        // would still answer 5.
        QCOMPARE(h.center->unreadCount(), 4);
        VELKO_VERIFY_NO_QML_WARNINGS(*scene.gate);
    }

    void themeAndLanguageControls()
    {
        Harness h;
        h.theme.setTheme(QStringLiteral("light"));
        Scene scene;
        QVERIFY(scene.root);
        // Each click advances the cycle: light, then dark, then system.
        click(scene.view, scene.item(QStringLiteral("themeButton")));
        QCOMPARE(h.theme.theme(), QStringLiteral("dark"));
        click(scene.view, scene.item(QStringLiteral("themeButton")));
        QCOMPARE(h.theme.theme(), QStringLiteral("system"));

        QQuickItem *language = scene.item(QStringLiteral("languageButton"));
        QCOMPARE(language->property("text").toString(), QStringLiteral("DA"));
        click(scene.view, language);
        QObject *menu = scene.root->findChild<QObject *>(QStringLiteral("languageMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("visible").toBool());
        QQuickItem *english = nullptr;
        // Fetches the menu's second entry through its QML itemAt method. An empty result leaves
        // english null and fails the next check.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, english), Q_ARG(int, 1));
        QVERIFY(english);
        QCOMPARE(english->property("text").toString(), QStringLiteral("English"));
        click(scene.view, english);
        // QTRY because the language may change after the click returns.
        QTRY_COMPARE(h.language.language(), QStringLiteral("en"));
        QCOMPARE(language->property("text").toString(), QStringLiteral("EN"));
        // The theme is now system, so the button offers light, in English.
        QCOMPARE(scene.item(QStringLiteral("themeButton"))->property("text").toString(),
                 QStringLiteral("Switch to light theme"));
        VELKO_VERIFY_NO_QML_WARNINGS(*scene.gate);
    }
};

QTEST_MAIN(TestPageHeader)
#include "tst_page_header.moc"
