/*
 * Chooses the interface language from, in order, the desktop default, the plain store and the
 * signed-in user's profile. It saves a user's choice locally and to the profile. Only "da" reaches
 * the profile as itself; every other supported code is sent as "en". For that reason load replaces
 * the local language from the profile only when the two disagree after that mapping. choose emits
 * languageChanged only on a real change.
 */
#include "language.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include "preferencesapi.h"
#include "storage/localstore.h"
#include "storage/storagekeys.h"

namespace velko {

Q_DECLARE_LOGGING_CATEGORY(lcPrefs)

namespace {
// Kept out of the coroutines: g++ 12 rejects brace-initialised temporaries (and QStringLiteral)
// inside a co_await expression ("array used as initializer"). It also miscompiles co_await
// inside ?: and && / || (temporaries destroyed twice): such code awaits in statements of its own.
QJsonObject languageFields(const QString &language)
{
    return {{QStringLiteral("language"), language}};
}
} // namespace

LanguageManager::LanguageManager(PreferencesContext context, QStringList systemLanguages, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_default(defaultFor(systemLanguages))
    , m_language(m_default)
{
}

const QStringList &LanguageManager::supported()
{
    // A static local, built on first call; the returned reference stays valid for the whole run.
    static const QStringList codes = {QStringLiteral("da"), QStringLiteral("en"), QStringLiteral("no"),
                                      QStringLiteral("sv"), QStringLiteral("de")};
    return codes;
}

QString LanguageManager::defaultFor(const QStringList &uiLanguages)
{
    if (uiLanguages.isEmpty())
        return QStringLiteral("en");
    // The region is cut at '-' and then '_', then lowercased. Examples: "nb-NO" gives "nb", then
    // "no"; "de_AT" gives "de"; "fr-FR" gives "fr", then "en".
    const QString primary = uiLanguages.first().section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    if (primary == QLatin1String("nb") || primary == QLatin1String("nn") || primary == QLatin1String("no"))
        return QStringLiteral("no");
    if (primary == QLatin1String("da") || primary == QLatin1String("sv") || primary == QLatin1String("de"))
        return primary;
    return QStringLiteral("en");
}

QString LanguageManager::profileLanguage(const QString &code)
{
    // Example: "sv", "no" and "de" all give "en"; "da" gives "da".
    return code == QLatin1String("da") ? QStringLiteral("da") : QStringLiteral("en");
}

void LanguageManager::choose(const QString &code)
{
    if (code == m_language)
        return;
    m_language = code;
    Q_EMIT languageChanged();
}

QCoro::Task<> LanguageManager::load()
{
    QPointer<LanguageManager> self(this);
    const StoreValue stored = m_context.plain ? m_context.plain->getItemSync(StorageKeys::LANGUAGE) : std::nullopt;
    QString language = m_language;
    if (stored && supported().contains(*stored)) {
        language = *stored;
    } else if (m_context.plain && !m_context.plain->setItemSync(StorageKeys::LANGUAGE, language)) {
        qCWarning(lcPrefs, "Failed to load language:");
    }
    choose(language);

    // The stored or default language is already applied before this await, so the interface does
    // not wait on the service.
    const bool signedIn = co_await hasSessionToken(m_context.secure);
    if (!self)
        co_return;
    if (m_context.api && signedIn) {
        const ApiResult profile = co_await m_context.api->getUserProfile();
        if (!self)
            co_return;
        const QString fromProfile = profile.data.toObject().value(QLatin1String("language")).toString();
        // The profile holds only "da" or "en": a Swedish choice was mirrored as "en", and
        // reading that back must not replace it.
        if (!profile.ok) {
            qCDebug(lcPrefs).noquote() << "Could not fetch language from profile:" << profile.error;
        } else if (supported().contains(fromProfile) && fromProfile != profileLanguage(m_language)) {
            choose(fromProfile);
            if (m_context.plain)
                m_context.plain->setItemSync(StorageKeys::LANGUAGE, fromProfile);
        }
    }
    if (!self)
        co_return;
    // m_loading starts true and is cleared only here, once per manager.
    m_loading = false;
    Q_EMIT loadingChanged();
}

void LanguageManager::setLanguage(const QString &code)
{
    setLanguageAsync(code);
}

QCoro::Task<> LanguageManager::setLanguageAsync(QString code)
{
    // An unsupported code changes nothing, locally or remotely.
    if (!supported().contains(code)) {
        qCWarning(lcPrefs).noquote() << "Invalid language:" << code;
        co_return;
    }
    QPointer<LanguageManager> self(this);
    // The choice is applied and stored before any await, so it shows at once and holds when signed
    // out or when the sync fails.
    choose(code);
    if (m_context.plain && !m_context.plain->setItemSync(StorageKeys::LANGUAGE, code))
        qCWarning(lcPrefs, "Failed to save language to storage:");
    const bool signedIn = co_await hasSessionToken(m_context.secure);
    if (!m_context.api || !signedIn || !self)
        co_return;
    // Sent through profileLanguage, so "no", "sv" and "de" reach the profile as "en".
    const ApiResult saved = co_await m_context.api->updateUserProfile(languageFields(profileLanguage(code)));
    if (!saved.ok)
        qCWarning(lcPrefs).noquote() << "Failed to sync language to backend:" << saved.error;
}

} // namespace velko
