#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "apiresult.h"
#include "poller.h"

namespace velko {

// Follows one synchronisation of the service: asks for its progress every interval until it
// completes or fails, only while the window shows, at once when the window shows again
// (the shared Poller, without back-off, three failed asks in a row ending it).
class SyncFollower : public QObject
{
    Q_OBJECT

public:
    using Fetch = std::function<QCoro::Task<ApiResult>(QString integrationId)>;

    static constexpr int DefaultIntervalMs = 2000;
    static constexpr int FailureLimit = 3;

    explicit SyncFollower(Fetch fetch, int intervalMs = DefaultIntervalMs, QObject *parent = nullptr);

    // Starts following `integrationId` (ending any earlier following) and asks at once.
    void start(const QString &integrationId);
    // Ends the following; an answer still out is dropped.
    void stop();
    void setWindowVisible(bool visible);

    [[nodiscard]] bool polling() const;
    [[nodiscard]] QString integrationId() const { return m_id; }
    [[nodiscard]] const std::optional<QJsonObject> &progress() const { return m_progress; }
    // Why the following ended without completing ("Network error", the service's text).
    [[nodiscard]] QString error() const { return m_error; }
    // Set when three asks in a row failed.
    [[nodiscard]] bool gaveUp() const { return m_gaveUp; }
    [[nodiscard]] int failures() const { return m_poller.failures(); }
    [[nodiscard]] bool asking() const { return m_poller.asking(); }

Q_SIGNALS:
    void progressChanged();
    void pollingChanged();
    void completed(const QString &integrationId);
    void failed(const QString &integrationId, const QString &error);

private:
    bool take(const QJsonValue &answer);
    void giveUp(const QString &error);

    Fetch m_fetch;
    Poller m_poller;
    QString m_id;
    std::optional<QJsonObject> m_progress;
    QString m_error;
    bool m_gaveUp = false;
};

} // namespace velko
