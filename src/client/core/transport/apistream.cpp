/*
 * Sends the API client's requests. post sends a JSON, multipart or raw body under a deadline.
 * After a 401 from the API origin, it renews the token and retries once, and ends the session if
 * that does not succeed. streamWithAuth posts JSON and feeds the event-stream answer to an
 * EventStreamParser chunk by chunk. fetchDirect sends any method and returns the raw answer
 * without building an ApiResult. Each method holds a QPointer to the client and checks it after
 * its awaits, giving an Aborted failure once the client is gone.
 */
#include "apiclient.h"
#include "apiclientinternal.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <memory>

#include "i18n/errormessages.h"
#include "responsebody.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

// Sending data and reading streams: posts and uploads within their time limits, event-stream
// answers read as they arrive, and plain requests outside the session.
using namespace Qt::Literals::StringLiterals;

namespace velko {

using namespace transportdetail;

QCoro::Task<ApiResult> ApiClient::post(QString path, QJsonValue data, PostOptions options)
{
    const QPointer<ApiClient> self(this);
    const quint64 generation = m_generation;
    // An upload is a form builder or raw bytes. It picks the upload deadline and timeout text, and
    // leaves the body unencoded and the Content-Type to the caller or the form.
    const bool upload = bool(options.form) || options.raw.has_value();

    const std::optional<SessionValues> session = co_await readSession();
    if (!self || !session)
        co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);
    QString token = session->token;
    // Kept unchanged so that endSession below is told which token the request started with.
    const QString startToken = token;
    const QString lang = session->language;

    const QUrl url = urlFor(path);
    // Session headers go only to the API origin, and only there does a 401 lead to renewal; a 401
    // from elsewhere is returned as Unauthorized through result.
    const bool sessionHeaders = onApiOrigin(url);

    QNetworkRequest netRequest(url);
    bool contentTypeSet = false;
    for (const auto &[name, value] : std::as_const(options.headers)) {
        // A caller's non-empty Content-Type on a JSON post replaces the default. For example,
        // "content-type: text/plain" is sent as given and no "application/json" is added.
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
    // The session values are copied so the token placed in the headers can differ from the stored
    // one without touching the session read above.
    SessionValues sent = *session;
    sent.token = token;
    sent.applyTo(netRequest, sessionHeaders);

    // A form is consumed by the request that sends it, so each send builds its own.
    const QByteArray body = upload ? options.raw.value_or(QByteArray()) : jsonText(data);
    const Issue issue = [form = options.form, body](QNetworkAccessManager &network, const QNetworkRequest &prepared) {
        if (form) {
            QHttpMultiPart *parts = form();
            QNetworkReply *reply = network.post(prepared, parts);
            // Parenting the parts to the reply deletes them together with the reply.
            parts->setParent(reply);
            return reply;
        }
        return network.post(prepared, body);
    };
    const std::chrono::milliseconds deadline = upload ? m_uploadDeadline : m_postDeadline;
    if (options.form)
        qCInfo(lcApi).noquote() << "[API] Starting upload request:" << loggable(url) << "body: multipart form, size:"
                                << options.uploadBytes << "bytes, time limit:" << deadline.count() << "ms";

    // Maps a send with no HTTP answer: caller cancellation gives Aborted with the mapped error
    // text, our deadline or Qt's timeout gives Timeout, and anything else gives the generic
    // network message.
    const auto sendFailure = [&lang, upload](const Answer &answer) {
        if (answer.cancelledByCaller())
            return ApiResult::fail(i18n::mapErrorMessage(answer.errorText, lang), ApiResult::Failure::Aborted);
        if (answer.deadlinePassed || answer.error == QNetworkReply::TimeoutError)
            return ApiResult::fail(upload ? uploadTimeoutText() : requestTimeoutText(), ApiResult::Failure::Timeout);
        return ApiResult::fail(i18n::getErrorMessage(u"network_error"_s, lang), ApiResult::Failure::Network);
    };
    // Success statuses pass the body through successBodyValue. Other statuses give the detail or
    // message text, with 401 as Unauthorized and everything else as Service.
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
    // Status 0 means no HTTP answer arrived at all.
    if (answer.status == 0)
        co_return sendFailure(answer);
    if (answer.status != 401 || !sessionHeaders)
        co_return result(answer);

    // A failure reported by the renewal is returned as it is, without a retry or ending the
    // session.
    const Renewal renewal = co_await renewAfterRefusal(generation, false);
    if (renewal.failure)
        co_return *renewal.failure;
    const QString &renewed = renewal.token;
    if (!renewed.isEmpty()) {
        // Only Authorization is replaced; the other session headers from the first send stay on
        // the request.
        netRequest.setRawHeader("Authorization", "Bearer " + renewed.toUtf8());
        Answer repeat = co_await sendWith(netRequest, issue, deadline, options.onUploadProgress, options.abort);
        if (!self)
            co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);
        if (repeat.status == 0)
            co_return sendFailure(repeat);
        // A second 401 falls through to ending the session.
        if (repeat.status != 401)
            co_return result(repeat);
    }
    // Reached when renewal gave an empty token or the retry was refused again.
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

