#pragma once

// Hands the integration parts that main() built to QML as singletons of Velko.Settings.
// Each wrapper's `instance` is set by the composition root (or a test) before the first
// QML engine asks for it.

#include <QPointer>
#include <QtQml/qqml.h>

#include "integrationscontroller.h"
#include "qmlsingletons.h"
#include "syncreview.h"
#include "syncstatus.h"

namespace velko {

struct SyncStatusForeign
{
    Q_GADGET
    QML_FOREIGN(velko::SyncStatusManager)
    QML_NAMED_ELEMENT(SyncStatus)
    QML_SINGLETON
public:
    static SyncStatusManager *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<SyncStatusManager> instance;
};

struct IntegrationsForeign
{
    Q_GADGET
    QML_FOREIGN(velko::IntegrationsController)
    QML_NAMED_ELEMENT(Integrations)
    QML_SINGLETON
public:
    static IntegrationsController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<IntegrationsController> instance;
};

struct SyncReviewForeign
{
    Q_GADGET
    QML_FOREIGN(velko::SyncReviewController)
    QML_NAMED_ELEMENT(SyncReview)
    QML_SINGLETON
public:
    static SyncReviewController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<SyncReviewController> instance;
};

} // namespace velko
