/*
 * Sends the client's HTTP requests to its service and turns the replies into ApiResult values.
 * perform reads the session and renews the access token when the stored expiry is near. It adds
 * session headers only for the service's own origin, then sends through fetchWithRetry, which
 * repeats some methods after server faults with doubling pauses on top of sendWith's single
 * exchange. A 401 from the service leads to one renewal and one repeated request, and a second
 * refusal or a renewal without a token ends the session. A single-shot timer renews the token in
 * the background, and shutdown aborts every reply still in flight.
 */
#include "apiclient.h"
#include "apiclientinternal.h"
#include "jsontext.h"

#include <QCoroFuture>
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
#include <QtConcurrent/QtConcurrentRun>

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

using namespace transportdetail;

namespace {
// 1 << 30 is 1 073 741 824 bytes, the decompression limit set on requests that carry session
// headers.
constexpr qint64 OwnServiceDecompressionLimit = qint64(1) << 30;
}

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
        // sendWith aborts the reply itself when its deadline passes and records that in
        // deadlinePassed. The same cancel error therefore becomes TimedOut in that case and
        // Cancelled otherwise.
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

ApiClient::ApiClient(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_network(new QNetworkAccessManager(this))
{
    m_refreshTimer.setSingleShot(true);
    // Only a renewal that yields a non-empty token schedules the next one, so the chain stops here
    // after a failed renewal.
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
    // m_closed makes every later sendWith return a cancelled answer before any reply is created.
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
    // Replies are children of the manager. Holding them through QPointer lets the loop skip a
    // reply that was deleted while an earlier one was being aborted.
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
    // m_nowMs, when set, replaces the system clock, including for the expiry check in perform.
    return m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QString ApiClient::language() const
{
    // The order is the config callback, then the stored language, then "da"; an empty value at
    // either step falls through to the next.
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
    // Every request goes to the network, and its reply is never written to Qt's cache.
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
    // A deadline of zero or less means no time limit; fetchWithRetry always passes zero.
    if (deadline.count() > 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, reply, [reply, deadlinePassed] {
            *deadlinePassed = true;
            reply->abort();
        });
        timer.start(deadline);
    }

    // A reply that is already finished when issued is not awaited.
    if (!reply->isFinished())
        co_await reply;
    // Stopping the timer keeps it from aborting the reply after the answer is in.
    timer.stop();

    Answer answer;
    // A request that never got an HTTP answer keeps status 0, which fetchWithRetry and perform
    // treat as a send failure.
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
        // No answer at all counts as a server fault unless the caller cancelled, so a lost
        // connection is retried like a 5xx. Retries happen only for methods isRetriedMethod
        // accepts, for at most kRetries extra attempts.
        const bool serverFault = answer.status >= 500 || (answer.status == 0 && !answer.cancelledByCaller());
        if (!retried || !serverFault || attempt >= kRetries)
            co_return answer;
        // The pause doubles with each attempt: the base, then twice it, then four times it.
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
        // The client may be gone after the pause; the last attempt's answer is then returned as it
        // is.
        if (!self)
            co_return answer;
        if (abort && abort->isAborted())
            co_return Answer::cancelled();
    }
}

void ApiClient::SessionValues::applyTo(QNetworkRequest &request, bool sessionHeaders) const
{
    // Authorization, tenant and user headers and the raised limit go only to the service's origin,
    // and each header is left out when its value is empty. X-Language goes with every request.
    if (sessionHeaders) {
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        if (!tenantId.isEmpty())
            request.setRawHeader("X-Tenant-ID", tenantId.toUtf8());
        if (!userId.isEmpty())
            request.setRawHeader("X-User-ID", userId.toUtf8());
        // Qt refuses a compressed answer that grows past 10 MB at a high ratio, a guard
        // against strangers' archive bombs. Our own service sends mail of many megabytes
        // that compresses that well; a limit well above any mail holds for it.
        request.setDecompressedSafetyCheckThreshold(OwnServiceDecompressionLimit);
    }
    request.setRawHeader("X-Language", language.toUtf8());
}

