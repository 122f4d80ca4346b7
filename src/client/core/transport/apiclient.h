#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

#include "apiresult.h"
#include "eventstreamparser.h"
#include "renewalfailure.h"

class QHttpMultiPart;
class QNetworkAccessManager;

namespace velko {

class LocalStore;
class SecureStore;

// Whether a session may travel to this address: https, or plain http to this machine.
[[nodiscard]] bool isTrustedTransport(const QUrl &url);

// The API base from a development override (command line, environment): an absolute https
// address, or http to a loopback address, without query or credentials. Nothing otherwise.
[[nodiscard]] std::optional<QUrl> apiBaseFromText(const QString &text);

// Why a renewal that got no answer failed. deadlinePassed: the renewal's own time limit
// aborted it (Qt reports that as a cancellation).
[[nodiscard]] RenewalFailure renewalFailureForNetworkError(QNetworkReply::NetworkError error, bool deadlinePassed);

// Lets a caller stop a request it started (a screen closing, the user pressing "stop").
class AbortController final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    void abort()
    {
        if (m_aborted)
            return;
        m_aborted = true;
        Q_EMIT aborted();
    }
    [[nodiscard]] bool isAborted() const { return m_aborted; }

Q_SIGNALS:
    void aborted();

private:
    bool m_aborted = false;
};

// The one way the client reaches the service: session and language headers, renewal of the
// access token before it runs out and after the service refuses it (one renewal shared by
// every caller), retries of idempotent reads, and one user text per failure.
class ApiClient final : public QObject
{
    Q_OBJECT

public:
    struct Config
    {
        // The API base, e.g. "https://host/api"; request paths are appended to it.
        QUrl baseUrl;
        LocalStore *storage = nullptr;
        SecureStore *secureStorage = nullptr;
        // Runs when a refused session cannot be renewed, after the session was removed
        // (the application shows the sign-in screen).
        std::function<QCoro::Task<>()> onUnauthorized;
        // The interface language; absent: the stored language, else "da".
        std::function<QString()> getLanguage;
    };

    struct Request
    {
        QByteArray method = QByteArrayLiteral("GET");
        QByteArray body;
        // Caller's headers; a "Content-Type" of empty text means "send none".
        QList<QPair<QByteArray, QByteArray>> headers;
        // A 404 answer gives a null result instead of a failure.
        bool nullOn404 = false;
        // Stops the request, its retries and its pauses; it then fails as aborted.
        QPointer<AbortController> abort;
    };

    explicit ApiClient(Config config, QObject *parent = nullptr);
    ~ApiClient() override;

    // Sends a request with the session, renewing it when needed. The result is the parsed
    // JSON answer, null for "no result", or a failure with its user text and kind.
    QCoro::Task<ApiResult> fetchWithAuth(QString path, Request request);
    QCoro::Task<ApiResult> fetchWithAuth(QString path) { return fetchWithAuth(std::move(path), Request()); }

    // The same, giving the answer itself (downloads, event streams): a success status with
    // its body, or the failure fetchWithAuth would give.
    struct RawResponse
    {
        ApiResult result;
        int status = 0;
        QByteArray contentType;
        QByteArray body;
    };
    QCoro::Task<RawResponse> fetchRawWithAuth(QString path, Request request);

    // The generic calls: fetchWithAuth with the method, and for put and patch the JSON text
    // of data as the body.
    QCoro::Task<ApiResult> get(QString path, Request request);
    QCoro::Task<ApiResult> get(QString path) { return get(std::move(path), Request()); }
    QCoro::Task<ApiResult> del(QString path, Request request);
    QCoro::Task<ApiResult> del(QString path) { return del(std::move(path), Request()); }
    QCoro::Task<ApiResult> put(QString path, QJsonValue data, Request request);
    QCoro::Task<ApiResult> put(QString path, QJsonValue data) { return put(std::move(path), std::move(data), Request()); }
    QCoro::Task<ApiResult> patch(QString path, QJsonValue data, Request request);
    QCoro::Task<ApiResult> patch(QString path, QJsonValue data) { return patch(std::move(path), std::move(data), Request()); }

