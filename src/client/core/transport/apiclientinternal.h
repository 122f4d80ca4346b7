#pragma once

// What the transport's parts share: one attempt's answer, a request's outcome and the small
// rules every part applies. Only the transport's own files include this.

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <optional>

#include "apiclient.h"

Q_DECLARE_LOGGING_CATEGORY(lcApi)

namespace velko {

namespace transportdetail {

inline constexpr qint64 kRenewBeforeMs = 5 * 60 * 1000;
inline constexpr int kRetries = 3;

// Addresses go to the log without their query, which may carry ids or codes.
inline QString loggable(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

inline QString requestTimeoutText()
{
    return QStringLiteral("Anmodningen udløb. Prøv igen.");
}

inline QString uploadTimeoutText()
{
    return QStringLiteral("Upload tager for lang tid (timeout efter 5 minutter). Prøv igen med mindre filer eller tjek din internetforbindelse.");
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

inline bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

inline bool isRetriedMethod(const QByteArray &method)
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

inline QString fromJsonId(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

} // namespace transportdetail

// Those who ask for a renewal while one runs wait on this. It lives as long as one of them
// does, not as long as the client: a client that goes away mid-renewal still wakes them
// (a signal of the client itself would be dropped with it and leave them waiting).
class RenewalWaiters final : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void finished(const QString &token);
};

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
        answer.errorText = QStringLiteral("Operation canceled");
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

} // namespace velko
