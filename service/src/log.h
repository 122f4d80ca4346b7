#pragma once

#include "options.h"

#include <string_view>

namespace velko::log {

// One line per call on standard error: "2026-03-14T09:30:00.123Z INFO message".
// Callers pass no token, password or query string; the request log takes paths only.
void setLevel(LogLevel level);
[[nodiscard]] bool enabled(LogLevel level);
void write(LogLevel level, std::string_view message);

inline void debug(std::string_view m) { write(LogLevel::Debug, m); }
inline void info(std::string_view m) { write(LogLevel::Info, m); }
inline void warn(std::string_view m) { write(LogLevel::Warn, m); }
inline void error(std::string_view m) { write(LogLevel::Error, m); }

} // namespace velko::log
