/*
 * Maps a Command/Control key to a frame action, and adapts macOS-style key hints to the running
 * platform.
 */
#include "shortcuts.h"

namespace velko {

ShortcutAction shortcutFor(QStringView key, QStringView mode)
{
    using Kind = ShortcutAction::Kind;
    // Only single-character key texts count; anything else gives an unconsumed None.
    if (key.size() != 1)
        return {};
    const bool fullMode = mode != u"email";
    const auto go = [](const char *path) { return ShortcutAction{Kind::Navigate, QString::fromLatin1(path), true}; };
    // Letters are compared lower-cased, so "K" opens the palette just like "k".
    switch (key.at(0).toLower().unicode()) {
    case u'k':
        return {Kind::OpenPalette, {}, true};
    case u'0':
        return go("/dashboard");
    case u'1':
        return go("/inbox");
    case u'2':
        return go("/tasks");
    case u'3':
        return fullMode ? go("/deals") : ShortcutAction{Kind::None, {}, true};
    case u'4':
        return fullMode ? go("/customers") : ShortcutAction{Kind::None, {}, true};
    case u'5':
        return go("/agents");
    case u',':
        return go("/settings");
    case u'b':
        return {Kind::ToggleSidebar, {}, true};
    default:
        return {};
    }
}

QString keyHint(QStringView macHint, bool mac)
{
    QString hint = macHint.toString();
    // Example: "⌘K" becomes "Ctrl+K".
    if (!mac)
        hint.replace(QStringLiteral("⌘"), QStringLiteral("Ctrl+"));
    return hint;
}

} // namespace velko
