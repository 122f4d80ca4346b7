#pragma once

// What a scripted UI test of one screen needs before its scene loads: the theme (in memory,
// handed to QML) and the Danish texts.

#include <QCoreApplication>

#include <memory>

#include "i18n/dictionarytranslator.h"
#include "preferences/systemtheme.h"
#include "preferences/theme.h"
#include "qmlsingletons.h"
#include "storage/localstore.h"
#include "storage/securestore.h"

namespace velko::test {

struct ThemedScene
{
    LocalStore plain{QStringLiteral(":memory:")};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    SystemTheme system;
    std::unique_ptr<ThemeManager> theme;
    i18n::DictionaryTranslator translator;

    // Call once the application exists (initTestCase).
    void install()
    {
        theme = std::make_unique<ThemeManager>(PreferencesContext{&plain, &secure, nullptr, nullptr}, &system);
        ThemeForeign::instance = theme.get();
        translator.setLanguage(QStringLiteral("da"));
        QCoreApplication::installTranslator(&translator);
    }
};

} // namespace velko::test
