// The catalogue's costs: reading a 10 000-mail list answer into the inbox's mails (the
// client's own code on an answer shaped like the service's), the client's own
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

#include "benchstats.h"
#include "api.h"
#include "awaittask.h"
#include "fakenetwork.h"
#include "listemail.h"
#include "responsebody.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

using namespace velko;
using namespace Qt::Literals::StringLiterals;

using bench::median;
using bench::percentile;
using bench::worst;

namespace {

// A GET /emails answer as velko-service writes it (every field of its list record), for
// `count` mails in threads of three.
QByteArray mailListAnswer(int count)
{
    // Every record carries the same full field set, with values varying by index so the reader
    // meets both values of each flag.
    QJsonArray emails;
    const QString snippet = u"Hej Søren, tak for et godt møde i går. Som aftalt sender jeg her overslaget på "
                            "den nye løsning, inklusive implementering og de første tre måneders drift. "_s;
    // The body is the snippet repeated three times.
    const QString body = snippet.repeated(3);
    for (int i = 0; i < count; ++i) {
        // i % 400 cycles through 400 senders, so 10 000 mails repeat each sender 25 times.
        const QString customer = u"kunde"_s + QString::number(i % 400) + u"@firma.dk"_s;
        emails.append(QJsonObject{
            {u"id"_s, QString::number(100000 + i)},
            {u"subject"_s, QString(u"Re: Tilbud på levering nr. "_s + QString::number(i))},
            {u"from_email"_s, customer},
            {u"from_name"_s, QString(u"Kunde Nummer "_s + QString::number(i % 400))},
            {u"to_email"_s, u"mikkel@holmogsoen.dk"_s},
            {u"to"_s, QJsonArray{u"mikkel@holmogsoen.dk"_s}},
            {u"cc"_s, QJsonArray{}},
            {u"body"_s, body},
            {u"received_at"_s, QString(u"2026-12-1"_s + QString::number(i % 10) + u"T08:15:00Z"_s)},
            {u"is_read"_s, i % 4 == 0},
            {u"has_draft"_s, i % 9 == 0},
            {u"is_replied"_s, false},
            {u"priority_level"_s, u"medium"_s},
            {u"priority_score"_s, 0.42},
            {u"labels"_s, QJsonArray{u"Kunde"_s, u"vip"_s}},
            {u"tags"_s, QJsonArray{u"vip"_s}},
            {u"summary"_s, QJsonValue::Null},
            {u"organization_id"_s, QJsonValue::Null},
            {u"provider"_s, u"gmail"_s},
            {u"thread_id"_s, QString::number(5000 + i / 3)},
            {u"thread_count"_s, 3},
            {u"last_message_direction"_s, u"incoming"_s},
            {u"direction"_s, u"incoming"_s},
            {u"message_type"_s, u"email"_s},
            {u"meeting_event_id"_s, QJsonValue::Null},
            {u"meeting_response_status"_s, QJsonValue::Null},
            {u"meeting_start"_s, QJsonValue::Null},
            {u"meeting_end"_s, QJsonValue::Null},
            {u"source_email"_s, u"mikkel@holmogsoen.dk"_s},
            {u"is_starred"_s, false},
            {u"folder"_s, u"inbox"_s},
            {u"category"_s, u"sales"_s},
            {u"integration_id"_s, u"1"_s},
            {u"snoozed_until"_s, QJsonValue::Null},
            {u"requires_response"_s, i % 5 == 0},
            {u"has_attachments"_s, i % 7 == 0},
            {u"snippet"_s, snippet},
        });
    }
    // Compact JSON with no indentation; its size is the MB figure that the decode line prints.
    return QJsonDocument(emails).toJson(QJsonDocument::Compact);
}

// What the client does with the answer: the transport reads the body, the inbox reads the
// mails (mail::readEmails, one ListEmail::fromJson each).
QList<mail::ListEmail> decode(const QByteArray &body)
{
    // The body first goes through successBodyValue as a 200 application/json answer, as the
    // transport reads it, before the inbox reader runs.
    return mail::readEmails(successBodyValue(200, "application/json", {}, body), false);
}

void benchDecode(int runs)
{
    // The body is built once, outside the timed loop, so only decoding is measured.
    const QByteArray body = mailListAnswer(10000);
    std::vector<double> times;
    qsizetype rows = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        // The row count is kept so the printout shows how many mails one decode produced.
        rows = decode(body).size();
        // Nanoseconds become milliseconds: 123 456 789 ns records 123.5 ms.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("decode 10000-mail list answer (%.1f MB) into list mails: median %.1f ms over %d runs (%lld mails)  [target < 150 ms]\n",
                double(body.size()) / 1e6, median(times), runs, static_cast<long long>(rows));
}

