/*
 * Keeps each removal in an Open record with a single-shot timer and, when a Toasts object is
 * present, an undo toast. The timeout commits the removal and the toast's action undoes it.
 * Committing moves the record out of m_open, counts it in m_sending and runs send, which restores
 * the item and reports failure when the request fails. Every path emits settled, and idle goes out
 * once nothing is open or sending.
 */
#include "undowindow.h"

#include <QTimer>

#include "toasts.h"

namespace velko {

UndoWindow::UndoWindow(Toasts *toasts, int windowMs, QObject *parent)
    : QObject(parent)
    , m_toasts(toasts)
    , m_windowMs(windowMs)
{
}

UndoWindow::~UndoWindow()
{
    // The caller commits before it goes (commitAll); what is left here is dropped with the
    // items' owner, so nothing restores into an object that is gone.
    for (auto it = m_open.begin(); it != m_open.end(); ++it)
        delete it->timer;
}

bool UndoWindow::open(Removal removal)
{
    if (removal.key.isEmpty() || m_open.contains(removal.key))
        return false;
    Open entry;
    const QString key = removal.key;
    entry.timer = new QTimer(this);
    entry.timer->setSingleShot(true);
    // The lambda captures the key, not the record, because the record moves into m_open later.
    connect(entry.timer, &QTimer::timeout, this, [this, key] { commit(key); });
    if (m_toasts) {
        Toast toast;
        toast.type = QStringLiteral("success");
        toast.title = removal.title;
        toast.duration = m_windowMs;
        const QPointer<UndoWindow> self(this);
        // The toast can outlive this object, so its action checks the QPointer first.
        toast.action = ToastAction{removal.undoLabel, [self, key] {
                                       if (self)
                                           self->undo(key);
                                   }};
        entry.toastId = m_toasts->addToast(std::move(toast));
    }
    entry.removal = std::move(removal);
    entry.timer->start(m_windowMs);
    m_open.insert(key, std::move(entry));
    return true;
}

void UndoWindow::undo(const QString &key)
{
    const auto it = m_open.find(key);
    if (it == m_open.end())
        return;
    Open entry = std::move(*it);
    m_open.erase(it);
    entry.timer->deleteLater();
    if (m_toasts && !entry.toastId.isEmpty())
        m_toasts->dismissToast(entry.toastId);
    if (entry.removal.restore)
        entry.removal.restore();
    Q_EMIT settled(key, false);
    checkIdle();
}

void UndoWindow::commit(const QString &key)
{
    const auto it = m_open.find(key);
    if (it == m_open.end())
        return;
    Open entry = std::move(*it);
    m_open.erase(it);
    // The timer is stopped and deleted later rather than at once, since commit may be running
    // inside its own timeout.
    entry.timer->stop();
    entry.timer->deleteLater();
    if (m_toasts && !entry.toastId.isEmpty())
        m_toasts->removeToast(entry.toastId);
    // The count rises before the request goes, so sending() includes it at once.
    ++m_sending;
    QCoro::connect(send(std::move(entry.removal)), this, [] {});
}

void UndoWindow::commitAll()
{
    // The keys are copied first because each commit erases from m_open.
    const QStringList keys = m_open.keys();
    for (const QString &key : keys)
        commit(key);
}

QCoro::Task<> UndoWindow::send(Removal removal)
{
    const QPointer<UndoWindow> self(this);
    const ApiResult result = co_await removal.commit();
    if (!self)
        co_return;
    --m_sending;
    if (!result.ok) {
        // On failure the item is restored before failed runs, so any error toast appears with the
        // item already back.
        if (removal.restore)
            removal.restore();
        if (removal.failed)
            removal.failed(result);
    }
    Q_EMIT settled(removal.key, result.ok);
    checkIdle();
}

void UndoWindow::checkIdle()
{
    if (m_open.isEmpty() && m_sending == 0)
        Q_EMIT idle();
}

} // namespace velko
