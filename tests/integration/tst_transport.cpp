// The transport against a real service on loopback, with the service's fault switch making
// it refuse, fail and stall on cue.

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "awaittask.h"

#include "apiclient.h"
#include "i18n/errormessages.h"
#include "storage/localstore.h"
#include "storage/securestore.h"

using namespace velko;
using velko::test::await;

namespace {

// A minute in milliseconds (60 × 1000 = 60000), the unit of QDateTime::currentMSecsSinceEpoch and
// of the stored "token_expires_at" value the tests write.
constexpr qint64 kMinute = 60 * 1000;

// A service of our own for one test, with its request log kept for counting.
class Service
{
public:
    // Launches the service with port 0 so the system picks a free port, with a fresh database
    // inside the temporary directory and fault injection switched on. It then polls standard
    // output for up to 20 s until the "listening on" line gives the origin. It returns false if
    // the directory could not be made, the process exits first, or the line never comes.
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        // The service writes its request log to standard error, and count() searches it. The
        // connection is made before start() so that no early lines are missed.
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { m_log += m_process.readAllStandardError(); });
        m_process.start(VELKO_SERVICE, {"--port", "0", "--db", m_dir.filePath("service.db"), "--seed", "demo",
                                        "--password-hash-cost", "fast", "--fault-injection"});
        static const QRegularExpression ready("listening on (http://127\\.0\\.0\\.1:\\d+)");
        // Output is gathered across polls because the ready line can arrive split over several
        // reads, so the match runs on all text seen so far.
        QByteArray out;
        const bool up = QTest::qWaitFor([&] {
            out += m_process.readAllStandardOutput();
            const auto match = ready.match(QString::fromUtf8(out));
            if (match.hasMatch())
                m_origin = match.captured(1);
            // The wait ends early if the process has stopped, instead of running out the full 20
            // s.
            return !m_origin.isEmpty() || m_process.state() == QProcess::NotRunning;
        }, 20000);
        // qWaitFor also returns true when the process died, so success needs the captured origin
        // as well.
        return up && !m_origin.isEmpty();
    }

    // Members are destroyed in reverse order of declaration, so the temporary directory (declared
    // first) is removed only after the process that uses its database is gone.
    ~Service()
    {
        // A kept-alive connection would hold the service's shutdown up.
        m_network.clearConnectionCache();
        // terminate() asks the service to stop. kill() follows only if it has not exited within 2
        // s.
        m_process.terminate();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
    }

    // The client's paths, such as "/auth/profile", are relative to this base, while call() and the
    // service's log use full paths that start with "/api".
    [[nodiscard]] QUrl apiBase() const { return QUrl(m_origin + "/api"); }

    // A blocking request made on this class's own network manager, not through the client under
    // test. It is used for setup such as sign-in and fault rules. It spins the event loop for up
    // to 10 s and returns the reply body as an object. A body that is empty or not JSON gives an
    // empty object, and the default empty body is sent as "{}".
    QJsonObject call(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        QNetworkRequest request(QUrl(m_origin + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, QJsonDocument(body).toJson());
        (void)QTest::qWaitFor([&] { return reply->isFinished(); }, 10000);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer;
    }

    // Posts one rule to the service's fault switch. The keys used here are path, method, count,
    // status, stall_ms and detail. The service's answer is discarded.
    void arm(const QJsonObject &rule) { call("POST", "/api/__admin/faults", rule); }

    // How many requests the service has logged that start with this ("POST /api/auth/refresh").
    int count(const QString &request)
    {
        // Standard error is drained here too, because the readyRead handler only runs when the
        // event loop turns, and lines may be waiting since then.
        m_log += m_process.readAllStandardError();
        // The spaces on both sides mean "POST /api/auth/refresh" does not match a longer path, and
        // "GET /api/auth/profile 401" matches only that status. Every occurrence in the whole log
        // is counted.
        return QString::fromUtf8(m_log).count(" " + request + " ");
    }

    // The service writes its log line after answering; give it a moment.
    bool countSettles(const QString &request, int expected)
    {
        (void)QTest::qWaitFor([&] { return count(request) >= expected; }, 2000);
        // A short extra pause after reaching the target lets any surplus line arrive, so the
        // equality below catches too many requests as well as too few. With expected 0 the first
        // wait ends at once.
        QTest::qWait(100);
        return count(request) == expected;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_log;
    QString m_origin;
    QNetworkAccessManager m_network;
};

// A stand-in service for what the real one does not take (multipart uploads): answers each
// complete request through a script; an empty answer leaves the request hanging.
class ScriptedServer
{
public:
    // head is the request line and headers without the blank line after them. body is exactly
    // Content-Length bytes.
    struct Received
    {
        QByteArray head;
        QByteArray body;
    };
    using Script = std::function<QByteArray(const Received &)>;

    // Listens on loopback at a port the system picks. Every accepted socket feeds its data into
    // read().
    explicit ScriptedServer(Script script) : m_script(std::move(script))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // The loop takes every pending connection, because one newConnection signal can stand
            // for several.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
    }

    [[nodiscard]] QUrl apiBase() const { return QUrl(QString("http://127.0.0.1:%1/api").arg(m_server.serverPort())); }
    // Complete requests from all connections, in arrival order. A request is recorded even when
    // its answer is left hanging, so tests use the size to count sends.
    QList<Received> received;
    // When set, the socket is closed after each scripted reply. Tests use this to cut a chunked
    // stream off before its final zero-length chunk.
    bool closeAfterReply = false;

    // Builds a complete HTTP/1.1 response whose Content-Length marks where the body ends on a
    // kept-alive connection. For example, answer(200, "{}") ends with "Content-Length:
    // 2\r\n\r\n{}".
    static QByteArray answer(int status, const QByteArray &json)
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
               + QByteArray::number(json.size()) + "\r\n\r\n" + json;
    }

