#include "apiclient.h"
#include "jsontext.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDateTime>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>

#include <climits>
#include <cmath>
#include <memory>

#include "i18n/errormessages.h"
#include "storage/localstore.h"
#include "responsebody.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcApi, "velko.api")

namespace velko {

namespace {

constexpr qint64 kRenewBeforeMs = 5 * 60 * 1000;
constexpr int kRetries = 3;

// Addresses go to the log without their query, which may carry ids or codes.
QString loggable(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

QString requestTimeoutText()
{
    return u"Anmodningen udløb. Prøv igen."_s;
}

QString uploadTimeoutText()
{
    return u"Upload tager for lang tid (timeout efter 5 minutter). Prøv igen med mindre filer eller tjek din internetforbindelse."_s;
}

// Releases a reply once its coroutine is done with it. The network manager deletes its
// replies itself when the client goes away first.
class ReplyOwner
{
public:
    explicit ReplyOwner(QNetworkReply *reply) : m_reply(reply) {}
    ~ReplyOwner()
    {
        if (m_reply) {
            m_reply->disconnect();
            m_reply->deleteLater();
        }
    }
    ReplyOwner(const ReplyOwner &) = delete;
    ReplyOwner &operator=(const ReplyOwner &) = delete;

private:
    QPointer<QNetworkReply> m_reply;
};

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

bool isRetriedMethod(const QByteArray &method)
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

QString fromJsonId(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

} // namespace

bool isTrustedTransport(const QUrl &url)
{
    if (url.scheme() == "https"_L1)
        return true;
    if (url.scheme() != "http"_L1)
        return false;
    const QString host = url.host();
    if (host == "localhost"_L1)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QUrl> apiBaseFromText(const QString &text)
{
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !isTrustedTransport(url) || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    // Paths are appended to the base, so it must not end in "/".
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path);
    return url;
}

RenewalFailure renewalFailureForNetworkError(QNetworkReply::NetworkError error, bool deadlinePassed)
{
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::OperationCanceledError:
        return deadlinePassed ? RenewalFailure::TimedOut : RenewalFailure::Cancelled;
    case E::TimeoutError:
        return RenewalFailure::TimedOut;
    case E::HostNotFoundError:
        return RenewalFailure::HostNotFound;
    case E::ConnectionRefusedError:
        return RenewalFailure::ConnectionRefused;
    case E::SslHandshakeFailedError:
        return RenewalFailure::TlsFailure;
    case E::RemoteHostClosedError:
    case E::NetworkSessionFailedError:
    case E::TemporaryNetworkFailureError:
    case E::BackgroundRequestNotAllowedError:
    case E::UnknownNetworkError:
        return RenewalFailure::Offline;
    default:
        return RenewalFailure::OtherSendFailure;
    }
}

// One attempt's outcome. status 0: no answer came (the request could not be sent, or the
// connection broke before a status line).
struct ApiClient::Answer
{
    int status = 0;
    QString statusText;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool deadlinePassed = false;
    QString errorText;
    QByteArray body;
    QByteArray contentType;
    QByteArray contentLength;

    static Answer cancelled()
    {
        Answer answer;
        answer.error = QNetworkReply::OperationCanceledError;
        answer.errorText = u"Operation canceled"_s;
        return answer;
    }

    [[nodiscard]] bool cancelledByCaller() const
    {
        return status == 0 && error == QNetworkReply::OperationCanceledError && !deadlinePassed;
    }
};

// A request's end: a success answer to read, or the result to give as it is.
struct ApiClient::Outcome
{
    Outcome(ApiResult given) : result(std::move(given)) {}
    Outcome(Answer success) : answer(std::move(success)) {}

