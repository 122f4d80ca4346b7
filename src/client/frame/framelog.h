#pragma once

#include <QLoggingCategory>

namespace velko {

// Everything the frame logs: routes, toasts, sidebar loads, tray updates, refresh events.
Q_DECLARE_LOGGING_CATEGORY(lcFrame)

} // namespace velko
