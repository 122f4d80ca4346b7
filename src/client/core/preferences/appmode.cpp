/*
 * Loads and changes the app mode, keeping a copy in the plain store and mirroring choices to the
 * preferences service. load first shows any valid cached mode, then asks the service and adopts
 * its mode, falling back to the cache or to "full". setMode sends the new mode and adopts it
 * whatever the answer. Both hold a QPointer across each await and return without touching members
 * if the manager was destroyed meanwhile.
 */
#include "appmode.h"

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
ApiResult notInitialized()
{
    // Failure::Network, so load treats a missing api like an unreachable service and leaves error
    // empty.
    return ApiResult::fail(QStringLiteral("not initialized"), ApiResult::Failure::Network);
}
QJsonObject modeFields(const QString &mode)
{
    return {{QStringLiteral("app_mode"), mode}};
}
} // namespace

AppModeManager::AppModeManager(PreferencesContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

void AppModeManager::adopt(const QString &mode)
{
    // Runs even when the mode is unchanged, so each adoption of "email" stores it and clears deal
    // analyses again.
    if (m_context.plain)
        m_context.plain->setItemSync(StorageKeys::APP_MODE, mode);
    if (mode == QLatin1String("email") && m_clearDealAnalyses)
        m_clearDealAnalyses();
    if (mode != m_mode) {
        m_mode = mode;
        Q_EMIT modeChanged();
    }
}

QCoro::Task<> AppModeManager::load()
{
    QPointer<AppModeManager> self(this);
    m_loading = true;
    Q_EMIT stateChanged();
    const StoreValue stored = m_context.plain ? m_context.plain->getItemSync(StorageKeys::APP_MODE) : std::nullopt;
    const QString cached = stored && isValid(*stored) ? *stored : QString();
    // The cached mode is shown before the service call, so the interface has a mode while the
    // request is out.
    if (!cached.isEmpty() && cached != m_mode) {
        m_mode = cached;
        Q_EMIT modeChanged();
    }

    ApiResult prefs = notInitialized();
    if (m_context.api)
        prefs = co_await m_context.api->getUserPreferences();
    if (!self)
        co_return;
    if (prefs.ok) {
        const QString fromService = prefs.data.toObject().value(QLatin1String("app_mode")).toString();
        if (isValid(fromService)) {
            adopt(fromService);
        } else if (cached.isEmpty()) {
            qCInfo(lcPrefs, "[AppMode] No mode from API or cache, defaulting to full");
            adopt(QString::fromLatin1("full"));
        }
    } else if (!cached.isEmpty()) {
        qCInfo(lcPrefs).noquote() << "[AppMode] Using cached mode:" << cached;
    } else {
        const QString &text = prefs.error;
        // Network or timeout failures, or texts naming a fetch or network failure, only log; any
        // other failure text is also kept in error. Either way the mode becomes "full".
        const bool unreachable = prefs.failure == ApiResult::Failure::Network || prefs.failure == ApiResult::Failure::Timeout
                                 || text.contains(QLatin1String("Load failed")) || text.contains(QLatin1String("Failed to fetch"))
                                 || text.contains(QLatin1String("NetworkError")) || text.contains(QLatin1String("not initialized"));
        if (unreachable) {
            qCWarning(lcPrefs).noquote() << "[AppMode] Could not reach API, using full mode:" << text;
        } else {
            m_error = text;
            qCWarning(lcPrefs).noquote() << "Failed to fetch app mode, defaulting to full:" << text;
        }
        // Set directly rather than through adopt: "full" is not written to the store, the callback
        // is not run, and modeChanged is emitted even when the mode was already "full".
        m_mode = QString::fromLatin1("full");
        Q_EMIT modeChanged();
    }
    m_loading = false;
    Q_EMIT stateChanged();
}

QCoro::Task<ApiResult> AppModeManager::setMode(QString mode)
{
    // An invalid mode is also answered with success.
    if (m_changing || !isValid(mode))
        co_return ApiResult::success();
    QPointer<AppModeManager> self(this);
    m_changing = true;
    Q_EMIT stateChanged();
    ApiResult saved = notInitialized();
    if (m_context.api)
        saved = co_await m_context.api->updateUserPreferences(modeFields(mode));
    // When the manager is gone, the service's answer still goes back to the caller.
    if (!self)
        co_return saved;
    // The choice holds on this machine even when the service did not take it.
    adopt(mode);
    m_error = saved.ok ? QString() : saved.error;
    m_changing = false;
    Q_EMIT stateChanged();
    co_return saved;
}

} // namespace velko
