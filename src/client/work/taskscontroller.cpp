/*
 * Drives the tasks screen for QML by combining a task list that loads and caches entries, a
 * completion helper for toggles, edits and complete-all, an undo window that delays deletions, a
 * list model and a create form. Any change to the list's entries runs rebuild, which recomputes
 * the filtered view, refreshes the model and drops a selection whose entry is gone. A deletion
 * leaves the list at once and stays in m_removing until the undo window settles it, so reloads
 * keep it out. enter belongs to the screen opening and leave to its closing, which sends waiting
 * deletions.
 */
#include "taskscontroller.h"

#include <QPointer>

#include "api.h"
#include "clientevents.h"
#include "router.h"
#include "taskcompletion.h"
#include "taskcreateform.h"
#include "tasklist.h"
#include "tasklistmodel.h"
#include "toasts.h"
#include "undowindow.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

TasksController::TasksController(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    // The language is read through this lambda on every call, so the helpers follow a later
    // language change without being rebuilt.
    const auto language = [this] { return this->language(); };
    m_list = std::make_unique<TaskList>(TaskList::Deps{m_deps.api, m_deps.cache, m_deps.toasts, language});
    // m_list must exist before this line, since the completion helper keeps a raw pointer to it.
    m_completion = std::make_unique<TaskCompletion>(TaskCompletion::Deps{m_deps.api, m_list.get(), m_deps.toasts, language});
    m_undo = std::make_unique<UndoWindow>(m_deps.toasts, m_deps.undoWindowMs);
    m_model = std::make_unique<TaskListModel>();
    m_form = std::make_unique<TaskCreateForm>([this] { return today(); });

    connect(m_list.get(), &TaskList::stateChanged, this, &TasksController::stateChanged);
    connect(m_list.get(), &TaskList::replaced, this, [this] {
        // A load answers what the service had when it was asked: changes still under way,
        // and entries whose removal is waiting, are laid over it.
        m_completion->reapply();
        // The result of take is dropped: an id the new load no longer holds is simply absent.
        for (const QString &id : std::as_const(m_removing))
            (void)m_list->take(id);
    });
    connect(m_list.get(), &TaskList::entriesChanged, this, &TasksController::rebuild);
    connect(m_completion.get(), &TaskCompletion::completingAllChanged, this, &TasksController::completingAllChanged);
    connect(m_completion.get(), &TaskCompletion::completeAllFinished, this, &TasksController::completeAllFinished);
    // A settled removal, whether sent, undone or failed, no longer needs to be laid over later
    // loads.
    connect(m_undo.get(), &UndoWindow::settled, this, [this](const QString &id) { m_removing.remove(id); });
    if (m_deps.events) {
        connect(m_deps.events, &ClientEvents::globalRefresh, this, [this] {
            // Only a list that has loaded or is loading is refreshed, so a screen never entered
            // sends no request; the second argument is false here, unlike retry and the archive
            // toggle.
            if (m_list->loaded() || m_list->loading())
                m_list->load(m_includeArchived, false);
        });
    }
}

TasksController::~TasksController() = default;

QString TasksController::language() const
{
    // Without a language provider every text falls back to "da".
    return m_deps.language ? m_deps.language() : u"da"_s;
}

QDate TasksController::today() const
{
    return m_deps.today ? m_deps.today() : QDate::currentDate();
}

QString TasksController::text(const QString &key) const
{
    return tasks::text(key, language());
}

bool TasksController::loading() const
{
    return m_list->loading();
}

QString TasksController::error() const
{
    return m_list->error();
}

bool TasksController::completingAll() const
{
    return m_completion->completingAll();
}

int TasksController::total() const
{
    return int(m_list->entries().size());
}

int TasksController::completeAllCount() const
{
    return m_completion->completeAllCount();
}

void TasksController::rebuild()
{
    // The search is trimmed and lower-cased once, so "  Mail " and "mail" give the same view.
    const QString needle = m_search.trimmed().toLower();
    m_view = tasks::buildView(m_list->entries(), needle, m_filter, tasks::dayKey(today()));
    // The model gets a pointer to the list's own entries together with the view, today's date and
    // the language, so a rebuild also refreshes date and language dependent texts.
    m_model->show(&m_list->entries(), m_view, today(), language());
    Q_EMIT viewChanged();
    // The panel shows the entry as the list has it: a change or a revert shows in both.
    if (!m_selectedId.isEmpty() && !m_list->find(m_selectedId))
        m_selectedId.clear();
    // selectedChanged goes out even when the id stays, so the panel rereads selected() after every
    // change to the entry.
    Q_EMIT selectedChanged();
}