    ApiResult result;
    std::optional<Answer> answer;
};

ApiClient::ApiClient(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_network(new QNetworkAccessManager(this))
{
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        QCoro::connect(refreshAccessToken(), this, [this](const QString &token) {
            if (!token.isEmpty())
                scheduleTokenRefresh();
        });
    });
    scheduleTokenRefresh();
}

ApiClient::~ApiClient()
{
    shutdown();
}

void ApiClient::shutdown()
{
    m_closed = true;
    m_refreshTimer.stop();
    abortInFlight();
}

void ApiClient::abortInFlight()
{
    if (!m_network)
        return;
    // Aborting finishes each reply at once, so every waiting request ends now, while the
    // client still exists, instead of waiting forever on a reply deleted with it.
    const QList<QNetworkReply *> replies = m_network->findChildren<QNetworkReply *>();
    QList<QPointer<QNetworkReply>> pending(replies.begin(), replies.end());
    for (const QPointer<QNetworkReply> &reply : std::as_const(pending)) {
        if (reply && !reply->isFinished())
            reply->abort();
    }
}

QUrl ApiClient::urlFor(const QString &path) const
{
    const bool absolute = path.startsWith("http://"_L1) || path.startsWith("https://"_L1);
    return absolute ? QUrl(path) : QUrl(m_config.baseUrl.toString() + path);
}

qint64 ApiClient::now() const
{
    return m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QString ApiClient::language() const
{
    if (m_config.getLanguage) {
        const QString language = m_config.getLanguage();
        if (!language.isEmpty())
            return language;
    }
    if (m_config.storage) {
        if (const StoreValue stored = m_config.storage->getItemSync(StorageKeys::LANGUAGE); stored && !stored->isEmpty())
            return *stored;
    }
    return u"da"_s;
}

// Session headers are the service's alone: an absolute address elsewhere must not see them.
bool ApiClient::onApiOrigin(const QUrl &url) const
{
    const QUrl &base = m_config.baseUrl;
    return isTrustedTransport(url) && url.scheme() == base.scheme() && url.host() == base.host()
           && url.port(url.scheme() == "https"_L1 ? 443 : 80) == base.port(base.scheme() == "https"_L1 ? 443 : 80);
}

QCoro::Task<ApiClient::Answer> ApiClient::send(QNetworkRequest request, QByteArray method, QByteArray body,
                                               std::chrono::milliseconds deadline, QPointer<AbortController> abort)
{
    return sendWith(std::move(request), [method = std::move(method), body = std::move(body)](
                                            QNetworkAccessManager &network, const QNetworkRequest &prepared) {
        return network.sendCustomRequest(prepared, method, body);
    }, deadline, {}, abort);
}

QCoro::Task<ApiClient::Answer> ApiClient::sendWith(QNetworkRequest request, Issue issue, std::chrono::milliseconds deadline,
                                                   std::function<void(qint64, qint64)> onUploadProgress,
                                                   QPointer<AbortController> abort)
{
    if (m_closed || (abort && abort->isAborted()))
        co_return Answer::cancelled();
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply *reply = issue(*m_network, request);
    if (onUploadProgress)
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, onUploadProgress);
    if (abort)
        QObject::connect(abort, &AbortController::aborted, reply, &QNetworkReply::abort);
    const ReplyOwner owner(reply);

    // A total deadline, not a silence limit: a service that trickles must still end.
    auto deadlinePassed = std::make_shared<bool>(false);
    QTimer timer;
    if (deadline.count() > 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, reply, [reply, deadlinePassed] {
            *deadlinePassed = true;
            reply->abort();
        });
        timer.start(deadline);
    }

    if (!reply->isFinished())
        co_await reply;
    timer.stop();

    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.error = reply->error();
    answer.deadlinePassed = *deadlinePassed;
    answer.errorText = reply->errorString();
    if (reply->isOpen())
        answer.body = reply->readAll();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.contentLength = reply->rawHeader("Content-Length");
    co_return answer;
}

