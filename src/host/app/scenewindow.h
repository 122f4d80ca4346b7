#pragma once

#include <QKeyEvent>
#include <QQuickView>

#include <functional>

namespace velko {

// The window of the client's scene. A key the scene leaves unhandled goes to the host's
// menus afterwards: the scene's own shortcuts (Ctrl+K in the inbox, Ctrl+Z in the reply
// panel) come first and the menu's only where the scene has none, so each key does one
// thing once instead of two equal shortcuts cancelling each other out.
class SceneWindow : public QQuickView
{
    Q_OBJECT
public:
    // True when the key was the shortcut of a menu entry (which then ran).
    using KeyFallback = std::function<bool(const QKeyEvent &)>;

    using QQuickView::QQuickView;
    void setKeyFallback(KeyFallback fallback) { m_fallback = std::move(fallback); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    KeyFallback m_fallback;
};

} // namespace velko
