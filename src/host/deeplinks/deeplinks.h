#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <unistd.h>

namespace velko {

class Bridge;

// Hands each receiver notification to the client as "deep-link" events. A notification is
// a JSON array of addresses (current shape) or any other text (older shape, passed on whole).
class DeepLinkForwarder : public QObject
{
    Q_OBJECT
public:
    explicit DeepLinkForwarder(Bridge *bridge, QObject *parent = nullptr);

public Q_SLOTS:
    void forward(const QString &notification);

Q_SIGNALS:
    // Each address of a notification in the current shape, besides its "deep-link" event:
    // a sign-in waiting for its callback takes it from here.
    void addressReceived(const QString &address);

private:
    Bridge *m_bridge;
};

// The Linux receiver: the desktop entry starts "velko <address>"; every later launch hands
// its arguments over a socket in the user's private runtime folder to the instance that
// runs, as one JSON array, and exits. Both ends check that the other is the same user.
class DeepLinkReceiver : public QObject
{
    Q_OBJECT
public:
    // `socketPath` empty: nowhere safe to listen (listen() then fails). `acceptedUser` is
    // the only user whose connections count.
    explicit DeepLinkReceiver(QString socketPath, uid_t acceptedUser = ::getuid(), QObject *parent = nullptr);

    // The user's socket, or empty with the reason in the log.
    [[nodiscard]] static QString defaultSocketPath();
    // What a launch hands over: its arguments without the options this program reads itself.
    [[nodiscard]] static QStringList handedArguments(const QStringList &arguments);

    enum class HandOver { Delivered, NoInstance, Refused };
    // Sends the arguments to a running instance of `owner`; an empty list asks it to show
    // itself. A socket of anyone else gets nothing (Refused).
    [[nodiscard]] static HandOver handOver(const QString &socketPath, const QStringList &arguments,
                                           int timeoutMs = 2000, uid_t owner = ::getuid());

    // Starts listening; false (with the reason in the log) when the socket cannot be made
    // or another instance of this user listens already.
    bool listen();
    [[nodiscard]] bool isListening() const { return m_server.isListening(); }

    // Raises a notification for addresses this process itself was started with.
    void notifyLaunchAddresses(const QStringList &addresses);

Q_SIGNALS:
    void notification(const QString &text);
    // Another launch of this user handed its arguments over (after its notification).
    void handedOver();

private:
    void accept();

    QString m_path;
    uid_t m_user;
    QLocalServer m_server;
};

} // namespace velko
