#pragma once

// A network layer for unit tests: records every request (method, address, headers, body)
// and answers from a test's function, without sockets.

#include <QBuffer>
#include <QElapsedTimer>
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
    // At or above zero: the body arrives in pieces, one blank-line-ended event at a time,
    // this many milliseconds apart (an event stream as a service paces it).
    int pieceMs = -1;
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
        if (answer.pieceMs < 0) {
            m_available = m_body.size();
            QTimer::singleShot(answer.delayMs, this, [this] {
                if (isFinished())
                    return;
                Q_EMIT metaDataChanged();
                Q_EMIT readyRead();
                setFinished(true);
                Q_EMIT finished();
            });
            return;
        }
        m_pieces.setInterval(answer.pieceMs);
        m_pieces.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_pieces, &QTimer::timeout, this, [this, pieceMs = answer.pieceMs] {
            if (isFinished())
                return m_pieces.stop();
            // Like a socket, everything due by now is there at once, however late the
            // reader comes to it.
            const qint64 due = pieceMs > 0 ? m_clock.elapsed() / pieceMs + 1 : 1;
            for (qint64 i = m_released; i < due && m_available < m_body.size(); ++i, ++m_released) {
                const qsizetype end = m_body.indexOf("\n\n", m_available);
                m_available = end < 0 ? m_body.size() : end + 2;
            }
            Q_EMIT readyRead();
            if (m_available >= m_body.size()) {
                m_pieces.stop();
                setFinished(true);
                Q_EMIT finished();
            }
        });
        QTimer::singleShot(answer.delayMs, this, [this] {
            if (isFinished())
                return;
            Q_EMIT metaDataChanged();
            m_clock.start();
            m_pieces.start();
        });
    }

    void abort() override
    {
        if (isFinished())
            return;
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, QVariant());
        m_body.clear();
        m_available = 0;
        m_read = 0;
        m_pieces.stop();
        setFinished(true);
        Q_EMIT errorOccurred(OperationCanceledError);
        Q_EMIT finished();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_available - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_available - m_read);
        if (count <= 0)
            return isFinished() ? -1 : 0;
        memcpy(data, m_body.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_available = 0; // how much of the body has arrived
    qint64 m_read = 0;
    QTimer m_pieces;
    QElapsedTimer m_clock;
    qint64 m_released = 0;
};

class FakeNetwork final : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

    std::function<FakeAnswer(const RecordedRequest &)> respond = [](const RecordedRequest &) { return FakeAnswer(); };
    QList<RecordedRequest> requests;
    // Replies that have finished and whose receivers have seen it: counted one turn of the
    // event loop after the finish, so a test that waits on it knows the answer was handled.
    int handled = 0;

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
        auto *reply = new FakeReply(request, operation, respond(recorded), this);
        QObject::connect(reply, &QNetworkReply::finished, this, [this] { ++handled; }, Qt::QueuedConnection);
        return reply;
    }
};

} // namespace velko::test