void TasksController::relayout()
{
    rebuild();
}

void TasksController::setFilter(const QString &filter)
{
    // An unknown filter becomes "all"; setting the value already held returns without a rebuild.
    const QString next = tasks::isKnownFilter(filter) ? filter : u"all"_s;
    if (next == m_filter)
        return;
    m_filter = next;
    rebuild();
}

void TasksController::setSearchText(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    rebuild();
}

void TasksController::setIncludeArchived(bool include)
{
    if (include == m_includeArchived)
        return;
    m_includeArchived = include;
    // viewChanged goes out before the reload so includeArchived reads the new value while the list
    // loads.
    Q_EMIT viewChanged();
    m_list->load(m_includeArchived, true);
}

QVariantList TasksController::searchEntries() const
{
    const QString trimmed = m_search.trimmed();
    // Fewer than two characters after trimming give no drop-down entry; " a " trims to one
    // character and returns an empty list.
    if (trimmed.size() < 2)
        return {};
    return {QVariantMap{{u"kind"_s, u"ai"_s},
                        {u"label"_s, QString(text(u"search.aiEntry"_s) + u": \""_s + trimmed + u'"')},
                        {u"query"_s, trimmed}}};
}

void TasksController::runSearchEntry(int index, bool shift)
{
    if (shift)
        return;
    const QVariantList entries = searchEntries();
    QString query = m_search.trimmed();
    // An index outside the entries, such as -1 for Enter with nothing chosen, keeps the trimmed
    // field text as the query; an empty query then does nothing.
    if (index >= 0 && index < entries.size())
        query = entries.at(index).toMap().value(u"query"_s).toString();
    if (query.isEmpty())
        return;
    setSearchText(query);
    if (m_deps.toasts)
        m_deps.toasts->info(text(u"search.comingSoon"_s));
}

void TasksController::enter()
{
    const QString requested = m_deps.router ? m_deps.router->queryValue(u"filter"_s) : QString();
    m_filter = tasks::isKnownFilter(requested) ? requested : u"all"_s;
    m_search.clear();
    m_selectedId.clear();
    m_form->reset();
    // The cache is painted and shown first; the load's second argument is true only when nothing
    // has loaded and the cache gave no entries.
    m_list->paintFromCache(m_includeArchived);
    rebuild();
    m_list->load(m_includeArchived, !m_list->loaded() && m_list->entries().isEmpty());
}

void TasksController::leave()
{
    m_undo->commitAll();
    m_selectedId.clear();
    Q_EMIT selectedChanged();
}

bool TasksController::flushPending()
{
    m_undo->commitAll();
    // commit raises the sending count before its request goes, so removals committed just now
    // already count in the answer.
    return m_undo->sending() > 0;
}

void TasksController::forget()
{
    m_selectedId.clear();
    m_list->forget();
    Q_EMIT selectedChanged();
}

void TasksController::retry()
{
    m_list->load(m_includeArchived, true);
}

void TasksController::toggle(const QString &id)
{
    m_completion->toggle(id);
}

void TasksController::openDetails(const QString &id)
{
    // An id the list does not hold leaves the selection as it was.
    if (!m_list->find(id))
        return;
    m_selectedId = id;
    Q_EMIT selectedChanged();
}

void TasksController::closeDetails()
{
    if (m_selectedId.isEmpty())
        return;
    m_selectedId.clear();
    Q_EMIT selectedChanged();
}

QVariantMap TasksController::selected() const
{
    // An empty or vanished selection yields an empty map.
    const tasks::TaskEntry *entry = m_list->find(m_selectedId);
    if (!entry)
        return {};
    QVariantMap shown = tasks::toRecord(*entry).toVariantMap();
    const QString lang = language();
    shown.insert(u"completed"_s, entry->completed());
    shown.insert(u"priorityLabel"_s, tasks::priorityLabel(entry->priority, lang));
    shown.insert(u"dueText"_s, entry->dueDate.isEmpty() ? QString() : tasks::fullDueDate(entry->dueDate, lang));
    // dueDay keeps the first ten characters of the stored due date, the day part of a value that
    // may carry a time.
    shown.insert(u"dueDay"_s, entry->dueDate.left(10));
    shown.insert(u"sourceLabel"_s, entry->sourceEmailId.isEmpty() ? QString()
                                                                   : tasks::sourceLabel(*entry, text(u"fromEmail"_s)));
    // busy follows whether the completion helper has a request in flight for this entry.
    shown.insert(u"busy"_s, m_completion->inFlight(entry->id));
    return shown;
}