QCoro::Task<ApiClient::Answer> ApiClient::fetchWithRetry(QNetworkRequest request, QByteArray method, QByteArray body,
                                                         QPointer<AbortController> abort)
{
    const bool retried = isRetriedMethod(method);
    const QPointer<ApiClient> self(this);
    for (int attempt = 0;; ++attempt) {
        Answer answer = co_await send(request, method, body, std::chrono::milliseconds{0}, abort);
        if (!self)
            co_return answer;
        const bool serverFault = answer.status >= 500 || (answer.status == 0 && !answer.cancelledByCaller());
        if (!retried || !serverFault || attempt >= kRetries)
            co_return answer;
        const std::chrono::milliseconds pause = m_retryPauseBase * (1 << attempt);
        qCInfo(lcApi).noquote() << "[API] Retrying" << method << loggable(request.url()) << "after" << pause.count()
                                << "ms, status" << answer.status;
        // The pause ends early when the caller stops the request.
        QTimer pauseTimer;
        pauseTimer.setSingleShot(true);
        if (abort)
            QObject::connect(abort, &AbortController::aborted, &pauseTimer, [&pauseTimer] { pauseTimer.start(0); });
        pauseTimer.start(pause);
        co_await qCoro(&pauseTimer).waitForTimeout();
        if (!self)
            co_return answer;
        if (abort && abort->isAborted())
            co_return Answer::cancelled();
    }
}

void ApiClient::SessionValues::applyTo(QNetworkRequest &request, bool sessionHeaders) const
{
    if (sessionHeaders) {
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        if (!tenantId.isEmpty())
            request.setRawHeader("X-Tenant-ID", tenantId.toUtf8());
        if (!userId.isEmpty())
            request.setRawHeader("X-User-ID", userId.toUtf8());
    }
    request.setRawHeader("X-Language", language.toUtf8());
}

QCoro::Task<std::optional<ApiClient::SessionValues>> ApiClient::readSession()
{
    const QPointer<ApiClient> self(this);
    const QString tokenKey = StorageKeys::TOKEN;
    const StoreValue stored = co_await m_config.secureStorage->getItem(tokenKey);
    if (!self)
        co_return std::nullopt;
    SessionValues session;
    session.token = stored.value_or(QString());
    session.tenantId = m_config.storage->getItemSync(StorageKeys::TENANT_ID).value_or(QString());
    session.userId = m_config.storage->getItemSync(StorageKeys::USER_ID).value_or(QString());
    session.language = language();
    co_return session;
}

QCoro::Task<ApiClient::Outcome> ApiClient::perform(QString path, Request request)
{
    const QPointer<ApiClient> self(this);
    const quint64 generation = m_generation;

    const std::optional<SessionValues> session = co_await readSession();
    if (!self || !session)
        co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);
    QString token = session->token;
    const QString startToken = token;
    const QString lang = session->language;

    if (!token.isEmpty()) {
        bool isNumber = false;
        const double expiry =
            m_config.storage->getItemSync(StorageKeys::TOKEN_EXPIRES_AT).value_or(QString()).toDouble(&isNumber);
        if (isNumber && expiry - double(now()) < double(kRenewBeforeMs)) {
            const QString renewed = co_await refreshAccessToken();
            if (!self)
                co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);
            if (!renewed.isEmpty())
                token = renewed;
        }
    }

    const QUrl url = urlFor(path);
    const bool sessionHeaders = onApiOrigin(url);

#ifdef QT_DEBUG
    static const QLatin1String publicPaths[] = {"/auth/login"_L1, "/auth/signup"_L1, "/auth/refresh"_L1, "/auth/logout"_L1,
                                                "/translate"_L1,  "/guides"_L1,      "/feedback"_L1,     "/landing/"_L1};
    if (token.isEmpty()
        && std::none_of(std::begin(publicPaths), std::end(publicPaths), [&path](QLatin1String p) { return path.contains(p); }))
        qCWarning(lcApi).noquote() << "[API] Request without token – storage may have failed or user logged out"
                                   << loggable(url);