private:
    // Each socket has its own buffer because a request may arrive in pieces, and several may queue
    // up on one connection. The loop handles every complete request in the buffer and returns as
    // soon as one is incomplete. A request with no Content-Length header is taken to have no body.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            // Case-insensitive because HTTP header names are.
            static const QRegularExpression lengthHeader("content-length:\\s*(\\d+)", QRegularExpression::CaseInsensitiveOption);
            const auto match = lengthHeader.match(QString::fromLatin1(head));
            const qsizetype length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
            // Waits for the whole body. With the blank line found at 100 and a length of 10, at
            // least 114 bytes are needed: 100 of head, 4 of separator and 10 of body.
            if (buffer.size() < end + 4 + length)
                return;
            Received request{head, buffer.mid(end + 4, length)};
            // The consumed request is removed so that the next loop pass starts at the following
            // request.
            buffer.remove(0, end + 4 + length);
            // Recorded before the script runs, so a request left hanging still counts.
            received.append(request);
            const QByteArray reply = m_script(request);
            // An empty answer writes nothing, so only the client's own time limit or abort can end
            // that request.
            if (!reply.isEmpty())
                socket->write(reply);
            // disconnectFromHost waits for the bytes just written to go out before closing, so the
            // reply is still delivered.
            if (closeAfterReply)
                socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    Script m_script;
};

// The real network layer, noting the path of each request as it leaves.
class SentPaths final : public QNetworkAccessManager
{
public:
    QStringList paths;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        // Only the path is kept, e.g. "/api/auth/refresh", with no host or query.
        paths.append(request.url().path());
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

// One client wired to its own plain and secure stores, so every test starts with no token and no
// leftovers from other tests.
struct Session
{
    LocalStore plain{":memory:"};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    // A pointer, so tests can rebuild the client with another config or destroy it while requests
    // are out. The client holds raw pointers to plain and secure, which are declared earlier and
    // so outlive it.
    std::unique_ptr<ApiClient> client;

    explicit Session(const QUrl &base)
    {
        ApiClient::Config config;
        config.baseUrl = base;
        config.storage = &plain;
        config.secureStorage = &secure;
        client = std::make_unique<ApiClient>(std::move(config));
        // A 20 ms base pause keeps the GET retries quick. abortedReadIsNotRetried raises it to
        // 2000 ms.
        client->setRetryPauseBase(std::chrono::milliseconds(20));
    }

    // A missing token reads as an empty string, so tokens can be compared before and after.
    QString token() { return await(secure.getItem("token")).value_or(QString()); }
    // Kept optional so tests can tell a removed refresh token from an empty one.
    std::optional<QString> refreshToken() { return await(secure.getItem("refresh_token")); }

    // Signs in directly against the service through Service::call, not through the client. It then
    // stores the returned token pair, tenant and user where the client reads them.
    void signIn(Service &service)
    {
        const QJsonObject answer = service.call("POST", "/api/auth/login",
                                                {{"email", "demo@velko.example"}, {"password", "velko-demo-2026"}});
        QVERIFY2(answer.contains("token"), "demo sign-in failed");
        await(secure.setItem("token", answer["token"].toString()));
        await(secure.setItem("refresh_token", answer["refresh_token"].toString()));
        // toVariant() is used because QJsonValue::toString returns an empty string for a numeric
        // id. Going through QVariant turns 1 into "1".
        plain.setItemSync("tenant_id", answer["tenant_id"].toVariant().toString());
        plain.setItemSync("user_id", answer["user_id"].toVariant().toString());
    }
};

} // namespace

// init and cleanup give each test its own service process, so fault rules and the request log
// never carry over from one test to the next.
class TestTransport : public QObject
{
    Q_OBJECT

