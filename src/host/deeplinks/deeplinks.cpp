/*
 * Carries deep-link addresses from launches to the client as "deep-link" bridge events.
 * DeepLinkReceiver listens on a per-user local socket. Another launch calls handOver to write a
 * compact JSON array of addresses, and accept collects each connection's bytes until it
 * disconnects, then emits notification with the text. notifyLaunchAddresses produces the same text
 * for this process's own arguments, and DeepLinkForwarder::forward splits it into one event per
 * address. The forwarder must exist before events are emitted so the bridge holds them until the
 * client listens.
 */
#include "deeplinks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

#include "bridge.h"
#include "../log/hostlog.h"

namespace velko {

namespace {
// Limit per connection: a sender that goes beyond it is cut off and its notification dropped.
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
    // Only the size is logged here; each address is logged redacted further down.
    qCInfo(lcHost).noquote() << QStringLiteral("Received deep link event (%1 bytes)").arg(notification.toUtf8().size());
    // No main window: dropped, as the bridge drops any event without its window.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(notification.toUtf8(), &error);
    // Only an array whose every element is a string counts as current; ["velko:a", 3] takes the
    // other path.
    bool current = error.error == QJsonParseError::NoError && doc.isArray();
    if (current) {
        for (const QJsonValue &v : doc.array()) {
            if (!v.isString()) {
                current = false;
                break;
            }
        }
    }
    // Anything else, a bare address text included, reaches the client unchanged as a single event
    // and raises no addressReceived.
    if (!current) {
        qCWarning(lcHost, "Deep link payload was not a JSON array; forwarding legacy payload format");
        m_bridge->emitEvent(deepLinkEvent, notification);
        return;
    }
    for (const QJsonValue &v : doc.array()) {
        const QString address = v.toString();
        qCInfo(lcHost).noquote() << QStringLiteral("Forwarding deep link URL: ") + HostLog::redactAddress(address);
        m_bridge->emitEvent(deepLinkEvent, address);
        // Fires once per address, after that address's bridge event.
        Q_EMIT addressReceived(address);
    }
}

DeepLinkReceiver::DeepLinkReceiver(QString socketName, QObject *parent)
    : QObject(parent)
    , m_name(std::move(socketName))
{
    // Only this user may hand us addresses.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &DeepLinkReceiver::accept);
}

QString DeepLinkReceiver::defaultSocketName()
{
    // The real user id keeps the sockets of different users on one machine apart.
    return QStringLiteral("velko-deeplinks-%1").arg(::getuid());
}

QStringList DeepLinkReceiver::addressesIn(const QStringList &arguments)
{
    QStringList addresses;
    for (const QString &arg : arguments) {
        // The prefix matches case-insensitively, so "VELKO:x" counts; matches keep their text and
        // order.
        if (arg.startsWith(QLatin1String("velko:"), Qt::CaseInsensitive))
            addresses.append(arg);
    }
    return addresses;
}

// Blocks the caller, and each of the three waits can take up to timeoutMs. False when nothing
// listens or the write does not finish; a completed disconnect is not needed for true.
bool DeepLinkReceiver::handOver(const QString &socketName, const QStringList &addresses, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // The same compact array format that forward parses.
    const QByteArray payload = QJsonDocument(QJsonArray::fromStringList(addresses)).toJson(QJsonDocument::Compact);
    socket.write(payload);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool DeepLinkReceiver::listen()
{
    // With access options Qt binds in a private folder and renames the socket into place,
    // which would silently replace a live instance's socket: ask first.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    // A successful connection means a live server; 500 ms bounds the wait.
    if (probe.waitForConnected(500)) {
        probe.abort();
        qCWarning(lcHost, "Another instance receives deep links; this one will not");
        return false;
    }
    // Whatever is left is a socket of a crashed instance.
    QLocalServer::removeServer(m_name);
    // A failure to bind is logged and answered with false, as is a live instance.
    if (m_server.listen(m_name))
        return true;
    qCWarning(lcHost).noquote() << QStringLiteral("Deep link receiver could not listen: ") + m_server.errorString();
    return false;
}

void DeepLinkReceiver::notifyLaunchAddresses(const QStringList &addresses)
{
    // Nothing is emitted for an empty list, so an ordinary launch produces no deep-link event.
    if (addresses.isEmpty())
        return;
    Q_EMIT notification(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(addresses)).toJson(QJsonDocument::Compact)));
}

void DeepLinkReceiver::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // Owned by the receiver until its disconnected handler deletes it, so a socket that never
        // disconnects still goes with the receiver.
        socket->setParent(this);
        // One buffer per connection, shared by both handlers, gathers chunks across readyRead
        // calls.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [socket, buffer] {
            buffer->append(socket->readAll());
            // Past the limit the buffer is emptied and the socket aborted, so when disconnected
            // follows nothing is emitted.
            if (buffer->size() > maxNotificationBytes) {
                buffer->clear();
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            // Picks up bytes that arrived with the disconnect; the size is checked again because
            // this read has no limit.
            buffer->append(socket->readAll());
            socket->deleteLater();
            // A connection that sent nothing, like the probe in listen, emits nothing.
            if (!buffer->isEmpty() && buffer->size() <= maxNotificationBytes)
                Q_EMIT notification(QString::fromUtf8(*buffer));
        });
    }
}

} // namespace velko