#endif

    QNetworkRequest netRequest(url);
    bool contentTypeSet = false;
    for (const auto &[name, value] : std::as_const(request.headers)) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
            contentTypeSet = true;
            if (value.isEmpty())
                continue;
        }
        netRequest.setRawHeader(name, value);
    }
    if (!contentTypeSet)
        netRequest.setRawHeader("Content-Type", "application/json");
    SessionValues sent = *session;
    sent.token = token;
    sent.applyTo(netRequest, sessionHeaders);
    const QByteArray method = request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method.toUpper();

    const auto sendFailure = [&lang](const Answer &answer) {
        if (answer.cancelledByCaller())
            return ApiResult::fail(i18n::mapErrorMessage(answer.errorText, lang), ApiResult::Failure::Aborted);
        if (answer.deadlinePassed || answer.error == QNetworkReply::TimeoutError)
            return ApiResult::fail(i18n::getErrorMessage(u"timeout"_s, lang), ApiResult::Failure::Timeout);
        return ApiResult::fail(i18n::getErrorMessage(u"network_error"_s, lang), ApiResult::Failure::Network);
    };

    Answer answer = co_await fetchWithRetry(netRequest, method, request.body, request.abort);
    if (!self)
        co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);
    if (answer.status == 0) {
        qCWarning(lcApi).noquote() << "[API] Request failed without an answer:" << method << loggable(url)
                                   << answer.errorText;
        co_return sendFailure(answer);
    }
    if (isSuccess(answer.status))
        co_return answer;
    if (answer.status == 404 && request.nullOn404)
        co_return ApiResult::success();

    // A refusal from elsewhere says nothing about the service's session.
    if (answer.status != 401 || !sessionHeaders) {
        if (answer.body.trimmed().isEmpty())
            qCWarning(lcApi).noquote() << "[API] Empty error response for" << loggable(url) << ", status:"
                                       << answer.status << answer.statusText;
        co_return ApiResult::fail(errorBodyText(answer.body, answer.status, answer.statusText, lang),
                                  ApiResult::Failure::Service);
    }

    {
        const Renewal renewal = co_await renewAfterRefusal(generation, true);
        if (renewal.failure)
            co_return *renewal.failure;
        const QString &renewed = renewal.token;
        if (!renewed.isEmpty()) {
            netRequest.setRawHeader("Authorization", "Bearer " + renewed.toUtf8());
            Answer repeat = co_await fetchWithRetry(netRequest, method, request.body, request.abort);
            if (!self)
                co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);
            if (repeat.status == 0)
                co_return sendFailure(repeat);
            if (isSuccess(repeat.status))
                co_return repeat;
            if (repeat.status == 404 && request.nullOn404)
                co_return ApiResult::success();
            if (repeat.status != 401) {
                const QString text = repeat.body.isEmpty()
                                         ? u"API error: "_s + repeat.statusText
                                         : QString::fromUtf8(repeat.body);
                co_return ApiResult::fail(i18n::mapErrorMessage(text, lang), ApiResult::Failure::Service);
            }
        }
    }

    const ApiResult ended = co_await endSession(startToken);
    co_return ended;
}

// A refused session that cannot be renewed.
QCoro::Task<ApiClient::Renewal> ApiClient::renewAfterRefusal(quint64 generation, bool announce)
{
    const QPointer<ApiClient> self(this);
    // A request that straddled a sign-out must not renew the session it belonged to.
    if (m_logoutInProgress || generation != m_generation)
        co_return Renewal{ApiResult::fail(u"Logout in progress"_s, ApiResult::Failure::Unauthorized), {}};
    if (announce)
        qCInfo(lcApi).noquote() << "[API] 401 received, attempting refresh via mutex";
    QString renewed = co_await refreshAccessToken();
    if (!self)
        co_return Renewal{ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted), {}};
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
    m_config.storage->removeItemsSync(
        {StorageKeys::TENANT_ID, StorageKeys::USER_ID, StorageKeys::TOKEN_EXPIRES_AT});

    if (m_config.onUnauthorized) {
        try {
            co_await m_config.onUnauthorized();
        } catch (const std::exception &error) {
            qCWarning(lcApi).noquote() << "[API] onUnauthorized handler failed:" << error.what();
        }
    }
    co_return ApiResult::fail(u"Invalid token"_s, ApiResult::Failure::Unauthorized);
}