// Everything the client does for a request except the network: session read, headers,
// bookkeeping, the answer's reading.
void benchClientOverhead(int runs)
{
    constexpr int Requests = 1000;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        // Stores, client and fake network are rebuilt for each run, so no state carries over
        // between runs. The token is written first so that each request finds a session.
        LocalStore plain(u":memory:"_s);
        SecureStore secure(std::make_unique<MemorySecretBackend>());
        test::await(secure.setItem(StorageKeys::TOKEN, u"bench-token"_s));
        ApiClient client({QUrl(u"https://api.example.test/api"_s), &plain, &secure, {}, {}});
        test::FakeNetwork network;
        // Every request gets the same small 200 answer straight away, so the time measured is the
        // client's own work.
        network.respond = [](const test::RecordedRequest &) {
            return test::FakeAnswer{200, R"({"id":"1","subject":"Hej","snippet":"Kort tekst"})"};
        };
        client.setNetworkAccessManager(&network);
        Api api(client);
        int done = 0;
        QObject context;
        QElapsedTimer timer;
        timer.start();
        // All 1000 requests are started before any answer is handled. The completions are counted
        // as the event loop delivers them. The run's time is recorded once the wait returns.
        for (int i = 0; i < Requests; ++i)
            QCoro::connect(api.getEmail(QString::number(i)), &context, [&done](const ApiResult &) { ++done; });
        (void)QTest::qWaitFor([&] { return done == Requests; }, 60000);
        // Total milliseconds divided by the request count: 250 ms over 1000 requests records 0.25
        // ms.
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
    // Port 0 leaves the port choice open. The origin actually used is read back from the service's
    // output, and the database lives in the temporary directory.
    service.start(QStringLiteral(VELKO_SERVICE), {u"--port"_s, u"0"_s, u"--db"_s, dir.filePath(u"bench.db"_s), u"--seed"_s,
                                                 u"demo"_s, u"--password-hash-cost"_s, u"fast"_s});
    static const QRegularExpression ready(u"listening on (http://127\\.0\\.0\\.1:\\d+)"_s);
    QString origin;
    QByteArray out;
    (void)QTest::qWaitFor([&] {
        // Output is accumulated because the listening line may arrive split over several reads.
        // The wait ends when it matches or the process stops, and gives up after 20 s.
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
    // Signs in once with the seeded account. The token and the tenant id from the answer go into
    // the stores that the client reads for later requests.
    const ApiResult login = test::await(api.login(u"demo@velko.example"_s, u"velko-demo-2026"_s));
    if (!login.ok) {
        std::printf("loopback: sign-in failed: %s\n", qPrintable(login.error));
        return;
    }
    test::await(secure.setItem(StorageKeys::TOKEN, login.data.toObject().value("token"_L1).toString()));
    const QJsonValue tenant = login.data.toObject().value("tenant_id"_L1);
    // tenant_id may arrive as a string or as a number; a number such as 7 is stored as "7".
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
                // Failures are counted and the first error text is kept, so a broken run still
                // prints its timing next to the cause.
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
    // From the median total: 400 ms for 1000 requests prints 0.40 ms per request and 2500 req/s.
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
    // Silences the client's own log categories so their output does not mix with the printed
    // figures.
    QLoggingCategory::setFilterRules(u"velko.*=false"_s);
    // Runs defaults to 5. A non-numeric argument, for which atoi gives 0, or any value below 1
    // becomes 1.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    benchDecode(runs);
    benchClientOverhead(runs);
    // Loopback uses at most 3 runs, each of 1000 requests against the real service.
    benchLoopback(std::min(runs, 3));
    return 0;
}
