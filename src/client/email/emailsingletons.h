#pragma once

// Hands the inbox's objects that the composition root built to QML as singletons of
// Velko.Email.

#include <QPointer>
#include <QtQml/qqml.h>

#include "inboxcontroller.h"
#include "mailframe.h"
#include "qmlsingletons.h"
#include "readingpane.h"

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

struct ReadingPaneForeign
{
    Q_GADGET
    QML_FOREIGN(velko::ReadingPane)
    QML_NAMED_ELEMENT(ReadingPane)
    QML_SINGLETON
public:
    static ReadingPane *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<ReadingPane> instance;
};

struct MailFrameForeign
{
    Q_GADGET
    QML_FOREIGN(velko::MailFrameHost)
    QML_NAMED_ELEMENT(MailFrame)
    QML_SINGLETON
public:
    static MailFrameHost *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<MailFrameHost> instance;
};

} // namespace velko
