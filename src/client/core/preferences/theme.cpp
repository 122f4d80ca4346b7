/*
 * Holds the user's colour theme and pushes the matching appearance to the host through the bridge.
 * Before any screen exists, applyStartAppearance sets the appearance from the plain store.
 * ThemeManager::load then settles the choice, either from the plain store or, when signed in with
 * nothing valid stored, from the service's user preferences, and then clears the loading flag.
 * Later choices go through setThemeAsync, which applies the choice at once, stores it locally and
 * sends it to the service only when a session token exists. After loading, a change in the
 * desktop's dark preference applies again, which matters for a "system" choice.
 */
#include "theme.h"

#include <QJsonObject>
#include <QLoggingCategory>

#include "bridge.h"
#include "preferencesapi.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"
#include "systemtheme.h"

namespace velko {

Q_LOGGING_CATEGORY(lcPrefs, "velko.client.preferences", QtInfoMsg)

QCoro::Task<bool> hasSessionToken(SecureStore *secure)
{
    // A missing secure store counts as signed out.
    if (!secure)
        co_return false;
    const StoreValue token = co_await secure->getItem(StorageKeys::TOKEN);
    // A token that is stored but empty also counts as signed out.
    co_return token.has_value() && !token->isEmpty();
}

namespace {
// Kept out of the coroutines: g++ 12 rejects brace-initialised temporaries (and QStringLiteral)
// inside a co_await expression ("array used as initializer"). It also miscompiles co_await
// inside ?: and && / || (temporaries destroyed twice): such code awaits in statements of its own.
QJsonObject themeFields(bool dark, const QString &theme)
{
    // Sends both the boolean and the three-way choice. For example, "system" on a dark desktop
    // sends dark_mode true with theme_preference "system".
    return {{QStringLiteral("dark_mode"), dark}, {QStringLiteral("theme_preference"), theme}};
}

// theme is either a string ("light" or "dark") or null. Null is what this file sends for the
// "system" choice and for any unknown stored value.
QCoro::Task<> setAppearance(Bridge *bridge, QJsonValue theme)
{
    if (!bridge)
        co_return;
    QJsonObject args;
    args.insert(QLatin1String("theme"), theme);
    // The host may refuse (no window yet); the client's own palette is what matters then.
    co_await bridge->invoke(QString::fromLatin1("set_app_appearance"), args);
}
} // namespace

QCoro::Task<> applyStartAppearance(LocalStore *plain, Bridge *bridge)
{
    // A missing store and a stored "system" both end in the null branch below.
    const StoreValue stored = plain ? plain->getItemSync(StorageKeys::THEME) : std::nullopt;
    if (!stored || (*stored != QLatin1String("light") && *stored != QLatin1String("dark"))) {
        co_await setAppearance(bridge, QJsonValue::Null);
        co_return;
    }
    // Example: stored "dark" sends "light" and then "dark". Each send is awaited, so the stored
    // value is the last one the host receives.
    const QString opposite = QString::fromLatin1(*stored == QLatin1String("dark") ? "light" : "dark");
    co_await setAppearance(bridge, opposite);
    co_await setAppearance(bridge, *stored);
}

ThemeManager::ThemeManager(PreferencesContext context, SystemTheme *system, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_system(system)
{
    // With no system source, "system" always resolves to light and never updates.
    if (m_system) {
        connect(m_system, &SystemTheme::prefersDarkChanged, this, [this] {
            Q_EMIT themeChanged();
            // themeChanged fires even during loading, because resolvedTheme and isDark depend on
            // the desktop. Applying waits until load() has made its choice, and load() then
            // applies once.
            if (!m_loading)
                apply();
        });
    }
}

bool ThemeManager::isValid(const QString &theme)
{
    return theme == QLatin1String("light") || theme == QLatin1String("dark") || theme == QLatin1String("system");
}

QString ThemeManager::resolvedTheme() const
{
    // An explicit choice resolves to itself; only "system" consults the desktop.
    if (m_theme != QLatin1String("system"))
        return m_theme;
    return m_system && m_system->prefersDark() ? QStringLiteral("dark") : QStringLiteral("light");
}

QString ThemeManager::nextTheme() const
{
    if (m_theme == QLatin1String("light"))
        return QStringLiteral("dark");
    if (m_theme == QLatin1String("dark"))
        return QStringLiteral("system");
    return QStringLiteral("light");
}

void ThemeManager::choose(const QString &theme)
{
    // An unchanged choice emits nothing. Validation is left to the callers.
    if (theme == m_theme)
        return;
    m_theme = theme;
    Q_EMIT themeChanged();
}

void ThemeManager::apply()
{
    const QString resolved = resolvedTheme();
    // Both values are compared. Switching from "dark" to "system" on a dark desktop keeps the
    // resolved theme, but it must still send null instead of "dark".
    if (resolved == m_appliedResolved && m_theme == m_appliedChosen)
        return;
    m_appliedResolved = resolved;
    m_appliedChosen = m_theme;
    setAppearance(m_context.bridge, m_theme == QLatin1String("system") ? QJsonValue(QJsonValue::Null) : QJsonValue(resolved));
}

QCoro::Task<> ThemeManager::load()
{
    // The manager may be destroyed while a store or network call is suspended. self then turns
    // null and the coroutine stops before touching members.
    QPointer<ThemeManager> self(this);
    const StoreValue stored = m_context.plain ? m_context.plain->getItemSync(StorageKeys::THEME) : std::nullopt;
    QString theme = QString::fromLatin1("system");
    bool signedIn = false;
    // The token is looked up only when nothing valid is stored locally; a valid local value wins
    // without asking the service.
    if (!(stored && isValid(*stored)))
        signedIn = co_await hasSessionToken(m_context.secure);
    if (stored && isValid(*stored)) {
        theme = *stored;
    } else if (signedIn && m_context.api) {
        const ApiResult prefs = co_await m_context.api->getUserPreferences();
        if (!self)
            co_return;
        // If the request fails, the choice stays "system" and nothing is stored.
        if (prefs.ok) {
            const QJsonObject o = prefs.data.toObject();
            const QString chosen = o.value(QLatin1String("theme_preference")).toString();
            // A valid theme_preference wins; otherwise dark_mode picks the theme. For example,
            // {"dark_mode": true} with no preference gives "dark". The result is then stored
            // locally, so the next launch skips the request.
            theme = isValid(chosen) ? chosen
                                    : QString::fromLatin1(o.value(QLatin1String("dark_mode")).toBool() ? "dark" : "light");
            if (m_context.plain)
                m_context.plain->setItemSync(StorageKeys::THEME, theme);
        }
    }
    // Checked again because hasSessionToken also suspends.
    if (!self)
        co_return;
    choose(theme);
    apply();
    // Clearing the flag after apply() lets the system-change handler apply from now on.
    m_loading = false;
    Q_EMIT loadingChanged();
}

void ThemeManager::setTheme(const QString &theme)
{
    // Entry point for QML. The task is started here and not awaited.
    setThemeAsync(theme);
}

QCoro::Task<> ThemeManager::setThemeAsync(QString theme)
{
    // Invalid names are ignored without any signal or warning.
    if (!isValid(theme))
        co_return;
    QPointer<ThemeManager> self(this);
    // The theme is shown and stored locally before the first await, so the choice holds even if
    // the service call never finishes.
    choose(theme);
    apply();
    if (m_context.plain && !m_context.plain->setItemSync(StorageKeys::THEME, theme))
        qCWarning(lcPrefs, "Failed to save theme to storage:");
    const bool signedIn = co_await hasSessionToken(m_context.secure);
    // When signed out, the theme is kept locally only.
    if (!signedIn || !self || !m_context.api)
        co_return;
    // isDark() is read after the suspension, so for "system" it reflects the desktop at the time
    // of sending.
    const ApiResult saved = co_await m_context.api->updateUserPreferences(themeFields(isDark(), theme));
    if (!saved.ok)
        qCWarning(lcPrefs).noquote() << "Failed to save theme preference to API:" << saved.error;
}

} // namespace velko
