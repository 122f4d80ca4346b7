/*
 * Implements Api's operations on top of ApiClient in three ways. Most go through `call`/`fetch`,
 * which serialise an optional JSON body and use the client's authenticated fetch. Streaming goes
 * through `stream`, which hands the callbacks to an event-stream parser. Sign-in and provider
 * requests use `sendDirect`/`direct`, which bypass the session and turn the raw DirectResponse
 * into an ApiResult with per-operation failure text; successful sign-up and login store the
 * refresh token before returning. Uploads check that disk files are readable, then send multipart
 * forms built fresh for each send.
 */
#include "api.h"
#include "apiinternal.h"
#include "apipath.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QLoggingCategory>

#include "i18n/errormessages.h"
#include "jsontext.h"
#include "responsebody.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcCatalogue, "velko.api")

namespace velko {

using api::Query;

namespace apiinternal {

// Only an abort and a timeout keep their own kind; every other unanswered failure is reported as a
// network failure. The abort text comes from mapErrorMessage, the other two from getErrorMessage.
ApiResult noAnswer(const ApiClient::DirectResponse &response, const QString &language)
{
    switch (response.failure) {
    case ApiResult::Failure::Aborted:
        return ApiResult::fail(i18n::mapErrorMessage(u"aborted"_s, language), ApiResult::Failure::Aborted);
    case ApiResult::Failure::Timeout:
        return ApiResult::fail(i18n::getErrorMessage(u"timeout"_s, language), ApiResult::Failure::Timeout);
    default:
        return ApiResult::fail(i18n::getErrorMessage(u"network_error"_s, language), ApiResult::Failure::Network);
    }
}

// Only 401 counts as unauthorised; any other failing status, e.g. 403 or 500, is a service
// failure.
ApiResult::Failure failureOfStatus(int status)
{
    return status == 401 ? ApiResult::Failure::Unauthorized : ApiResult::Failure::Service;
}

QJsonValue successValue(const ApiClient::DirectResponse &response)
{
    return successBodyValue(response.status, response.contentType, response.contentLength, response.body);
}

QString fieldText(const QByteArray &body, QLatin1StringView name)
{
    // A leading byte-order mark is stripped before parsing. A body that is not a JSON object gives
    // an empty string, and so does a field that jsontext::isTruthy rejects, so callers can fall
    // back with a plain isEmpty check.
    const std::optional<QJsonValue> parsed = jsontext::parse(jsontext::withoutBom(body));
    if (!parsed || !parsed->isObject())
        return {};
    const QJsonValue value = parsed->toObject().value(name);
    return jsontext::isTruthy(value) ? jsontext::toText(value) : QString();
}

QString headerSafeFileName(QString name)
{
    // The name sits inside a quoted filename parameter: a quote would end it early, and CR or LF
    // would end the header line. So `a"b.pdf` becomes `a%22b.pdf`, and line breaks become spaces.
    name.replace(u'"', "%22"_L1);
    name.replace(u'\r', u' ');
    name.replace(u'\n', u' ');
    return name;
}

} // namespace apiinternal

using namespace apiinternal;

Api::Task Api::call(QByteArray method, QString path, std::optional<QJsonValue> body, bool nullOn404, Abort abort)
{
    ApiClient::Request request;
    request.method = std::move(method);
    // Without a body nothing is serialised and request.body keeps its default.
    if (body)
        request.body = jsontext::serializeUtf8(*body);
    // nullOn404 and the abort handle reach the client unchanged; their effect is decided there.
    request.nullOn404 = nullOn404;
    request.abort = std::move(abort);
    return m_client.fetchWithAuth(std::move(path), std::move(request));
}

Api::Task Api::stream(QString path, QJsonValue body, StreamHandlers handlers, Abort abort)
{
    // Only the three callbacks are moved across; any the caller left empty stays empty in the
    // parser's handlers.
    EventStreamParser::Handlers parserHandlers;
    parserHandlers.onStatus = std::move(handlers.onStatus);
    parserHandlers.onToken = std::move(handlers.onToken);
    parserHandlers.onRevision = std::move(handlers.onRevision);
    return m_client.streamWithAuth(std::move(path), std::move(body), std::move(parserHandlers), std::move(abort));
}

QCoro::Task<ApiClient::DirectResponse> Api::sendDirect(QByteArray method, QString path, std::optional<QJsonValue> body,
                                                       bool withToken)
{
    ApiClient::DirectRequest request;
    request.method = std::move(method);
    request.withToken = withToken;
    if (body)
        request.json = jsontext::serializeUtf8(*body);
    return m_client.fetchDirect(std::move(path), std::move(request));
}

Api::Task Api::direct(QByteArray method, QString path, std::optional<QJsonValue> body, DirectFailure rule,
                      bool withToken)
{
    // Read before the await, so failure texts use the language in effect when the call started,
    // even if it changes while the request is in flight.
    const QString language = m_client.language();
    const ApiClient::DirectResponse response =
        co_await sendDirect(std::move(method), std::move(path), std::move(body), withToken);
    // An unanswered request has no status, so it is mapped before success is checked.
    if (!response.answered())
        co_return noAnswer(response, language);
    if (response.success())
        co_return ApiResult::success(successValue(response));
    // The StatusText rule sets no text, so it always reaches the fallback below; the other two
    // rules reach it when the answer lacks their field.
    QString text;
    if (rule == DirectFailure::DetailOrMessage)
        text = detailOrMessage(response.body, response.statusText);
    else if (rule == DirectFailure::ErrorField)
        text = fieldText(response.body, "error"_L1);
    if (text.isEmpty())
        text = u"API error: "_s + response.statusText;
    co_return ApiResult::fail(text, failureOfStatus(response.status));
}

QCoro::Task<> Api::keepRefreshToken(QJsonValue answer, QString operation)
{
    // A missing or non-string refresh_token only logs a warning; the sign-in result itself stays
    // successful.
    const QString refreshToken = answer.toObject().value("refresh_token"_L1).toString();
    if (refreshToken.isEmpty()) {
        qCWarning(lcCatalogue).noquote() << u"[API] No refresh_token in "_s + operation + u" response!"_s;
        co_return;
    }
    // Without a secure store the token is not kept and nothing is logged.
    SecureStore *store = m_client.secureStorage();
    if (!store)
        co_return;
    const QString key = StorageKeys::REFRESH_TOKEN;
    // setItemVerified reports whether the stored value read back; the log shows the token's
    // length, not the token.
    const bool kept = co_await store->setItemVerified(key, refreshToken);
    qCInfo(lcCatalogue).noquote() << u"[API] Refresh token stored after "_s + operation + u", length:"_s
                                  << refreshToken.size() << "read back:" << kept;
}

// ---- Accounts -------------------------------------------------------------------------

Api::Task Api::checkEmailExists(QString email)
{
    const QString language = m_client.language();
    const QByteArray method("POST");
    const QString path = u"/auth/check-email"_s;
    const std::optional<QJsonValue> body(QJsonObject{{u"email"_s, email}});
    const ApiClient::DirectResponse response = co_await sendDirect(method, path, body);
    if (!response.answered())
        co_return noAnswer(response, language);
    // Any answered failure, e.g. 404 or 500, is reported as success with {"exists": false}; only a
    // request that got no answer fails.
    if (!response.success())
        co_return ApiResult::success(QJsonObject{{u"exists"_s, false}});
    co_return ApiResult::success(successValue(response));
}

Api::Task Api::signup(QString email, QString password, QString name, QString company, std::optional<bool> acceptTerms,
                      QString termsVersion)
{
    // An unset acceptTerms is sent as true.
    QJsonObject body{{u"email"_s, email},
                     {u"password"_s, password},
                     {u"name"_s, name},
                     {u"tenant_name"_s, company},
                     {u"accept_terms"_s, acceptTerms.value_or(true)},
                     {u"terms_version"_s, termsVersion}};
    const QByteArray method("POST");
    const QString path = u"/auth/signup"_s;
    const QJsonValue payload(body);
    const DirectFailure rule = DirectFailure::DetailOrMessage;
    ApiResult result = co_await direct(method, path, payload, rule);
    // The refresh token is written before the result returns, so a caller acting on success finds
    // the store write finished.
    if (result.ok) {
        const QString operation = u"signup"_s;
        co_await keepRefreshToken(result.data, operation);
    }
    co_return result;
}

Api::Task Api::login(QString email, QString password)
{
    QJsonObject body{{u"email"_s, email}, {u"password"_s, password}};
    const QByteArray method("POST");
    const QString path = u"/auth/login"_s;
    const QJsonValue payload(body);
    const DirectFailure rule = DirectFailure::DetailOrMessage;
    ApiResult result = co_await direct(method, path, payload, rule);
    if (!result.ok)
        co_return result;
    const QString operation = u"login"_s;
    co_await keepRefreshToken(result.data, operation);
    // expires_in is used only when it is a JSON number; the expiry is stored before the refresh is
    // scheduled, and without it no refresh is scheduled here.
    const QJsonValue expiresIn = result.data.toObject().value("expires_in"_L1);
    if (expiresIn.isDouble()) {
        m_client.storeTokenExpiry(expiresIn.toInteger());
        m_client.scheduleTokenRefresh();
    }
    co_return result;
}

Api::Task Api::requestPasswordReset(QString email)
{
    const QString language = m_client.language();
    const QByteArray method("POST");
    const QString path = u"/auth/forgot-password"_s;
    const std::optional<QJsonValue> body(QJsonObject{{u"email"_s, email}});
    const ApiClient::DirectResponse response = co_await sendDirect(method, path, body);
    if (!response.answered())
        co_return noAnswer(response, language);
    // Unlike checkEmailExists, a failing answer is a real failure here, with text from detail or
    // message.
    if (!response.success())
        co_return ApiResult::fail(detailOrMessage(response.body, response.statusText), failureOfStatus(response.status));
    // 202 and 204 answers get a fixed {"success": true} instead of a parsed body; other success
    // codes use the parsed body.
    if (response.status == 204 || response.status == 202)
        co_return ApiResult::success(QJsonObject{{u"success"_s, true}});
    co_return ApiResult::success(successValue(response));
}

Api::Task Api::resetPassword(QString token, QString newPassword)
{
    QJsonObject body{{u"token"_s, token}, {u"new_password"_s, newPassword}};
    // Sent outside the session without the token; failure text comes from detail or message.
    return direct("POST", u"/auth/reset-password"_s, QJsonValue(body), DirectFailure::DetailOrMessage);
}

Api::Task Api::getUserProfile() { return fetch(u"/auth/profile"_s); }
Api::Task Api::updateUserProfile(QJsonObject fields) { return call("PATCH", u"/auth/profile"_s, fields); }

Api::Task Api::deleteProfile()
{
    const QByteArray method("DELETE");
    const QString path = u"/auth/profile"_s;
    ApiResult result = co_await call(method, path);
    // A successful delete whose body is not a JSON object, such as an empty answer, is normalised
    // to null.
    if (result.ok && !result.data.isObject())
        result.data = QJsonValue::Null;
    co_return result;
}

Api::Task Api::changePassword(QJsonObject fields) { return call("POST", u"/auth/password"_s, fields); }
Api::Task Api::getTenantInfo() { return fetch(u"/auth/tenant"_s); }
Api::Task Api::updateTenantInfo(QJsonObject fields) { return call("PATCH", u"/auth/tenant"_s, fields); }
Api::Task Api::getUserPreferences() { return fetch(u"/auth/preferences"_s); }
Api::Task Api::updateUserPreferences(QJsonObject fields) { return call("PATCH", u"/auth/preferences"_s, fields); }
Api::Task Api::getDashboardPreferences() { return fetch(u"/auth/dashboard-preferences"_s); }
Api::Task Api::updateDashboardPreferences(QJsonObject fields)
{
    return call("PUT", u"/auth/dashboard-preferences"_s, fields);
}
Api::Task Api::getAuthProviders() { return fetch(u"/auth/providers"_s); }

Api::Task Api::linkAuthProvider(QString provider, QString providerUserId, QString email)
{
    return call("POST", u"/auth/providers"_s,
                QJsonObject{{u"provider"_s, provider}, {u"provider_user_id"_s, providerUserId}, {u"email"_s, email}});
}

Api::Task Api::unlinkAuthProvider(QString provider)
{
    return call("DELETE", api::path(u"/auth/providers/{}", {provider}));
}

Api::Task Api::acceptTerms(QString version)
{
    return call("POST", u"/auth/terms/accept"_s, QJsonObject{{u"terms_version"_s, version}});
}

Api::Task Api::getOnboardingStatus() { return fetch(u"/auth/onboarding-status"_s); }
Api::Task Api::updateOnboardingStatus(QJsonObject fields) { return call("PATCH", u"/auth/onboarding-status"_s, fields); }
Api::Task Api::markGuideCompleted(QString guideId)
{
    return call("POST", u"/auth/onboarding-status/mark-completed"_s, QJsonObject{{u"guideId"_s, guideId}});
}
Api::Task Api::getActivityPreferences() { return fetch(u"/user/activity-preferences"_s); }
Api::Task Api::updateActivityPreferences(QJsonObject fields)
{
    return call("PUT", u"/user/activity-preferences"_s, fields);
}
Api::Task Api::getToolPreferences() { return fetch(u"/user/tool-preferences"_s); }
Api::Task Api::updateToolPreference(QString tool, bool enabled)
{
    return call("PATCH", u"/user/tool-preferences"_s, QJsonObject{{u"tool"_s, tool}, {u"enabled"_s, enabled}});
}
Api::Task Api::getReplyLanguage() { return fetch(u"/user/reply-language"_s); }
Api::Task Api::updateReplyLanguage(QString language)
{
    return call("PATCH", u"/user/reply-language"_s, QJsonObject{{u"reply_language"_s, language}});
}
Api::Task Api::getPushNotificationPreferences() { return fetch(u"/auth/push-notifications/preferences"_s); }
Api::Task Api::updatePushNotificationPreferences(QJsonObject fields)
{
    return call("PATCH", u"/auth/push-notifications/preferences"_s, fields);
}

Api::Task Api::getNotifications(int page, int pageSize)
{
    // page and page_size are added in that order.
    return fetch(Query().add(u"page", page).add(u"page_size", pageSize).appendTo(u"/auth/notifications"_s));
}
Api::Task Api::getUnreadNotificationCount() { return fetch(u"/auth/notifications/unread-count"_s); }
Api::Task Api::markNotificationRead(QString id) { return call("PATCH", api::path(u"/auth/notifications/{}/read", {id})); }
Api::Task Api::markAllNotificationsRead() { return call("POST", u"/auth/notifications/mark-all-read"_s); }

// ---- Sign-in providers ------------------------------------------------------------------


Api::Task Api::getMicrosoftAuthUrl(QString flow, std::optional<QString> platform)
{
    // Sent outside the session without the token; a failure reads only "API error: " plus the
    // status text.
    return direct("GET", Query().add(u"flow", flow).add(u"platform", platform).appendTo(u"/oauth/microsoft/authorize"_s), {},
                  DirectFailure::StatusText);
}

Api::Task Api::getAppleAuthUrl(std::optional<QString> platform)
{
    return direct("GET", Query().add(u"platform", platform).appendTo(u"/oauth/apple/authorize"_s), {},
                  DirectFailure::StatusText);
}

Api::Task Api::appleNativeLogin(QJsonObject credential)
{
    // Failures take their text from the answer's `error` field.
    return direct("POST", u"/oauth/apple/native"_s, QJsonValue(credential), DirectFailure::ErrorField);
}

// ---- Other --------------------------------------------------------------------------------

Api::Task Api::translate(QStringList texts, QString sourceLanguage, QString targetLanguage)
{
    QJsonObject body{{u"texts"_s, QJsonArray::fromStringList(texts)},
                     {u"source_lang"_s, sourceLanguage},
                     {u"target_lang"_s, targetLanguage}};
    const QByteArray method("POST");
    const QString path = u"/translate"_s;
    const QJsonValue payload(body);
    ApiResult result = co_await call(method, path, payload);
    if (result.ok) {
        // A `translations` key holding null still replaces the data, since only an absent key is
        // undefined.
        const QJsonValue translations = result.data.toObject().value("translations"_L1);
        if (!translations.isUndefined())
            result.data = translations;
    }
    co_return result;
}

// ---- Uploads ------------------------------------------------------------------------------

namespace {

std::optional<QString> unreadableFile(const QList<UploadFile> &files)
{
    for (const UploadFile &file : files) {
        // Only disk files are checked, so in-memory data is never refused. The first unreadable
        // file is named by `name`, else by its path.
        if (!file.filePath.isEmpty() && !QFileInfo(file.filePath).isReadable())
            return file.name.isEmpty() ? file.filePath : file.name;
    }
    return std::nullopt;
}

qint64 uploadSize(const QList<UploadFile> &files)
{
    qint64 total = 0;
    // Disk files are measured when this runs: 1000 bytes of data plus a 4096-byte file give 5096.
    for (const UploadFile &file : files)
        total += file.filePath.isEmpty() ? file.data.size() : QFileInfo(file.filePath).size();
    return total;
}

// Each send builds its own form: a form is used up by the request that carries it.
std::function<QHttpMultiPart *()> formOf(QList<UploadFile> files, QString partName)
{
    // The lambda owns copies of the list and the part name, so forms can be built after the
    // caller's values are gone.
    return [files = std::move(files), partName = std::move(partName)] {
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const UploadFile &file : files) {
            QHttpPart part;
            // An empty `name` falls back to the path's file name, so "/tmp/report.pdf" gives
            // "report.pdf".
            const QString name = headerSafeFileName(file.name.isEmpty() ? QFileInfo(file.filePath).fileName() : file.name);
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QString(u"form-data; name=\""_s + partName + u"\"; filename=\""_s + name + u'"'));
            // An empty mimeType is sent as application/octet-stream.
            part.setHeader(QNetworkRequest::ContentTypeHeader,
                           file.mimeType.isEmpty() ? u"application/octet-stream"_s : file.mimeType);
            if (!file.filePath.isEmpty()) {
                // Parented to the form, the file is deleted with it. It is opened when the form is
                // built, not when the upload was checked.
                auto *device = new QFile(file.filePath, form);
                if (device->open(QIODevice::ReadOnly))
                    part.setBodyDevice(device);
            } else {
                part.setBody(file.data);
            }
            form->append(part);
        }
        return form;
    };
}

