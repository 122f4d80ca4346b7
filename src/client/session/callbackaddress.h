#pragma once

#include <QString>

#include <optional>

namespace velko::session {

// What a "deep-link" payload is worth: only "velko:" addresses to the sign-in callback
// path get through; anything else is refused with a reason for the log.
struct DeepLinkCheck
{
    bool accepted = false;
    QString path;   // host plus path, without a trailing "/" ("/" when empty)
    QString reason; // why it was refused
};
[[nodiscard]] DeepLinkCheck checkDeepLink(const QString &payload);

// The provider named after "oauth-callback/" (empty when none).
[[nodiscard]] QString callbackProvider(const QString &path);

// An address for the log: everything before its query or fragment, which may carry tokens.
[[nodiscard]] QString withoutQuery(const QString &address);

// The session (or the refusal) that a single-sign-on callback address carries.
struct SsoCallback
{
    enum class Kind { Unreadable, Refused, Session, Incomplete };
    Kind kind = Kind::Unreadable;
    QString error; // the service's error text, when it gave one
    QString token;
    QString tenantId;
    QString userId;
    QString refreshToken;
    std::optional<qint64> expiresIn;
};
[[nodiscard]] SsoCallback readCallback(const QString &address);

// A sign-in attempt's state: 24 random bytes, base64url (192 bits).
[[nodiscard]] QString newState();

// The sign-in page and the state its callback must carry: the page's own state when it has
// one long enough to be unguessable, else `fresh` added to it.
struct BoundAddress
{
    QString address;
    QString state;
};
[[nodiscard]] BoundAddress bindState(const QString &address, const QString &fresh);

// Empty when `address` is the callback of the attempt that expects `state`: the callback
// path and the same state (compared in constant time); else why it is not.
[[nodiscard]] QString callbackMismatch(const QString &address, const QString &state);

} // namespace velko::session
