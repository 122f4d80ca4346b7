/*
 * Applies edits to a mail, found by id, in every list the inbox shows. Removal and read marks also
 * reach the threads' fetched members. remove takes the mail out at once and records where it was,
 * then emits taken before it awaits the archive or delete request. If the request fails, it puts
 * the rows back and restores the members. markRead changes the rows and tells the service without
 * waiting, while replace, setMeetingStatus and find work only on local data.
 */
#include "inboxedits.h"

#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "toasts.h"

Q_DECLARE_LOGGING_CATEGORY(lcInbox)

namespace velko {

InboxEdits::InboxEdits(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

QCoro::Task<> InboxEdits::remove(QString id, Removal kind)
{
    // An empty id is ignored, and so is one whose removal is already in flight, so a second click
    // during the request sends no second call.
    if (id.isEmpty() || m_removing.contains(id))
        co_return;
    // The object may be destroyed while the request is awaited, so this guard is checked after the
    // co_await before any member is touched.
    QPointer<InboxEdits> self(this);
    // Taken out everywhere at once; kept to be put back where it was.
    struct Taken
    {
        QList<mail::ListEmail> *list;
        qsizetype index;
        mail::ListEmail email;
    };
    std::vector<Taken> removed;
    // indexOfId gives one position per list, so each list gives up at most one row.
    for (QList<mail::ListEmail> *list : m_deps.lists()) {
        const qsizetype at = mail::indexOfId(*list, id);
        if (at >= 0)
            removed.push_back({list, at, list->takeAt(at)});
    }
    // The members are copied whole before editing, so a failure can give each thread its exact old
    // list instead of reinserting by index.
    QHash<QString, QList<mail::ListEmail>> membersBefore = *m_deps.members;
    for (auto &members : *m_deps.members) {
        const qsizetype at = mail::indexOfId(members, id);
        if (at >= 0)
            members.removeAt(at);
    }
    // Loads leave out ids in removing(), so a reload during the request does not bring the row
    // back.
    m_removing.insert(id);
    Q_EMIT taken(id);

    const bool archived = kind == Removal::Archive;
    ApiResult answer;
    if (archived)
        answer = co_await m_deps.api->archiveEmail(id);
    else
        answer = co_await m_deps.api->deleteEmail(id);
    if (!self)
        co_return;
    // The id is cleared on success and failure alike, before the rollback, so later loads may show
    // the mail again.
    m_removing.remove(id);
    if (answer.ok) {
        if (m_deps.toasts)
            m_deps.toasts->success(m_deps.text(archived ? QLatin1String("archived") : QLatin1String("deleted")));
        co_return;
    }
    qCWarning(lcInbox).noquote() << "[Inbox] Archive or delete failed:" << answer.error;
    // Back where it was, unless a load has brought it back already; a list that is gone
    // meanwhile (a search left) gets nothing.
    const QList<QList<mail::ListEmail> *> current = m_deps.lists();
    for (const Taken &t : removed) {
        // The old index is clamped to the current size: a row taken at 40 from a list that is now
        // 30 long goes in at 30.
        if (current.contains(t.list) && mail::indexOfId(*t.list, id) < 0)
            t.list->insert(std::min(t.index, t.list->size()), t.email);
    }
    for (auto it = membersBefore.constBegin(); it != membersBefore.constEnd(); ++it) {
        // A thread dropped meanwhile stays dropped, and a thread still there loses any member
        // changes made during the request.
        if (m_deps.members->contains(it.key()))
            m_deps.members->insert(it.key(), it.value());
    }
    Q_EMIT restored();
    if (m_deps.toasts)
        m_deps.toasts->error(m_deps.text(archived ? QLatin1String("archiveFailed") : QLatin1String("deleteFailed")),
                             answer.error);
}

bool InboxEdits::replace(const mail::ListEmail &email)
{
    bool found = false;
    // Every list holding the id gets the new copy, and thread members are left as they are.
    for (QList<mail::ListEmail> *list : m_deps.lists()) {
        const qsizetype at = mail::indexOfId(*list, email.id);
        if (at >= 0) {
            (*list)[at] = email;
            found = true;
        }
    }
    return found;
}

bool InboxEdits::markRead(const QString &id)
{
    bool changed = false;
    for (QList<mail::ListEmail> *list : m_deps.lists()) {
        const qsizetype at = mail::indexOfId(*list, id);
        // Only unread rows count, so a second call for the same mail returns false and sends no
        // request.
        if (at >= 0 && !(*list)[at].isRead) {
            (*list)[at].isRead = true;
            changed = true;
        }
    }
    for (auto &members : *m_deps.members) {
        const qsizetype at = mail::indexOfId(members, id);
        if (at >= 0 && !members[at].isRead) {
            members[at].isRead = true;
            changed = true;
        }
    }
    if (!changed)
        return false;
    // The request is not awaited, so a failure is only logged and the local read flag stays set.
    QCoro::connect(m_deps.api->markEmailAsRead(id), this, [](const ApiResult &answer) {
        if (!answer.ok)
            qCWarning(lcInbox).noquote() << "[Inbox] Mark as read failed:" << answer.error;
    });
    return true;
}

void InboxEdits::setMeetingStatus(const QString &id, const QString &status)
{
    for (QList<mail::ListEmail> *list : m_deps.lists()) {
        const qsizetype at = mail::indexOfId(*list, id);
        if (at >= 0)
            (*list)[at].meetingResponseStatus = status;
    }
}

// Lists are searched before members, so a list row wins over a thread member with the same id.
std::optional<mail::ListEmail> InboxEdits::find(const QString &id) const
{
    for (const QList<mail::ListEmail> *list : m_deps.lists()) {
        const qsizetype at = mail::indexOfId(*list, id);
        if (at >= 0)
            return (*list)[at];
    }
    for (const auto &members : std::as_const(*m_deps.members)) {
        const qsizetype at = mail::indexOfId(members, id);
        if (at >= 0)
            return members[at];
    }
    return std::nullopt;
}

} // namespace velko
