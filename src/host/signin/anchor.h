#pragma once

#include <QList>

class QWindow;

namespace velko {

enum class AnchorUser { AuthSession, AppleSignIn };

// The window a sign-in sheet attaches to: the key window, else the first window, else none
// (the system then places the sheet itself). Each user logs its choice in its own words.
[[nodiscard]] QWindow *choosePresentationAnchor(AnchorUser user, QWindow *keyWindow, const QList<QWindow *> &windows);

// The same choice among this application's visible windows; main thread only.
[[nodiscard]] QWindow *presentationAnchor(AnchorUser user);

} // namespace velko