QCoro::Task<ApiResult> ApiClient::fetchWithAuth(QString path, Request request)
{
    Outcome outcome = co_await perform(std::move(path), std::move(request));
    if (!outcome.answer)
        co_return outcome.result;
    const Answer &answer = *outcome.answer;
    co_return ApiResult::success(successBodyValue(answer.status, answer.contentType, answer.contentLength, answer.body));
}

QCoro::Task<ApiClient::RawResponse> ApiClient::fetchRawWithAuth(QString path, Request request)
{
    Outcome outcome = co_await perform(std::move(path), std::move(request));
    RawResponse raw;
    raw.result = outcome.result;
    if (outcome.answer) {
        raw.status = outcome.answer->status;
        raw.contentType = outcome.answer->contentType;
        raw.body = std::move(outcome.answer->body);
    }
    co_return raw;
}

QCoro::Task<QString> ApiClient::refreshAccessToken()
{
    if (m_refreshInFlight) {
        const QString shared = co_await qCoro(this, &ApiClient::refreshFinished);
        co_return shared;
    }
    m_refreshInFlight = true;
    const QPointer<ApiClient> self(this);
    const QString token = co_await runRefresh();
    if (!self)
        co_return token;
    m_refreshInFlight = false;
    Q_EMIT refreshFinished(token);
    co_return token;
}

QCoro::Task<QString> ApiClient::runRefresh()
{
    const QPointer<ApiClient> self(this);
    const quint64 generation = m_generation;
    const QString refreshKey = StorageKeys::REFRESH_TOKEN;

    const StoreValue refreshToken = co_await m_config.secureStorage->getItem(refreshKey);
    if (!self)
        co_return QString();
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

    const Answer answer = co_await send(request, QByteArrayLiteral("POST"), body, m_refreshTimeout);
    if (!self)
        co_return QString();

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
    if (!isSuccess(answer.status)) {
        const RenewalFailure failure = renewalFailureForStatus(answer.status);
        m_lastRenewalFailure = failure;
        qCWarning(lcApi).noquote() << "[API] Refresh failed (mutex):" << answer.status;
        if (removesRefreshToken(failure))
            co_await m_config.secureStorage->removeItem(refreshKey);
        co_return QString();
    }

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
    if (const QString userId = fromJsonId(result.value("user_id"_L1)); !userId.isEmpty())
        m_config.storage->setItemSync(StorageKeys::USER_ID, userId);
    if (const QString tenantId = fromJsonId(result.value("tenant_id"_L1)); !tenantId.isEmpty())
        m_config.storage->setItemSync(StorageKeys::TENANT_ID, tenantId);
    if (const QJsonValue expiresIn = result.value("expires_in"_L1); expiresIn.isDouble()) {
        storeTokenExpiry(expiresIn.toInteger());
        scheduleTokenRefresh();
    }
    m_lastRenewalFailure.reset();
    co_return token;
}

QCoro::Task<ApiResult> ApiClient::get(QString path, Request request)
{
    request.method = QByteArrayLiteral("GET");
    return fetchWithAuth(std::move(path), std::move(request));
}

QCoro::Task<ApiResult> ApiClient::del(QString path, Request request)
{
    request.method = QByteArrayLiteral("DELETE");
    return fetchWithAuth(std::move(path), std::move(request));
}

