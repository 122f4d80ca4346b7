/*
 * Drives the splash's phase through three one-shot timers armed at the same moment, so "show",
 * "exit" and finish() fire at fixed offsets from start() rather than one after another. finish()
 * writes the flag into the launch store, so a later Splash built on that store starts hidden with
 * phase "done".
 */
#include "splash.h"

#include <QRandomGenerator>

#include "storage/localstore.h"
#include "storage/storagekeys.h"

namespace velko {

Splash::Splash(SessionStore *launchStore, QObject *parent)
    : QObject(parent)
    , m_store(launchStore)
{
    // Hidden from the start when the store already answers for the flag that finish() writes.
    m_visible = !(m_store && m_store->getItemSync(StorageKeys::SPLASH_SHOWN));
    m_phase = m_visible ? QStringLiteral("enter") : QStringLiteral("done");

    QRandomGenerator *random = QRandomGenerator::global();
    for (int i = 0; i < ParticleCount; ++i) {
        m_particles.append(QVariantMap{
            {QStringLiteral("delay"), random->bounded(2000.0)},
            {QStringLiteral("left"), random->bounded(100.0)},
            {QStringLiteral("duration"), 2000.0 + random->bounded(2000.0)},
        });
    }

    // Coarse timers may fire up to 5 % early; the phases are timed against each other.
    for (QTimer *timer : {&m_show, &m_exit, &m_done}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    m_show.setInterval(ShowAtMs);
    m_exit.setInterval(ExitAtMs);
    m_done.setInterval(DurationMs);
    connect(&m_show, &QTimer::timeout, this, [this] { setPhase(QStringLiteral("show")); });
    connect(&m_exit, &QTimer::timeout, this, [this] { setPhase(QStringLiteral("exit")); });
    connect(&m_done, &QTimer::timeout, this, &Splash::finish);
}

void Splash::start()
{
    // m_started keeps a second call from restarting the timers mid-run; a splash that starts
    // hidden never arms them, so finish() never runs for it.
    if (!m_visible || m_started)
        return;
    m_started = true;
    m_show.start();
    m_exit.start();
    m_done.start();
}

void Splash::setPhase(const QString &phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void Splash::finish()
{
    if (m_store)
        m_store->setItem(QString(StorageKeys::SPLASH_SHOWN), QStringLiteral("true"));
    setPhase(QStringLiteral("done"));
    m_visible = false;
    Q_EMIT visibleChanged();
    Q_EMIT finished();
    Q_EMIT focusRequested();
}

} // namespace velko