QCoro::Task<std::optional<ApiClient::SessionValues>> ApiClient::readSession()
{
    const QPointer<ApiClient> self(this);
    const QString tokenKey = StorageKeys::TOKEN;
    const StoreValue stored = co_await m_config.secureStorage->getItem(tokenKey);
    // nullopt means only that the client was destroyed during the read; a missing token still
    // yields a session with an empty token.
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
    // The generation is taken before any await and handed to renewAfterRefusal. startToken keeps
    // the token this request began with for endSession.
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
        // The stored expiry is compared in milliseconds with now(). The token is renewed first
        // when fewer than kRenewBeforeMs remain or the expiry has passed, and a missing or
        // non-numeric expiry skips this. A renewal that yields an empty token leaves the old token
        // in use.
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
    // Debug builds warn when a request to a path outside the public list goes out without a token;
    // paths match by substring.
    if (token.isEmpty()
        && std::none_of(std::begin(publicPaths), std::end(publicPaths), [&path](QLatin1String p) { return path.contains(p); }))
        qCWarning(lcApi).noquote() << "[API] Request without token – storage may have failed or user logged out"
                                   << loggable(url);
#endif

    QNetworkRequest netRequest(url);
    bool contentTypeSet = false;
    for (const auto &[name, value] : std::as_const(request.headers)) {
        // A caller's Content-Type with an empty value is not sent but still counts as set, which
        // keeps the JSON default off.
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
    // A missing method means GET, and any other method is upper-cased, so "post" is sent as POST.
    const QByteArray method = request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method.toUpper();

    // Cancellation by the caller maps to Aborted, a passed deadline or Qt timeout to Timeout, and
    // anything else to Network.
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
    // With nullOn404, a 404 is a success without a value, both here and after the repeat.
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
        // Only a 401 from the service's origin reaches here. A renewal failure is returned as it
        // is, and a new token sends the request once more with only the Authorization header
        // replaced.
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
                // The repeat's error text is the raw body, or "API error: " and the reason phrase
                // when the body is empty, mapped into the request's language.
                const QString text = repeat.body.isEmpty()
                                         ? u"API error: "_s + repeat.statusText
                                         : QString::fromUtf8(repeat.body);
                co_return ApiResult::fail(i18n::mapErrorMessage(text, lang), ApiResult::Failure::Service);
            }
        }
    }

    // A second 401, or a renewal that yields no token, ends here with the token this request
    // started with.
    const ApiResult ended = co_await endSession(startToken);
    co_return ended;
}

namespace {

QJsonValue readLargeBody(int status, const QByteArray &contentType, const QByteArray &contentLength, const QByteArray &body)
{
    return successBodyValue(status, contentType, contentLength, body);
}

} // namespace

QCoro::Task<ApiResult> ApiClient::fetchWithAuth(QString path, Request request)
{
    Outcome outcome = co_await perform(std::move(path), std::move(request));
    // No answer means perform already decided the result: a failure, or a 404 read as success.
    if (!outcome.answer)
        co_return outcome.result;
    const Answer &answer = *outcome.answer;
    // An answer of megabytes (a large mail, a long list) takes long enough to read that the
    // window would stall: it is read on a worker thread while the interface goes on.
    constexpr qsizetype LargeAnswerBytes = 512 * 1024;
    // 512 * 1024 is 524 288 bytes; a body of exactly that size is still parsed here on the calling
    // thread.
    if (answer.body.size() > LargeAnswerBytes) {
        // Copies of the fields go to the worker; a plain function, as a capturing lambda in a
        // co_await expression is destroyed twice by GCC 12.
        QFuture<QJsonValue> reading = QtConcurrent::run(&readLargeBody, answer.status, answer.contentType,
                                                        answer.contentLength, answer.body);
        const QJsonValue value = co_await reading;
        co_return ApiResult::success(value);
    }
    co_return ApiResult::success(successBodyValue(answer.status, answer.contentType, answer.contentLength, answer.body));
}

QCoro::Task<ApiClient::RawResponse> ApiClient::fetchRawWithAuth(QString path, Request request)
{
    Outcome outcome = co_await perform(std::move(path), std::move(request));
    // Without an answer, status, content type and body keep the values RawResponse starts with;
    // with one, the body is moved out, not copied.
    RawResponse raw;
    raw.result = outcome.result;
    if (outcome.answer) {
        raw.status = outcome.answer->status;
        raw.contentType = outcome.answer->contentType;
        raw.body = std::move(outcome.answer->body);
    }
    co_return raw;
}

QCoro::Task<ApiResult> ApiClient::get(QString path, Request request)
{
    // The method set here replaces any method the caller put in the request.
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
    // The JSON text is sent as UTF-8 and matches the application/json Content-Type that perform
    // adds unless the caller sets one.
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

} // namespace velko
