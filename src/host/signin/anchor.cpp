/*
 * Picks the window a sign-in sheet attaches to. presentationAnchor gathers the visible top-level
 * windows and dialogs, and drops a focus window that is not among them. It hands both to
 * choosePresentationAnchor, which prefers the key window, then the first listed window, then none.
 */
#include "anchor.h"

#include <QGuiApplication>
#include <QWindow>

#include "../log/hostlog.h"

namespace velko {

QWindow *choosePresentationAnchor(AnchorUser user, QWindow *keyWindow, const QList<QWindow *> &windows)
{
    // Only Apple sign-in logs a successful choice; both users log a warning when no window is
    // left.
    const bool apple = user == AnchorUser::AppleSignIn;
    if (keyWindow) {
        if (apple)
            qCInfo(lcAppleSignIn, "Apple Sign In: Using key window as presentation anchor");
        return keyWindow;
    }
    if (!windows.isEmpty()) {
        if (apple)
            qCInfo(lcAppleSignIn, "Apple Sign In: Using first window as presentation anchor");
        return windows.first();
    }
    if (apple)
        qCWarning(lcAppleSignIn, "Apple Sign In: No windows available for presentation anchor");
    else
        qCWarning(lcAuthSession, "ASWebAuthenticationSession: No windows available for presentation anchor");
    return nullptr;
}

QWindow *presentationAnchor(AnchorUser user)
{
    // A hidden window cannot carry a sheet, and popups (menus, tool tips) are not windows a
    // person would recognise as the application's.
    QList<QWindow *> windows;
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = w->type();
        if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            windows.append(w);
    }
    QWindow *key = QGuiApplication::focusWindow();
    // A focused popup or hidden window is no anchor, so the choice falls to the first eligible
    // window.
    if (key && !windows.contains(key))
        key = nullptr;
    return choosePresentationAnchor(user, key, windows);
}

} // namespace velko
