/*
 * Builds the application menu bar and the tray menu from a MenuTexts set, installs them, and turns
 * chosen entries into host actions. Entries made by addEntry carry an id and go through
 * handleMenuEvent, which looks up a MenuRoute, emits its event through the bridge and may bring
 * the main window forward. Entries made by addStandard call the host's StandardActions callbacks
 * directly. setup remembers the tray icon and then calls setMenuTexts, which relabels by building
 * both menus anew and swapping them in. m_trayState, guarded by its mutex, points at the three
 * informational tray actions of the current menu so that updateTrayStats can relabel them.
 */
#include "menus.h"

#include <QAction>
#include <QMainWindow>
#include <QMutexLocker>

#include "../app/windows.h"
#include "bridge.h"
#include "menuroutes.h"

namespace velko {

namespace {
// Used for the top menu's title and the About, Hide and Quit labels, which stay the same in every
// language.
const QString appName = QStringLiteral("Velko");
}

// The bridge and windows pointers are not checked later: handleMenuEvent dereferences both, so
// they must be non-null and outlive this manager.
MenuManager::MenuManager(Bridge *bridge, HostWindows *windows, StandardActions standard, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
    , m_windows(windows)
    , m_standard(std::move(standard))
{
}

MenuManager::~MenuManager() = default;

// The id is captured by value in the lambda, so each action reports its own id. The returned
// action lets callers set a menu role.
QAction *MenuManager::addEntry(QMenu *menu, const QString &id, const QString &label, const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(label);
    action->setObjectName(id);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // The client's scene sits in its own native window; the shortcuts must reach the
        // menu wherever the keyboard focus is inside the application.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    // Using `this` as the context object removes the connection when the manager is destroyed.
    connect(action, &QAction::triggered, this, [this, id] { handleMenuEvent(id); });
    return action;
}

// These actions get no object name and never reach handleMenuEvent. They keep Qt's default
// shortcut context, unlike addEntry's application-wide one. `run` is copied into the lambda and
// checked at trigger time, because any StandardActions field may be empty.
QAction *MenuManager::addStandard(QMenu *menu, const QString &label, const QKeySequence &shortcut,
                                  const std::function<void()> &run)
{
    QAction *action = menu->addAction(label);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, [run] {
        if (run)
            run();
    });
    return action;
}

// The returned bar is not installed yet; installAppMenu takes it over.
std::unique_ptr<QMenuBar> MenuManager::buildAppMenu(const MenuTexts &t)
{
    auto bar = std::make_unique<QMenuBar>();
    // Factory of handlers for the Edit menu. For example, edit(QKeySequence::Copy) gives a closure
    // that calls m_standard.edit(Copy) when triggered. m_standard.edit is read at trigger time,
    // and an empty one does nothing.
    const auto edit = [this](QKeySequence::StandardKey key) {
        return [this, key] {
            if (m_standard.edit)
                m_standard.edit(key);
        };
    };

    QMenu *app = bar->addMenu(appName);
    // AboutRole and QuitRole let Qt place these entries where the platform expects them.
    addStandard(app, QStringLiteral("About ") + appName, {}, m_standard.about)->setMenuRole(QAction::AboutRole);
    app->addSeparator();
    addEntry(app, QStringLiteral("check_for_updates"), t[MenuTexts::CheckForUpdates]);
    app->addSeparator();
    // NoRole overrides Qt's default text heuristic, which could otherwise move an entry labelled
    // as settings into a platform-specific place.
    addEntry(app, QStringLiteral("nav_settings"), t[MenuTexts::Settings], QKeySequence(QStringLiteral("Ctrl+,")))
        ->setMenuRole(QAction::NoRole);
    addEntry(app, QStringLiteral("nav_ai_settings"), t[MenuTexts::AiSettings])->setMenuRole(QAction::NoRole);
    app->addSeparator();
    addStandard(app, QStringLiteral("Hide ") + appName, QKeySequence(QStringLiteral("Ctrl+H")), m_standard.hide);
    addStandard(app, QStringLiteral("Hide Others"), QKeySequence(QStringLiteral("Ctrl+Alt+H")), m_standard.hideOthers);
    addStandard(app, QStringLiteral("Show All"), {}, m_standard.showAll);
    app->addSeparator();
    addStandard(app, QStringLiteral("Quit ") + appName, QKeySequence(QKeySequence::Quit), m_standard.quit)
        ->setMenuRole(QAction::QuitRole);

    QMenu *file = bar->addMenu(t[MenuTexts::File]);
    addEntry(file, QStringLiteral("new_draft"), t[MenuTexts::NewDraft], QKeySequence(QStringLiteral("Ctrl+N")));
    file->addSeparator();
    addStandard(file, QStringLiteral("Close Window"), QKeySequence(QKeySequence::Close), m_standard.closeWindow);

    QMenu *editMenu = bar->addMenu(t[MenuTexts::Edit]);
    addStandard(editMenu, QStringLiteral("Undo"), QKeySequence::Undo, edit(QKeySequence::Undo));
    addStandard(editMenu, QStringLiteral("Redo"), QKeySequence::Redo, edit(QKeySequence::Redo));
    editMenu->addSeparator();
    addStandard(editMenu, QStringLiteral("Cut"), QKeySequence::Cut, edit(QKeySequence::Cut));
    addStandard(editMenu, QStringLiteral("Copy"), QKeySequence::Copy, edit(QKeySequence::Copy));
    addStandard(editMenu, QStringLiteral("Paste"), QKeySequence::Paste, edit(QKeySequence::Paste));
    editMenu->addSeparator();
    addStandard(editMenu, QStringLiteral("Select All"), QKeySequence::SelectAll, edit(QKeySequence::SelectAll));

    QMenu *view = bar->addMenu(t[MenuTexts::View]);
    addEntry(view, QStringLiteral("nav_dashboard"), t[MenuTexts::Dashboard], QKeySequence(QStringLiteral("Ctrl+0")));
    addEntry(view, QStringLiteral("nav_inbox"), t[MenuTexts::Inbox], QKeySequence(QStringLiteral("Ctrl+1")));
    addEntry(view, QStringLiteral("nav_tasks"), t[MenuTexts::Tasks], QKeySequence(QStringLiteral("Ctrl+2")));
    addEntry(view, QStringLiteral("nav_calendar"), t[MenuTexts::Calendar], QKeySequence(QStringLiteral("Ctrl+3")));
    addEntry(view, QStringLiteral("nav_deals"), t[MenuTexts::Deals], QKeySequence(QStringLiteral("Ctrl+4")));
    addEntry(view, QStringLiteral("nav_agents"), t[MenuTexts::AiControl], QKeySequence(QStringLiteral("Ctrl+6")));
    addEntry(view, QStringLiteral("nav_knowledge"), t[MenuTexts::Knowledge], QKeySequence(QStringLiteral("Ctrl+7")));
    view->addSeparator();
    addEntry(view, QStringLiteral("toggle_sidebar"), t[MenuTexts::ToggleSidebar], QKeySequence(QStringLiteral("Ctrl+B")));
    addEntry(view, QStringLiteral("command_palette"), t[MenuTexts::Search], QKeySequence(QStringLiteral("Ctrl+K")));

    QMenu *window = bar->addMenu(t[MenuTexts::Window]);
    addStandard(window, QStringLiteral("Minimize"), QKeySequence(QStringLiteral("Ctrl+M")), m_standard.minimize);
    window->addSeparator();
    addStandard(window, QStringLiteral("Toggle Full Screen"), QKeySequence::FullScreen, m_standard.toggleFullScreen);

    QMenu *help = bar->addMenu(t[MenuTexts::Help]);
    // This label is fixed text, not taken from MenuTexts, so it is not translated.
    addEntry(help, QStringLiteral("nav_guides"), QStringLiteral("Velko Guides"));
    return bar;
}

// The three informational lines start with placeholder texts. Their raw pointers are owned by the
// returned menu and stay valid only as long as that menu exists.
MenuManager::TrayMenu MenuManager::buildTrayMenu(const MenuTexts &t)
{
    TrayMenu tray;
    tray.menu = std::make_unique<QMenu>();
    QMenu *menu = tray.menu.get();
    tray.emails = addEntry(menu, QStringLiteral("tray_emails"), t[MenuTexts::NoEmails]);
    tray.drafts = addEntry(menu, QStringLiteral("tray_drafts"), t[MenuTexts::NoDrafts]);
    tray.agents = addEntry(menu, QStringLiteral("tray_agents"), t[MenuTexts::AgentsLoading]);
    // Disabled so they act as read-only status lines: their triggered signal does not fire, and no
    // menu event is raised.
    for (QAction *line : {tray.emails, tray.drafts, tray.agents})
        line->setEnabled(false);
    menu->addSeparator();
    addEntry(menu, QStringLiteral("tray_open"), t[MenuTexts::OpenApp]);
    menu->addSeparator();
    addEntry(menu, QStringLiteral("tray_inbox"), t[MenuTexts::Inbox]);
    addEntry(menu, QStringLiteral("tray_tasks"), t[MenuTexts::Tasks]);
    addEntry(menu, QStringLiteral("tray_nav_agents"), t[MenuTexts::AiControl]);
    addEntry(menu, QStringLiteral("tray_nav_settings"), t[MenuTexts::Settings]);
    menu->addSeparator();
    addStandard(menu, QStringLiteral("Quit ") + appName, {}, m_standard.quit);
    return tray;
}

// With a main window, the bar's ownership passes to the window, and any bar kept while detached is
// freed. Without one, the manager keeps the bar itself. m_appMenu tracks the bar in either case.
// Both branches return nullopt.
std::optional<QString> MenuManager::installAppMenu(std::unique_ptr<QMenuBar> bar)
{
    if (auto *main = qobject_cast<QMainWindow *>(m_windows->find(Bridge::mainWindow))) {
        m_appMenu = bar.release();
        main->setMenuBar(m_appMenu); // takes ownership and deletes the previous bar
        m_detachedAppMenu.reset();
    } else {
        m_appMenu = bar.get();
        m_detachedAppMenu = std::move(bar);
    }
    return std::nullopt;
}

// The tray must be stored before setMenuTexts, because that call attaches the tray menu. A null
// tray leaves the menu unattached but still built.
std::optional<QString> MenuManager::setup(const MenuTexts &texts, QSystemTrayIcon *tray)
{
    m_tray = tray;
    return setMenuTexts(texts);
}

// On a second call, the new tray menu is attached and m_trayState is pointed at its lines under
// the lock. Only then is the old menu released and deleted later, so updateTrayStats never writes
// into a menu that is about to go.
std::optional<QString> MenuManager::setMenuTexts(const MenuTexts &texts)
{
    if (auto error = installAppMenu(buildAppMenu(texts)))
        return error;
    TrayMenu built = buildTrayMenu(texts);
    if (m_tray)
        m_tray->setContextMenu(built.menu.get());
    {
        QMutexLocker lock(&m_trayState.lock);
        m_trayState.emails = built.emails;
        m_trayState.drafts = built.drafts;
        m_trayState.agents = built.agents;
    }
    // The old menu may still be on screen; let the event loop finish with it first.
    if (m_trayMenu)
        m_trayMenu.release()->deleteLater();
    m_trayMenu = std::move(built.menu);
    return std::nullopt;
}

// Holding the same lock as setMenuTexts ensures the texts land on the current menu's lines. A line
// whose action is already gone has a null QPointer and is skipped.
void MenuManager::updateTrayStats(const QString &emails, const QString &drafts, const QString &agents)
{
    QMutexLocker lock(&m_trayState.lock);
    if (m_trayState.emails)
        m_trayState.emails->setText(emails);
    if (m_trayState.drafts)
        m_trayState.drafts->setText(drafts);
    if (m_trayState.agents)
        m_trayState.agents->setText(agents);
}

// Without a main window nothing happens, not even the event. Otherwise the event, if any, is
// emitted first, and the window is shown afterwards. An empty route event only shows the window
// when showWindow is set.
void MenuManager::handleMenuEvent(const QString &entryId)
{
    const MenuRoute route = menuRoute(entryId);
    QWidget *main = m_windows->find(Bridge::mainWindow);
    if (!main)
        return;
    if (!route.event.isEmpty())
        m_bridge->emitEvent(route.event, route.payload);
    if (route.showWindow)
        HostWindows::showAndFocus(main);
}

} // namespace velko
