/*
 * Implements the close-to-hide rule: a close request is accepted only while the quitting callback
 * reports true; otherwise the window hides.
 */
#include "mainwindow.h"

#include <QCloseEvent>

namespace velko {

HostMainWindow::HostMainWindow(std::function<bool()> quitting, QWidget *parent)
    : QMainWindow(parent)
    , m_quitting(std::move(quitting))
{
}

void HostMainWindow::closeEvent(QCloseEvent *event)
{
    if (m_quitting && m_quitting()) {
        event->accept();
        return;
    }
    event->ignore();
    hide();
}

} // namespace velko
