#include "scenewindow.h"

#include <QQuickItem>

namespace velko {

void SceneWindow::keyPressEvent(QKeyEvent *event)
{
    QQuickView::keyPressEvent(event);
    // Without a focused item the event comes back accepted although nobody took it.
    const bool taken = event->isAccepted() && activeFocusItem();
    if (!taken && m_fallback && m_fallback(*event))
        event->accept();
}

} // namespace velko
