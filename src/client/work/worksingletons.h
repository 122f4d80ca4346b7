/*
 * Each struct here follows one pattern: QML_FOREIGN names a controller type, QML_NAMED_ELEMENT
 * gives its QML name, QML_SINGLETON makes it a singleton, and create passes the static instance
 * pointer to singletonInstance. The controllers' own headers need no QML macros for this.
 */
#pragma once

// Hands the work area's objects that the composition root built to QML as singletons of
// Velko.Work.

#include <QPointer>
#include <QtQml/qqml.h>

#include "bookingactivity.h"
#include "bookingscontroller.h"
#include "calendarcontroller.h"
#include "dealboardmodel.h"
#include "dealcreateform.h"
#include "dealpanel.h"
#include "dealscontroller.h"
#include "knowledgeactivity.h"
#include "knowledgecontroller.h"
#include "qmlsingletons.h"
#include "taskcreateform.h"
#include "taskextraction.h"
#include "tasklistmodel.h"
#include "taskscontroller.h"

namespace velko {

// TasksController appears in QML as the Tasks singleton.
struct TasksForeign
{
    Q_GADGET
    QML_FOREIGN(velko::TasksController)
    QML_NAMED_ELEMENT(Tasks)
    QML_SINGLETON
public:
    static TasksController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    // As a QPointer, instance turns null once the controller is destroyed, so create never reads a
    // dangling pointer.
    static inline QPointer<TasksController> instance;
};

// TaskExtractionController appears as TaskExtraction, in the same pattern as Tasks.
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

struct CalendarForeign
{
    Q_GADGET
    QML_FOREIGN(velko::CalendarController)
    QML_NAMED_ELEMENT(Calendar)
    QML_SINGLETON
public:
    static CalendarController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<CalendarController> instance;
};

struct BookingsForeign
{
    Q_GADGET
    QML_FOREIGN(velko::BookingsController)
    QML_NAMED_ELEMENT(Bookings)
    QML_SINGLETON
public:
    static BookingsController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<BookingsController> instance;
};

struct BookingActivityForeign
{
    Q_GADGET
    QML_FOREIGN(velko::BookingActivityController)
    QML_NAMED_ELEMENT(BookingActivity)
    QML_SINGLETON
public:
    static BookingActivityController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<BookingActivityController> instance;
};

// DealsController appears as Deals; its instance is a QPointer like the others.
struct DealsForeign
{
    Q_GADGET
    QML_FOREIGN(velko::DealsController)
    QML_NAMED_ELEMENT(Deals)
    QML_SINGLETON
public:
    static DealsController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<DealsController> instance;
};

struct KnowledgeForeign
{
    Q_GADGET
    QML_FOREIGN(velko::KnowledgeController)
    QML_NAMED_ELEMENT(Knowledge)
    QML_SINGLETON
public:
    static KnowledgeController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<KnowledgeController> instance;
};

struct KnowledgeActivityForeign
{
    Q_GADGET
    QML_FOREIGN(velko::KnowledgeActivityController)
    QML_NAMED_ELEMENT(KnowledgeActivity)
    QML_SINGLETON
public:
    static KnowledgeActivityController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<KnowledgeActivityController> instance;
};

// ResolvedController appears as Resolved, again through its own static instance.
struct ResolvedForeign
{
    Q_GADGET
    QML_FOREIGN(velko::ResolvedController)
    QML_NAMED_ELEMENT(Resolved)
    QML_SINGLETON
public:
    static ResolvedController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<ResolvedController> instance;
};

} // namespace velko