QCoro::Task<ApiResult> ApiClient::put(QString path, QJsonValue data, Request request)
{
    request.method = QByteArrayLiteral("PUT");
    request.body = jsonText(data);
    return fetchWithAuth(std::move(path), std::move(request));
}

QCoro::Task<ApiResult> ApiClient::patch(QString path, QJsonValue data, Request request)
{
    request.method = QByteArrayLiteral("PATCH");
    request.body = jsonText(data);
    return fetchWithAuth(std::move(path), std::move(request));
}

QByteArray ApiClient::jsonText(const QJsonValue &data)
{
    return jsontext::serializeUtf8(data);
}

QCoro::Task<ApiResult> ApiClient::post(QString path, QJsonValue data, PostOptions options)
{
    const QPointer<ApiClient> self(this);
    const quint64 generation = m_generation;
    const bool upload = bool(options.form) || options.raw.has_value();

    const std::optional<SessionValues> session = co_await readSession();
    if (!self || !session)
        co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);
    QString token = session->token;
    const QString startToken = token;
    const QString lang = session->language;

    const QUrl url = urlFor(path);
    const bool sessionHeaders = onApiOrigin(url);

    QNetworkRequest netRequest(url);
    bool contentTypeSet = false;
    for (const auto &[name, value] : std::as_const(options.headers)) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
            // A form carries its own boundary in its type; a raw block goes as it is.
            if (upload || value.isEmpty())
                continue;
            contentTypeSet = true;
        }
        netRequest.setRawHeader(name, value);
    }
    if (!upload && !contentTypeSet)
        netRequest.setRawHeader("Content-Type", "application/json");
    SessionValues sent = *session;
    sent.token = token;
    sent.applyTo(netRequest, sessionHeaders);

    // A form is consumed by the request that sends it, so each send builds its own.
    const QByteArray body = upload ? options.raw.value_or(QByteArray()) : jsonText(data);
    const Issue issue = [form = options.form, body](QNetworkAccessManager &network, const QNetworkRequest &prepared) {
        if (form) {
            QHttpMultiPart *parts = form();
            QNetworkReply *reply = network.post(prepared, parts);
            parts->setParent(reply);
            return reply;
        }
        return network.post(prepared, body);
    };
    const std::chrono::milliseconds deadline = upload ? m_uploadDeadline : m_postDeadline;
    if (options.form)
        qCInfo(lcApi).noquote() << "[API] Starting upload request:" << loggable(url) << "body: multipart form, size:"
                                << options.uploadBytes << "bytes, time limit:" << deadline.count() << "ms";

    const auto sendFailure = [&lang, upload](const Answer &answer) {
        if (answer.cancelledByCaller())
            return ApiResult::fail(i18n::mapErrorMessage(answer.errorText, lang), ApiResult::Failure::Aborted);
        if (answer.deadlinePassed || answer.error == QNetworkReply::TimeoutError)
            return ApiResult::fail(upload ? uploadTimeoutText() : requestTimeoutText(), ApiResult::Failure::Timeout);
        return ApiResult::fail(i18n::getErrorMessage(u"network_error"_s, lang), ApiResult::Failure::Network);
    };
    const auto result = [&lang](const Answer &answer) {
        if (isSuccess(answer.status))
            return ApiResult::success(
                successBodyValue(answer.status, answer.contentType, answer.contentLength, answer.body));
        return ApiResult::fail(i18n::mapErrorMessage(detailOrMessage(answer.body, answer.statusText), lang),
                               answer.status == 401 ? ApiResult::Failure::Unauthorized : ApiResult::Failure::Service);
    };

    Answer answer = co_await sendWith(netRequest, issue, deadline, options.onUploadProgress, options.abort);
    if (!self)
        co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);
    if (options.form)
        qCInfo(lcApi).noquote() << "[API] Upload request response:" << answer.status << "type:" << answer.contentType
                                << "length:" << answer.contentLength;
    if (answer.status == 0)
        co_return sendFailure(answer);
    if (answer.status != 401 || !sessionHeaders)
        co_return result(answer);

    const Renewal renewal = co_await renewAfterRefusal(generation, false);
    if (renewal.failure)
        co_return *renewal.failure;
    const QString &renewed = renewal.token;
    if (!renewed.isEmpty()) {
        netRequest.setRawHeader("Authorization", "Bearer " + renewed.toUtf8());
        Answer repeat = co_await sendWith(netRequest, issue, deadline, options.onUploadProgress, options.abort);
        if (!self)
            co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);
        if (repeat.status == 0)
            co_return sendFailure(repeat);
        if (repeat.status != 401)
            co_return result(repeat);
    }
    const ApiResult ended = co_await endSession(startToken);
    co_return ended;
}

