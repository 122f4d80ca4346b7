#pragma once

// A network layer for unit tests: records every request (method, address, headers, body)
// and answers from a test's function, without sockets.

#include <QBuffer>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <functional>

namespace velko::test {

struct RecordedRequest
{
    QByteArray method;
    QUrl url;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;

    // "GET /path?query" relative to the host.
    [[nodiscard]] QString line() const
    {
        return QString::fromLatin1(method) + QLatin1Char(' ')
               + url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
    }
};

struct FakeAnswer
{
    int status = 200;
    QByteArray body = QByteArrayLiteral("{}");
    QByteArray contentType = QByteArrayLiteral("application/json");
    QByteArray reason = QByteArrayLiteral("OK");
    int delayMs = 0; // answers out of order when later requests answer sooner
};

class FakeReply final : public QNetworkReply
{
public:
    FakeReply(const QNetworkRequest &request, QNetworkAccessManager::Operation operation, const FakeAnswer &answer,
              QObject *parent)
        : QNetworkReply(parent)
        , m_body(answer.body)
    {
        setRequest(request);
        setOperation(operation);
        setUrl(request.url());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, answer.status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(answer.reason));
        setRawHeader("Content-Type", answer.contentType);
        setRawHeader("Content-Length", QByteArray::number(m_body.size()));
        QTimer::singleShot(answer.delayMs, this, [this] {
            if (isFinished())
                return;
            Q_EMIT metaDataChanged();
            Q_EMIT readyRead();
            setFinished(true);
            Q_EMIT finished();
        });
    }

    void abort() override
    {
        if (isFinished())
            return;
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, QVariant());
        m_body.clear();
        setFinished(true);
        Q_EMIT errorOccurred(OperationCanceledError);
        Q_EMIT finished();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_body.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, qint64(m_body.size()) - m_read);
        if (count <= 0)
            return isFinished() ? -1 : 0;
        memcpy(data, m_body.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_read = 0;
};

class FakeNetwork final : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

    std::function<FakeAnswer(const RecordedRequest &)> respond = [](const RecordedRequest &) { return FakeAnswer(); };
    QList<RecordedRequest> requests;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        RecordedRequest recorded;
        switch (operation) {
        case GetOperation: recorded.method = "GET"; break;
        case PostOperation: recorded.method = "POST"; break;
        case PutOperation: recorded.method = "PUT"; break;
        case DeleteOperation: recorded.method = "DELETE"; break;
        case HeadOperation: recorded.method = "HEAD"; break;
        default: recorded.method = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(); break;
        }
        recorded.url = request.url();
        for (const QByteArray &name : request.rawHeaderList())
            recorded.headers.insert(name.toLower(), request.rawHeader(name));
        if (request.header(QNetworkRequest::ContentTypeHeader).isValid())
            recorded.headers.insert("content-type", request.header(QNetworkRequest::ContentTypeHeader).toByteArray());
        if (outgoingData)
            recorded.body = outgoingData->readAll();
        requests.append(recorded);
        return new FakeReply(request, operation, respond(recorded), this);
    }
};

} // namespace velko::test
