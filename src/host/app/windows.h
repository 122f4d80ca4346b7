#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace velko {

// The host's top-level windows by label ("main", "terms-…"). Every facility finds a window
// through here; a destroyed window simply stops existing.
class HostWindows
{
public:
    void add(const QString &label, QWidget *window) { m_windows.insert(label, window); }
    [[nodiscard]] QWidget *find(const QString &label) const { return m_windows.value(label).data(); }
    [[nodiscard]] bool exists(const QString &label) const { return find(label) != nullptr; }
    [[nodiscard]] QList<QWidget *> all() const
    {
        QList<QWidget *> list;
        for (const auto &w : m_windows)
            if (w)
                list.append(w.data());
        return list;
    }

    // Shows the window (restoring it when minimised), raises it and gives it focus.
    static void showAndFocus(QWidget *window)
    {
        if (window->isMinimized())
            window->showNormal();
        else
            window->show();
        window->raise();
        window->activateWindow();
    }

private:
    QHash<QString, QPointer<QWidget>> m_windows;
};

} // namespace velko
