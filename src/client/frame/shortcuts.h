#pragma once

#include <QString>

namespace velko {

// What Command (or Control) with a key does in the signed-in frame.
struct ShortcutAction
{
    enum class Kind { None, OpenPalette, Navigate, ToggleSidebar };

    Kind kind = Kind::None;
    QString path;          // for Navigate
    bool consumed = false; // the key is taken from the screen even when nothing happens
};

// `key` is the key's text ("k", "0" ... "5", ",", "b"; letter case ignored); `mode` the
// application mode. Deals and customers are away in mode "email", but their keys stay
// taken so that the screen does not act on them either.
[[nodiscard]] ShortcutAction shortcutFor(QStringView key, QStringView mode);

#ifdef Q_OS_MACOS
inline constexpr bool macKeys = true;
#else
inline constexpr bool macKeys = false;
#endif

// A key hint written the macOS way ("⌘K", "Udvid (⌘B)") as this desktop writes it: as it is
// on macOS, with "Ctrl+" for "⌘" everywhere else.
[[nodiscard]] QString keyHint(QStringView macHint, bool mac = macKeys);

} // namespace velko