QString unreadableText(const QString &name)
{
    return u"Kunne ikke læse filen "_s + name;
}

} // namespace

Api::Task Api::uploadAttachment(UploadFile file, ProgressHandler onProgress)
{
    // The single file goes through the same readability check as knowledge uploads, then as a part
    // named "file" through the session's post with no JSON data.
    const QList<UploadFile> files{file};
    if (const std::optional<QString> unreadable = unreadableFile(files))
        co_return ApiResult::fail(unreadableText(*unreadable));
    ApiClient::PostOptions options;
    options.form = formOf(files, u"file"_s);
    // The byte total is computed before sending and handed over with the progress handler.
    options.uploadBytes = uploadSize(files);
    options.onUploadProgress = std::move(onProgress);
    const QString path = u"/emails/attachments/upload"_s;
    const QJsonValue noData;
    ApiResult result = co_await m_client.post(path, noData, std::move(options));
    co_return result;
}

QCoro::Task<ApiClient::DirectResponse> Api::uploadFiles(QString path, QList<UploadFile> files, ProgressHandler onProgress)
{
    ApiClient::DirectRequest request;
    request.method = QByteArrayLiteral("POST");
    request.withToken = true;
    // Part name "files", and the session's token goes along.
    request.form = formOf(files, u"files"_s);
    request.onUploadProgress = std::move(onProgress);
    // The direct route answers once the service has read every file: large ones take long.
    request.deadline = std::chrono::minutes(10);
    qCInfo(lcCatalogue).noquote() << "[API] Uploading" << files.size() << "file(s) to" << path << "size:" << uploadSize(files);
    return m_client.fetchDirect(std::move(path), std::move(request));
}

