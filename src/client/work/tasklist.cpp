/*
 * Keeps the merged list of tasks and deal activities, loaded from the service and mirrored in a
 * cache that can paint the list before the first answer arrives. Each load gets a number, and only
 * the answer of the latest load that forget has not cancelled is applied. Entries live in
 * m_entries, with m_index mapping each id to its position. find, replace, take and putBack read
 * and change single entries, and each change they make emits entriesChanged.
 */
#include "tasklist.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <algorithm>

#include "api.h"
#include "storage/cachestorage.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcTasks, "velko.tasks")

namespace velko {

namespace {

// The service answers a list; a wrapped list ({"tasks": [...]}) is read too, anything else
// counts as empty.
QJsonArray listOf(const QJsonValue &answer, QLatin1StringView field)
{
    if (answer.isArray())
        return answer.toArray();
    return answer.toObject().value(field).toArray();
}

} // namespace

TaskList::TaskList(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

// Lists with and without archived entries are cached under separate keys.
QString TaskList::cacheKey(bool includeArchived)
{
    return includeArchived ? u"tasks:list:archived"_s : u"tasks:list"_s;
}

void TaskList::paintFromCache(bool includeArchived)
{
    // The cache only paints an empty list that no load has filled, so it never overwrites loaded
    // data.
    if (!m_deps.cache || m_loaded || !m_entries.isEmpty())
        return;
    const std::optional<QJsonValue> cached = m_deps.cache->getSync(cacheKey(includeArchived));
    if (!cached)
        return;
    const QJsonObject record = cached->toObject();
    // The cached record has the same {tasks, activities} shape that run writes.
    apply(record.value("tasks"_L1).toArray(), record.value("activities"_L1).toArray());
}

void TaskList::apply(const QJsonArray &tasks, const QJsonArray &activities)
{
    m_entries = tasks::mergeEntries(tasks, activities);
    reindex();
    Q_EMIT replaced();
    Q_EMIT entriesChanged();
}

void TaskList::forget()
{
    // Raising the number makes any load still under way discard its answer.
    ++m_loadNumber;
    m_loaded = false;
    m_entries.clear();
    reindex();
    setState(false, QString());
    Q_EMIT replaced();
    Q_EMIT entriesChanged();
}

void TaskList::load(bool includeArchived, bool spinner)
{
    QCoro::connect(run(++m_loadNumber, includeArchived, spinner), this, [] {});
}

QCoro::Task<> TaskList::run(quint64 number, bool includeArchived, bool spinner)
{
    const QPointer<TaskList> self(this);
    // Without the spinner the load is silent; the current error is kept while it loads.
    if (spinner)
        setState(true, m_error);
    Api::TaskListOptions taskOptions;
    taskOptions.includeArchived = includeArchived;
    Api::UpcomingActivityOptions activityOptions;
    activityOptions.includeOverdue = true;
    activityOptions.includeArchived = includeArchived;
    // Both requests are under way before either answer is awaited.
    auto tasksRequest = m_deps.api->getAllTasks(taskOptions);
    auto activitiesRequest = m_deps.api->getUpcomingActivities(activityOptions);
    const ApiResult tasksAnswer = co_await std::move(tasksRequest);
    const ApiResult activitiesAnswer = co_await std::move(activitiesRequest);
    // A newer load, or a forget, since this one started makes this answer stale.
    if (!self || number != m_loadNumber)
        co_return;
    if (!tasksAnswer.ok) {
        const QString text = tasks::text(u"loadFailed"_s, m_deps.language ? m_deps.language() : u"da"_s);
        if (m_deps.toasts)
            m_deps.toasts->handleApiError(tasksAnswer, text);
        // What is shown stays: a failed reload must not empty a list the user works in.
        setState(false, text);
        co_return;
    }
    QJsonArray activities;
    // A failed activities request is only logged, and the tasks are still shown without
    // activities.
    if (activitiesAnswer.ok)
        activities = listOf(activitiesAnswer.data, "activities"_L1);
    else
        qCInfo(lcTasks).noquote() << "[Tasks] activities not loaded:" << activitiesAnswer.error;
    const QJsonArray taskRecords = listOf(tasksAnswer.data, "tasks"_L1);
    if (m_deps.cache)
        m_deps.cache->set(cacheKey(includeArchived), QJsonObject{{u"tasks"_s, taskRecords}, {u"activities"_s, activities}});
    m_loaded = true;
    apply(taskRecords, activities);
    setState(false, QString());
}

void TaskList::setState(bool loading, const QString &error)
{
    // Nothing is emitted when neither value changes.
    if (loading == m_loading && error == m_error)
        return;
    m_loading = loading;
    m_error = error;
    Q_EMIT stateChanged();
}

void TaskList::reindex()
{
    m_index.clear();
    m_index.reserve(m_entries.size());
    // Positions shift after any insert or removal, so the whole map is rebuilt each time.
    for (int i = 0; i < m_entries.size(); ++i)
        m_index.insert(m_entries.at(i).id, i);
}

int TaskList::indexOf(const QString &id) const
{
    return m_index.value(id, -1);
}

const tasks::TaskEntry *TaskList::find(const QString &id) const
{
    const int index = indexOf(id);
    // The pointer points into m_entries. apply, forget, take or putBack can leave it dangling, so
    // callers copy the entry before changing the list.
    return index < 0 ? nullptr : &m_entries.at(index);
}

void TaskList::replace(const tasks::TaskEntry &entry)
{
    const int index = indexOf(entry.id);
    // An id not in the list is ignored. Replacing does not move the entry, so no reindex is
    // needed.
    if (index < 0)
        return;
    m_entries[index] = entry;
    tasks::refreshHaystack(m_entries[index]);
    Q_EMIT entriesChanged();
}

std::optional<std::pair<int, tasks::TaskEntry>> TaskList::take(const QString &id)
{
    const int index = indexOf(id);
    if (index < 0)
        return std::nullopt;
    tasks::TaskEntry entry = m_entries.takeAt(index);
    reindex();
    Q_EMIT entriesChanged();
    // The old position is returned so that putBack can put the entry back where it was.
    return std::make_pair(index, std::move(entry));
}

void TaskList::putBack(int index, tasks::TaskEntry entry)
{
    if (indexOf(entry.id) >= 0)
        return; // a load brought it back already
    // The position is clamped to the current size; for example, index 5 with 3 entries inserts at
    // the end, position 3.
    m_entries.insert(std::clamp(index, 0, int(m_entries.size())), std::move(entry));
    reindex();
    Q_EMIT entriesChanged();
}

} // namespace velko