QCoro::Task<ApiResult> ApiClient::streamWithAuth(QString path, QJsonValue body, EventStreamParser::Handlers handlers,
                                                  QPointer<AbortController> abort)
{
    const QPointer<ApiClient> self(this);
    const std::optional<SessionValues> session = co_await readSession();
    if (!self || !session)
        co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);
    const QString lang = session->language;

    const QUrl url(m_config.baseUrl.toString() + path);
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "text/event-stream");
    session->applyTo(request, true);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    if (m_closed || (abort && abort->isAborted()))
        co_return ApiResult::fail(i18n::mapErrorMessage(u"aborted"_s, lang), ApiResult::Failure::Aborted);

    QNetworkReply *reply = m_network->post(request, jsonText(body));
    // The reader is released however the stream ends.
    const ReplyOwner owner(reply);
    if (abort)
        QObject::connect(abort, &AbortController::aborted, reply, &QNetworkReply::abort);

    EventStreamParser parser(std::move(handlers));
    QByteArray errorBody;
    const auto read = [reply, &parser, &errorBody] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray chunk = reply->readAll();
        if (!isSuccess(status)) {
            errorBody += chunk;
            return;
        }
        // A payload with an error, or "[DONE]", ends the stream: nothing after it matters.
        if (parser.feed(chunk) != EventStreamParser::State::Open)
            reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, read);

    if (!reply->isFinished())
        co_await reply;
    if (reply->isOpen() && reply->bytesAvailable() > 0)
        read();
    if (!self)
        co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);

    switch (parser.state()) {
    case EventStreamParser::State::Done:
        co_return ApiResult::success(parser.lastMetadata());
    case EventStreamParser::State::Failed:
        co_return ApiResult::fail(parser.errorText(), ApiResult::Failure::Service);
    case EventStreamParser::State::Ended:
    case EventStreamParser::State::Open:
        break;
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (abort && abort->isAborted())
        co_return ApiResult::fail(i18n::mapErrorMessage(u"aborted"_s, lang), ApiResult::Failure::Aborted);
    if (status == 0) {
        qCWarning(lcApi).noquote() << "[streamWithAuth] Stream failed without an answer:" << loggable(url)
                                   << reply->errorString();
        co_return ApiResult::fail(i18n::getErrorMessage(u"network_error"_s, lang), ApiResult::Failure::Network);
    }
    if (!isSuccess(status)) {
        qCWarning(lcApi).noquote() << "[streamWithAuth] Stream request failed:" << status;
        co_return ApiResult::fail(u"Stream request failed: "_s + QString::number(status),
                                  status == 401 ? ApiResult::Failure::Unauthorized : ApiResult::Failure::Service);
    }
    // The body ended without "[DONE]"; a connection that broke off is a failure, a body that
    // simply ended gives what arrived.
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcApi).noquote() << "[streamWithAuth] Stream broke off:" << loggable(url) << reply->errorString();
        co_return ApiResult::fail(i18n::getErrorMessage(u"network_error"_s, lang), ApiResult::Failure::Network);
    }
    parser.finish();
    if (parser.state() == EventStreamParser::State::Failed)
        co_return ApiResult::fail(parser.errorText(), ApiResult::Failure::Service);
    co_return ApiResult::success(parser.lastMetadata());
}

