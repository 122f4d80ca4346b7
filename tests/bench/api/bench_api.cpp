// The catalogue's costs: decoding a 10 000-mail list answer into rows, the client's own
// cost per request (against an in-process network that answers at once), and 1 000
// concurrent reads against velko-service on loopback. Prints figures; never fails.
//
// usage: bench_api [runs]

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "api.h"
#include "awaittask.h"
#include "fakenetwork.h"
#include "responsebody.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

using namespace velko;
using namespace Qt::Literals::StringLiterals;

namespace {

// What an inbox row needs of a mail.
struct MailRow
{
    QString id;
    QString threadId;
    QString sender;
    QString senderName;
    QString subject;
    QString snippet;
    QDateTime received;
    bool read = false;
    int attachments = 0;
};

QByteArray mailListAnswer(int count)
{
    QJsonArray emails;
    const QString snippet = u"Hej Søren, tak for et godt møde i går. Som aftalt sender jeg her overslaget på "
                            "den nye løsning, inklusive implementering og de første tre måneders drift. "
                            "Sig endelig til, hvis I har spørgsmål til økonomien eller tidsplanen. "_s
                                .repeated(3);
    for (int i = 0; i < count; ++i) {
        emails.append(QJsonObject{
            {u"id"_s, QString::number(100000 + i)},
            {u"thread_id"_s, QString(u"t-"_s + QString::number(i / 3))},
            {u"sender"_s, QString(u"kunde"_s + QString::number(i % 400) + u"@firma.dk"_s)},
            {u"sender_name"_s, QString(u"Kunde Nummer "_s + QString::number(i % 400))},
            {u"subject"_s, QString(u"Re: Tilbud på levering nr. "_s + QString::number(i))},
            {u"snippet"_s, snippet},
            {u"received_at"_s, QString(u"2026-12-1"_s + QString::number(i % 10) + u"T08:15:00Z"_s)},
            {u"is_read"_s, i % 4 == 0},
            {u"labels"_s, QJsonArray{u"inbox"_s, u"kunder"_s}},
            {u"attachments_count"_s, i % 7 == 0 ? 2 : 0},
            {u"priority"_s, u"normal"_s},
            {u"category"_s, u"sales"_s},
        });
    }
    return QJsonDocument(QJsonObject{{u"emails"_s, emails}, {u"total"_s, count}, {u"page"_s, 1}})
        .toJson(QJsonDocument::Compact);
}

std::vector<MailRow> decode(const QByteArray &body)
{
    const QJsonValue value = successBodyValue(200, "application/json", {}, body);
    const QJsonArray emails = value.toObject().value("emails"_L1).toArray();
    std::vector<MailRow> rows;
    rows.reserve(size_t(emails.size()));
    for (const QJsonValue &entry : emails) {
        const QJsonObject mail = entry.toObject();
        MailRow row;
        row.id = mail.value("id"_L1).toString();
        row.threadId = mail.value("thread_id"_L1).toString();
        row.sender = mail.value("sender"_L1).toString();
        row.senderName = mail.value("sender_name"_L1).toString();
        row.subject = mail.value("subject"_L1).toString();
        row.snippet = mail.value("snippet"_L1).toString();
        row.received = QDateTime::fromString(mail.value("received_at"_L1).toString(), Qt::ISODate);
        row.read = mail.value("is_read"_L1).toBool();
        row.attachments = mail.value("attachments_count"_L1).toInt();
        rows.push_back(std::move(row));
    }
    return rows;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void benchDecode(int runs)
{
    const QByteArray body = mailListAnswer(10000);
    std::vector<double> times;
    size_t rows = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        rows = decode(body).size();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("decode 10000-mail list answer (%.1f MB) into rows: median %.1f ms over %d runs (%zu rows)  [target < 150 ms]\n",
                double(body.size()) / 1e6, median(times), runs, rows);
}

// Everything the client does for a request except the network: session read, headers,
// bookkeeping, the answer's reading.
void benchClientOverhead(int runs)
{
    constexpr int Requests = 1000;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        LocalStore plain(u":memory:"_s);
        SecureStore secure(std::make_unique<MemorySecretBackend>());
        test::await(secure.setItem(StorageKeys::TOKEN, u"bench-token"_s));
        ApiClient client({QUrl(u"https://api.example.test/api"_s), &plain, &secure, {}, {}});
        test::FakeNetwork network;
        network.respond = [](const test::RecordedRequest &) {
            return test::FakeAnswer{200, R"({"id":"1","subject":"Hej","snippet":"Kort tekst"})"};
        };
        client.setNetworkAccessManager(&network);
        Api api(client);
        int done = 0;
        QObject context;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Requests; ++i)
            QCoro::connect(api.getEmail(QString::number(i)), &context, [&done](const ApiResult &) { ++done; });
        (void)QTest::qWaitFor([&] { return done == Requests; }, 60000);
        times.push_back(double(timer.nsecsElapsed()) / 1e6 / Requests);
        client.shutdown();
    }
    std::printf("client overhead per request (1000 at once, in-process network): median %.3f ms  [target < 1 ms]\n",
                median(times));
}

