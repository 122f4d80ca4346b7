/*
 * Wires the frame's optional parts to each other and to the router, and turns shortcuts and host
 * actions into router navigation or calls on the sidebar and palette. The constructor makes all
 * connections once. After that, the router's signed-in state drives frameOpened and frameClosed,
 * which start and stop the sidebar and tray together. Host, palette, sidebar, mode and tray are
 * each checked for null before use; router and events are used unchecked as required parts.
 */
#include "framecontroller.h"

#include "clientevents.h"
#include "commandpalette.h"
#include "hostconnection.h"
#include "preferences/appmode.h"
#include "router.h"
#include "shortcuts.h"
#include "sidebar.h"
#include "traystats.h"

namespace velko {

FrameController::FrameController(FrameParts parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
{
    Router *router = m_parts.router;
    if (m_parts.host) {
        connect(m_parts.host, &HostConnection::navigateRequested, this, &FrameController::handleNavigateTo);
        connect(m_parts.host, &HostConnection::actionRequested, this, &FrameController::handleAppAction);
    }
    if (CommandPalette *palette = m_parts.palette) {
        // The router is the lambda's context object, so the connection is dropped when the router
        // is destroyed.
        connect(palette, &CommandPalette::navigateRequested, router, [router](const QString &path) {
            router->navigate(path);
        });
        connect(palette, &CommandPalette::reloadRequested, this, &FrameController::reload);
        connect(palette, &CommandPalette::focusInboxSearchRequested, m_parts.events,
                &ClientEvents::requestInboxSearchFocus);
        if (Sidebar *sidebar = m_parts.sidebar) {
            connect(palette, &CommandPalette::toggleSidebarRequested, sidebar, &Sidebar::toggleCollapsed);
            connect(sidebar, &Sidebar::commandPaletteRequested, palette, &CommandPalette::openPalette);
        }
    }
    // The signal carries no value, so the state is read again here. Each change to signed in runs
    // frameOpened anew.
    connect(router, &Router::signedInChanged, this, [this] {
        if (m_parts.router->signedIn())
            frameOpened();
        else
            frameClosed();
    });
    // The signal reports only later changes, so a router already signed in at construction needs
    // the open step here, or the sidebar and tray would wait for a sign-out and sign-in.
    if (router->signedIn())
        frameOpened();
}

FrameController::~FrameController()
{
    // The destructor never calls frameClosed, so the tray is stopped here directly.
    if (m_parts.tray)
        m_parts.tray->stop();
}

void FrameController::frameOpened()
{
    if (m_parts.sidebar)
        m_parts.sidebar->load();
    if (m_parts.tray)
        m_parts.tray->start();
}

void FrameController::frameClosed()
{
    if (m_parts.tray)
        m_parts.tray->stop();
    if (m_parts.sidebar)
        m_parts.sidebar->clearAccount();
    if (m_parts.palette)
        m_parts.palette->close();
}

bool FrameController::handleShortcut(const QString &key)
{
    // Returning false leaves the key to the screen.
    if (!m_parts.router->signedIn())
        return false;
    // Without a mode manager, shortcutFor gets an empty mode.
    const QString mode = m_parts.mode ? m_parts.mode->mode() : QString();
    const ShortcutAction action = shortcutFor(key, mode);
    switch (action.kind) {
    case ShortcutAction::Kind::None:
        break;
    case ShortcutAction::Kind::OpenPalette:
        if (m_parts.palette)
            m_parts.palette->openPalette();
        break;
    case ShortcutAction::Kind::Navigate:
        m_parts.router->navigate(action.path);
        break;
    case ShortcutAction::Kind::ToggleSidebar:
        if (m_parts.sidebar)
            m_parts.sidebar->toggleCollapsed();
        break;
    }
    // The answer comes from the action, not from whether a branch acted. OpenPalette with a null
    // palette still reports what shortcutFor set.
    return action.consumed;
}

void FrameController::handleAppAction(const QString &action)
{
    if (!m_parts.router->signedIn())
        return;
    // An unknown action string matches no branch and does nothing.
    if (action == QLatin1String("toggle-sidebar")) {
        if (m_parts.sidebar)
            m_parts.sidebar->toggleCollapsed();
    } else if (action == QLatin1String("command-palette")) {
        if (m_parts.palette)
            m_parts.palette->openPalette();
    } else if (action == QLatin1String("new-draft")) {
        m_parts.router->navigate(QStringLiteral("/inbox"));
    } else if (action == QLatin1String("check-for-updates")) {
        m_parts.events->requestUpdateCheck();
    }
}

void FrameController::handleNavigateTo(const QString &path)
{
    // Unlike the other handlers, this does not check signedIn; the path goes to the router as
    // given.
    m_parts.router->navigate(path);
}

} // namespace velko
