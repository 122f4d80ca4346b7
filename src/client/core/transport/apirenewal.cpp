/*
 * refreshAccessToken runs at most one runRefresh per client at a time and hands its token to
 * everyone who asked meanwhile. renewAfterRefusal wraps it for refused requests, and endSession
 * forgets the access token and account ids of a session that cannot be renewed. logout raises the
 * session generation; renewals compare it after their waits and drop results that belong to a
 * signed-out session. storeTokenExpiry writes the expiry that scheduleTokenRefresh turns into the
 * timer's interval.
 */
#include "apiclient.h"
#include "apiclientinternal.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <climits>
#include <cmath>
#include <memory>

#include "responsebody.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

// The session's renewal: a refused request renews once for every caller, the timer renews
// ahead of the token's end, and an ended session is forgotten.
using namespace Qt::Literals::StringLiterals;

namespace velko {

using namespace transportdetail;

// A refused session that cannot be renewed.
QCoro::Task<ApiClient::Renewal> ApiClient::renewAfterRefusal(quint64 generation, bool announce)
{
    // The client may be destroyed during the wait below, so member access after it goes through
    // this check.
    const QPointer<ApiClient> self(this);
    // A request that straddled a sign-out must not renew the session it belonged to.
    if (m_logoutInProgress || generation != m_generation)
        co_return Renewal{ApiResult::fail(u"Logout in progress"_s, ApiResult::Failure::Unauthorized), {}};
    if (announce)
        qCInfo(lcApi).noquote() << "[API] 401 received, attempting refresh via mutex";
    // Joins a renewal already running for this client; empty when it got no token.
    QString renewed = co_await refreshAccessToken();
    if (!self)
        co_return Renewal{ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted), {}};
    // Checked again because a sign-out can begin while the renewal runs, and its token must not
    // serve a request from the ended session.
    if (m_logoutInProgress || generation != m_generation)
        co_return Renewal{ApiResult::fail(u"Logout in progress"_s, ApiResult::Failure::Unauthorized), {}};
    co_return Renewal{std::nullopt, renewed};
}

QCoro::Task<ApiResult> ApiClient::endSession(QString startToken)
{
    const QPointer<ApiClient> self(this);
    const QString tokenKey = StorageKeys::TOKEN;
    // The session cannot be renewed. Another sign-in may have stored a new token meanwhile:
    // then the caller only has to repeat the request.
    {
        // Compared with the token the request started with: any other non-empty stored token means
        // a sign-in or renewal stored one meanwhile, so nothing is removed.
        const StoreValue stored = co_await m_config.secureStorage->getItem(tokenKey);
        if (!self)
            co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);
        if (stored && !stored->isEmpty() && *stored != startToken)
            co_return ApiResult::fail(u"Session restored - please retry request"_s, ApiResult::Failure::Unauthorized);
    }

    // The refresh token stays, so that a later renewal can still restore the session. The
    // removal finishes before the sign-in screen shows, or start-up would meet the same 401.
    qCInfo(lcApi).noquote() << "[API] Clearing session tokens (keeping refresh_token for recovery)";
    co_await m_config.secureStorage->removeItem(tokenKey);
    if (!self)
        co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);
    // The account ids and expiry leave plain storage synchronously, before the handler runs.
    m_config.storage->removeItemsSync(
        {StorageKeys::TENANT_ID, StorageKeys::USER_ID, StorageKeys::TOKEN_EXPIRES_AT});

    if (m_config.onUnauthorized) {
        // A handler that throws is logged and swallowed, so the caller still gets the "Invalid
        // token" failure.
        try {
            co_await m_config.onUnauthorized();
        } catch (const std::exception &error) {
            qCWarning(lcApi).noquote() << "[API] onUnauthorized handler failed:" << error.what();
        }
    }
    co_return ApiResult::fail(u"Invalid token"_s, ApiResult::Failure::Unauthorized);
}

namespace {

// The renewal each client runs, for those who ask while it runs (one client, one entry).
QHash<const ApiClient *, std::shared_ptr<RenewalWaiters>> &runningRenewals()
{
    // Keyed by client address; the shared pointer, not the client, keeps the waiters alive, so an
    // entry can outlive a destroyed client until its renewal ends.
    static QHash<const ApiClient *, std::shared_ptr<RenewalWaiters>> renewals;
    return renewals;
}

} // namespace

