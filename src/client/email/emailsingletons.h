/*
 * Hands objects created elsewhere to QML as singletons of Velko.Email. Each Foreign struct uses
 * QML_FOREIGN to attach a QML registration to a class declared in another header. For a singleton,
 * the engine calls the static create, which passes the struct's static instance pointer to
 * singletonInstance. The composition root must fill each instance before QML first uses the
 * singleton. The anonymous registrations let QML use the draft objects that the reply panel hands
 * out, without making them creatable.
 */
#pragma once

// Hands the inbox's objects that the composition root built to QML as singletons of
// Velko.Email.

#include <QPointer>
#include <QtQml/qqml.h>

#include "aidraftpanel.h"
#include "inboxcontroller.h"
#include "pendingsends.h"
#include "mailframe.h"
#include "qmlsingletons.h"
#include "readingpane.h"

namespace velko {

// Exposes InboxController under the QML name Inbox.
struct InboxForeign
{
    Q_GADGET
    QML_FOREIGN(velko::InboxController)
    QML_NAMED_ELEMENT(Inbox)
    QML_SINGLETON
public:
    // The engine arguments go unused; the object comes only from instance.
    static InboxController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    // One pointer per class, shared by every engine. QPointer turns null if the object is
    // destroyed.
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

struct AIDraftPanelForeign
{
    Q_GADGET
    QML_FOREIGN(velko::AIDraftPanel)
    QML_NAMED_ELEMENT(AIDraftPanel)
    QML_SINGLETON
public:
    static AIDraftPanel *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<AIDraftPanel> instance;
};

struct PendingSendsForeign
{
    Q_GADGET
    QML_FOREIGN(velko::PendingSends)
    QML_NAMED_ELEMENT(PendingSends)
    QML_SINGLETON
public:
    static PendingSends *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<PendingSends> instance;
};

// The draft core's objects as the reply panel hands them out.
struct DraftHistoryForeign
{
    // QML_ANONYMOUS gives QML the type's properties and methods without a name, so QML can use an
    // object of it but cannot declare one.
    Q_GADGET
    QML_FOREIGN(velko::draft::DraftHistory)
    QML_ANONYMOUS
};
struct GenerationProgressForeign
{
    Q_GADGET
    QML_FOREIGN(velko::draft::GenerationProgress)
    QML_ANONYMOUS
};
struct ClarifyingQuestionsForeign
{
    Q_GADGET
    QML_FOREIGN(velko::draft::ClarifyingQuestions)
    QML_ANONYMOUS
};
struct UploadListForeign
{
    Q_GADGET
    QML_FOREIGN(velko::draft::UploadList)
    QML_ANONYMOUS
};
struct TextBlocksForeign
{
    Q_GADGET
    QML_FOREIGN(velko::draft::TextBlocks)
    QML_ANONYMOUS
};
struct SectionEditorForeign
{
    Q_GADGET
    QML_FOREIGN(velko::draft::SectionEditor)
    QML_ANONYMOUS
};

} // namespace velko
