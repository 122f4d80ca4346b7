#pragma once

// Hands the objects that main() built to QML as singletons. Each wrapper's `instance` is
// set by the composition root (or a test) before the first QML engine asks for it.

#include <QJSEngine>
#include <QPointer>
#include <QtQml/qqml.h>

#include "hostconnection.h"
#include "preferences/appmode.h"
#include "preferences/language.h"
#include "preferences/theme.h"

namespace velko {

template<typename T>
T *singletonInstance(const QPointer<T> &instance)
{
    T *object = instance.data();
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

struct ThemeForeign
{
    Q_GADGET
    QML_FOREIGN(velko::ThemeManager)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
public:
    static ThemeManager *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<ThemeManager> instance;
};

struct LanguageForeign
{
    Q_GADGET
    QML_FOREIGN(velko::LanguageManager)
    QML_NAMED_ELEMENT(Language)
    QML_SINGLETON
public:
    static LanguageManager *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<LanguageManager> instance;
};

struct AppModeForeign
{
    Q_GADGET
    QML_FOREIGN(velko::AppModeManager)
    QML_NAMED_ELEMENT(AppMode)
    QML_SINGLETON
public:
    static AppModeManager *create(QQmlEngine *, QJSEngine *) { return singletonInstance(instance); }
    static inline QPointer<AppModeManager> instance;
};

} // namespace velko