QCoro::Task<QString> ApiClient::refreshAccessToken()
{
    // A renewal is joined only when both the flag and an entry exist. The entry is removed before
    // waiters wake, so a caller that asks again on waking starts a new renewal instead of joining
    // the finished one.
    if (m_refreshInFlight && runningRenewals().contains(this)) {
        const std::shared_ptr<RenewalWaiters> waiters = runningRenewals().value(this);
        const QString shared = co_await qCoro(waiters.get(), &RenewalWaiters::finished);
        co_return shared;
    }
    m_refreshInFlight = true;
    // Deleted later: the last waiter lets go of it while its signal is being delivered.
    const std::shared_ptr<RenewalWaiters> waiters(new RenewalWaiters, [](RenewalWaiters *w) { w->deleteLater(); });
    runningRenewals().insert(this, waiters);
    const QPointer<ApiClient> self(this);
    const ApiClient *key = this;
    const QString token = co_await runRefresh();
    runningRenewals().remove(key);
    // Members are touched only if the client still exists, but the waiters are woken either way.
    if (self) {
        m_refreshInFlight = false;
        Q_EMIT refreshFinished(token);
    }
    Q_EMIT waiters->finished(token);
    co_return token;
}

QCoro::Task<QString> ApiClient::runRefresh()
{
    const QPointer<ApiClient> self(this);
    // Captured before the first wait; a logout meanwhile raises m_generation, and the check
    // further down then discards the new token.
    const quint64 generation = m_generation;
    const QString refreshKey = StorageKeys::REFRESH_TOKEN;

    const StoreValue refreshToken = co_await m_config.secureStorage->getItem(refreshKey);
    if (!self)
        co_return QString();
    // A missing or empty refresh token ends the renewal without a network call.
    if (!refreshToken || refreshToken->isEmpty()) {
        m_lastRenewalFailure = RenewalFailure::NoToken;
        co_return QString();
    }

    const QUrl url(m_config.baseUrl.toString() + "/auth/refresh"_L1);
    qCInfo(lcApi).noquote() << "[API] Attempting token refresh (mutex):" << loggable(url)
                            << "has refresh token: true, length:" << refreshToken->size();

    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    QJsonObject payload;
    payload.insert("refresh_token"_L1, *refreshToken);
    const QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);

    // No abort controller is passed: only the refresh deadline, 10000 ms unless a test sets
    // another, limits this send.
    const Answer answer = co_await send(request, QByteArrayLiteral("POST"), body, m_refreshTimeout);
    if (!self)
        co_return QString();

    // No answer: removesRefreshToken decides from the failure kind whether the refresh token goes;
    // otherwise it is kept for the next attempt.
    if (answer.status == 0) {
        const RenewalFailure failure = renewalFailureForNetworkError(answer.error, answer.deadlinePassed);
        m_lastRenewalFailure = failure;
        qCWarning(lcApi).noquote() << "[API] Token refresh fetch error (mutex):" << answer.errorText
                                   << "error:" << int(answer.error) << "deadline passed:" << answer.deadlinePassed;
        if (removesRefreshToken(failure)) {
            qCWarning(lcApi).noquote() << "[API] Clearing refresh token: the peer could not be trusted";
            co_await m_config.secureStorage->removeItem(refreshKey);
        } else {
            qCInfo(lcApi).noquote() << "[API] Keeping refresh token - network/timeout error, will retry on next request";
        }
        co_return QString();
    }

    qCInfo(lcApi).noquote() << "[API] Refresh response status (mutex):" << answer.status;
    // A non-2xx status is mapped by renewalFailureForStatus, and the refresh token is removed only
    // when that kind calls for it.
    if (!isSuccess(answer.status)) {
        const RenewalFailure failure = renewalFailureForStatus(answer.status);
        m_lastRenewalFailure = failure;
        qCWarning(lcApi).noquote() << "[API] Refresh failed (mutex):" << answer.status;
        if (removesRefreshToken(failure))
            co_await m_config.secureStorage->removeItem(refreshKey);
        co_return QString();
    }

    // Invalid JSON or a non-object body yields an empty object, so the absent token is reported as
    // NoToken.
    const QJsonObject result = QJsonDocument::fromJson(answer.body).object();
    const QString token = result.value("token"_L1).toString();
    if (token.isEmpty()) {
        m_lastRenewalFailure = RenewalFailure::NoToken;
        co_return QString();
    }
    // A renewal that finishes after a sign-out must not bring the old session back.
    if (generation != m_generation || m_logoutInProgress) {
        qCInfo(lcApi).noquote() << "[API] Discarding a renewal that finished after sign-out";
        m_lastRenewalFailure = RenewalFailure::Cancelled;
        co_return QString();
    }

    const QString tokenKey = StorageKeys::TOKEN;
    co_await m_config.secureStorage->setItem(tokenKey, token);
    if (!self)
        co_return token;
    // The service rotates refresh tokens: the one just sent is dead now.
    const QString rotated = result.value("refresh_token"_L1).toString();
    if (!rotated.isEmpty()) {
        co_await m_config.secureStorage->setItem(refreshKey, rotated);
        if (!self)
            co_return token;
    }
    // Ids may come as a string or a number (42 becomes "42"); other types are skipped and leave
    // the stored id as it was.
    if (const QString userId = fromJsonId(result.value("user_id"_L1)); !userId.isEmpty())
        m_config.storage->setItemSync(StorageKeys::USER_ID, userId);
    if (const QString tenantId = fromJsonId(result.value("tenant_id"_L1)); !tenantId.isEmpty())
        m_config.storage->setItemSync(StorageKeys::TENANT_ID, tenantId);
    // Only a numeric expires_in re-arms the timer: 3600 stores now + 3,600,000 ms and arms it at
    // 2,700,000 ms.
    if (const QJsonValue expiresIn = result.value("expires_in"_L1); expiresIn.isDouble()) {
        storeTokenExpiry(expiresIn.toInteger());
        scheduleTokenRefresh();
    }
    // Reached only after a token was stored, so lastRenewalFailure reports nothing after a
    // success.
    m_lastRenewalFailure.reset();
    co_return token;
}

