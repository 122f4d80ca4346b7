#pragma once

#include <QCoroTask>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "bridgeargs.h"

namespace velko {

// One answer of a command: a JSON value, or the error text that rejects the call.
struct BridgeResult
{
    bool ok = true;
    QJsonValue value;
    QString error;

    static BridgeResult success(QJsonValue v = QJsonValue::Null) { return {true, std::move(v), {}}; }
    static BridgeResult failure(QString text) { return {false, QJsonValue::Null, std::move(text)}; }
};

// The one door between the client and the host. The client invokes named commands with a
// JSON object of arguments and listens to named host events; the host registers commands
// and sends events. Both directions run on the main thread; events are queued so that a
// sender never re-enters a listener.
// Byte arguments by name, carried as they are between the two halves of one process. Their
// JSON form (an array of numbers) stays for the diagnostic mode; in process it would cost
// some sixteen bytes of memory per byte of a file.
using BridgeBytes = QHash<QString, QByteArray>;

class Bridge : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<BridgeResult>(const QJsonObject &)>;
    // A command with byte arguments gets them apart from the JSON ones, whichever way they came.
    using BytesHandler = std::function<QCoro::Task<BridgeResult>(const QJsonObject &, const BridgeBytes &)>;
    using Listener = std::function<void(const QJsonValue &)>;
    // Tells whether a window with this label currently exists.
    using WindowLookup = std::function<bool(const QString &)>;

    static inline const QString mainWindow = QStringLiteral("main");

    explicit Bridge(QObject *parent = nullptr);

    void registerCommand(const QString &name, std::vector<ArgSpec> args, Handler handler);
    void registerCommand(const QString &name, std::vector<ArgSpec> args, BytesHandler handler);
    [[nodiscard]] bool hasCommand(const QString &name) const;

    // Checks the arguments against the command's declared ones before anything runs.
    QCoro::Task<BridgeResult> invoke(QString name, QJsonObject args);
    // The same with byte arguments given as they are (they take the place of their JSON form).
    QCoro::Task<BridgeResult> invoke(QString name, QJsonObject args, BridgeBytes bytes);

    int listen(const QString &window, const QString &event, Listener listener);
    void unlisten(int handle);

    // Sends an event to the listeners of the window "main"; dropped when that window does
    // not exist. Delivery is queued on this object's thread.
    void emitEvent(const QString &event, const QJsonValue &payload);

    // Events of these names that find no listener are kept and handed to the first
    // listener that subscribes, instead of being dropped.
    void holdUntilListened(const QString &event);

    void setWindowLookup(WindowLookup lookup) { m_windowExists = std::move(lookup); }

Q_SIGNALS:
    void eventSent(const QString &event, const QJsonValue &payload);

private:
    struct Command
    {
        std::vector<ArgSpec> args;
        Handler handler;
        BytesHandler bytesHandler;
    };
    struct Subscription
    {
        QString window;
        QString event;
        Listener listener;
    };

    void deliver(const QString &event, const QJsonValue &payload);
    [[nodiscard]] bool hasListener(const QString &window, const QString &event) const;

    QHash<QString, Command> m_commands;
    std::map<int, Subscription> m_subscriptions;
    int m_nextHandle = 1;
    WindowLookup m_windowExists;
    QSet<QString> m_held;
    QHash<QString, QList<QJsonValue>> m_pending;
};

} // namespace velko
