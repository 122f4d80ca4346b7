/*
 * Follows one synchronisation's progress through a Poller. The poller calls the fetch with the
 * current integration id and hands each answer to take. take stores the progress, turns the
 * service's phase into the completed or failed signal, and tells the poller whether to keep
 * asking. Repeated failed asks reach giveUp, which leaves a network error and an empty progress
 * for the dialog.
 */
#include "syncfollower.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSyncStatus)

namespace velko {

namespace {

QString networkErrorText() { return QStringLiteral("Network error"); }
QString syncFailedText() { return QStringLiteral("Sync failed"); }

Poller::Options followOptions(int intervalMs)
{
    Poller::Options options;
    options.intervalMs = intervalMs;
    options.failureLimit = SyncFollower::FailureLimit;
    // Asking pauses while the window is hidden; setWindowVisible passes the visibility on to the
    // poller.
    options.pauseWhileHidden = true;
    return options;
}

} // namespace

SyncFollower::SyncFollower(Fetch fetch, int intervalMs, QObject *parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
    , m_poller(followOptions(intervalMs), [this] { return m_fetch(m_id); },
               [this](const QJsonValue &answer) { return take(answer); })
{
    connect(&m_poller, &Poller::runningChanged, this, &SyncFollower::pollingChanged);
    connect(&m_poller, &Poller::gaveUp, this, &SyncFollower::giveUp);
}

void SyncFollower::start(const QString &integrationId)
{
    // Error, gave-up mark and progress are cleared before the first ask, so the dialog never shows
    // the previous run's values.
    stop();
    m_id = integrationId;
    m_error.clear();
    m_gaveUp = false;
    m_progress.reset();
    Q_EMIT progressChanged();
    m_poller.start();
}

void SyncFollower::stop()
{
    m_poller.stop();
}

void SyncFollower::setWindowVisible(bool visible)
{
    m_poller.setWindowVisible(visible);
}

bool SyncFollower::polling() const
{
    return m_poller.running();
}

void SyncFollower::giveUp(const QString &error)
{
    qCWarning(lcSyncStatus).noquote() << "Sync progress unavailable after" << m_poller.failures() << "attempts:" << error;
    m_error = networkErrorText();
    m_gaveUp = true;
    m_progress.reset();
    Q_EMIT progressChanged();
    Q_EMIT failed(m_id, m_error);
}

bool SyncFollower::take(const QJsonValue &answer)
{
    // The id is copied before any signal, so the emitted id belongs to this answer even if a slot
    // starts another following. Returning true keeps asking: any phase other than completed or
    // failed, such as a running one, continues.
    const QString id = m_id;
    m_progress = answer.toObject();
    Q_EMIT progressChanged();
    const QString phase = m_progress->value(QLatin1String("phase")).toString();
    if (phase == QLatin1String("completed")) {
        m_poller.stop();
        Q_EMIT completed(id);
        return false;
    }
    if (phase == QLatin1String("failed")) {
        const QString error = m_progress->value(QLatin1String("error")).toString();
        // A failed phase without error text shows "Sync failed" instead.
        m_error = error.isEmpty() ? syncFailedText() : error;
        m_poller.stop();
        Q_EMIT failed(id, m_error);
        return false;
    }
    return true;
}

} // namespace velko
