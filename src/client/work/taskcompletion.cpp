/*
 * Applies task edits to the shared TaskList at once and saves them to the service with at most one
 * request per entry at a time. It also runs a bulk complete-all that can be undone. update writes
 * a change locally and then either starts a Flight, which records the fields the service last
 * confirmed, or adds the change to the running flight's queue. send awaits the service and then
 * either rolls the entry back to the confirmed fields or sends what is still queued and differs.
 * reapply puts every unanswered change back on entries after the list reloads.
 */
#include "taskcompletion.h"

#include "api.h"
#include "tasklist.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

namespace {

// Copies each known field of patch onto entry as a string. Unknown keys are ignored, and a
// non-string value becomes an empty string through toString.
void patchEntry(tasks::TaskEntry &entry, const QJsonObject &patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        const QString value = it.value().toString();
        if (it.key() == "status"_L1)
            entry.status = value;
        else if (it.key() == "title"_L1)
            entry.title = value;
        else if (it.key() == "description"_L1)
            entry.description = value;
        else if (it.key() == "due_date"_L1)
            entry.dueDate = value;
        else if (it.key() == "priority"_L1)
            entry.priority = value;
        else if (it.key() == "category"_L1)
            entry.category = value;
    }
}

// Snapshot of the same six fields that patchEntry understands, so applying it later through
// patchEntry restores the entry exactly in those fields.
QJsonObject fieldsOf(const tasks::TaskEntry &entry)
{
    return {{u"status"_s, entry.status},     {u"title"_s, entry.title},       {u"description"_s, entry.description},
            {u"due_date"_s, entry.dueDate}, {u"priority"_s, entry.priority}, {u"category"_s, entry.category}};
}

} // namespace

