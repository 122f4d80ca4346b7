#pragma once

// A velko-service of a test's own: started on a free loopback port with the demo account
// and its own database, stopped when the test ends.

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace velko::test {

class TestService
{
public:
    // `binary`: the velko-service executable; `extra`: more options ("--fault-injection");
    // `readyMs`: how long it may take to seed and listen.
    bool start(const QString &binary, const QStringList &extra = {}, int readyMs = 20000)
    {
        if (!m_dir.isValid())
            return false;
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { m_log += m_process.readAllStandardError(); });
        QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                         m_dir.filePath(QStringLiteral("service.db")), QStringLiteral("--seed"), QStringLiteral("demo"),
                         QStringLiteral("--password-hash-cost"), QStringLiteral("fast")};
        args += extra;
        m_process.start(binary, args);
        static const QRegularExpression ready(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        QByteArray out;
        const bool up = QTest::qWaitFor(
            [&] {
                out += m_process.readAllStandardOutput();
                const auto match = ready.match(QString::fromUtf8(out));
                if (match.hasMatch())
                    m_origin = match.captured(1);
                return !m_origin.isEmpty() || m_process.state() == QProcess::NotRunning;
            },
            readyMs);
        return up && !m_origin.isEmpty();
    }

    ~TestService()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
    }

    [[nodiscard]] QString origin() const { return m_origin; }
    [[nodiscard]] QUrl apiBase() const { return QUrl(m_origin + QStringLiteral("/api")); }
    [[nodiscard]] QByteArray log() const { return m_log; }

    // A request of the test's own to the service's test routes (`--fault-injection`).
    QJsonValue admin(const QByteArray &method, const QString &path, const QJsonObject &body = {}) const
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_origin + QStringLiteral("/api/__admin/") + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = network.sendCustomRequest(request, method, QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
        reply->deleteLater();
        return answer.isArray() ? QJsonValue(answer.array()) : QJsonValue(answer.object());
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_origin;
    QByteArray m_log;
};

} // namespace velko::test