void TasksController::saveEdit(const QString &id, const QVariantMap &fields)
{
    const tasks::TaskEntry *entry = m_list->find(id);
    // Activity entries and unknown ids are not edited.
    if (!entry || entry->activity)
        return;
    QJsonObject patch;
    const QJsonObject current = tasks::toRecord(*entry);
    // Only these five keys are read from fields; anything else the panel sends is ignored.
    for (const QString &field : {u"title"_s, u"description"_s, u"due_date"_s, u"priority"_s, u"category"_s}) {
        if (!fields.contains(field))
            continue;
        QString value = fields.value(field).toString().trimmed();
        if (field == "title"_L1 && value.isEmpty())
            continue; // a task keeps a title
        // An empty due date passes through, while a non-empty value that is not a complete date is
        // skipped.
        if (field == "due_date"_L1 && !value.isEmpty() && !tasks::isCompleteDate(value))
            continue;
        // A value enters the patch only when it differs from the stored one; for due_date only the
        // stored first ten characters are compared, and left(-1) keeps the whole string for the
        // others. A stored due date with a time part and a submitted value with the same day
        // therefore send nothing.
        if (value != current.value(field).toString().left(field == "due_date"_L1 ? 10 : -1))
            patch.insert(field, value);
    }
    m_completion->update(id, patch);
}

void TasksController::remove(const QString &id)
{
    // An entry whose deletion window is open or whose completion request is in flight is left
    // alone.
    if (m_undo->isOpen(id) || m_completion->inFlight(id))
        return;
    auto taken = m_list->take(id);
    if (!taken)
        return;
    const bool activity = taken->second.activity;
    // The id is recorded before the window opens so a reload during the window keeps the entry
    // out.
    m_removing.insert(id);
    UndoWindow::Removal removal;
    removal.key = id;
    removal.title = text(u"toast.deleted"_s);
    removal.undoLabel = text(u"undo"_s);
    Api *api = m_deps.api;
    // The request captures the Api pointer, service id and kind by value, so it does not need the
    // controller; activity entries go to deleteActivity, tasks to deleteTask.
    removal.commit = [api, serviceId = taken->second.serviceId, activity] {
        return activity ? api->deleteActivity(serviceId) : api->deleteTask(serviceId);
    };
    const QPointer<TasksController> self(this);
    // restore puts the entry back at its former place; the QPointer check skips it once the
    // controller is destroyed.
    removal.restore = [self, id, place = taken->first, entry = taken->second] {
        if (!self)
            return;
        self->m_removing.remove(id);
        self->m_list->putBack(place, entry);
    };
    removal.failed = [self](const ApiResult &) {
        if (self && self->m_deps.toasts)
            self->m_deps.toasts->error(self->text(u"toast.deleteFailed"_s), self->text(u"toast.tryAgain"_s));
    };
    m_undo->open(std::move(removal));
}

void TasksController::openSource(const QString &id)
{
    const tasks::TaskEntry *entry = m_list->find(id);
    if (entry && !entry->sourceEmailId.isEmpty() && m_deps.router)
        m_deps.router->navigate(u"/inbox/"_s + entry->sourceEmailId);
}

void TasksController::completeAll()
{
    m_completion->completeAll();
}

void TasksController::submitCreate()
{
    if (!m_form->canSubmit())
        return;
    // QCoro::connect starts the coroutine with an empty continuation; runCreate reports every
    // outcome itself.
    QCoro::connect(runCreate(), this, [] {});
}

QCoro::Task<> TasksController::runCreate()
{
    const QPointer<TasksController> self(this);
    m_form->setCreating(true);
    const QJsonObject body = tasks::createBody(m_form->text(), m_form->dueDate(), m_form->priority(), m_form->category());
    const ApiResult result = co_await m_deps.api->createTask(body);
    // The controller may have been destroyed while the request was pending, and then nothing else
    // is touched.
    if (!self)
        co_return;
    m_form->setCreating(false);
    const QJsonObject answer = result.data.toObject();
    // Success needs ok and a true success flag; when the answer lacks success, having an id counts
    // instead. So {"id": 7} succeeds and {"success": false, "id": 7} fails.
    if (!result.ok || !answer.value("success"_L1).toBool(answer.contains("id"_L1))) {
        if (m_deps.toasts)
            m_deps.toasts->error(text(u"toast.createFailed"_s), text(u"toast.createFailedHint"_s));
        co_return;
    }
    if (m_deps.toasts)
        m_deps.toasts->success(text(u"toast.created"_s));
    m_form->reset();
    Q_EMIT created();
    // After a success the form is reset and the list reloaded, so the new task comes from the
    // service's answer.
    m_list->load(m_includeArchived, false);
}

} // namespace velko