    std::unique_ptr<Service> m_service;

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<Service>();
        QVERIFY2(m_service->start(), "velko-service did not start");
    }

    // Resetting stops the process and removes its directory before the next test's init.
    void cleanup() { m_service.reset(); }

    // A valid token reads the profile on the first try, and no renewal is sent.
    void signedInReadSucceeds()
    {
        Session session(m_service->apiBase());
        session.signIn(*m_service);
        const ApiResult result = await(session.client->fetchWithAuth("/auth/profile"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.data.isObject());
        QCOMPARE(m_service->count("POST /api/auth/refresh"), 0);
    }

    // Five refusals at once share one renewal, and each request is sent again once.
    void burstOfRefusalsSharesOneRenewal()
    {
        Session session(m_service->apiBase());
        session.signIn(*m_service);
        const QString before = session.token();
        // count 5 refuses exactly the five reads below, after a 200 ms stall each, so every resend
        // after the renewal gets through.
        m_service->arm({{"path", "/api/auth/profile"}, {"method", "GET"}, {"count", 5}, {"status", 401},
                        {"stall_ms", 200}, {"detail", "Invalid token"}});
        // The renewal is slow enough that every refusal arrives while it runs.
        m_service->arm({{"path", "/api/auth/refresh"}, {"stall_ms", 300}});

        // One slot per read. A slot stays empty until its task finishes.
        std::vector<std::optional<ApiResult>> results(5);
        // QCoro::connect calls back only while the context lives. Declared after results, the
        // context is destroyed first, so no callback can write into a slot that is gone.
        QObject context;
        // All five reads start without awaiting, so they are out at the same time.
        for (auto &slot : results)
            QCoro::connect(session.client->fetchWithAuth("/auth/profile"), &context,
                           [&slot](ApiResult result) { slot = std::move(result); });
        QVERIFY(QTest::qWaitFor([&] {
            return std::all_of(results.begin(), results.end(), [](const auto &r) { return r.has_value(); });
        }, 15000));
        for (const auto &result : results)
            QVERIFY2(result->ok, qPrintable(result->error));

        QVERIFY(m_service->countSettles("POST /api/auth/refresh", 1));
        QVERIFY(m_service->countSettles("GET /api/auth/profile 401", 5));
        // In total: one renewal, five refusals and five successful resends of the same reads.
        QVERIFY(m_service->countSettles("GET /api/auth/profile 200", 5));
        QVERIFY(session.token() != before);
    }

    // lifeLeft is milliseconds from now until the stored expiry. Renewal happens at 4 minutes left
    // and for an expired token, but not at 6 minutes, so the threshold lies between 4 and 6
    // minutes.
    void nearExpiryRenewsBeforeSending_data()
    {
        QTest::addColumn<qint64>("lifeLeft");
        QTest::addColumn<int>("renewals");
        QTest::newRow("4 minutes left") << 4 * kMinute << 1;
        QTest::newRow("6 minutes left") << 6 * kMinute << 0;
        QTest::newRow("already expired") << -kMinute << 1;
    }

    void nearExpiryRenewsBeforeSending()
    {
        QFETCH(qint64, lifeLeft);
        QFETCH(int, renewals);
        Session session(m_service->apiBase());
        session.signIn(*m_service);
        const QString before = session.token();
        // Overwrites the expiry that sign-in left, as a millisecond timestamp string. The client
        // reads it before sending.
        session.plain.setItemSync("token_expires_at", QString::number(QDateTime::currentMSecsSinceEpoch() + lifeLeft));

        const ApiResult result = await(session.client->fetchWithAuth("/auth/profile"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(m_service->countSettles("POST /api/auth/refresh", renewals));
        // The token changes exactly when a renewal was expected.
        QCOMPARE(session.token() != before, renewals > 0);
        // The renewal happened before sending: the service never refused anything.
        QCOMPARE(m_service->count("GET /api/auth/profile 401"), 0);
    }

    void renewalArmsTimerAtThreeQuartersOfLife()
    {
        Session session(m_service->apiBase());
        session.signIn(*m_service);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A fixed clock makes the numbers exact: expiry is now + 3600000 ms, and the timer is set
        // to three quarters of that, 2700000 ms.
        session.client->setClock([now] { return now; });

        // The service issues tokens for 3600 s.
        const QString token = await(session.client->refreshAccessToken());
        QVERIFY(!token.isEmpty());
        QCOMPARE(session.plain.getItemSync("token_expires_at"), QString::number(now + 3600 * 1000));
        QVERIFY(session.client->refreshTimerActive());
        QCOMPARE(session.client->refreshTimerInterval(), 2700000);

        // After an expiry of 0 is stored, scheduling leaves the timer stopped.
        session.client->storeTokenExpiry(0);
        session.client->scheduleTokenRefresh();
        QVERIFY(!session.client->refreshTimerActive());
    }

    void renewalTimerRenewsAndRearms()
    {
        Session session(m_service->apiBase());
        session.signIn(*m_service);
        const QString before = session.token();
        // An expiry 400 ms ahead gives a timer of at most 300 ms (three quarters of 400, less any
        // time already passed), so the timer itself fires the renewal.
        session.plain.setItemSync("token_expires_at", QString::number(QDateTime::currentMSecsSinceEpoch() + 400));
        session.client->scheduleTokenRefresh();
        QVERIFY(session.client->refreshTimerInterval() <= 300);

        QVERIFY(QTest::qWaitFor([&] { return session.token() != before; }, 5000));
        QVERIFY(m_service->countSettles("POST /api/auth/refresh", 1));
        QVERIFY(session.client->refreshTimerActive());
        // The new token lives 3600 s, so the timer is rearmed near 2700000 ms. The 10 s margin
        // covers time that passed during the test.
        QVERIFY(session.client->refreshTimerInterval() > 2690000);
    }

    void rawAnswerCarriesStatusAndBody()
    {
        Session session(m_service->apiBase());
        session.signIn(*m_service);
        // The raw form returns status, content type and the unparsed body alongside the usual
        // result.
        const ApiClient::RawResponse raw = await(session.client->fetchRawWithAuth("/auth/profile", {}));
        QVERIFY2(raw.result.ok, qPrintable(raw.result.error));
        QCOMPARE(raw.status, 200);
        QVERIFY(raw.contentType.contains("application/json"));
        QVERIFY(QJsonDocument::fromJson(raw.body).isObject());

        // count 2 covers exactly the two reads below. The detail becomes the client's error text.
        m_service->arm({{"path", "/api/auth/profile"}, {"count", 2}, {"status", 404}, {"detail", "Not found"}});
        ApiClient::Request nullOn404;
        // With nullOn404 set, a 404 becomes success with null data instead of a failure.
        nullOn404.nullOn404 = true;
        const ApiResult missing = await(session.client->fetchWithAuth("/auth/profile", nullOn404));
        QVERIFY(missing.ok);
        QVERIFY(missing.data.isNull());
        const ApiClient::RawResponse failed = await(session.client->fetchRawWithAuth("/auth/profile", {}));
        QVERIFY(!failed.result.ok);
        // The service's detail passes through the client's message mapping for the "da" locale, so
        // the test compares with that function's output, not with a literal.
        QCOMPARE(failed.result.error, i18n::mapErrorMessage("Not found", u"da"));
    }

    // GET is sent four times (once plus three retries), while POST and PATCH are sent only once.
    // count 10 exceeds any of these, so every attempt is refused.
    void serverFaultsRetryOnlyIdempotentMethods_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("sends");
        QTest::newRow("GET") << QByteArray("GET") << "/auth/profile" << 4;
        QTest::newRow("POST") << QByteArray("POST") << "/auth/password" << 1;
        QTest::newRow("PATCH") << QByteArray("PATCH") << "/auth/profile" << 1;
    }

    void serverFaultsRetryOnlyIdempotentMethods()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, sends);
        Session session(m_service->apiBase());
        session.signIn(*m_service);
        // The service sees the full path, so the rule gets the "/api" prefix while the client is
        // given the relative path.
        m_service->arm({{"path", QString("/api" + path)}, {"method", QString::fromLatin1(method)}, {"count", 10},
                        {"status", 503}, {"detail", "Service Unavailable"}});

        ApiClient::Request request;
        request.method = method;
        if (method != "GET")
            request.body = "{}";
        const ApiResult result = await(session.client->fetchWithAuth(path, request));
        QVERIFY(!result.ok);
        // A 503 that persists becomes the service_unavailable message and a Service failure.
        QCOMPARE(result.error, i18n::getErrorMessage("service_unavailable", u"da"));
        QCOMPARE(result.failure, ApiResult::Failure::Service);
        QVERIFY(m_service->countSettles(QString::fromLatin1(method) + " /api" + path + " 503", sends));
    }

    // Posts are sent once, within a time limit whose text says whether an upload ran out.
    void postRunsOutOfTime_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("json") << "json" << "Anmodningen udløb. Prøv igen.";
        QTest::newRow("form") << "form"
                              << "Upload tager for lang tid (timeout efter 5 minutter). Prøv igen med mindre filer eller "
                                 "tjek din internetforbindelse.";
        QTest::newRow("raw") << "raw"
                             << "Upload tager for lang tid (timeout efter 5 minutter). Prøv igen med mindre filer eller "
                                "tjek din internetforbindelse.";
    }

    // The server never answers, so only the client's post time limits can end the request. The
    // bound on elapsed time shows that no waiting retry followed, and one received request shows
    // the post was sent once.
    void postRunsOutOfTime()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        ScriptedServer silent([](const auto &) { return QByteArray(); });
        Session session(silent.apiBase());
        session.client->setPostTimeouts(std::chrono::milliseconds(200), std::chrono::milliseconds(300));

        ApiClient::PostOptions options;
        // form is a builder, not a finished multipart. refusedUploadRenewsAndSendsAgain counts how
        // often the client calls it.
        if (kind == "form")
            options.form = [] {
                auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
                QHttpPart part;
                part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"file\"; filename=\"a.txt\"");
                part.setBody("hello");
                form->append(part);
                return form;
            };
        else if (kind == "raw")
            options.raw = QByteArray("raw bytes");
        QElapsedTimer clock;
        clock.start();
        const ApiResult result = await(session.client->post("/documents/upload", QJsonObject{{"a", 1}}, options));
        QCOMPARE(result.error, text);
        QCOMPARE(result.failure, ApiResult::Failure::Timeout);
        QVERIFY(clock.elapsed() < 1400);
        QCOMPARE(silent.received.size(), 1);
    }

    // A refused upload renews once and sends a freshly built form again.
    void refusedUploadRenewsAndSendsAgain()
    {
        int uploads = 0;
        ScriptedServer service([&uploads](const ScriptedServer::Received &request) {
            // Any renewal succeeds and returns a new token pair.
            if (request.head.startsWith("POST /api/auth/refresh "))
                return ScriptedServer::answer(200, R"({"token":"vka_renewed","refresh_token":"vkr_next"})");
            const bool renewed = request.head.contains("Bearer vka_renewed");
            // An upload is accepted only with the renewed token and the whole 4096-byte part. A
            // resend that lacks either is refused again.
            const bool whole = request.body.contains(QByteArray(4096, 'x'));
            ++uploads;
            return renewed && whole ? ScriptedServer::answer(200, R"({"detail":"stored"})")
                                    : ScriptedServer::answer(401, R"({"detail":"Invalid token"})");
        });
        Session session(service.apiBase());
        // Tokens are set directly because this scripted server has no sign-in.
        await(session.secure.setItem("token", "vka_old"));
        await(session.secure.setItem("refresh_token", "vkr_first"));

        int built = 0;
        qint64 sent = 0;
        ApiClient::PostOptions options;
        // built counts form builds: one for the refused send and one for the resend.
        options.form = [&built] {
            ++built;
            auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"file\"; filename=\"a.txt\"");
            part.setBody(QByteArray(4096, 'x'));
            form->append(part);
            return form;
        };
        // max keeps the highest progress reported across both sends.
        options.onUploadProgress = [&sent](qint64 done, qint64) { sent = std::max(sent, done); };
        const ApiResult result = await(session.client->post("/documents/upload", {}, options));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.data.toObject().value("detail").toString(), QString("stored"));
        QCOMPARE(built, 2);
        QCOMPARE(uploads, 2);
        QVERIFY(sent >= 4096);
        QCOMPARE(session.token(), QString("vka_renewed"));
        // The refresh token is replaced by the one from the renewal answer.
        QCOMPARE(session.refreshToken(), QString("vkr_next"));
    }

    void streamReadsPayloadsUntilItsEnd_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("breaksOff");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("metadata");
        // Wraps a body either with Content-Length or as one chunk without the closing zero-length
        // chunk. In the chunked case the body is unfinished until the connection closes; a 20-byte
        // body gets the size line "14".
        const auto stream = [](const QByteArray &body, bool chunked = false) -> QByteArray {
            if (chunked)
                return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
                       + QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
            return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        };
        // A comment line starting with ":" and a metadata payload sit between the two tokens.
        // Neither reaches onToken.
        const QByteArray twoTokens = "data: {\"token\":\"Hej\"}\n: comment\ndata: {\"metadata\":{\"id\":\"7\"}}\n"
                                     "data: {\"token\":\" med\"}\n";
        // Tokens after [DONE] are ignored: "late" is not delivered.
        QTest::newRow("done") << stream(twoTokens + "data: [DONE]\ndata: {\"token\":\"late\"}\n") << false << ""
                              << QStringList{"Hej", " med"} << R"({"id":"7"})";
        // A body that simply ends without [DONE] still counts as success.
        QTest::newRow("body ends without done") << stream(twoTokens) << false << "" << QStringList{"Hej", " med"}
                                                << R"({"id":"7"})";
        // With CRLF line endings, the error payload ends the stream with its text as the error,
        // after the token before it was delivered.
        QTest::newRow("error payload") << stream("data: {\"token\":\"Hej\"}\r\ndata: {\"error\":\"Model busy\"}\r\n")
                                       << false << "Model busy" << QStringList{"Hej"} << "";
        // Closing mid-chunk gives the network_error message even though both tokens were already
        // delivered.
        QTest::newRow("connection breaks off") << stream(twoTokens, true) << true
                                               << i18n::getErrorMessage("network_error", u"da")
                                               << QStringList{"Hej", " med"} << "";
        // A non-success status gives "Stream request failed: 500" and no tokens.
        QTest::newRow("failure status") << ScriptedServer::answer(500, R"({"detail":"boom"})") << false
                                        << "Stream request failed: 500" << QStringList{} << "";
    }

    void streamReadsPayloadsUntilItsEnd()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, breaksOff);
        QFETCH(QString, error);
        QFETCH(QStringList, tokens);
        QFETCH(QString, metadata);
        // Every request gets the same row's response.
        ScriptedServer service([&](const auto &) { return answer; });
        service.closeAfterReply = breaksOff;
        Session session(service.apiBase());
        await(session.secure.setItem("token", "vka_t"));

        QStringList received;
        EventStreamParser::Handlers handlers;
        handlers.onToken = [&](const QString &token) { received.append(token); };
        const ApiResult result = await(session.client->streamWithAuth("/chat/stream", QJsonObject{{"q", "hi"}}, handlers));
        QCOMPARE(result.error, error);
        QCOMPARE(result.ok, error.isEmpty());
        QCOMPARE(received, tokens);
        if (!metadata.isEmpty())
            QCOMPARE(result.data.toObject(), QJsonDocument::fromJson(metadata.toUtf8()).object());
        QCOMPARE(service.received.size(), 1);
        // Lowercased, so the checks ignore header name case. The token value is already lowercase.
        const QByteArray head = service.received.first().head.toLower();
        QVERIFY(head.startsWith("post /api/chat/stream "));
        QVERIFY(head.contains("accept: text/event-stream"));
        QVERIFY(head.contains("authorization: bearer vka_t"));
    }

    // A stream is read as it arrives, and stopping it ends the wait at once.
    void streamStopsWhenAborted()
    {
        // The stream sends one token and then neither finishes nor closes, so only the abort can
        // end it.
        ScriptedServer service([](const auto &) -> QByteArray {
            const QByteArray body = "data: {\"token\":\"Hej\"}\n";
            return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
                   + QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
        });
        Session session(service.apiBase());
        AbortController stop;
        EventStreamParser::Handlers handlers;
        int tokens = 0;
        handlers.onToken = [&](const QString &) {
            ++tokens;
            // The abort is queued with a zero timer, so it runs after this handler returns, on the
            // next turn of the event loop.
            QTimer::singleShot(0, &stop, &AbortController::abort);
        };
        QElapsedTimer clock;
        clock.start();
        const ApiResult result = await(session.client->streamWithAuth("/chat/stream", QJsonObject{}, handlers, &stop));
        QVERIFY(!result.ok);
        QCOMPARE(result.failure, ApiResult::Failure::Aborted);
        // No token arrives after the abort.
        QCOMPARE(tokens, 1);
        QVERIFY(clock.elapsed() < 5000);
    }

    // Stopping a read ends it at once, also between retries, and it is not sent again.
    void abortedReadIsNotRetried()
    {
        Session session(m_service->apiBase());
        session.signIn(*m_service);
        // A 2 s retry pause means the abort at 300 ms lands between profile retries. The tenant
        // read stalls for 3 s, so its abort lands while the request is out.
        session.client->setRetryPauseBase(std::chrono::milliseconds(2000));
        m_service->arm({{"path", "/api/auth/profile"}, {"count", 4}, {"status", 503}});
        m_service->arm({{"path", "/api/auth/tenant"}, {"stall_ms", 3000}});

        // Each path gets its own controller, aborted 300 ms after the read starts. Both reads must
        // end well under the retry pause and the stall.
        for (const QString path : {"/auth/profile", "/auth/tenant"}) {
            AbortController stop;
            ApiClient::Request request;
            request.abort = &stop;
            QTimer::singleShot(300, &stop, &AbortController::abort);
            QElapsedTimer clock;
            clock.start();
            const ApiResult result = await(session.client->fetchWithAuth(path, request));
            QCOMPARE(result.failure, ApiResult::Failure::Aborted);
            QVERIFY2(clock.elapsed() < 1500, qPrintable(path));
        }
        // Exactly one profile send: the abort during the pause stopped every retry.
        QVERIFY(m_service->countSettles("GET /api/auth/profile 503", 1));
    }

    // Shutting down with requests out must neither crash nor leave them to touch the client.
    void clientGoesAwayWithRequestsOut()
    {
        // Declared before the session, so the manager outlives the client that uses it.
        SentPaths network;
        Session session(m_service->apiBase());
        // Set before sign-in, which goes through Service::call, so paths records only the client's
        // own requests.
        session.client->setNetworkAccessManager(&network);
        session.signIn(*m_service);
        // Both reads are refused after 300 ms, and the renewal they trigger stalls for another 300
        // ms.
        m_service->arm({{"path", "/api/auth/profile"}, {"count", 2}, {"stall_ms", 300}, {"status", 401}});
        m_service->arm({{"path", "/api/auth/refresh"}, {"stall_ms", 300}});
        QObject context;
        QList<ApiResult> profiles;
        std::optional<ApiResult> stream;
        for (int i = 0; i < 2; ++i)
            QCoro::connect(session.client->fetchWithAuth("/auth/profile"), &context,
                           [&profiles](ApiResult r) { profiles.append(r); });
        QCoro::connect(session.client->streamWithAuth("/chat/stream", QJsonObject{}, {}), &context,
                       [&stream](ApiResult r) { stream = r; });
        // The refusals are in and the renewal is out (it stalls on the service).
        QTRY_VERIFY(network.paths.contains("/api/auth/refresh"));
        QVERIFY(profiles.isEmpty());
        // Destroys the client while two reads wait on the renewal and the stream is out.
        session.client.reset();
        // Every caller hears that its request ended, instead of waiting on a client that is
        // gone.
        QTRY_COMPARE(profiles.size(), 2);
        for (const ApiResult &r : std::as_const(profiles))
            QVERIFY2(!r.ok && r.failure != ApiResult::Failure::None, qPrintable(r.error));
        QTRY_VERIFY(stream.has_value());
        QVERIFY(!stream->ok);
        // The renewal's late answer starts nothing: the refused reads are not sent again.
        QVERIFY(m_service->countSettles("POST /api/auth/refresh", 1));
        // Without a status, the count matches both refused log lines. A resend would make it
        // three.
        QCOMPARE(m_service->count("GET /api/auth/profile"), 2);
    }

    void unreachableServiceIsANetworkFailure()
    {
        // Listening and then closing yields a port that has nothing on it now, so the connection
        // is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        Session session(QUrl(QString("http://127.0.0.1:%1/api").arg(port)));
        const ApiResult result = await(session.client->fetchWithAuth("/auth/profile"));
        QVERIFY(!result.ok);
        QCOMPARE(result.failure, ApiResult::Failure::Network);
        QCOMPARE(result.error, i18n::getErrorMessage("network_error", u"da"));
    }

    // Only the service's refusal ends the refresh token; failing to reach it does not.
    void renewalFailureKeepsOrRemovesRefreshToken_data()
    {
        // "refused" relies on the real service rejecting an unknown token. "error" arms a 500,
        // "unreachable" points at a closed port, and "stall" outlasts the 300 ms limit. kept says
        // whether the refresh token survives.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<RenewalFailure>("failure");
        QTest::addColumn<bool>("kept");
        QTest::newRow("refused") << "refused" << RenewalFailure::Refused << false;
        QTest::newRow("service error") << "error" << RenewalFailure::ErrorStatus << true;
        QTest::newRow("connection refused") << "unreachable" << RenewalFailure::ConnectionRefused << true;
        QTest::newRow("deadline") << "stall" << RenewalFailure::TimedOut << true;
    }

    void renewalFailureKeepsOrRemovesRefreshToken()
    {
        QFETCH(QString, fault);
        QFETCH(RenewalFailure, failure);
        QFETCH(bool, kept);
        QUrl base = m_service->apiBase();
        // Only the unreachable case moves to the closed port. The other cases keep the real
        // service's port.
        if (fault == "unreachable") {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            base.setPort(closed.serverPort());
            closed.close();
        }
        Session session(base);
        // 300 ms is shorter than the 2000 ms stall, so the stall case runs into the deadline.
        session.client->setRefreshTimeout(std::chrono::milliseconds(300));
        await(session.secure.setItem("refresh_token", "vkr_not-a-token"));
        // "refused": the service itself refuses the unknown token.
        if (fault == "error")
            m_service->arm({{"path", "/api/auth/refresh"}, {"status", 500}});
        else if (fault == "stall")
            m_service->arm({{"path", "/api/auth/refresh"}, {"stall_ms", 2000}});

        // Every failed renewal returns an empty token.
        QCOMPARE(await(session.client->refreshAccessToken()), QString());
        QCOMPARE(session.client->lastRenewalFailure(), failure);
        QCOMPARE(session.refreshToken().has_value(), kept);
    }

    void apiBaseOverride()
    {
        const struct
        {
            const char *text;
            const char *base; // empty: refused
        } cases[] = {
            {"https://api.example.com/api", "https://api.example.com/api"},
            {"https://api.example.com/api/", "https://api.example.com/api"},
            {"http://127.0.0.1:8000/api", "http://127.0.0.1:8000/api"},
            {"http://[::1]:8000/api", "http://[::1]:8000/api"},
            {"http://localhost:8000/api", "http://localhost:8000/api"},
            {"http://api.example.com/api", ""},
            {"http://127.0.0.1.example.com/api", ""},
            {"ftp://127.0.0.1/api", ""},
            {"https://user:pw@api.example.com/api", ""},
            {"https://api.example.com/api?x=1", ""},
            {"/api", ""},
            {"", ""},
        };
        for (const auto &c : cases) {
            const std::optional<QUrl> base = apiBaseFromText(c.text);
            // A refused case compares an empty QString with the empty expected text.
            QCOMPARE(base ? base->toString() : QString(), QString(c.base));
        }
    }

    // OperationCanceledError maps by the deadline flag: TimedOut when the deadline is set,
    // Cancelled when it is not. A closed remote host and a temporary network failure both map to
    // Offline.
    void renewalFailureForNetworkErrors()
    {
        using E = QNetworkReply::NetworkError;
        const struct
        {
            E error;
            bool deadline;
            RenewalFailure failure;
        } cases[] = {
            {E::OperationCanceledError, true, RenewalFailure::TimedOut},
            {E::OperationCanceledError, false, RenewalFailure::Cancelled},
            {E::TimeoutError, false, RenewalFailure::TimedOut},
            {E::HostNotFoundError, false, RenewalFailure::HostNotFound},
            {E::ConnectionRefusedError, false, RenewalFailure::ConnectionRefused},
            {E::RemoteHostClosedError, false, RenewalFailure::Offline},
            {E::TemporaryNetworkFailureError, false, RenewalFailure::Offline},
            {E::SslHandshakeFailedError, false, RenewalFailure::TlsFailure},
            {E::ProxyConnectionRefusedError, false, RenewalFailure::OtherSendFailure},
        };
        for (const auto &c : cases)
            QCOMPARE(renewalFailureForNetworkError(c.error, c.deadline), c.failure);
    }

    // A refusal that cannot be renewed ends the session but keeps the refresh token.
    void unrenewableRefusalClearsSessionKeepsRefreshToken()
    {
        Session session(m_service->apiBase());
        session.signIn(*m_service);
        bool handlerRan = false;
        bool clearedBeforeHandler = false;
        // Rebuild with a handler that checks the removal finished first.
        ApiClient::Config config;
        config.baseUrl = m_service->apiBase();
        config.storage = &session.plain;
        config.secureStorage = &session.secure;
        // The handler records whether the token and tenant were already gone when it ran.
        config.onUnauthorized = [&]() -> QCoro::Task<> {
            handlerRan = true;
            clearedBeforeHandler = !(co_await session.secure.getItem("token")).has_value()
                                   && !session.plain.getItemSync("tenant_id").has_value();
        };
        session.client = std::make_unique<ApiClient>(std::move(config));
        session.client->setRefreshTimeout(std::chrono::milliseconds(300));
        m_service->arm({{"path", "/api/auth/profile"}, {"status", 401}, {"detail", "Invalid token"}});
        // The renewal stalls 2000 ms against a 300 ms limit, so it fails by deadline, and the
        // refusal cannot be renewed.
        m_service->arm({{"path", "/api/auth/refresh"}, {"stall_ms", 2000}});

        const ApiResult result = await(session.client->fetchWithAuth("/auth/profile"));
        // The service's detail becomes the error text of an Unauthorized failure.
        QCOMPARE(result.error, QString("Invalid token"));
        QCOMPARE(result.failure, ApiResult::Failure::Unauthorized);
        QVERIFY(handlerRan);
        QVERIFY(clearedBeforeHandler);
        QVERIFY(!session.plain.getItemSync("user_id").has_value());
        QVERIFY(session.refreshToken().has_value());
    }

    void refusalAfterAnotherSignInAsksForRetry()
    {
        Session session(m_service->apiBase());
        session.signIn(*m_service);
        // With no refresh token the client cannot renew, so the refused read has to notice the
        // changed token instead.
        await(session.secure.removeItem("refresh_token"));
        m_service->arm({{"path", "/api/auth/profile"}, {"status", 401}, {"stall_ms", 300}});

        std::optional<ApiResult> result;
        QObject context;
        QCoro::connect(session.client->fetchWithAuth("/auth/profile"), &context,
                       [&](ApiResult r) { result = std::move(r); });
        // Another window signs in while the request is out.
        await(session.secure.setItem("token", "vka_from-another-sign-in"));
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        QCOMPARE(result->error, QString("Session restored - please retry request"));
        // The token from the other sign-in stays in place.
        QCOMPARE(session.token(), QString("vka_from-another-sign-in"));
    }

    void refusalAcrossLogoutDoesNotRenew()
    {
        Session session(m_service->apiBase());
        session.signIn(*m_service);
        m_service->arm({{"path", "/api/auth/profile"}, {"status", 401}, {"stall_ms", 300}});

        std::optional<ApiResult> result;
        QObject context;
        QCoro::connect(session.client->fetchWithAuth("/auth/profile"), &context,
                       [&](ApiResult r) { result = std::move(r); });
        // The short wait lets the read leave before logout begins.
        QTest::qWait(50);
        await(session.client->logout());
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        QCOMPARE(result->error, QString("Logout in progress"));
        // No renewal was tried, and logout removed the refresh token.
        QCOMPARE(m_service->count("POST /api/auth/refresh"), 0);
        QVERIFY(!session.refreshToken().has_value());
    }

    // The session belongs to the service: an address elsewhere gets none of it, and its
    // refusal does not end the session.
    void sessionHeadersStayOnTheServiceOrigin()
    {
        // A bare server that answers the first complete request with a 401 and closes. The
        // Content-Length of 17 matches the length of {"detail":"Nope"}.
        QTcpServer elsewhere;
        QVERIFY(elsewhere.listen(QHostAddress::LocalHost));
        QByteArray received;
        connect(&elsewhere, &QTcpServer::newConnection, [&] {
            QTcpSocket *socket = elsewhere.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, [&, socket] {
                received += socket->readAll();
                if (received.contains("\r\n\r\n")) {
                    socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 17\r\n\r\n{\"detail\":\"Nope\"}");
                    socket->disconnectFromHost();
                }
            });
        });
        Session session(m_service->apiBase());
        session.signIn(*m_service);
        // An absolute URL to another origin is given instead of a relative path. It is sent as
        // given, query included.
        const ApiResult result = await(session.client->fetchWithAuth(
            QString("http://127.0.0.1:%1/elsewhere?x=1").arg(elsewhere.serverPort())));
        QCOMPARE(result.error, QString("Nope"));
        QVERIFY(received.startsWith("GET /elsewhere?x=1 "));
        const QByteArray lower = received.toLower();
        // None of the three session headers went to the other origin.
        QVERIFY(!lower.contains("authorization:"));
        QVERIFY(!lower.contains("x-tenant-id:"));
        QVERIFY(!lower.contains("x-user-id:"));
        // The foreign 401 neither cleared the token nor started a renewal.
        QVERIFY(!session.token().isEmpty());
        QCOMPARE(m_service->count("POST /api/auth/refresh"), 0);
    }
};

// A QCoreApplication event loop is enough: the network, timers and processes need one, but no
// widgets are used.
QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
