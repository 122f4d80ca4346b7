#pragma once

#include <QMainWindow>

#include <functional>

namespace velko {

// A host window: a close request hides it unless the application is quitting.
class HostMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit HostMainWindow(std::function<bool()> quitting, QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<bool()> m_quitting;
};

} // namespace velko