namespace {

// A knowledge upload's result: its JSON, `detail`, else the prefix and the status text.
ApiResult uploadResult(const ApiClient::DirectResponse &response, const QString &failurePrefix, const QString &language)
{
    if (!response.answered())
        return noAnswer(response, language);
    if (!response.success()) {
        QString text = fieldText(response.body, "detail"_L1);
        if (text.isEmpty())
            text = failurePrefix + response.statusText;
        ApiResult failure = ApiResult::fail(text, failureOfStatus(response.status));
        // Unlike `direct`, the failure keeps the HTTP status, so callers can branch on the exact
        // code.
        failure.status = response.status;
        return failure;
    }
    return ApiResult::success(successValue(response));
}

} // namespace

QCoro::Task<ApiClient::DirectResponse> Api::uploadReadable(QString path, QList<UploadFile> files,
                                                         ProgressHandler onProgress, std::optional<ApiResult> *refused)
{
    // `refused` must point to a valid optional. The caller has to test it before using the
    // response, since the default DirectResponse returned here is no answer.
    if (const std::optional<QString> unreadable = unreadableFile(files)) {
        *refused = ApiResult::fail(unreadableText(*unreadable));
        co_return ApiClient::DirectResponse();
    }
    co_return co_await uploadFiles(std::move(path), std::move(files), std::move(onProgress));
}

