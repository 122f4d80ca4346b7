/*
 * Runs the poll loop. start resets the counters and the deadline clock, then either asks at once
 * or arms the single-shot timer. Each timeout calls askNow, which checks the deadline and window
 * visibility before launching one askAsync coroutine tagged with the current generation. stop
 * bumps that generation, so an answer arriving later is dropped.
 */
#include "poller.h"

#include <QPointer>

#include <algorithm>

namespace velko {

Poller::Poller(Options options, Ask ask, Answer answer, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_ask(std::move(ask))
    , m_answer(std::move(answer))
{
    // Single-shot, so the next ask is armed only after the previous one has ended.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Poller::askNow);
}

Poller::~Poller()
{
    ++m_generation;
}

int Poller::delayAfter(const Options &options, int failures)
{
    // Example: interval 2000, backoff 500, three failures gives 2000 + 500 * 2 = 3000; zero or one
    // failure gives 2000.
    return options.intervalMs + options.backoffMs * std::max(0, failures - 1);
}

void Poller::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

void Poller::start(bool askAtOnce)
{
    stop();
    m_failures = 0;
    m_asks = 0;
    m_started.start();
    setRunning(true);
    if (askAtOnce)
        askNow();
    else
        m_timer.start(m_options.intervalMs);
}

void Poller::stop()
{
    ++m_generation;
    m_timer.stop();
    // Cleared here because a dropped ask returns before resetting it, which would otherwise block
    // askNow.
    m_asking = false;
    setRunning(false);
}

void Poller::setWindowVisible(bool visible)
{
    const bool shownAgain = visible && !m_visible;
    m_visible = visible;
    // At once, unless an ask is out: its end arms the next one anyway.
    if (shownAgain && m_running && !m_asking && m_options.pauseWhileHidden) {
        m_timer.stop();
        askNow();
    }
}

void Poller::askNow()
{
    if (!m_running || m_asking)
        return;
    if (m_options.deadlineMs > 0 && m_started.elapsed() >= m_options.deadlineMs) {
        stop();
        Q_EMIT timedOut();
        return;
    }
    // While hidden, this re-checks every interval without asking.
    if (m_options.pauseWhileHidden && !m_visible) {
        m_timer.start(m_options.intervalMs);
        return;
    }
    // The empty continuation lets the task run on its own with this object as its context.
    QCoro::connect(askAsync(m_generation), this, [] {});
}

QCoro::Task<> Poller::askAsync(quint64 generation)
{
    const QPointer<Poller> self(this);
    m_asking = true;
    ++m_asks;
    const ApiResult result = co_await m_ask();
    if (!self || generation != m_generation)
        co_return;
    m_asking = false;
    if (!result.ok) {
        ++m_failures;
        if (m_options.failureLimit > 0 && m_failures >= m_options.failureLimit) {
            stop();
            Q_EMIT gaveUp(result.error);
            co_return;
        }
        m_timer.start(delayAfter(m_options, m_failures));
        co_return;
    }
    m_failures = 0;
    // m_answer may call stop or start, hence the second check below.
    const bool goOn = m_answer(result.data);
    if (!self || generation != m_generation)
        co_return;
    if (goOn)
        m_timer.start(delayAfter(m_options, 0));
    else
        stop();
}

} // namespace velko
