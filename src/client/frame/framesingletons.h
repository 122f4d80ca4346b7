/*
 * Each struct is a Q_GADGET that uses QML_FOREIGN to expose an existing class under a
 * QML_NAMED_ELEMENT name without changing that class. QML_SINGLETON makes the engine call the
 * struct's static create to get the object rather than constructing one. The object comes from the
 * static QPointer `instance`, and create passes it through singletonInstance. All ten structs
 * follow the same pattern and differ only in the class and the QML name.
 */
#pragma once

// Hands the frame's objects that main() built to QML as singletons of Velko.Frame. Each
// wrapper's `instance` is set by the composition root (or a test) before the first QML
// engine asks for it.

#include <QPointer>
#include <QtQml/qqml.h>

#include "clientevents.h"
#include "commandpalette.h"
#include "connectivity.h"
#include "framecontroller.h"
#include "headercontroller.h"
#include "notificationcenter.h"
#include "pagetitles.h"
#include "qmlsingletons.h"
#include "router.h"
#include "sidebar.h"
#include "splash.h"
#include "toasts.h"

namespace velko {

// QML sees this as the singleton Router of Velko.Frame, backed by velko::Router.
struct RouterForeign
{
    Q_GADGET
    QML_FOREIGN(velko::Router)
    QML_NAMED_ELEMENT(Router)
    QML_SINGLETON
public:
    // The engine arguments are ignored; every engine that asks gets the object stored in
    // `instance`.
    static Router *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    // An inline static gives one shared pointer without a definition in a source file. Being a
    // QPointer, it reads null once the object is destroyed.
    static inline QPointer<Router> instance;
};

struct ToastsForeign
{
    Q_GADGET
    QML_FOREIGN(velko::Toasts)
    QML_NAMED_ELEMENT(Toasts)
    QML_SINGLETON
public:
    static Toasts *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<Toasts> instance;
};

struct ClientEventsForeign
{
    Q_GADGET
    QML_FOREIGN(velko::ClientEvents)
    QML_NAMED_ELEMENT(ClientEvents)
    QML_SINGLETON
public:
    static ClientEvents *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<ClientEvents> instance;
};

struct CommandPaletteForeign
{
    Q_GADGET
    QML_FOREIGN(velko::CommandPalette)
    QML_NAMED_ELEMENT(CommandPalette)
    QML_SINGLETON
public:
    static CommandPalette *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<CommandPalette> instance;
};

struct SidebarForeign
{
    Q_GADGET
    QML_FOREIGN(velko::Sidebar)
    QML_NAMED_ELEMENT(Sidebar)
    QML_SINGLETON
public:
    static Sidebar *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<Sidebar> instance;
};

// Here the QML name differs from the class: QML code writes Frame for a FrameController.
struct FrameForeign
{
    Q_GADGET
    QML_FOREIGN(velko::FrameController)
    QML_NAMED_ELEMENT(Frame)
    QML_SINGLETON
public:
    static FrameController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<FrameController> instance;
};

struct PageTitlesForeign
{
    Q_GADGET
    QML_FOREIGN(velko::PageTitles)
    QML_NAMED_ELEMENT(PageTitles)
    QML_SINGLETON
public:
    static PageTitles *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<PageTitles> instance;
};

struct SplashForeign
{
    Q_GADGET
    QML_FOREIGN(velko::Splash)
    QML_NAMED_ELEMENT(Splash)
    QML_SINGLETON
public:
    static Splash *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<Splash> instance;
};

struct ConnectivityForeign
{
    Q_GADGET
    QML_FOREIGN(velko::Connectivity)
    QML_NAMED_ELEMENT(Connectivity)
    QML_SINGLETON
public:
    static Connectivity *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<Connectivity> instance;
};

struct NotificationCenterForeign
{
    Q_GADGET
    QML_FOREIGN(velko::NotificationCenter)
    QML_NAMED_ELEMENT(NotificationCenter)
    QML_SINGLETON
public:
    static NotificationCenter *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<NotificationCenter> instance;
};

struct HeaderControllerForeign
{
    Q_GADGET
    QML_FOREIGN(velko::HeaderController)
    QML_NAMED_ELEMENT(HeaderController)
    QML_SINGLETON
public:
    static HeaderController *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<HeaderController> instance;
};

} // namespace velko
