/*
 * Follows the desktop's dark-mode preference through the freedesktop settings portal on the
 * session bus. The constructor subscribes to SettingChanged, then reads the current color-scheme
 * once without blocking. Both paths feed setPrefersDark. Without a session bus neither happens and
 * the light default stays.
 */
#include "systemtheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace velko {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// The portal answers a variant, sometimes wrapped once more.
uint unwrap(QVariant v)
{
    // Example: a QDBusVariant wrapping a QDBusVariant that holds 1 unwraps twice to 1. A value
    // toUInt cannot convert gives 0, which reads as not dark.
    while (v.canConvert<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v.toUInt();
}
} // namespace

PortalSystemTheme::PortalSystemTheme(QObject *parent)
    : SystemTheme(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing first means a change made while the read is still out still arrives.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    read();
}

void PortalSystemTheme::read()
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearance << colorScheme;
    // Waits at most 2000 ms; a timeout comes back as an error reply and leaves the preference as
    // it was.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QVariant> reply = *w;
        // 1 means "prefer dark"; no portal or no answer leaves the light default.
        if (!reply.isError())
            setPrefersDark(unwrap(reply.value()) == 1);
        w->deleteLater();
    });
}

void PortalSystemTheme::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // Other settings on the same signal are ignored.
    if (group == appearance && key == colorScheme)
        setPrefersDark(unwrap(value.variant()) == 1);
}

} // namespace velko
