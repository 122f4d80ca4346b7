#pragma once

#include <QObject>
#include <QString>

namespace velko {

class AppModeManager;
class ClientEvents;
class CommandPalette;
class HostConnection;
class Router;
class Sidebar;
class TrayStatsUpdater;

// The pieces the frame ties together. Router and events are required; any other may be
// null. All must outlive the controller.
struct FrameParts
{
    Router *router = nullptr;
    ClientEvents *events = nullptr;
    Sidebar *sidebar = nullptr;
    CommandPalette *palette = nullptr;
    AppModeManager *mode = nullptr;
    TrayStatsUpdater *tray = nullptr;
    HostConnection *host = nullptr;
};

// What happens around the screens: the host's menu and tray events, the keyboard
// shortcuts, the palette's commands, and what starts and stops with the signed-in frame
// (the footer's reads, the host menus and tray counters).
class FrameController : public QObject
{
    Q_OBJECT
    // A screen that uses Ctrl+R itself while open (the reply panel regenerates with it).
    Q_PROPERTY(bool reloadKeyTaken READ reloadKeyTaken NOTIFY reloadKeyTakenChanged)

public:
    explicit FrameController(FrameParts parts, QObject *parent = nullptr);
    ~FrameController() override;

    // Command or Control with `key`, from the window's shortcuts. Answers whether the key
    // is taken (the screen must then not act on it); nothing is taken while signed out.
    Q_INVOKABLE bool handleShortcut(const QString &key);
    // The host's "app-action" events: "toggle-sidebar", "command-palette", "new-draft",
    // "check-for-updates". Ignored while signed out.
    Q_INVOKABLE void handleAppAction(const QString &action);
    // The host's "navigate-to" events.
    Q_INVOKABLE void handleNavigateTo(const QString &path);
    [[nodiscard]] bool reloadKeyTaken() const { return m_reloadKeyTaken; }
    void setReloadKeyTaken(bool taken)
    {
        if (taken == m_reloadKeyTaken)
            return;
        m_reloadKeyTaken = taken;
        Q_EMIT reloadKeyTakenChanged();
    }
    // Builds the client's scene anew (the palette's "Opdater", Ctrl+R, a screen's retry).
    // Asked for from inside the scene, it is done once the handler that asked has returned:
    // tearing the scene down under a running handler ends the process.
    Q_INVOKABLE void reload()
    {
        QMetaObject::invokeMethod(this, &FrameController::reloadRequested, Qt::QueuedConnection);
    }

Q_SIGNALS:
    // The palette's "reload": the composition root rebuilds the client's scene.
    void reloadRequested();
    void reloadKeyTakenChanged();

private:
    void frameOpened();
    void frameClosed();

    FrameParts m_parts;
    bool m_reloadKeyTaken = false;
};

} // namespace velko
