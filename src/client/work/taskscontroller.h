#pragma once

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>

#include <functional>
#include <memory>

#include "taskrules.h"

namespace velko {

class Api;
class CacheStorage;
class ClientEvents;
class Router;
class TaskCompletion;
class TaskCreateForm;
class TaskList;
class TaskListModel;
class Toasts;
class UndoWindow;

// The tasks screen as QML sees it: the list with its filters and search, completing and
// reopening, "complete all" with undo, creating, the detail panel with edits and delete.
class TasksController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velko::TaskListModel *model READ model CONSTANT)
    Q_PROPERTY(velko::TaskCreateForm *form READ form CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY viewChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY viewChanged)
    Q_PROPERTY(QVariantList searchEntries READ searchEntries NOTIFY viewChanged)
    Q_PROPERTY(bool includeArchived READ includeArchived WRITE setIncludeArchived NOTIFY viewChanged)
    // Entries held, before the search narrows them.
    Q_PROPERTY(int total READ total NOTIFY viewChanged)
    Q_PROPERTY(int listed READ listed NOTIFY viewChanged)
    Q_PROPERTY(int progress READ progress NOTIFY viewChanged)
    Q_PROPERTY(bool canCompleteAll READ canCompleteAll NOTIFY viewChanged)
    Q_PROPERTY(int completeAllCount READ completeAllCount NOTIFY viewChanged)
    Q_PROPERTY(bool completingAll READ completingAll NOTIFY completingAllChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectedChanged)
    Q_PROPERTY(QVariantMap selected READ selected NOTIFY selectedChanged)

public:
    struct Deps
    {
        Api *api = nullptr;
        CacheStorage *cache = nullptr;
        Toasts *toasts = nullptr;
        Router *router = nullptr;
        ClientEvents *events = nullptr;
        std::function<QString()> language;
        std::function<QDate()> today;
        int undoWindowMs = 5000;
    };
    explicit TasksController(Deps deps, QObject *parent = nullptr);
    ~TasksController() override;

    [[nodiscard]] TaskListModel *model() const { return m_model.get(); }
    [[nodiscard]] TaskCreateForm *form() const { return m_form.get(); }
    [[nodiscard]] TaskList &list() const { return *m_list; }
    [[nodiscard]] UndoWindow &undoWindow() const { return *m_undo; }
    [[nodiscard]] bool loading() const;
    [[nodiscard]] QString error() const;
    [[nodiscard]] QString filter() const { return m_filter; }
    [[nodiscard]] QString searchText() const { return m_search; }
    [[nodiscard]] QVariantList searchEntries() const;
    [[nodiscard]] bool includeArchived() const { return m_includeArchived; }
    [[nodiscard]] int total() const;
    [[nodiscard]] int listed() const { return m_view.listed; }
    [[nodiscard]] int progress() const { return tasks::progressPercent(m_view.completed, m_view.listed); }
    [[nodiscard]] bool canCompleteAll() const { return m_view.open > 0; }
    [[nodiscard]] int completeAllCount() const;
    [[nodiscard]] bool completingAll() const;
    [[nodiscard]] QString selectedId() const { return m_selectedId; }
    [[nodiscard]] QVariantMap selected() const;

    void setFilter(const QString &filter);
    void setSearchText(const QString &text);
    void setIncludeArchived(bool include);

    // The screen opened: the filter from the address, the cached list, then the load.
    Q_INVOKABLE void enter();
    // The screen closed: removals in their undo window are sent now.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggle(const QString &id);
    Q_INVOKABLE void openDetails(const QString &id);
    Q_INVOKABLE void closeDetails();
    // Fields of the detail panel: title, description, due_date, priority, category.
    Q_INVOKABLE void saveEdit(const QString &id, const QVariantMap &fields);
    Q_INVOKABLE void remove(const QString &id);
    Q_INVOKABLE void openSource(const QString &id);
    Q_INVOKABLE void completeAll();
    Q_INVOKABLE void submitCreate();
    // The search drop-down: an entry (or Enter with none, index -1) puts its query in the
    // field; Shift+Enter does nothing here.
    Q_INVOKABLE void runSearchEntry(int index, bool shift);
    // Texts and dates follow a new language or a new day.
    Q_INVOKABLE void relayout();
    // The app quits: waiting removals go now; answers whether any request is under way.
    bool flushPending();
    // Signed out: nothing of this account's list may show for the next one.
    void forget();

Q_SIGNALS:
    void stateChanged();
    void viewChanged();
    void selectedChanged();
    void completingAllChanged();
    void completeAllFinished(bool ok);
    void created();

private:
    QCoro::Task<> runCreate();
    [[nodiscard]] QString text(const QString &key) const;
    [[nodiscard]] QString language() const;
    [[nodiscard]] QDate today() const;
    void rebuild();

    Deps m_deps;
    std::unique_ptr<TaskList> m_list;
    std::unique_ptr<TaskCompletion> m_completion;
    std::unique_ptr<UndoWindow> m_undo;
    std::unique_ptr<TaskListModel> m_model;
    std::unique_ptr<TaskCreateForm> m_form;
    QString m_filter = QStringLiteral("all");
    QString m_search;
    bool m_includeArchived = false;
    tasks::TaskView m_view;
    QString m_selectedId;
    QSet<QString> m_removing; // taken out, their deletion not settled yet
};

} // namespace velko
