#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace velko {

class Bridge;

// The client's end of the command bridge: it follows the host's events and offers the host's
// commands to the screens. The frame's router follows its navigation requests; `route` keeps
// the last one for scenes without a router.
class HostConnection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString route READ route NOTIFY routeChanged)
    Q_PROPERTY(QString lastEvent READ lastEvent NOTIFY lastEventChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
public:
    explicit HostConnection(Bridge *bridge, QObject *parent = nullptr);
    ~HostConnection() override;

    [[nodiscard]] QString route() const { return m_route; }
    [[nodiscard]] QString lastEvent() const { return m_lastEvent; }
    [[nodiscard]] QString version() const { return m_version; }
    [[nodiscard]] Bridge *bridge() const { return m_bridge; }

    // Opens a link from rendered content with the desktop's default handler.
    Q_INVOKABLE void openExternal(const QString &address);

Q_SIGNALS:
    void routeChanged();
    void lastEventChanged();
    void versionChanged();
    // A menu or tray entry asks for a route; sent for every event, also when
    // the path equals the last one (the client may have moved on in between).
    void navigateRequested(const QString &path);
    void actionRequested(const QString &action);
    void deepLinkReceived(const QString &address);

private:
    Bridge *m_bridge;
    QList<int> m_handles;
    QString m_route = QStringLiteral("/login");
    QString m_lastEvent;
    QString m_version;
};

// Hands the one HostConnection that main() built to QML as the singleton "Host".
struct HostConnectionForeign
{
    Q_GADGET
    QML_FOREIGN(velko::HostConnection)
    QML_NAMED_ELEMENT(Host)
    QML_SINGLETON
public:
    static HostConnection *create(QQmlEngine *, QJSEngine *);
    static inline QPointer<HostConnection> instance;
};

} // namespace velko
