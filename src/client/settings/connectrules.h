#pragma once

#include <QString>
#include <QUrl>

namespace velko {

namespace integrations {

// Whether the connection page the service named may be opened: only over https, or over
// plain http when both it and the service itself are on this machine (the demo service).
[[nodiscard]] bool isOpenableAuthAddress(const QString &address, const QUrl &serviceBase);

// What a connection callback ("velko://oauth-callback/outlook?status=success") says.
struct ConnectCallback
{
    bool readable = false;
    QString status;
    QString error;
    QString message;
    // The message tells that the account was connected before.
    [[nodiscard]] bool alreadyConnected() const;
};
[[nodiscard]] ConnectCallback readConnectCallback(const QString &address);

} // namespace integrations

} // namespace velko