void ApiClient::storeTokenExpiry(qint64 seconds)
{
    // Stored as milliseconds since the epoch from the settable clock: now 1,000,000 and 60 seconds
    // give 1,060,000. Nothing is stored without a LocalStore.
    if (m_config.storage)
        m_config.storage->setItemSync(StorageKeys::TOKEN_EXPIRES_AT, QString::number(now() + seconds * 1000));
}

void ApiClient::scheduleTokenRefresh()
{
    // Stopped first so each call either re-arms the timer or leaves it off; no storage, a
    // non-numeric expiry or one not above zero (NaN included) keeps it stopped.
    m_refreshTimer.stop();
    if (!m_config.storage)
        return;
    bool isNumber = false;
    const double expiry = m_config.storage->getItemSync(StorageKeys::TOKEN_EXPIRES_AT).value_or(QString()).toDouble(&isNumber);
    if (!isNumber || !(expiry > 0))
        return;
    const double remaining = expiry - double(now());
    if (remaining <= 0) {
        // An expiry already passed renews at once; the returned token is dropped here because
        // runRefresh stores it itself.
        QCoro::connect(refreshAccessToken(), this, [](const QString &) {});
        return;
    }
    // Timers take int milliseconds; a token that lives longer is renewed early, which is harmless.
    const double interval = std::min(std::floor(0.75 * remaining), double(INT_MAX));
    m_refreshTimer.start(int(interval));
}

QCoro::Task<> ApiClient::logout(bool explicitLogout)
{
    // The flag makes renewAfterRefusal refuse and runRefresh discard; the raised generation keeps
    // doing so for work begun before this call even after the flag clears.
    m_logoutInProgress = true;
    ++m_generation;
    m_refreshTimer.stop();
    const QPointer<ApiClient> self(this);

    // The PIN hash goes with the tokens; the saved password and email stay unless the sign-out is
    // explicit.
    QStringList secureKeys{StorageKeys::TOKEN, StorageKeys::REFRESH_TOKEN, StorageKeys::PIN_HASH};
    QStringList plainKeys{StorageKeys::TENANT_ID,       StorageKeys::USER_ID,           StorageKeys::TOKEN_EXPIRES_AT,
                          StorageKeys::EMAIL_SYNCING,   StorageKeys::SYNCING_INTEGRATION, StorageKeys::SYNC_START_TIME,
                          StorageKeys::SECURITY_METHOD, StorageKeys::BIOMETRIC_ENABLED, StorageKeys::WELCOME_WIZARD_SHOWN};
    if (explicitLogout) {
        qCInfo(lcApi).noquote() << "[API] Clearing biometric credentials on explicit logout";
        secureKeys.append(StorageKeys::SAVED_PASSWORD);
        plainKeys.append(StorageKeys::SAVED_EMAIL);
    } else {
        qCInfo(lcApi).noquote() << "[API] Preserving biometric credentials for session restore";
    }

    // Plain keys go at once, before the first wait; the secure keys are then removed one at a
    // time, stopping if the client is destroyed.
    m_config.storage->removeItemsSync(plainKeys);
    for (const QString &key : std::as_const(secureKeys)) {
        co_await m_config.secureStorage->removeItem(key);
        if (!self)
            co_return;
    }
    // Cleared only after every secure key is removed; the generation stays raised.
    m_logoutInProgress = false;
}

} // namespace velko