TaskCompletion::TaskCompletion(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

QString TaskCompletion::text(const QString &key) const
{
    // Without a language function the texts fall back to "da".
    return tasks::text(key, m_deps.language ? m_deps.language() : u"da"_s);
}

void TaskCompletion::toggle(const QString &id)
{
    const tasks::TaskEntry *entry = m_deps.list->find(id);
    if (!entry)
        return;
    // A completed entry goes back to pending and any other status becomes completed. The change
    // goes through update, so it joins any request already running for this entry.
    update(id, {{u"status"_s, entry->completed() ? u"pending"_s : u"completed"_s}});
}

void TaskCompletion::applyLocally(const QString &id, const QJsonObject &patch)
{
    const tasks::TaskEntry *found = m_deps.list->find(id);
    if (!found)
        return;
    tasks::TaskEntry entry = *found;
    patchEntry(entry, patch);
    m_deps.list->replace(entry);
}

void TaskCompletion::update(const QString &id, const QJsonObject &patch)
{
    const tasks::TaskEntry *entry = m_deps.list->find(id);
    // An unknown id or an empty patch changes nothing and sends nothing.
    if (!entry || patch.isEmpty())
        return;
    // Deal activities are saved with their own request, which knows only the status.
    QJsonObject change = patch;
    // For an activity only the status survives. For example, {title: "X"} becomes empty and
    // returns at the next check with no local change, while {status: "completed", title: "X"} is
    // cut to {status: "completed"}.
    if (entry->activity)
        change = patch.contains("status"_L1) ? QJsonObject{{u"status"_s, patch.value("status"_L1)}} : QJsonObject();
    if (change.isEmpty())
        return;
    const auto it = m_flights.find(id);
    if (it == m_flights.end()) {
        Flight flight;
        // The confirmed snapshot is taken before applyLocally, so it holds the entry as it was
        // before this change; a failure restores it.
        flight.confirmed = fieldsOf(*entry);
        flight.wanted = change;
        flight.sent = change;
        m_flights.insert(id, flight);
        applyLocally(id, change);
        // The coroutine runs detached; send handles its own result.
        QCoro::connect(send(id, change), this, [] {});
        return;
    }
    // A request is already running. The change is remembered in wanted (for reapply) and in queued
    // (for the next request), with later values of a field overwriting earlier ones, and it is
    // shown at once.
    for (auto field = change.begin(); field != change.end(); ++field) {
        it->wanted.insert(field.key(), field.value());
        it->queued.insert(field.key(), field.value());
    }
    applyLocally(id, change);
}

QCoro::Task<> TaskCompletion::send(QString id, QJsonObject patch)
{
    // The guard lets the coroutine notice that the object was destroyed while it awaited; members
    // are touched only after that check.
    const QPointer<TaskCompletion> self(this);
    const tasks::TaskEntry *entry = m_deps.list->find(id);
    const bool activity = entry && entry->activity;
    // The request goes to the entry's serviceId. If the entry has gone from the list, the id
    // itself is used and the change is sent as a task.
    const QString serviceId = entry ? entry->serviceId : id;
    // Not a conditional expression around co_await: the compiler would end the request's
    // task before it finished.
    auto request = activity ? m_deps.api->updateActivity(serviceId, patch) : m_deps.api->updateTask(serviceId, patch);
    const ApiResult result = co_await std::move(request);
    if (!self)
        co_return;
    const auto it = m_flights.find(id);
    // No flight means nothing is left to settle for this id.
    if (it == m_flights.end())
        co_return;
    if (!result.ok) {
        // Back to what the service has, in the list and so in the detail panel that shows it.
        const QJsonObject confirmed = it->confirmed;
        // Erasing before applyLocally also drops every queued change, so the entry shows the
        // confirmed fields even if later edits were waiting.
        m_flights.erase(it);
        applyLocally(id, confirmed);
        if (m_deps.toasts)
            m_deps.toasts->error(text(u"toast.updateFailed"_s), text(u"toast.tryAgain"_s));
        Q_EMIT updateFailed(id);
        co_return;
    }
    // Merges what the service accepted into confirmed, so the queued comparison below is made
    // against the service's new state.
    for (auto field = patch.begin(); field != patch.end(); ++field)
        it->confirmed.insert(field.key(), field.value());
    // What waits and still differs from the service's state goes next, as one request.
    QJsonObject next;
    // Example: "completed" was sent and the user toggled twice meanwhile, so "completed" is queued
    // again. It equals confirmed, nothing is sent and the flight ends. After one toggle, the
    // queued "pending" differs and is sent next.
    for (auto field = it->queued.begin(); field != it->queued.end(); ++field) {
        if (it->confirmed.value(field.key()) != field.value())
            next.insert(field.key(), field.value());
    }
    it->queued = {};
    if (next.isEmpty()) {
        m_flights.erase(it);
        co_return;
    }
    it->sent = next;
    // The flight stays in m_flights while the follow-up runs, so further edits keep queuing behind
    // it.
    QCoro::connect(send(id, next), this, [] {});
}

void TaskCompletion::reapply()
{
    // Entries the fresh load no longer has are skipped. The others get every wanted field, not
    // only those still queued, so a reloaded entry shows every change made since its flight began.
    for (auto it = m_flights.cbegin(); it != m_flights.cend(); ++it) {
        const tasks::TaskEntry *entry = m_deps.list->find(it.key());
        if (!entry)
            continue;
        tasks::TaskEntry changed = *entry;
        patchEntry(changed, it->wanted);
        m_deps.list->replace(changed);
    }
}

int TaskCompletion::completeAllCount() const
{
    int count = 0;
    for (const tasks::TaskEntry &entry : m_deps.list->entries()) {
        // Deal activities are left out even when open.
        if (!entry.activity && entry.open())
            ++count;
    }
    return count;
}

void TaskCompletion::completeAll()
{
    // A running complete-all blocks a second one. m_completingAll is set at the start of
    // runCompleteAll and cleared when the answer arrives.
    if (m_completingAll)
        return;
    QCoro::connect(runCompleteAll(), this, [] {});
}

QCoro::Task<> TaskCompletion::runCompleteAll()
{
    const QPointer<TaskCompletion> self(this);
    m_completingAll = true;
    Q_EMIT completingAllChanged();
    const ApiResult result = co_await m_deps.api->completeAllTasks();
    if (!self)
        co_return;
    m_completingAll = false;
    Q_EMIT completingAllChanged();
    const QJsonObject answer = result.data.toObject();
    // A failed request and an answer without success true both count as failure, and the list is
    // left unchanged.
    if (!result.ok || !answer.value("success"_L1).toBool()) {
        if (m_deps.toasts)
            m_deps.toasts->error(text(u"toast.completeAllFailed"_s), text(u"toast.tryAgain"_s));
        Q_EMIT completeAllFinished(false);
        co_return;
    }
    // Exactly what the service completed: an entry it left alone (a deal activity, a task
    // it did not own) stays as it is, and undo can bring back everything shown as done.
    const QJsonArray ids = answer.value("completed_ids"_L1).toArray();
    const QJsonObject originals = answer.value("original_statuses"_L1).toObject();
    QJsonArray undoItems;
    for (const QJsonValue &value : ids) {
        // Ids may come as numbers or strings; a number such as 42 becomes "42" to match list ids.
        const QString id = value.isString() ? value.toString() : QString::number(value.toInteger());
        const tasks::TaskEntry *entry = m_deps.list->find(id);
        // An id the list does not hold, or one that is an activity, is not changed locally but
        // still gets an undo record.
        if (entry && !entry->activity) {
            tasks::TaskEntry done = *entry;
            done.status = u"completed"_s;
            m_deps.list->replace(done);
        }
        const QString original = originals.value(id).toString();
        // When the original status is unknown, the undo record restores "pending".
        undoItems.append(QJsonObject{{u"id"_s, id}, {u"original_status"_s, original.isEmpty() ? u"pending"_s : original}});
    }
    Q_EMIT completeAllFinished(true);
    if (!m_deps.toasts)
        co_return;
    Toast toast;
    toast.type = u"success"_s;
    toast.title = text(u"toast.completeAllDone"_s);
    toast.duration = 8000;
    if (!undoItems.isEmpty()) {
        // The action holds a QPointer and a copy of the records, so pressing undo after this
        // object is gone does nothing.
        toast.action = ToastAction{text(u"undo"_s), [self, undoItems] {
                                       if (self)
                                           QCoro::connect(self->runUndo(undoItems), self.data(), [] {});
                                   }};
    }
    m_deps.toasts->addToast(std::move(toast));
}

QCoro::Task<> TaskCompletion::runUndo(QJsonArray items)
{
    const QPointer<TaskCompletion> self(this);
    const ApiResult result = co_await m_deps.api->undoCompleteAllTasks(items);
    if (!self)
        co_return;
    // On failure nothing is restored locally; only an error toast is shown.
    if (!result.ok || !result.data.toObject().value("success"_L1).toBool()) {
        if (m_deps.toasts)
            m_deps.toasts->error(text(u"toast.undoFailed"_s), text(u"toast.tryAgain"_s));
        co_return;
    }
    for (const QJsonValue &item : items) {
        const QJsonObject record = item.toObject();
        // Each record's id is read as a string, and records for entries no longer in the list are
        // skipped.
        const tasks::TaskEntry *entry = m_deps.list->find(record.value("id"_L1).toString());
        if (!entry)
            continue;
        tasks::TaskEntry restored = *entry;
        // Restores the status recorded by runCompleteAll, which is "pending" when the service
        // reported none.
        restored.status = record.value("original_status"_L1).toString();
        m_deps.list->replace(restored);
    }
}

} // namespace velko
