#pragma once

#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

#include "menutexts.h"

namespace velko {

class Bridge;
class HostWindows;

// The three informational lines of the tray menu that is currently attached.
struct TrayState
{
    QMutex lock;
    QPointer<QAction> emails;
    QPointer<QAction> drafts;
    QPointer<QAction> agents;
};

// Actions of the standard entries (About, Hide, Quit, Undo, …) that the host provides.
struct StandardActions
{
    std::function<void()> about;
    std::function<void()> hide;
    std::function<void()> hideOthers;
    std::function<void()> showAll;
    std::function<void()> quit;
    std::function<void()> closeWindow;
    std::function<void(QKeySequence::StandardKey)> edit; // undo, redo, cut, copy, paste, select all
    std::function<void()> minimize;
    std::function<void()> toggleFullScreen;
};

// Builds, installs and relabels the application menu and the tray menu, and turns the
// chosen entries into host events.
class MenuManager : public QObject
{
    Q_OBJECT
public:
    MenuManager(Bridge *bridge, HostWindows *windows, StandardActions standard, QObject *parent = nullptr);
    ~MenuManager() override;

    // Builds a menu bar from the texts; every entry with an id reports to handleMenuEvent.
    [[nodiscard]] std::unique_ptr<QMenuBar> buildAppMenu(const MenuTexts &texts);

    struct TrayMenu
    {
        std::unique_ptr<QMenu> menu;
        QAction *emails = nullptr;
        QAction *drafts = nullptr;
        QAction *agents = nullptr;
    };
    [[nodiscard]] TrayMenu buildTrayMenu(const MenuTexts &texts);

    // The setup step: default menus, tray menu attached when the tray icon exists.
    std::optional<QString> setup(const MenuTexts &texts, QSystemTrayIcon *tray);

    // The command set_menu_texts; an error text on failure.
    std::optional<QString> setMenuTexts(const MenuTexts &texts);
    // The command update_tray_stats.
    void updateTrayStats(const QString &emails, const QString &drafts, const QString &agents);

    void handleMenuEvent(const QString &entryId);

    // Runs the enabled entry of the application menu whose shortcut `keys` is; false when
    // none has it. The entries' shortcuts reach the menu only this way (see SceneWindow).
    bool triggerShortcut(const QKeySequence &keys);

    [[nodiscard]] QMenuBar *appMenu() const { return m_appMenu; }
    [[nodiscard]] QMenu *trayMenu() const { return m_trayMenu.get(); }
    [[nodiscard]] TrayState &trayState() { return m_trayState; }

private:
    std::optional<QString> installAppMenu(std::unique_ptr<QMenuBar> bar);
    QAction *addEntry(QMenu *menu, const QString &id, const QString &label, const QKeySequence &shortcut = {});
    QAction *addStandard(QMenu *menu, const QString &label, const QKeySequence &shortcut,
                         const std::function<void()> &action);

    Bridge *m_bridge;
    HostWindows *m_windows;
    StandardActions m_standard;
    QPointer<QMenuBar> m_appMenu;
    std::unique_ptr<QMenuBar> m_detachedAppMenu; // when there is no main window to carry it
    std::unique_ptr<QMenu> m_trayMenu;
    QPointer<QSystemTrayIcon> m_tray;
    TrayState m_trayState;
};

} // namespace velko
