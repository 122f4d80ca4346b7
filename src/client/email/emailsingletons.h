#pragma once

// Hands the inbox's objects that the composition root built to QML as singletons of
// Velko.Email.

#include <QPointer>
#include <QtQml/qqml.h>

#include "inboxcontroller.h"
#include "qmlsingletons.h"

namespace velko {

struct InboxForeign
{
    Q_GADGET
    QML_FOREIGN(velko::InboxController)
    QML_NAMED_ELEMENT(Inbox)
    QML_SINGLETON
public:
    static InboxController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<InboxController> instance;
};

} // namespace velko
