/*
 * Connects the client to the host over the bridge. The constructor subscribes to three main-window
 * events and keeps their handles, which the destructor releases. Each event updates lastEvent and
 * re-emits a signal for QML. It also asks once for the app version, and openExternal forwards
 * links to the host's open_with_system command, logging failures only. The QML singleton factory
 * returns the pointer held in HostConnectionForeign::instance.
 */
#include "hostconnection.h"

#include <QCoroTask>
#include <QJSEngine>
#include <QJsonValue>
#include <QLoggingCategory>

#include "bridge.h"

namespace velko {

Q_LOGGING_CATEGORY(lcClientHost, "velko.client.host", QtInfoMsg)

HostConnection::HostConnection(Bridge *bridge, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
{
    // Every handle is stored so that the destructor can unlisten each one.
    const auto on = [this](const QString &event, auto handler) {
        m_handles.append(m_bridge->listen(Bridge::mainWindow, event, handler));
    };
    on(QStringLiteral("navigate-to"), [this](const QJsonValue &payload) {
        m_lastEvent = QStringLiteral("navigate-to ") + payload.toString();
        Q_EMIT lastEventChanged();
        // route changes and notifies only when the path differs, while navigateRequested is
        // emitted for every event.
        if (m_route != payload.toString()) {
            m_route = payload.toString();
            Q_EMIT routeChanged();
        }
        Q_EMIT navigateRequested(payload.toString());
    });
    on(QStringLiteral("app-action"), [this](const QJsonValue &payload) {
        m_lastEvent = QStringLiteral("app-action ") + payload.toString();
        Q_EMIT lastEventChanged();
        Q_EMIT actionRequested(payload.toString());
    });
    on(QStringLiteral("deep-link"), [this](const QJsonValue &payload) {
        // Only the scheme and path are shown; a callback's query carries tokens.
        const QString address = payload.toString();
        m_lastEvent = QStringLiteral("deep-link ") + address.left(address.indexOf(QLatin1Char('?')));
        Q_EMIT lastEventChanged();
        Q_EMIT deepLinkReceived(address);
    });

    // The version answer arrives later; the QPointer is checked so that nothing is written if this
    // object has been destroyed by then.
    QPointer<HostConnection> self(this);
    QCoro::connect(m_bridge->invoke(QStringLiteral("get_app_version"), {}), this, [self](const BridgeResult &result) {
        if (self && result.ok) {
            self->m_version = result.value.toString();
            Q_EMIT self->versionChanged();
        }
    });
}

HostConnection::~HostConnection()
{
    for (int handle : std::as_const(m_handles))
        m_bridge->unlisten(handle);
}

void HostConnection::openExternal(const QString &address)
{
    QCoro::connect(m_bridge->invoke(QStringLiteral("open_with_system"), {{QStringLiteral("path"), address}}), this,
                   [](const BridgeResult &result) {
                       if (!result.ok)
                           qCWarning(lcClientHost).noquote() << "[Host] open_with_system:" << result.error;
                   });
}

HostConnection *HostConnectionForeign::create(QQmlEngine *, QJSEngine *)
{
    HostConnection *connection = instance.data();
    // C++ ownership keeps the QML engine from deleting an object it did not create; the result is
    // null if instance was never set or the object is gone.
    QJSEngine::setObjectOwnership(connection, QJSEngine::CppOwnership);
    return connection;
}

} // namespace velko
