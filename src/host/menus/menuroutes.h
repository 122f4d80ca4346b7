#pragma once

#include <QString>

namespace velko {

// What choosing a menu or tray entry does: the event it sends to the client (none when
// `event` is empty) and whether the main window comes forward afterwards.
struct MenuRoute
{
    QString event;   // "navigate-to", "app-action" or empty
    QString payload; // the route path or action name
    bool showWindow = false;
};

[[nodiscard]] MenuRoute menuRoute(const QString &entryId);

} // namespace velko
