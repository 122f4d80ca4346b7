#pragma once

#include <QDBusVariant>
#include <QObject>

namespace velko {

// Whether the desktop prefers a dark look, and when that changes.
class SystemTheme : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool prefersDark READ prefersDark NOTIFY prefersDarkChanged)
public:
    using QObject::QObject;
    [[nodiscard]] bool prefersDark() const { return m_dark; }
    void setPrefersDark(bool dark)
    {
        if (dark == m_dark)
            return;
        m_dark = dark;
        Q_EMIT prefersDarkChanged();
    }

Q_SIGNALS:
    void prefersDarkChanged();

private:
    bool m_dark = false;
};

// The freedesktop settings portal's colour-scheme, which GNOME and KDE both publish. Qt 6.4
// reports no colour scheme of its own, and the application palette is ours to change, so it
// cannot tell either.
class PortalSystemTheme : public SystemTheme
{
    Q_OBJECT
public:
    explicit PortalSystemTheme(QObject *parent = nullptr);

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void read();
};

} // namespace velko