Api::Task Api::knowledgeUpload(QString path, QList<UploadFile> files, ProgressHandler onProgress, QString failurePrefix)
{
    // Read before the await, as in `direct`, so the failure text keeps the language of the moment
    // of the call.
    const QString language = m_client.language();
    std::optional<ApiResult> refused;
    const ApiClient::DirectResponse response = co_await uploadReadable(path, files, std::move(onProgress), &refused);
    if (refused)
        co_return *refused;
    co_return uploadResult(response, failurePrefix, language);
}

Api::Task Api::uploadKnowledgeSmart(QList<UploadFile> files, ProgressHandler onProgress)
{
    return knowledgeUpload(u"/knowledge/upload-v2?mode=smart"_s, std::move(files), std::move(onProgress), u"Upload fejlede: "_s);
}

Api::Task Api::uploadKnowledgeSmartAsync(QList<UploadFile> files)
{
    return knowledgeUpload(u"/knowledge/upload-async?mode=smart"_s, std::move(files), {}, u"Upload fejlede: "_s);
}

Api::Task Api::uploadKnowledgeDocuments(QList<UploadFile> files)
{
    const QString language = m_client.language();
    const QString path = u"/knowledge/upload-v2?mode=document"_s;
    std::optional<ApiResult> refused;
    const ProgressHandler noProgress;
    const ApiClient::DirectResponse response = co_await uploadReadable(path, files, noProgress, &refused);
    if (refused)
        co_return *refused;
    // A network failure gets this fixed text instead of noAnswer's; aborts and timeouts still go
    // through uploadResult and so through noAnswer.
    if (!response.answered() && response.failure == ApiResult::Failure::Network)
        co_return ApiResult::fail(
            u"Kunne ikke oprette forbindelse til serveren. Kontroller din internetforbindelse og prøv igen."_s,
            ApiResult::Failure::Network);
    ApiResult result = uploadResult(response, u"Upload fejlede: "_s, language);
    // A success that is not JSON still means the files arrived.
    if (result.ok && result.data.isNull())
        result.data = QJsonObject{{u"success"_s, true}};
    co_return result;
}

Api::Task Api::uploadKnowledgeFiles(QList<UploadFile> files)
{
    // This path uses an English failure prefix; the other three knowledge uploads share a
    // different one.
    return knowledgeUpload(u"/knowledge/upload"_s, std::move(files), {}, u"Upload failed: "_s);
}

} // namespace velko
