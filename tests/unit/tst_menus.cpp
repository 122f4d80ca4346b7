// Menus and tray: what each entry sends and does to the main window, relabelling, and
// events reaching a hidden window.

#include <QCoroTask>
#include <QMenuBar>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include "app/host.h"
#include "app/scenewindow.h"
#include "bridge.h"
#include "menus/menus.h"
#include "testhost.h"

using namespace velko;

namespace {

// One event the client received through the bridge: the event name and the payload as a string.
struct Received
{
    QString event;
    QString payload;
};

QAction *findEntry(QObject *root, const QString &id)
{
    // findChild searches all descendants and returns nullptr when no action has that object name.
    return root->findChild<QAction *>(id);
}

QStringList menuTitles(QMenuBar *bar)
{
    // Lists the top-level menu titles in menu bar order.
    QStringList titles;
    for (QAction *a : bar->actions())
        titles.append(a->text());
    return titles;
}

// Builds a complete texts record. The label at position i is stored under MenuTexts::fieldNames()
// at position i, so this list must follow the order of fieldNames.
QJsonObject englishTexts()
{
    const QStringList english = {
        QStringLiteral("Settings…"), QStringLiteral("AI Settings…"), QStringLiteral("Check for Updates…"),
        QStringLiteral("File"), QStringLiteral("New Draft"), QStringLiteral("Edit"), QStringLiteral("View"),
        QStringLiteral("Dashboard"), QStringLiteral("Inbox"), QStringLiteral("Tasks"), QStringLiteral("Calendar"),
        QStringLiteral("Deals"), QStringLiteral("AI Control Center"), QStringLiteral("Knowledge Base"),
        QStringLiteral("Toggle Sidebar"), QStringLiteral("Search…"), QStringLiteral("Window"), QStringLiteral("Help"),
        QStringLiteral("Open Velko"), QStringLiteral("No pending emails"), QStringLiteral("No drafts ready"),
        QStringLiteral("Agents: loading…"),
    };
    QJsonObject texts;
    for (int i = 0; i < english.size(); ++i)
        texts.insert(MenuTexts::fieldNames().at(i), english.at(i));
    return texts;
}

} // namespace

class TestMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // start() returns an empty optional on success. A value there means the host failed to
        // start.
        m_host = std::make_unique<Host>(test::quietHostOptions());
        QVERIFY(!m_host->start().has_value());
        m_received.clear();
        // Listens on both events the menus send. Each payload is stored with its event name so
        // that rows can check which event carried it.
        for (const QString &event : {QStringLiteral("navigate-to"), QStringLiteral("app-action")}) {
            m_host->bridge()->listen(Bridge::mainWindow, event, [this, event](const QJsonValue &payload) {
                m_received.append({event, payload.toString()});
            });
        }
    }
    void cleanup() { m_host.reset(); }

    void entries_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("shown");

        // Each row gives an entry id, the event and payload it must send (empty when it sends
        // nothing), and whether the main window is visible afterwards.
        QTest::newRow("dashboard") << "nav_dashboard" << "navigate-to" << "/dashboard" << true;
        QTest::newRow("inbox") << "nav_inbox" << "navigate-to" << "/inbox" << true;
        QTest::newRow("tray inbox") << "tray_inbox" << "navigate-to" << "/inbox" << true;
        QTest::newRow("tasks") << "nav_tasks" << "navigate-to" << "/tasks" << true;
        QTest::newRow("tray tasks") << "tray_tasks" << "navigate-to" << "/tasks" << true;
        QTest::newRow("calendar") << "nav_calendar" << "navigate-to" << "/calendar" << true;
        QTest::newRow("deals") << "nav_deals" << "navigate-to" << "/deals" << true;
        QTest::newRow("agents") << "nav_agents" << "navigate-to" << "/agents" << true;
        QTest::newRow("ai settings") << "nav_ai_settings" << "navigate-to" << "/agents" << true;
        QTest::newRow("tray agents") << "tray_nav_agents" << "navigate-to" << "/agents" << true;
        QTest::newRow("knowledge") << "nav_knowledge" << "navigate-to" << "/knowledge" << true;
        QTest::newRow("settings") << "nav_settings" << "navigate-to" << "/settings" << true;
        QTest::newRow("tray settings") << "tray_nav_settings" << "navigate-to" << "/settings" << true;
        QTest::newRow("guides") << "nav_guides" << "navigate-to" << "/guides" << true;
        QTest::newRow("new draft") << "new_draft" << "app-action" << "new-draft" << true;
        QTest::newRow("updates") << "check_for_updates" << "app-action" << "check-for-updates" << true;
        // The sidebar and palette actions reach a window that is still hidden and leave it hidden.
        QTest::newRow("sidebar") << "toggle_sidebar" << "app-action" << "toggle-sidebar" << false;
        QTest::newRow("palette") << "command_palette" << "app-action" << "command-palette" << false;
        // tray_open only shows the window. tray_emails is an information line that neither sends
        // anything nor shows the window.
        QTest::newRow("tray open") << "tray_open" << "" << "" << true;
        QTest::newRow("tray info line") << "tray_emails" << "" << "" << false;
    }
    void entries()
    {
        QFETCH(QString, id);
        QFETCH(QString, event);
        QFETCH(QString, payload);
        QFETCH(bool, shown);
        QWidget *main = m_host->windows().find(Bridge::mainWindow);
        // Every row starts with the main window created but hidden.
        QVERIFY(main && !main->isVisible());

        // Through the real menu entry, so ids and wiring are checked together.
        QAction *entry = findEntry(m_host->menus()->appMenu(), id);
        if (!entry)
            entry = findEntry(m_host->menus()->trayMenu(), id);
        // The entry must exist in the app menu or the tray, even though the event below is
        // dispatched by id.
        QVERIFY2(entry, qPrintable(id));
        m_host->menus()->handleMenuEvent(id);
        if (event.isEmpty()) {
            // With no event expected, the 20 ms wait gives any stray event time to arrive before
            // the empty check.
            QTest::qWait(20);
            QVERIFY(m_received.isEmpty());
        } else {
            // Delivered although the window was hidden when the event was sent.
            QTRY_COMPARE(m_received.size(), 1);
            QCOMPARE(m_received.first().event, event);
            QCOMPARE(m_received.first().payload, payload);
        }
        // The window's final visibility is compared in every row, including rows that send
        // nothing.
        QCOMPARE(main->isVisible(), shown);
    }

    // Every shortcut in the real main window with its menu bar and a scene in it: each key
    // does its one thing once. The scene stands for the screens: Ctrl+K while the inbox is
    // open, Ctrl+Z and Ctrl+Shift+Z while the reply panel is open (and its editor not
    // focused), Ctrl+Left/Right on the deals board's focused card are theirs; elsewhere the menu's.
    void shortcutsInTheRealWindow_data()
    {
        // Each row presses one key sequence in the scene window and expects exactly one effect.
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("screen");   // which of the scene's own shortcuts are on
        QTest::addColumn<QString>("expected"); // "event payload" from the menu, or "scene name"

        QTest::newRow("Ctrl+0") << QKeySequence("Ctrl+0") << "" << "navigate-to /dashboard";
        QTest::newRow("Ctrl+1") << QKeySequence("Ctrl+1") << "" << "navigate-to /inbox";
        QTest::newRow("Ctrl+2") << QKeySequence("Ctrl+2") << "" << "navigate-to /tasks";
        QTest::newRow("Ctrl+3") << QKeySequence("Ctrl+3") << "" << "navigate-to /calendar";
        QTest::newRow("Ctrl+4") << QKeySequence("Ctrl+4") << "" << "navigate-to /deals";
        QTest::newRow("Ctrl+6") << QKeySequence("Ctrl+6") << "" << "navigate-to /agents";
        QTest::newRow("Ctrl+7") << QKeySequence("Ctrl+7") << "" << "navigate-to /knowledge";
        QTest::newRow("Ctrl+,") << QKeySequence("Ctrl+,") << "" << "navigate-to /settings";
        QTest::newRow("Ctrl+N") << QKeySequence("Ctrl+N") << "" << "app-action new-draft";
        QTest::newRow("Ctrl+B") << QKeySequence("Ctrl+B") << "" << "app-action toggle-sidebar";
        QTest::newRow("Ctrl+K elsewhere") << QKeySequence("Ctrl+K") << "" << "app-action command-palette";
        QTest::newRow("Ctrl+K in the inbox") << QKeySequence("Ctrl+K") << "inbox" << "scene search";
        QTest::newRow("Ctrl+Z in the reply panel") << QKeySequence("Ctrl+Z") << "panel" << "scene undo";
        QTest::newRow("Ctrl+Shift+Z in the reply panel") << QKeySequence("Ctrl+Shift+Z") << "panel" << "scene redo";
        // Without the reply panel, Ctrl+Z reaches the menu's Undo entry, which this test counts in
        // edits.
        QTest::newRow("Ctrl+Z elsewhere") << QKeySequence("Ctrl+Z") << "" << "edit undo";
        // No menu entry has Ctrl+5 (agents is Ctrl+6), so only the scene's application-wide
        // shortcut fires.
        QTest::newRow("Ctrl+5") << QKeySequence("Ctrl+5") << "" << "scene agents";
        // The deals board moves a focused card a column with ⌘←/⌘→ (Ctrl here).
        QTest::newRow("Ctrl+Right on a focused card") << QKeySequence("Ctrl+Right") << "board" << "scene card right";
        QTest::newRow("Ctrl+Left on a focused card") << QKeySequence("Ctrl+Left") << "board" << "scene card left";
    }
    void shortcutsInTheRealWindow()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, screen);
        QFETCH(QString, expected);

        QStringList edits;
        // The host from init is dropped before a visible one is built, so only one host and menu
        // bar exist during the key press.
        m_host.reset();
        HostOptions options = test::quietHostOptions();
        options.showWindow = true;
        m_host = std::make_unique<Host>(std::move(options));
        QVERIFY(!m_host->start().has_value());
        // The listeners are registered again because they belonged to the bridge of the dropped
        // host.
        for (const QString &event : {QStringLiteral("navigate-to"), QStringLiteral("app-action")}) {
            m_host->bridge()->listen(Bridge::mainWindow, event, [this, event](const QJsonValue &payload) {
                m_received.append({event, payload.toString()});
            });
        }
        // The host's own Edit entries send the key on to the focused item; here they are counted.
        for (QAction *action : m_host->menus()->appMenu()->findChildren<QAction *>()) {
            if (action->text() == QLatin1String("Undo")) {
                action->disconnect();
                connect(action, &QAction::triggered, this, [&edits] { edits.append(QStringLiteral("edit undo")); });
            }
        }

        QTemporaryDir dir;
        QFile qml(dir.filePath(QStringLiteral("Scene.qml")));
        QVERIFY(qml.open(QIODevice::WriteOnly));
        // Each Shortcut is enabled only on its screen, except Ctrl+5. The focused "list" item
        // takes Ctrl+Left/Right only on the board and accepts them, so they go no further.
        qml.write(R"(
            import QtQuick
            Item {
                property string screen
                property var fired: []
                function note(name) { fired = fired.concat([name]) }
                Shortcut { sequences: ["Ctrl+K"]; enabled: screen === "inbox"; onActivated: note("search") }
                Shortcut { sequence: "Ctrl+Z"; enabled: screen === "panel"; onActivated: note("undo") }
                Shortcut { sequence: "Ctrl+Shift+Z"; enabled: screen === "panel"; onActivated: note("redo") }
                Shortcut { sequence: "Ctrl+5"; context: Qt.ApplicationShortcut; onActivated: note("agents") }
                Item {
                    objectName: "list"; focus: true; width: 200; height: 30
                    Keys.onPressed: (e) => {
                        if (screen === "board" && (e.modifiers & Qt.ControlModifier) && (e.key === Qt.Key_Right || e.key === Qt.Key_Left)) {
                            note(e.key === Qt.Key_Right ? "card right" : "card left");
                            e.accepted = true;
                        }
                    }
                }
            })");
        qml.close();
        // The scene is handed to the host with setClientScene and removed with dropClientScene at
        // the end of the row.
        auto *scene = new SceneWindow;
        scene->setResizeMode(QQuickView::SizeRootObjectToView);
        // The initial properties are set before setSource, so the Shortcut bindings see the screen
        // from the moment the scene is created.
        scene->setInitialProperties({{QStringLiteral("screen"), screen}});
        scene->setSource(QUrl::fromLocalFile(qml.fileName()));
        QObject *root = scene->rootObject();
        QVERIFY(root);
        m_host->setClientScene(scene);
        // Both windows must be exposed before the scene is activated. Key events are sent to the
        // scene, which must be the active window for its shortcuts to apply.
        QVERIFY(QTest::qWaitForWindowExposed(m_host->mainWindow()));
        QVERIFY(QTest::qWaitForWindowExposed(scene));
        // As after a click into the scene: its window has the keyboard.
        scene->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(scene));

        // Only the first combination of the sequence is clicked. Each row's sequence has exactly
        // one.
        const QKeyCombination combination = keys[0];
        QTest::keyClick(scene, combination.key(), combination.keyboardModifiers());
        QTest::qWait(50); // nothing more may follow
        // Collects every effect in a fixed order: bridge events, then scene notes, then counted
        // edits. A single expected entry proves the key did one thing, once.
        QStringList happened;
        for (const Received &r : std::as_const(m_received))
            happened.append(r.event + QLatin1Char(' ') + r.payload);
        for (const QVariant &name : root->property("fired").toList())
            happened.append(QStringLiteral("scene ") + name.toString());
        happened.append(edits);
        QCOMPARE(happened, QStringList{expected});
        m_host->dropClientScene();
    }

    void shortcutsAndOrder()
    {
        QMenuBar *bar = m_host->menus()->appMenu();
        // The menus start with the default texts. Only the first title, the application menu, is
        // not one of the translated labels.
        QCOMPARE(menuTitles(bar), (QStringList{"Velko", "Arkiv", "Rediger", "Oversigt", "Vindue", "Hjælp"}));
        const QList<std::pair<QString, QString>> shortcuts = {
            {"nav_settings", "Ctrl+,"}, {"new_draft", "Ctrl+N"}, {"nav_dashboard", "Ctrl+0"}, {"nav_inbox", "Ctrl+1"},
            {"nav_tasks", "Ctrl+2"}, {"nav_calendar", "Ctrl+3"}, {"nav_deals", "Ctrl+4"}, {"nav_agents", "Ctrl+6"},
            {"nav_knowledge", "Ctrl+7"}, {"toggle_sidebar", "Ctrl+B"}, {"command_palette", "Ctrl+K"},
        };
        // A missing id would make findEntry return nullptr, and the shortcut check would then
        // crash.
        for (const auto &[id, keys] : shortcuts)
            QCOMPARE(findEntry(bar, id)->shortcut(), QKeySequence(keys));
        QCOMPARE(findEntry(bar, "nav_guides")->text(), QStringLiteral("Velko Guides"));

        QStringList trayIds;
        for (QAction *a : m_host->menus()->trayMenu()->actions())
            trayIds.append(a->isSeparator() ? QStringLiteral("—") : a->objectName());
        QCOMPARE(trayIds, (QStringList{"tray_emails", "tray_drafts", "tray_agents", "—", "tray_open", "—", "tray_inbox",
                                       "tray_tasks", "tray_nav_agents", "tray_nav_settings", "—", ""}));
        // The emails line is disabled and starts with its default label.
        QVERIFY(!findEntry(m_host->menus()->trayMenu(), "tray_emails")->isEnabled());
        QCOMPARE(findEntry(m_host->menus()->trayMenu(), "tray_emails")->text(), QStringLiteral("Ingen ventende emails"));
    }

    void relabelling()
    {
        Bridge *bridge = m_host->bridge();
        // The result is returned only if the command's callback has run by the time QCoro::connect
        // returns. Otherwise a failure named "pending" is returned, so a command that does not
        // finish at once fails its check.
        const auto invoke = [bridge](const QString &name, const QJsonObject &args) {
            std::optional<BridgeResult> result;
            QCoro::connect(bridge->invoke(name, args), bridge, [&](const BridgeResult &r) { result = r; });
            return result.value_or(BridgeResult::failure(QStringLiteral("pending")));
        };
        const QJsonObject stats = {{"emailsLabel", "3 emails"}, {"draftsLabel", "1 draft"}, {"agentsLabel", "2 agents"}};

        // Before any texts arrive, the lines built at start are relabelled.
        QVERIFY(invoke("update_tray_stats", stats).ok);
        QCOMPARE(findEntry(m_host->menus()->trayMenu(), "tray_emails")->text(), QStringLiteral("3 emails"));

        // A record missing a field changes neither menu.
        QJsonObject incomplete = englishTexts();
        incomplete.remove("help");
        QMenuBar *before = m_host->menus()->appMenu();
        QVERIFY(!invoke("set_menu_texts", {{"texts", incomplete}}).ok);
        QCOMPARE(m_host->menus()->appMenu(), before);
        QCOMPARE(menuTitles(before).at(3), QStringLiteral("Oversigt"));
        QCOMPARE(findEntry(m_host->menus()->trayMenu(), "tray_emails")->text(), QStringLiteral("3 emails"));

        // New texts: new labels, same ids and shortcuts; the lines read their defaults again.
        QVERIFY(invoke("set_menu_texts", {{"texts", englishTexts()}}).ok);
        QMenuBar *english = m_host->menus()->appMenu();
        QCOMPARE(menuTitles(english), (QStringList{"Velko", "File", "Edit", "View", "Window", "Help"}));
        QCOMPARE(findEntry(english, "nav_inbox")->shortcut(), QKeySequence("Ctrl+1"));
        QCOMPARE(findEntry(m_host->menus()->trayMenu(), "tray_emails")->text(), QStringLiteral("No pending emails"));
        QCOMPARE(findEntry(m_host->menus()->trayMenu(), "tray_agents")->text(), QStringLiteral("Agents: loading…"));
        // The rebuilt inbox entry still sends "/inbox" and shows the main window.
        findEntry(english, "nav_inbox")->trigger();
        QTRY_COMPARE(m_received.size(), 1);
        QCOMPARE(m_received.first().payload, QStringLiteral("/inbox"));
        QVERIFY(m_host->windows().find(Bridge::mainWindow)->isVisible());

        // Stats apply again after the rebuild, now to the new tray lines.
        QVERIFY(invoke("update_tray_stats", stats).ok);
        QCOMPARE(findEntry(m_host->menus()->trayMenu(), "tray_drafts")->text(), QStringLiteral("1 draft"));
    }

    void closingHidesAndTrayBringsBack()
    {
        QWidget *main = m_host->windows().find(Bridge::mainWindow);
        main->show();
        // While the app runs, close() is refused and the window is hidden but still exists.
        QVERIFY(!main->close()); // refused: hidden instead
        QVERIFY(!main->isVisible());
        QVERIFY(m_host->windows().exists(Bridge::mainWindow));
        // The tray inbox entry shows the window again and sends its navigation event.
        findEntry(m_host->menus()->trayMenu(), "tray_inbox")->trigger();
        QVERIFY(main->isVisible());
        QTRY_COMPARE(m_received.size(), 1);

        // Quitting lets the window close for real.
        m_host->quit();
        // After quit(), close() is accepted.
        QVERIFY(main->close());
    }

    void windowSizes()
    {
        QWidget *main = m_host->windows().find(Bridge::mainWindow);
        auto *window = qobject_cast<QMainWindow *>(main);
        QVERIFY(window);
        // The main window's title is empty.
        QVERIFY(window->windowTitle().isEmpty());
        // The central widget keeps a minimum of 900 × 600. Resizing the window to 400 × 300
        // therefore leaves it at least that large.
        QCOMPARE(window->centralWidget()->minimumSize(), QSize(900, 600));
        window->show();
        window->resize(400, 300);
        QVERIFY(window->centralWidget()->width() >= 900);
        QVERIFY(window->centralWidget()->height() >= 600);
    }

private:
    std::unique_ptr<Host> m_host;
    QList<Received> m_received;
};

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