QCoro::Task<ApiClient::DirectResponse> ApiClient::fetchDirect(QString path, DirectRequest request)
{
    const QPointer<ApiClient> self(this);
    const QUrl url = urlFor(path);
    QNetworkRequest netRequest(url);
    if (request.json && !request.form)
        netRequest.setRawHeader("Content-Type", "application/json");
    if (request.withToken && onApiOrigin(url)) {
        const std::optional<SessionValues> session = co_await readSession();
        if (!self || !session) {
            DirectResponse gone;
            gone.failure = ApiResult::Failure::Aborted;
            gone.errorText = u"API client destroyed"_s;
            co_return gone;
        }
        if (!session->token.isEmpty())
            netRequest.setRawHeader("Authorization", "Bearer " + session->token.toUtf8());
        if (!session->tenantId.isEmpty())
            netRequest.setRawHeader("X-Tenant-ID", session->tenantId.toUtf8());
    }

    const Issue issue = [method = request.method, body = request.json.value_or(QByteArray()),
                         form = request.form](QNetworkAccessManager &network, const QNetworkRequest &prepared) {
        if (form) {
            QHttpMultiPart *parts = form();
            QNetworkReply *reply = network.sendCustomRequest(prepared, method, parts);
            parts->setParent(reply);
            return reply;
        }
        return network.sendCustomRequest(prepared, method, body);
    };
    const Answer answer = co_await sendWith(netRequest, issue, request.deadline, request.onUploadProgress, request.abort);
    DirectResponse response;
    response.status = answer.status;
    response.statusText = answer.statusText;
    response.body = answer.body;
    response.contentType = answer.contentType;
    response.contentLength = answer.contentLength;
    response.errorText = answer.errorText;
    if (answer.status == 0) {
        if (answer.cancelledByCaller())
            response.failure = ApiResult::Failure::Aborted;
        else if (answer.deadlinePassed || answer.error == QNetworkReply::TimeoutError)
            response.failure = ApiResult::Failure::Timeout;
        else
            response.failure = ApiResult::Failure::Network;
        qCWarning(lcApi).noquote() << "[API] Request failed without an answer:" << request.method << loggable(url)
                                   << answer.errorText;
    }
    co_return response;
}

void ApiClient::storeTokenExpiry(qint64 seconds)
{
    if (m_config.storage)
        m_config.storage->setItemSync(StorageKeys::TOKEN_EXPIRES_AT, QString::number(now() + seconds * 1000));
}

void ApiClient::scheduleTokenRefresh()
{
    m_refreshTimer.stop();
    if (!m_config.storage)
        return;
    bool isNumber = false;
    const double expiry = m_config.storage->getItemSync(StorageKeys::TOKEN_EXPIRES_AT).value_or(QString()).toDouble(&isNumber);
    if (!isNumber || !(expiry > 0))
        return;
    const double remaining = expiry - double(now());
    if (remaining <= 0) {
        QCoro::connect(refreshAccessToken(), this, [](const QString &) {});
        return;
    }
    // Timers take int milliseconds; a token that lives longer is renewed early, which is harmless.
    const double interval = std::min(std::floor(0.75 * remaining), double(INT_MAX));
    m_refreshTimer.start(int(interval));
}

QCoro::Task<> ApiClient::logout(bool explicitLogout)
{
    m_logoutInProgress = true;
    ++m_generation;
    m_refreshTimer.stop();
    const QPointer<ApiClient> self(this);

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

    m_config.storage->removeItemsSync(plainKeys);
    for (const QString &key : std::as_const(secureKeys)) {
        co_await m_config.secureStorage->removeItem(key);
        if (!self)
            co_return;
    }
    m_logoutInProgress = false;
}

} // namespace velko
