/*
 * Keeps one Entry per e-mail id in m_entries from the moment a reply is claimed until its send
 * answers, is undone, released or cancelled. claim reserves the id before any draft exists;
 * schedule then fills the entry with the draft and attachment ids, starts a single-shot timer and
 * shows a toast that carries the undo action. When the timer fires, send hands the draft to the
 * Api, removes the entry and reports success or failure through toasts, ClientEvents and signals.
 * undo works only while an entry has a timer and is not yet sending; sendAllNow flushes the
 * running timers one by one, and cancelAll drops every entry without sending.
 */
#include "pendingsends.h"

#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "clientevents.h"
#include "i18n/dictionaries.h"
#include "toasts.h"

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPendingSends, "velko.email.send")

namespace velko {

PendingSends::PendingSends(Api &api, Toasts *toasts, ClientEvents *events, std::function<QString()> language,
                           QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_toasts(toasts)
    , m_events(events)
    , m_language(std::move(language))
{
}

PendingSends::~PendingSends() = default;

QString PendingSends::text(const QString &key) const
{
    // Without a language provider the texts fall back to Danish.
    const QString language = m_language ? m_language() : u"da"_s;
    return i18n::DictionarySet::builtIn().text(u"draft"_s, key, language);
}

bool PendingSends::inUndoWindow(const QString &emailId) const
{
    const auto it = m_entries.constFind(emailId);
    // A claimed entry has no timer until schedule runs, so it is pending but not in the undo
    // window; send stops the timer, so a sending entry has left the window too.
    return it != m_entries.cend() && (*it)->timer && (*it)->timer->isActive();
}

bool PendingSends::claim(const QString &emailId)
{
    // An empty id, or one already claimed, scheduled or sending, is refused; this is what keeps a
    // second reply to the same e-mail from starting.
    if (emailId.isEmpty() || m_entries.contains(emailId))
        return false;
    m_entries.insert(emailId, std::make_shared<Entry>());
    Q_EMIT pendingChanged(emailId);
    return true;
}

void PendingSends::release(const QString &emailId)
{
    if (m_entries.remove(emailId) > 0)
        Q_EMIT pendingChanged(emailId);
}

void PendingSends::schedule(const QString &emailId, const QString &draftId, const QStringList &attachmentIds,
                            const QString &recipient)
{
    const int windowMs = m_windowMs;
    auto it = m_entries.find(emailId);
    // schedule also works without a prior claim, creating the entry itself.
    if (it == m_entries.end())
        it = m_entries.insert(emailId, std::make_shared<Entry>());
    const std::shared_ptr<Entry> entry = *it;
    entry->draftId = draftId;
    entry->attachmentIds = attachmentIds;
    // Assigning a new timer destroys any earlier one for this id, and its connection with it, so a
    // repeated schedule restarts the window instead of sending twice.
    entry->timer = std::make_unique<QTimer>();
    entry->timer->setSingleShot(true);
    // The timeout starts send as a detached coroutine bound to this object; its result is ignored
    // because send reports through signals.
    connect(entry->timer.get(), &QTimer::timeout, this, [this, emailId] { QCoro::connect(send(emailId), this, [] {}); });
    if (m_toasts) {
        Toast toast;
        toast.type = u"info"_s;
        toast.title = text(u"toast_sending"_s);
        toast.message = recipient;
        toast.duration = windowMs;
        // The toast can outlive this object, so the undo action holds a QPointer and does nothing
        // once the object is gone.
        const QPointer<PendingSends> self(this);
        toast.action = ToastAction{text(u"toast_undo"_s), [self, emailId] {
                                       if (self)
                                           self->undo(emailId);
                                   }};
        entry->toastId = m_toasts->addToast(toast);
    }
    entry->timer->start(windowMs);
    Q_EMIT pendingChanged(emailId);
}

void PendingSends::undo(const QString &emailId)
{
    const auto it = m_entries.find(emailId);
    // Once the send has left, there is nothing to take back.
    if (it == m_entries.end() || (*it)->sending || !(*it)->timer)
        return;
    // The shared_ptr keeps the entry alive after it leaves the hash, so its timer and toast id
    // stay usable below.
    const std::shared_ptr<Entry> entry = *it;
    m_entries.erase(it);
    entry->timer->stop();
    if (m_toasts && !entry->toastId.isEmpty())
        m_toasts->removeToast(entry->toastId);
    qCInfo(lcPendingSends) << "Send undone; the draft stays saved" << entry->draftId;
    Q_EMIT pendingChanged(emailId);
    Q_EMIT undone(emailId, entry->draftId);
}

QCoro::Task<> PendingSends::send(QString emailId)
{
    // The Api call suspends this coroutine; the QPointer tells afterwards whether the object was
    // destroyed meanwhile.
    const QPointer<PendingSends> self(this);
    const auto it = m_entries.constFind(emailId);
    // The sending flag turns a second call, such as the timer firing during sendAllNow, into a
    // no-op.
    if (it == m_entries.cend() || (*it)->sending)
        co_return;
    const std::shared_ptr<Entry> entry = *it;
    entry->sending = true;
    if (entry->timer)
        entry->timer->stop();
    // The window is over: the undo action must not linger.
    if (m_toasts && !entry->toastId.isEmpty())
        m_toasts->removeToast(entry->toastId);
    const QString draftId = entry->draftId;
    const QStringList attachments = entry->attachmentIds;
    const ApiResult result = co_await m_api.sendDraft(draftId, attachments);
    if (!self)
        co_return;
    // The entry goes whatever the result, so after a failure the e-mail can be claimed and
    // answered again.
    m_entries.remove(emailId);
    Q_EMIT pendingChanged(emailId);
    if (result.ok) {
        if (m_events)
            m_events->announceDraftSent(draftId);
        if (m_toasts) {
            Toast done;
            done.type = u"success"_s;
            done.title = text(u"toast_sent"_s);
            done.duration = 3000;
            m_toasts->addToast(done);
        }
        Q_EMIT sent(emailId, draftId);
    } else {
        qCWarning(lcPendingSends).noquote() << "Sending draft" << draftId << "failed:" << result.error;
        if (m_toasts)
            m_toasts->error(text(u"toast_send_failed"_s), text(u"toast_try_again"_s));
        Q_EMIT failed(emailId, draftId);
    }
}

QCoro::Task<> PendingSends::sendAllNow()
{
    QList<QString> waiting;
    // Keys are collected first because send changes m_entries; claimed but unscheduled entries and
    // those already sending have no running timer and are left out.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if ((*it)->timer && (*it)->timer->isActive())
            waiting.append(it.key());
    }
    const QPointer<PendingSends> self(this);
    for (const QString &emailId : waiting) {
        // Each send is awaited before the next starts, so the drafts go one after another.
        co_await send(emailId);
        if (!self)
            co_return;
    }
}

void PendingSends::cancelAll()
{
    // Swapping the hash out first means every pendingChanged listener already sees the id as no
    // longer pending.
    const auto entries = std::exchange(m_entries, {});
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if ((*it)->timer)
            (*it)->timer->stop();
        if (m_toasts && !(*it)->toastId.isEmpty())
            m_toasts->removeToast((*it)->toastId);
        Q_EMIT pendingChanged(it.key());
    }
}

} // namespace velko