void benchLoopback(int runs)
{
#ifdef VELKO_SERVICE
    QTemporaryDir dir;
    QProcess service;
    service.start(QStringLiteral(VELKO_SERVICE), {u"--port"_s, u"0"_s, u"--db"_s, dir.filePath(u"bench.db"_s), u"--seed"_s,
                                                 u"demo"_s, u"--password-hash-cost"_s, u"fast"_s});
    static const QRegularExpression ready(u"listening on (http://127\\.0\\.0\\.1:\\d+)"_s);
    QString origin;
    QByteArray out;
    (void)QTest::qWaitFor([&] {
        out += service.readAllStandardOutput();
        const auto match = ready.match(QString::fromUtf8(out));
        if (match.hasMatch())
            origin = match.captured(1);
        return !origin.isEmpty() || service.state() == QProcess::NotRunning;
    }, 20000);
    if (origin.isEmpty()) {
        std::printf("loopback: velko-service did not start\n");
        return;
    }

    LocalStore plain(u":memory:"_s);
    SecureStore secure(std::make_unique<MemorySecretBackend>());
    ApiClient client({QUrl(origin + u"/api"_s), &plain, &secure, {}, {}});
    Api api(client);
    const ApiResult login = test::await(api.login(u"demo@velko.example"_s, u"velko-demo-2026"_s));
    if (!login.ok) {
        std::printf("loopback: sign-in failed: %s\n", qPrintable(login.error));
        return;
    }
    test::await(secure.setItem(StorageKeys::TOKEN, login.data.toObject().value("token"_L1).toString()));
    const QJsonValue tenant = login.data.toObject().value("tenant_id"_L1);
    plain.setItemSync(StorageKeys::TENANT_ID, tenant.isString() ? tenant.toString() : QString::number(tenant.toInteger()));

    constexpr int Requests = 1000;
    std::vector<double> totals;
    int failures = 0;
    QString firstFailure;
    for (int run = 0; run < runs; ++run) {
        int done = 0;
        QObject context;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Requests; ++i) {
            QCoro::connect(api.getUserProfile(), &context, [&](const ApiResult &result) {
                ++done;
                failures += result.ok ? 0 : 1;
                if (!result.ok && firstFailure.isEmpty())
                    firstFailure = result.error;
            });
        }
        (void)QTest::qWaitFor([&] { return done == Requests; }, 120000);
        totals.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    client.shutdown();
    service.terminate();
    service.waitForFinished(3000);
    if (!firstFailure.isEmpty())
        std::printf("loopback: first failure: %s\n", qPrintable(firstFailure));
    const double total = median(totals);
    std::printf("1000 concurrent profile reads on loopback: median %.0f ms in all, %.2f ms per request, %.0f req/s (%d failures)\n",
                total, total / Requests, Requests / (total / 1000.0), failures);
#else
    Q_UNUSED(runs);
    std::printf("loopback: built without velko-service\n");
#endif
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"velko.*=false"_s);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    benchDecode(runs);
    benchClientOverhead(runs);
    benchLoopback(std::min(runs, 3));
    return 0;
}
