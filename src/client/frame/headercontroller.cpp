/*
 * Derives the header's theme and language texts from two managers, falling back to the system
 * theme and Danish when either is null or gone. The managers' change signals are re-emitted as
 * this object's notify signals. Theme names and the tooltip pattern are looked up in the
 * pageHeader dictionary in the current language.
 */
#include "headercontroller.h"

#include <QVariantMap>

#include "i18n/dictionaries.h"
#include "preferences/language.h"
#include "preferences/theme.h"

namespace velko {

HeaderController::HeaderController(ThemeManager *theme, LanguageManager *language, QObject *parent)
    : QObject(parent)
    , m_theme(theme)
    , m_language(language)
{
    // The members are QPointers, so a manager destroyed later makes the getters fall back instead
    // of reading a dangling pointer.
    if (theme)
        connect(theme, &ThemeManager::themeChanged, this, &HeaderController::themeChanged);
    if (language) {
        connect(language, &LanguageManager::languageChanged, this, &HeaderController::languageChanged);
        // The theme tooltip is translated text, so a language change also has to notify the theme
        // properties.
        connect(language, &LanguageManager::languageChanged, this, &HeaderController::themeChanged);
    }
}

QString HeaderController::languageCode() const
{
    return m_language ? m_language->language() : QStringLiteral("da");
}

QVariantList HeaderController::languages()
{
    // Built on the first call only. Each label is the code in upper case, for example "da" gives
    // "DA".
    static const QVariantList list = [] {
        QVariantList out;
        const std::pair<const char *, const char *> names[] = {
            {"da", "Dansk"}, {"en", "English"}, {"no", "Norsk"}, {"sv", "Svenska"}, {"de", "Deutsch"}};
        for (const auto &[code, name] : names) {
            const QString id = QLatin1String(code);
            out.append(QVariantMap{{QStringLiteral("code"), id},
                                   {QStringLiteral("label"), id.toUpper()},
                                   {QStringLiteral("name"), QString::fromUtf8(name)}});
        }
        return out;
    }();
    return list;
}

QString HeaderController::themeName(const QString &theme, QStringView language)
{
    // The key is "theme." plus the theme, for example "theme.dark".
    return i18n::text(QStringLiteral("pageHeader"), QStringLiteral("theme.") + theme, language);
}

QString HeaderController::themeIcon() const
{
    const QString theme = m_theme ? m_theme->theme() : QStringLiteral("system");
    if (theme == QLatin1String("light"))
        return QStringLiteral("sun");
    if (theme == QLatin1String("dark"))
        return QStringLiteral("moon");
    // Any other theme, including the "system" fallback for a missing manager, gets the half-filled
    // circle.
    return QStringLiteral("circle-half");
}

QString HeaderController::themeToolTip() const
{
    if (!m_theme)
        return {};
    const QString code = languageCode();
    // The tooltip names the theme that cycle would switch to, not the current one.
    QString name = themeName(m_theme->nextTheme(), code);
    // German writes its nouns with a capital wherever they stand.
    if (code != QLatin1String("de"))
        name = name.toLower();
    const QString pattern = i18n::text(QStringLiteral("pageHeader"), QStringLiteral("theme.switchTo"), code);
    // The adjusted name fills the pattern's theme placeholder.
    return i18n::fillPlaceholders(pattern, QHash<QString, QString>{{QStringLiteral("theme"), name}});
}

QString HeaderController::languageToolTip() const
{
    return i18n::text(QStringLiteral("pageHeader"), QStringLiteral("language.choose"), languageCode());
}

void HeaderController::cycleTheme()
{
    if (m_theme)
        m_theme->cycle();
}

} // namespace velko
