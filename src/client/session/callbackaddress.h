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

} // namespace velko::session
