#pragma once

// Hands the work area's objects that the composition root built to QML as singletons of
// Velko.Work.

#include <QPointer>
#include <QtQml/qqml.h>

#include "qmlsingletons.h"
#include "taskcreateform.h"
#include "taskextraction.h"
#include "tasklistmodel.h"
#include "taskscontroller.h"

namespace velko {

struct TasksForeign
{
    Q_GADGET
    QML_FOREIGN(velko::TasksController)
    QML_NAMED_ELEMENT(Tasks)
    QML_SINGLETON
public:
    static TasksController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<TasksController> instance;
};

struct TaskExtractionForeign
{
    Q_GADGET
    QML_FOREIGN(velko::TaskExtractionController)
    QML_NAMED_ELEMENT(TaskExtraction)
    QML_SINGLETON
public:
    static TaskExtractionController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<TaskExtractionController> instance;
};

} // namespace velko
