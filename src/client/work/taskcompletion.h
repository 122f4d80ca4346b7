#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>

#include "apiresult.h"

namespace velko {

class Api;
class TaskList;
class Toasts;

// Changes to entries that show at once and are saved behind the scenes: completing,
// reopening and edits, and "complete all" with its undo. One request per entry is in
// flight; changes made meanwhile wait and go as one when it answers, the latest value of
// each field winning. A refused change puts the entry back as the service last had it.
class TaskCompletion : public QObject
{
    Q_OBJECT

public:
    struct Deps
    {
        Api *api = nullptr;
        TaskList *list = nullptr;
        Toasts *toasts = nullptr; // optional
        std::function<QString()> language;
    };
    explicit TaskCompletion(Deps deps, QObject *parent = nullptr);

    // Pending becomes completed, anything else pending.
    void toggle(const QString &id);
    // `patch`: any of status, title, description, due_date, priority, category.
    void update(const QString &id, const QJsonObject &patch);
    [[nodiscard]] bool inFlight(const QString &id) const { return m_flights.contains(id); }
    // After a load: the changes not yet answered are put on the fresh entries again.
    void reapply();

    [[nodiscard]] bool completingAll() const { return m_completingAll; }
    // How many entries the service completes: open tasks (deal activities are not tasks).
    [[nodiscard]] int completeAllCount() const;
    void completeAll();

Q_SIGNALS:
    void completingAllChanged();
    // The request answered; `ok` closes the confirm dialog.
    void completeAllFinished(bool ok);
    void updateFailed(const QString &id);

private:
    struct Flight
    {
        QJsonObject confirmed; // the entry as the service has it
        QJsonObject wanted;    // every change made since, the latest value of each field
        QJsonObject sent;
        QJsonObject queued;
    };
    QCoro::Task<> send(QString id, QJsonObject patch);
    QCoro::Task<> runCompleteAll();
    QCoro::Task<> runUndo(QJsonArray items);
    void applyLocally(const QString &id, const QJsonObject &patch);
    [[nodiscard]] QString text(const QString &key) const;

    Deps m_deps;
    QHash<QString, Flight> m_flights;
    bool m_completingAll = false;
};

} // namespace velko