    // The URL is the base URL's text with the path appended, and session headers are always
    // applied, as for the API origin.
    const QUrl url(m_config.baseUrl.toString() + path);
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "text/event-stream");
    session->applyTo(request, true);
    // Caching is switched off both ways, so every stream goes to the network and nothing of it is
    // stored.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    // Checked after the session read, so a close or abort during that await stops the stream
    // before anything is sent.
    if (m_closed || (abort && abort->isAborted()))
        co_return ApiResult::fail(i18n::mapErrorMessage(u"aborted"_s, lang), ApiResult::Failure::Aborted);

    QNetworkReply *reply = m_network->post(request, jsonText(body));
    // The reader is released however the stream ends.
    const ReplyOwner owner(reply);
    if (abort)
        QObject::connect(abort, &AbortController::aborted, reply, &QNetworkReply::abort);

    EventStreamParser parser(std::move(handlers));
    QByteArray errorBody;
    // Bytes of a non-success answer are collected apart from the parser, so an error page is never
    // read as events.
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

    // Waits until the reply finishes, whether by end of body, failure or abort.
    if (!reply->isFinished())
        co_await reply;
    // Bytes that arrived but were not read before finishing are given to the parser once more.
    if (reply->isOpen() && reply->bytesAvailable() > 0)
        read();
    if (!self)
        co_return ApiResult::fail(u"API client destroyed"_s, ApiResult::Failure::Aborted);

    // The parser's verdict comes first: Done and Failed stand even though read aborted the reply
    // to reach them.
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
    // Checked before the status so that a caller's abort reports Aborted, not a network failure.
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
    // finish drops an unterminated last line and turns Open into Ended.
    parser.finish();
    if (parser.state() == EventStreamParser::State::Failed)
        co_return ApiResult::fail(parser.errorText(), ApiResult::Failure::Service);
    // The result is the last metadata received, null if none came.
    co_return ApiResult::success(parser.lastMetadata());
}

QCoro::Task<ApiClient::DirectResponse> ApiClient::fetchDirect(QString path, DirectRequest request)
{
    const QPointer<ApiClient> self(this);
    const QUrl url = urlFor(path);
    QNetworkRequest netRequest(url);
    // The JSON type is set only for a JSON body without a form; a form supplies its own type.
    if (request.json && !request.form)
        netRequest.setRawHeader("Content-Type", "application/json");
    // The session is read only for a token request to the API origin, so other requests never wait
    // for storage.
    if (request.withToken && onApiOrigin(url)) {
        const std::optional<SessionValues> session = co_await readSession();
        if (!self || !session) {
            DirectResponse gone;
            gone.failure = ApiResult::Failure::Aborted;
            gone.errorText = u"API client destroyed"_s;
            co_return gone;
        }
        // An empty token or tenant leaves its header out entirely.
        if (!session->token.isEmpty())
            netRequest.setRawHeader("Authorization", "Bearer " + session->token.toUtf8());
        if (!session->tenantId.isEmpty())
            netRequest.setRawHeader("X-Tenant-ID", session->tenantId.toUtf8());
    }

    // The method is sent verbatim through sendCustomRequest. A form is built anew for each send
    // and parented to its reply.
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
    // Every field of the answer is copied as received, including error statuses and their bodies,
    // for the caller to interpret.
    DirectResponse response;
    response.status = answer.status;
    response.statusText = answer.statusText;
    response.body = answer.body;
    response.contentType = answer.contentType;
    response.contentLength = answer.contentLength;
    response.errorText = answer.errorText;
    // A failure kind is assigned only when no HTTP answer arrived. An answer with an error status
    // leaves it untouched, and the caller reads status instead.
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

} // namespace velko
