#include "bridge.h"

#include <QJsonArray>
#include <QMetaObject>

namespace velko {

Bridge::Bridge(QObject *parent)
    : QObject(parent)
    , m_windowExists([](const QString &label) { return label == mainWindow; })
{
}

void Bridge::registerCommand(const QString &name, std::vector<ArgSpec> args, Handler handler)
{
    m_commands.insert(name, Command{std::move(args), std::move(handler), {}});
}

void Bridge::registerCommand(const QString &name, std::vector<ArgSpec> args, BytesHandler handler)
{
    m_commands.insert(name, Command{std::move(args), {}, std::move(handler)});
}

bool Bridge::hasCommand(const QString &name) const
{
    return m_commands.contains(name);
}

QCoro::Task<BridgeResult> Bridge::invoke(QString name, QJsonObject args)
{
    co_return co_await invoke(std::move(name), std::move(args), BridgeBytes());
}

QCoro::Task<BridgeResult> Bridge::invoke(QString name, QJsonObject args, BridgeBytes bytes)
{
    const auto it = m_commands.constFind(name);
    if (it == m_commands.constEnd())
        co_return BridgeResult::failure(QStringLiteral("Command %1 not found").arg(name));
    // Bytes given as they are need no check; they stand in for a valid JSON form.
    QJsonObject checked = args;
    for (auto b = bytes.cbegin(); b != bytes.cend(); ++b)
        checked.insert(b.key(), QJsonArray());
    if (auto error = checkArguments(name, it->args, checked))
        co_return BridgeResult::failure(*error);
    // Copy the command: it may (re)register commands while it runs.
    const Command command = *it;
    if (command.bytesHandler) {
        for (const ArgSpec &spec : command.args) {
            if (spec.kind != ArgSpec::Kind::ByteArray || bytes.contains(spec.name))
                continue;
            bytes.insert(spec.name, bytesFromJson(args.value(spec.name)));
            args.remove(spec.name);
        }
        co_return co_await command.bytesHandler(args, bytes);
    }
    // A command that reads JSON only gets the bytes in their JSON form.
    for (auto b = bytes.cbegin(); b != bytes.cend(); ++b) {
        QJsonArray numbers;
        for (const char c : b.value())
            numbers.append(int(static_cast<unsigned char>(c)));
        args.insert(b.key(), numbers);
    }
    co_return co_await command.handler(args);
}

int Bridge::listen(const QString &window, const QString &event, Listener listener)
{
    const int handle = m_nextHandle++;
    m_subscriptions.emplace(handle, Subscription{window, event, std::move(listener)});
    if (window == mainWindow && m_held.contains(event)) {
        const QList<QJsonValue> pending = m_pending.take(event);
        for (const QJsonValue &payload : pending) {
            QMetaObject::invokeMethod(this, [this, event, payload] { deliver(event, payload); },
                                      Qt::QueuedConnection);
        }
    }
    return handle;
}

void Bridge::unlisten(int handle)
{
    m_subscriptions.erase(handle);
}

void Bridge::holdUntilListened(const QString &event)
{
    m_held.insert(event);
}

bool Bridge::hasListener(const QString &window, const QString &event) const
{
    for (const auto &[handle, sub] : m_subscriptions) {
        if (sub.window == window && sub.event == event)
            return true;
    }
    return false;
}

void Bridge::emitEvent(const QString &event, const QJsonValue &payload)
{
    if (!m_windowExists(mainWindow))
        return;
    Q_EMIT eventSent(event, payload);
    if (m_held.contains(event) && !hasListener(mainWindow, event)) {
        m_pending[event].append(payload);
        return;
    }
    QMetaObject::invokeMethod(this, [this, event, payload] { deliver(event, payload); },
                              Qt::QueuedConnection);
}

void Bridge::deliver(const QString &event, const QJsonValue &payload)
{
    // A listener may unlisten (itself or others) while it runs: walk a snapshot of handles.
    std::vector<int> handles;
    for (const auto &[handle, sub] : m_subscriptions) {
        if (sub.window == mainWindow && sub.event == event)
            handles.push_back(handle);
    }
    for (int handle : handles) {
        const auto it = m_subscriptions.find(handle);
        if (it == m_subscriptions.end())
            continue;
        const Listener listener = it->second.listener;
        listener(payload);
    }
}

} // namespace velko
