#include "deeplinks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>


#include "bridge.h"
#include "../log/hostlog.h"
#include "socketplace.h"

namespace velko {

namespace {
constexpr qint64 maxNotificationBytes = 64 * 1024;
const QString deepLinkEvent = QStringLiteral("deep-link");
} // namespace

DeepLinkForwarder::DeepLinkForwarder(Bridge *bridge, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
{
    // The launch address arrives before the client subscribes; it must not be lost.
    m_bridge->holdUntilListened(deepLinkEvent);
}

void DeepLinkForwarder::forward(const QString &notification)
{
    qCInfo(lcHost).noquote() << QStringLiteral("Received deep link event (%1 bytes)").arg(notification.toUtf8().size());
    // No main window: dropped, as the bridge drops any event without its window.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(notification.toUtf8(), &error);
    bool current = error.error == QJsonParseError::NoError && doc.isArray();
    if (current) {
        for (const QJsonValue &v : doc.array()) {
            if (!v.isString()) {
                current = false;
                break;
            }
        }
    }
    if (!current) {
        qCWarning(lcHost, "Deep link payload was not a JSON array; forwarding legacy payload format");
        m_bridge->emitEvent(deepLinkEvent, notification);
        return;
    }
    for (const QJsonValue &v : doc.array()) {
        const QString address = v.toString();
        qCInfo(lcHost).noquote() << QStringLiteral("Forwarding deep link URL: ") + HostLog::redactAddress(address);
        m_bridge->emitEvent(deepLinkEvent, address);
        Q_EMIT addressReceived(address);
    }
}

DeepLinkReceiver::DeepLinkReceiver(QString socketPath, uid_t acceptedUser, QObject *parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
    , m_user(acceptedUser)
{
    // The socket lies in a folder of this user's alone; the peer check below is the second lock.
    connect(&m_server, &QLocalServer::newConnection, this, &DeepLinkReceiver::accept);
}

QString DeepLinkReceiver::defaultSocketPath()
{
    const SocketPlace place = defaultSocketPlace();
    if (place.path.isEmpty())
        qCWarning(lcHost).noquote() << QStringLiteral("No private folder for the deep-link socket: ") + place.problem;
    return place.path;
}

QStringList DeepLinkReceiver::handedArguments(const QStringList &arguments)
{
    QStringList handed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--api-base")) {
            ++i; // and its value
            continue;
        }
        handed.append(arguments.at(i));
    }
    return handed;
}

DeepLinkReceiver::HandOver DeepLinkReceiver::handOver(const QString &socketPath, const QStringList &arguments,
                                                      int timeoutMs, uid_t owner)
{
    if (socketPath.isEmpty())
        return HandOver::NoInstance;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return HandOver::NoInstance;
    // Whoever listens there must be this user: anyone else would receive the sign-in tokens.
    const std::optional<uid_t> peer = peerUserId(socket.socketDescriptor());
    if (peer != owner) {
        socket.abort();
        qCWarning(lcHost).noquote() << QStringLiteral("The deep-link socket %1 belongs to another user (%2); nothing was handed over")
                                           .arg(socketPath, peer ? QString::number(*peer) : QStringLiteral("unknown"));
        return HandOver::Refused;
    }
    const QByteArray payload = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    socket.write(payload);
    if (!socket.waitForBytesWritten(timeoutMs))
        return HandOver::NoInstance;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return HandOver::Delivered;
}

bool DeepLinkReceiver::listen()
{
    if (m_path.isEmpty()) {
        qCWarning(lcHost, "Deep link receiver has no safe place to listen; deep links will not arrive");
        return false;
    }
    QLocalSocket probe;
    probe.connectToServer(m_path);
    if (probe.waitForConnected(500)) {
        const std::optional<uid_t> peer = peerUserId(probe.socketDescriptor());
        probe.abort();
        if (peer == m_user) {
            qCWarning(lcHost, "Another instance receives deep links; this one will not");
            return false;
        }
        qCWarning(lcHost).noquote() << QStringLiteral("Replacing a deep-link socket of another user (%1)")
                                           .arg(peer ? QString::number(*peer) : QStringLiteral("unknown"));
    }
    // Whatever is left is a socket of a crashed instance (or a planted one).
    QLocalServer::removeServer(m_path);
    if (m_server.listen(m_path))
        return true;
    qCWarning(lcHost).noquote() << QStringLiteral("Deep link receiver could not listen: ") + m_server.errorString();
    return false;
}

void DeepLinkReceiver::notifyLaunchAddresses(const QStringList &addresses)
{
    if (addresses.isEmpty())
        return;
    Q_EMIT notification(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(addresses)).toJson(QJsonDocument::Compact)));
}

void DeepLinkReceiver::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        const std::optional<uid_t> peer = peerUserId(socket->socketDescriptor());
        if (peer != m_user) {
            qCWarning(lcHost).noquote() << QStringLiteral("Dropped a deep-link connection of another user (%1)")
                                               .arg(peer ? QString::number(*peer) : QStringLiteral("unknown"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > maxNotificationBytes) {
                buffer->clear();
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            socket->deleteLater();
            if (buffer->isEmpty() || buffer->size() > maxNotificationBytes)
                return;
            Q_EMIT notification(QString::fromUtf8(*buffer));
            Q_EMIT handedOver();
        });
    }
}

} // namespace velko
