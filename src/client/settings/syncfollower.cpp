#include "syncfollower.h"

#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcSyncStatus)

namespace velko {

namespace {

QString networkErrorText() { return QStringLiteral("Network error"); }
QString syncFailedText() { return QStringLiteral("Sync failed"); }

} // namespace

SyncFollower::SyncFollower(Fetch fetch, int intervalMs, QObject *parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &SyncFollower::ask);
}

SyncFollower::~SyncFollower()
{
    ++m_generation;
}

void SyncFollower::setPolling(bool polling)
{
    if (m_polling == polling)
        return;
    m_polling = polling;
    Q_EMIT pollingChanged();
}

void SyncFollower::start(const QString &integrationId)
{
    stop();
    m_id = integrationId;
    m_error.clear();
    m_gaveUp = false;
    m_failures = 0;
    m_progress.reset();
    Q_EMIT progressChanged();
    setPolling(true);
    ask();
}

void SyncFollower::stop()
{
    ++m_generation;
    m_timer.stop();
    m_asking = false;
    setPolling(false);
}

void SyncFollower::setWindowVisible(bool visible)
{
    const bool shownAgain = visible && !m_visible;
    m_visible = visible;
    // At once, unless an ask is out: its end arms the next one anyway.
    if (shownAgain && m_polling && !m_asking) {
        m_timer.stop();
        ask();
    }
}

void SyncFollower::ask()
{
    if (!m_polling || m_asking)
        return;
    if (!m_visible) {
        m_timer.start();
        return;
    }
    QCoro::connect(askAsync(m_generation), this, [] {});
}

QCoro::Task<> SyncFollower::askAsync(quint64 generation)
{
    const QPointer<SyncFollower> self(this);
    m_asking = true;
    const QString id = m_id;
    const ApiResult result = co_await m_fetch(id);
    if (!self || generation != m_generation)
        co_return;
    m_asking = false;
    if (!result.ok) {
        ++m_failures;
        if (m_failures < FailureLimit) {
            m_timer.start();
            co_return;
        }
        qCWarning(lcSyncStatus).noquote() << "Sync progress unavailable after" << m_failures << "attempts:" << result.error;
        m_error = networkErrorText();
        m_gaveUp = true;
        m_progress.reset();
        stop();
        Q_EMIT progressChanged();
        Q_EMIT failed(id, m_error);
        co_return;
    }
    m_failures = 0;
    m_progress = result.data.toObject();
    Q_EMIT progressChanged();
    const QString phase = m_progress->value(QLatin1String("phase")).toString();
    if (phase == QLatin1String("completed")) {
        stop();
        Q_EMIT completed(id);
    } else if (phase == QLatin1String("failed")) {
        const QString error = m_progress->value(QLatin1String("error")).toString();
        m_error = error.isEmpty() ? syncFailedText() : error;
        stop();
        Q_EMIT failed(id, m_error);
    } else {
        m_timer.start();
    }
}

} // namespace velko
