#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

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

// The Linux receiver: the desktop entry starts "velko <address>"; a second process hands
// its addresses over a user-private local socket to the instance that runs, as one JSON
// array, and exits.
class DeepLinkReceiver : public QObject
{
    Q_OBJECT
public:
    explicit DeepLinkReceiver(QString socketName = defaultSocketName(), QObject *parent = nullptr);

    [[nodiscard]] static QString defaultSocketName();
    // The "velko:" addresses among the command-line arguments, in order.
    [[nodiscard]] static QStringList addressesIn(const QStringList &arguments);

    // Sends the addresses to a running instance; true when one took them.
    [[nodiscard]] static bool handOver(const QString &socketName, const QStringList &addresses, int timeoutMs = 2000);

    // Starts listening; false (with the reason in the log) when the socket cannot be made.
    bool listen();
    [[nodiscard]] bool isListening() const { return m_server.isListening(); }

    // Raises a notification for addresses this process itself was started with.
    void notifyLaunchAddresses(const QStringList &addresses);

Q_SIGNALS:
    void notification(const QString &text);

private:
    void accept();

    QString m_name;
    QLocalServer m_server;
};

} // namespace velko