    struct PostOptions
    {
        QList<QPair<QByteArray, QByteArray>> headers;
        // An upload: builds the form for each send (a form is used up by the request that
        // sends it, and a refusal sends it again).
        std::function<QHttpMultiPart *()> form;
        // An upload of one raw block.
        std::optional<QByteArray> raw;
        std::function<void(qint64 sent, qint64 total)> onUploadProgress;
        // The size of the form's files and texts, for the log (-1: unknown).
        qint64 uploadBytes = -1;
        QPointer<AbortController> abort;
    };
    // Sends data (JSON) or an upload without renewing first and without retries, within a
    // time limit (longer for uploads); a refusal renews once and sends again.
    QCoro::Task<ApiResult> post(QString path, QJsonValue data, PostOptions options);
    QCoro::Task<ApiResult> post(QString path, QJsonValue data = {}) { return post(std::move(path), std::move(data), PostOptions()); }

    // Sends a POST with a JSON body and reads its event-stream answer as it arrives, handing
    // each payload's fields out in order. The result is the last metadata (null if none).
    // No renewal on this path: a refused stream fails like any other status.
    QCoro::Task<ApiResult> streamWithAuth(QString path, QJsonValue body, EventStreamParser::Handlers handlers,
                                          QPointer<AbortController> abort = {});

    // A plain request to the base address plus path, outside the session: no renewal, no
    // retries, no session headers unless asked for (then only "Authorization" and
    // "X-Tenant-ID", and only to the service's own origin). For sign-in, public pages and
    // the uploads that the service accepts outside the session's usual headers.
    struct DirectRequest
    {
        QByteArray method = QByteArrayLiteral("GET");
        // JSON text; sent with "Content-Type: application/json" unless a form is given.
        std::optional<QByteArray> json;
        // A multipart upload, built anew for each send.
        std::function<QHttpMultiPart *()> form;
        bool withToken = false;
        std::function<void(qint64 sent, qint64 total)> onUploadProgress;
        // 0: none.
        std::chrono::milliseconds deadline{0};
        QPointer<AbortController> abort;
    };
    struct DirectResponse
    {
        // 0: no answer came; then `failure` says why and `errorText` is the network layer's.
        int status = 0;
        QString statusText;
        QByteArray body;
        QByteArray contentType;
        QByteArray contentLength;
        ApiResult::Failure failure = ApiResult::Failure::None;
        QString errorText;
        [[nodiscard]] bool answered() const { return status != 0; }
        [[nodiscard]] bool success() const { return status >= 200 && status < 300; }
    };
    QCoro::Task<DirectResponse> fetchDirect(QString path, DirectRequest request);

    // The language requests are sent in.
    [[nodiscard]] QString language() const;
    [[nodiscard]] SecureStore *secureStorage() const { return m_config.secureStorage; }

    // Stops every request in flight and refuses new ones; waiting callers get "aborted".
    // Runs when the client goes away, so that no caller waits on a reply that never ends.
    void shutdown();
    // Stops every request in flight (their callers get "aborted"); new ones go out as usual.
    // A sign-out leaves nothing of the old session running.
    void abortInFlight();

    // Test hook: the network layer requests go through (owned by the caller).
    void setNetworkAccessManager(QNetworkAccessManager *network) { m_network = network; }

    // Trades the stored refresh token for a new access token; callers that ask while a
    // renewal runs share its result. Null when no token came.
    QCoro::Task<QString> refreshAccessToken();

