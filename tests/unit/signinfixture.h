#pragma once

// What the sign-in tests share: a host log in a scratch folder to read lines back from, and
// calls on the bridge whose answer (and how long it took) the test can wait for.

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include "bridge.h"
#include "log/hostlog.h"

namespace velko::test {

class LogCapture
{
public:
    LogCapture()
        : m_log(m_dir.filePath(QStringLiteral("host.log")), nullptr)
    {
        m_log.install();
    }

    [[nodiscard]] QStringList lines() const
    {
        QFile f(m_log.filePath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    [[nodiscard]] QString text() const { return lines().join(QLatin1Char('\n')); }

    // How many lines read exactly "<level> <target>: <message>" after their timestamp.
    [[nodiscard]] int count(const char *level, const char *target, const QString &message) const
    {
        const QString tail = QStringLiteral(" %1 %2: %3").arg(QLatin1String(level), QLatin1String(target), message);
        int n = 0;
        for (const QString &line : lines())
            n += line.endsWith(tail) ? 1 : 0;
        return n;
    }
    // Index of the first such line, or -1.
    [[nodiscard]] int indexOf(const char *level, const char *target, const QString &message) const
    {
        const QString tail = QStringLiteral(" %1 %2: %3").arg(QLatin1String(level), QLatin1String(target), message);
        const QStringList all = lines();
        for (int i = 0; i < all.size(); ++i) {
            if (all[i].endsWith(tail))
                return i;
        }
        return -1;
    }

private:
    QTemporaryDir m_dir;
    HostLog m_log;
};

inline constexpr const char *authTarget = "velko_desktop_lib::auth_session::macos";
inline constexpr const char *appleTarget = "velko_desktop_lib::apple_signin::macos";

struct PendingCall
{
    std::optional<BridgeResult> result;
    qint64 elapsedMs = -1;
    int answers = 0;

    [[nodiscard]] QJsonObject answer() const { return result ? result->value.toObject() : QJsonObject(); }
};

inline std::shared_ptr<PendingCall> call(Bridge &bridge, QObject *context, const QString &command, const QJsonObject &args)
{
    auto pending = std::make_shared<PendingCall>();
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    QCoro::connect(bridge.invoke(command, args), context, [pending, timer](const BridgeResult &result) {
        pending->result = result;
        pending->elapsedMs = timer->elapsed();
        ++pending->answers;
    });
    return pending;
}

} // namespace velko::test
