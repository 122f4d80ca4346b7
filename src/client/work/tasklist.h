#pragma once

#include <QObject>
#include <QCoroTask>
#include <QPointer>

#include <optional>

#include <functional>

#include "taskrules.h"

namespace velko {

class Api;
class CacheStorage;
class Toasts;

// The merged list of tasks and deal activities: painted from the cache first, then loaded
// (both requests at once). Loads are numbered: an answer of an older load is dropped. A
// failed reload keeps the rows that are shown.
class TaskList : public QObject
{
    Q_OBJECT

public:
    struct Deps
    {
        Api *api = nullptr;
        CacheStorage *cache = nullptr; // optional
        Toasts *toasts = nullptr;      // optional
        std::function<QString()> language;
    };
    explicit TaskList(Deps deps, QObject *parent = nullptr);

    [[nodiscard]] const QList<tasks::TaskEntry> &entries() const { return m_entries; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] QString error() const { return m_error; }

    // The cached list of this flag, when nothing is shown yet.
    void paintFromCache(bool includeArchived);
    // `spinner`: the screen shows the load (not after creating a task).
    void load(bool includeArchived, bool spinner = true);
    // The answers of both requests, as the load builds them (the benchmarks time this).
    void apply(const QJsonArray &tasks, const QJsonArray &activities);
    // The account is gone: its rows go, and answers still out for it are dropped.
    void forget();

    [[nodiscard]] int indexOf(const QString &id) const;
    [[nodiscard]] const tasks::TaskEntry *find(const QString &id) const;
    // Replaces the entry of the same id.
    void replace(const tasks::TaskEntry &entry);
    // Takes an entry out; answers it with its place, for putting it back.
    std::optional<std::pair<int, tasks::TaskEntry>> take(const QString &id);
    void putBack(int index, tasks::TaskEntry entry);

    [[nodiscard]] static QString cacheKey(bool includeArchived);

Q_SIGNALS:
    void entriesChanged();
    void stateChanged();
    // A load replaced the entries (edits in flight may need to be put on again).
    void replaced();

private:
    QCoro::Task<> run(quint64 number, bool includeArchived, bool spinner);
    void setState(bool loading, const QString &error);

    Deps m_deps;
    QList<tasks::TaskEntry> m_entries;
    QHash<QString, int> m_index;
    quint64 m_loadNumber = 0;
    bool m_loading = false;
    bool m_loaded = false;
    QString m_error;
    void reindex();
};

} // namespace velko