    // Remembers when the access token runs out: now + seconds.
    void storeTokenExpiry(qint64 seconds);
    // (Re)arms the renewal timer at three quarters of the token's remaining life.
    void scheduleTokenRefresh();
    // Forgets the session on this machine; requests in flight that meet a refusal then fail
    // with "Logout in progress" instead of renewing. Sends nothing to the service.
    QCoro::Task<> logout(bool explicitLogout = true);

    [[nodiscard]] quint64 sessionGeneration() const { return m_generation; }
    [[nodiscard]] bool refreshTimerActive() const { return m_refreshTimer.isActive(); }
    [[nodiscard]] int refreshTimerInterval() const { return m_refreshTimer.interval(); }
    // The reason the last renewal gave no token (none after a success).
    [[nodiscard]] std::optional<RenewalFailure> lastRenewalFailure() const { return m_lastRenewalFailure; }

    // Test hooks: the first pause between retries (then doubled), the renewal's deadline and
    // the clock in milliseconds since the epoch.
    void setRetryPauseBase(std::chrono::milliseconds pause) { m_retryPauseBase = pause; }
    void setRefreshTimeout(std::chrono::milliseconds timeout) { m_refreshTimeout = timeout; }
    void setPostTimeouts(std::chrono::milliseconds post, std::chrono::milliseconds upload)
    {
        m_postDeadline = post;
        m_uploadDeadline = upload;
    }
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }

Q_SIGNALS:
    void refreshFinished(const QString &token);

private:
    struct Answer;
    struct Outcome;

    // What every request carries of the session: read once at its start.
    struct SessionValues
    {
        QString token;
        QString tenantId;
        QString userId;
        QString language;
        // Authorization and the account ids only where the session may go; the language always.
        void applyTo(QNetworkRequest &request, bool sessionHeaders) const;
    };
    // Nothing when the client went away while the keychain answered.
    QCoro::Task<std::optional<SessionValues>> readSession();

    using Issue = std::function<QNetworkReply *(QNetworkAccessManager &, const QNetworkRequest &)>;

    QCoro::Task<Outcome> perform(QString path, Request request);
    QCoro::Task<ApiResult> endSession(QString startToken);
    // The renewal after a 401 for a request begun in `generation`: the new token (empty when
    // none came), or the failure that ends the request because a sign-out began or the
    // client went away.
    struct Renewal
    {
        std::optional<ApiResult> failure;
        QString token;
    };
    QCoro::Task<Renewal> renewAfterRefusal(quint64 generation, bool announce);
    QCoro::Task<Answer> sendWith(QNetworkRequest request, Issue issue, std::chrono::milliseconds deadline,
                                 std::function<void(qint64, qint64)> onUploadProgress,
                                 QPointer<AbortController> abort);
    [[nodiscard]] static QByteArray jsonText(const QJsonValue &data);
    QCoro::Task<QString> runRefresh();
    QCoro::Task<Answer> send(QNetworkRequest request, QByteArray method, QByteArray body,
                             std::chrono::milliseconds deadline, QPointer<AbortController> abort = {});
    QCoro::Task<Answer> fetchWithRetry(QNetworkRequest request, QByteArray method, QByteArray body,
                                       QPointer<AbortController> abort);
    [[nodiscard]] bool onApiOrigin(const QUrl &url) const;
    [[nodiscard]] QUrl urlFor(const QString &path) const;
    [[nodiscard]] qint64 now() const;

    Config m_config;
    QNetworkAccessManager *m_network;
    QTimer m_refreshTimer;
    bool m_refreshInFlight = false;
    bool m_logoutInProgress = false;
    bool m_closed = false;
    quint64 m_generation = 0;
    std::optional<RenewalFailure> m_lastRenewalFailure;
    std::chrono::milliseconds m_retryPauseBase{1000};
    std::chrono::milliseconds m_refreshTimeout{10000};
    std::chrono::milliseconds m_postDeadline{30000};
    std::chrono::milliseconds m_uploadDeadline{300000};
    std::function<qint64()> m_nowMs;
};

} // namespace velko
