#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The state that binds a browser sign-in to its callback, shared by the host's browser sheet
// and the client's sign-in screen so both judge a callback by the same rule.
namespace velko::signin {

// Shorter states cannot hold 128 random bits; a page with one gets our own instead.
inline constexpr qsizetype minimumStateLength = 22;

// 24 random bytes, base64url (192 bits).
[[nodiscard]] QByteArray newState();

// Constant time: how far a guess matched must not show in how long the answer took.
[[nodiscard]] bool sameState(QByteArrayView a, QByteArrayView b);

} // namespace velko::signin
