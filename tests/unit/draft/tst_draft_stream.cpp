// streamDraft against an in-process service: the stream's tokens, revisions and statuses,
// the fallback only when no text arrived, partial text kept, stale generations and abort.

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "awaittask.h"
#include "fakenetwork.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"
#include "streamdraft.h"

using namespace velko;
using namespace velko::draft;
using test::FakeAnswer;
using test::RecordedRequest;

namespace {

// Same setup as the section editor tests, plus a tenant id. It is stored with setItemSync, so it
// needs no await.
struct Fixture
{
    LocalStore plain{QStringLiteral(":memory:")};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    ApiClient client{ApiClient::Config{QUrl(QStringLiteral("https://api.example.test/api")), &plain, &secure, {}, {}}};
    test::FakeNetwork network;
    Api api{client};
    FakeAnswer streamAnswer;
    // The default fallback answer carries text, an id and one tool flag. It lets rows that fall
    // back check all three.
    FakeAnswer fallbackAnswer{200, R"({"draft_text":"Hej fra reserven","draft_id":"d-9","faq_tool_used":true})"};

    Fixture()
    {
        client.setNetworkAccessManager(&network);
        test::await(secure.setItem(StorageKeys::TOKEN, QStringLiteral("access-1")));
        plain.setItemSync(StorageKeys::TENANT_ID, QStringLiteral("t-9"));
        // Requests to the stream path get streamAnswer; every other path, including the fallback,
        // gets fallbackAnswer.
        network.respond = [this](const RecordedRequest &request) {
            return request.url.path().endsWith("/generate-draft-stream") ? streamAnswer : fallbackAnswer;
        };
    }
    ~Fixture() { client.shutdown(); }

    // Returns the last path segment of each request in the order sent, which shows whether a
    // fallback request followed the stream.
    QStringList paths() const
    {
        QStringList list;
        for (const RecordedRequest &request : network.requests)
            list << request.url.path().section('/', -1);
        return list;
    }
};

// Any status other than 200 gets the "Error" reason phrase.
FakeAnswer eventStream(const QByteArray &body, int status = 200)
{
    return FakeAnswer{status, body, "text/event-stream", status == 200 ? "OK" : "Error"};
}

// The tone "default" is left out of the stream body but sent in the fallback body, as
// requestBodies checks.
DraftRequest replyRequest(const QString &tone = "default")
{
    DraftRequest request;
    request.action = "reply";
    request.tone = tone;
    request.context = QJsonObject{{"notes", "kort"}};
    request.replyMode = "reply_all";
    return request;
}

QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class TestDraftStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usedFallback");
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<QString>("draftId");
        QTest::addColumn<QStringList>("paths");
        const QStringList streamOnly{"generate-draft-stream"};
        const QStringList withFallback{"generate-draft-stream", "generate-draft"};
        // The blank line, the "event:" and ":" lines, and "data: not json" are all skipped. The
        // second metadata's draft_id 42 wins over the first and is read back as the string "42".
        // The token after [DONE] never reaches the text.
        QTest::newRow("tokens, metadata, done")
            << QByteArray("data: {\"status\":\"writing_draft\"}\n\ndata: {\"token\":\"Hej \"}\n"
                          "data: {\"token\":\"Bo\"}\nevent: ping\n: comment\ndata: not json\n"
                          "data: {\"metadata\":{\"draft_id\":1}}\ndata: {\"metadata\":{\"draft_id\":42}}\n"
                          "data: [DONE]\ndata: {\"token\":\"late\"}\n")
            << 200 << "Hej Bo" << false << false << "42" << streamOnly;
        QTest::newRow("only a revision") << QByteArray("data: {\"revision\":\"Kære Bo\"}\ndata: [DONE]\n") << 200
                                         << "Kære Bo" << false << false << "" << streamOnly;
        // A revision replaces the text gathered so far, and later tokens append to it: "Nyt" + "!"
        // gives "Nyt!".
        QTest::newRow("revision replaces tokens")
            << QByteArray("data: {\"token\":\"Udkast\"}\ndata: {\"revision\":\"Nyt\"}\ndata: {\"token\":\"!\"}\n")
            << 200 << "Nyt!" << false << false << "" << streamOnly;
        // The introductory line is removed, the four newlines become one blank line, and the
        // trailing space is trimmed.
        QTest::newRow("cleaned and trimmed")
            << QByteArray("data: {\"token\":\"Here is the rewritten version:\\n\\n\"}\n"
                          "data: {\"token\":\"Hej Bo\\n\\n\\n\\nTak \"}\ndata: [DONE]\n")
            << 200 << "Hej Bo\n\nTak" << false << false << "" << streamOnly;
        // An error after text keeps that text and sets interrupted, with no fallback request.
        QTest::newRow("error after text keeps the text")
            << QByteArray("data: {\"token\":\"Hej Bo,\"}\ndata: {\"error\":\"model overloaded\"}\n") << 200
            << "Hej Bo," << false << true << "" << streamOnly;
        // A status alone does not count as text, so this error happens before any text. It
        // triggers the generate-draft fallback, whose draft_text and draft_id become the result.
        QTest::newRow("error before text falls back")
            << QByteArray("data: {\"status\":\"reading_email\"}\ndata: {\"error\":\"model overloaded\"}\n") << 200
            << "Hej fra reserven" << true << false << "d-9" << withFallback;
        // A non-200 answer to the stream request also falls back.
        QTest::newRow("refused stream falls back") << QByteArray("{\"detail\":\"busy\"}") << 503
                                                   << "Hej fra reserven" << true << false << "d-9" << withFallback;
        // A stream that ends with no text is still a success, with empty text and no fallback.
        QTest::newRow("empty stream is no failure") << QByteArray("data: [DONE]\n") << 200 << "" << false << false
                                                    << "" << streamOnly;
    }
    void outcomes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, usedFallback);
        QFETCH(bool, interrupted);
        QFETCH(QString, draftId);
        QFETCH(QStringList, paths);
        Fixture f;
        f.streamAnswer = eventStream(body, status);
        const DraftResult result = test::await(streamDraft(f.api, "e-1", replyRequest(), {}));
        // ok() holds in every row, including the interrupted one and both fallback rows.
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.text, text);
        QCOMPARE(result.usedFallback, usedFallback);
        QCOMPARE(result.interrupted, interrupted);
        QCOMPARE(result.draftId(), draftId);
        QCOMPARE(f.paths(), paths);
        if (usedFallback) {
            // With a fallback, the fallback's JSON becomes the result metadata, so tool usage
            // comes from its faq_tool_used flag.
            QCOMPARE(result.fallbackResult, result.resultMetadata);
            QCOMPARE(result.toolUsage().used(), QStringList{"faq"});
        }
    }

    void requestBodies()
    {
        Fixture f;
        // A stream that fails before any text forces the fallback, so the stream body and the
        // fallback body can be compared in one run.
        f.streamAnswer = eventStream("data: {\"error\":\"down\"}\n");
        (void)test::await(streamDraft(f.api, "e-1", replyRequest(), {}));
        QCOMPARE(f.network.requests.size(), 2);
        const QJsonObject streamed = bodyOf(f.network.requests.at(0));
        QCOMPARE(streamed.value("tone").isUndefined(), true); // "default" is not sent
        QCOMPARE(streamed.value("reply_mode").toString(), "reply_all");
        QCOMPARE(streamed.value("context").toObject().value("notes").toString(), "kort");
        QCOMPARE(f.network.requests.at(0).headers.value("accept"), "text/event-stream");
        const QJsonObject fallback = bodyOf(f.network.requests.at(1));
        QCOMPARE(fallback.value("action").toString(), "reply");
        QCOMPARE(fallback.value("tone").toString(), "default");
        QCOMPARE(fallback.value("reply_mode").toString(), "reply_all");
        QCOMPARE(fallback.value("context"), streamed.value("context"));

        // A tone other than "default" is sent on the stream request.
        Fixture styled;
        styled.streamAnswer = eventStream("data: [DONE]\n");
        (void)test::await(streamDraft(styled.api, "e-1", replyRequest("style-7"), {}));
        QCOMPARE(bodyOf(styled.network.requests.at(0)).value("tone").toString(), "style-7");
    }

    void callbacksSeeCleanedTextAndStatuses()
    {
        Fixture f;
        // The last event carries both a status and a token. Both are handled: the status is
        // reported and " Bo" is appended.
        f.streamAnswer = eventStream("data: {\"status\":\"reading_email\"}\ndata: {\"token\":\"Emne: x\\n\"}\n"
                                     "data: {\"token\":\"Hej\"}\ndata: {\"status\":\"writing_draft\",\"token\":\" Bo\"}\n"
                                     "data: [DONE]\n");
        QStringList texts;
        QStringList statuses;
        StreamDraftOptions options;
        options.onText = [&texts](const QString &text) { texts << text; };
        options.onStatus = [&statuses](const QString &status) { statuses << status; };
        const DraftResult result = test::await(streamDraft(f.api, "e-1", replyRequest(), options));
        // onText receives the cleaned text. While only the "Emne:" line has arrived, the cleaned
        // text is empty, so the first call gets "".
        QCOMPARE(texts, (QStringList{"", "Hej", "Hej Bo"})); // the subject line is chatter
        QCOMPARE(statuses, (QStringList{"reading_email", "writing_draft"}));
        QCOMPARE(result.text, "Hej Bo");
    }

    // With an interval the text is shown at most once per interval, and the last text
    // always; the result is the same.
    void textIntervalThrottles()
    {
        Fixture f;
        QByteArray body;
        // Fifty identical tokens with a 10 s interval mean the stream ends long before a second
        // interval could pass. Only the first text, trimmed to "ord", and the final text are
        // delivered.
        for (int i = 0; i < 50; ++i)
            body += "data: {\"token\":\"ord \"}\n";
        body += "data: [DONE]\n";
        f.streamAnswer = eventStream(body);
        QStringList texts;
        StreamDraftOptions options;
        options.textIntervalMs = 10000;
        options.onText = [&texts](const QString &text) { texts << text; };
        const DraftResult result = test::await(streamDraft(f.api, "e-1", replyRequest(), options));
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.first(), "ord");
        QCOMPARE(texts.last(), result.text);
        // Throttling only limits the callbacks; the result still holds all 50 words, trimmed of
        // the last space.
        QCOMPARE(result.text, QString("ord ").repeated(50).trimmed());
    }

    void customFallbackReader()
    {
        Fixture f;
        // An empty 500 stream falls back at once. The custom reader then takes the text from
        // body.text instead of draft_text.
        f.streamAnswer = eventStream("", 500);
        f.fallbackAnswer.body = R"({"body":{"text":"Fra læseren"}})";
        StreamDraftOptions options;
        options.readFallback = [](const QJsonValue &answer) {
            return answer.toObject().value("body").toObject().value("text").toString();
        };
        const DraftResult result = test::await(streamDraft(f.api, "e-1", replyRequest(), options));
        QCOMPARE(result.text, "Fra læseren");
        QVERIFY(result.usedFallback);
    }

    void failedFallbackReportsTheError()
    {
        Fixture f;
        f.streamAnswer = eventStream("", 500);
        // When both the stream and the fallback fail, the result is not ok and not aborted,
        // carries an error and has empty text.
        f.fallbackAnswer = FakeAnswer{500, R"({"detail":"AI unavailable"})", "application/json", "Error"};
        const DraftResult result = test::await(streamDraft(f.api, "e-1", replyRequest(), {}));
        QVERIFY(!result.ok());
        QVERIFY(!result.aborted);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(result.text, "");
    }

    // A newer generation started after the first token: this one writes nothing more and
    // asks no fallback.
    void staleGenerationWritesNothing()
    {
        // onText marks the run stale on its first call. After that, " tekst" is not appended, the
        // status is not reported, and the result stays "Gammel".
        Fixture f;
        f.streamAnswer = eventStream("data: {\"token\":\"Gammel\"}\ndata: {\"token\":\" tekst\"}\n"
                                     "data: {\"status\":\"writing_draft\"}\ndata: [DONE]\n");
        bool stale = false;
        QStringList texts;
        int statuses = 0;
        StreamDraftOptions options;
        options.isStale = [&stale] { return stale; };
        options.onText = [&](const QString &text) {
            texts << text;
            stale = true;
        };
        options.onStatus = [&statuses](const QString &) { ++statuses; };
        const DraftResult result = test::await(streamDraft(f.api, "e-1", replyRequest(), options));
        QCOMPARE(texts, QStringList{"Gammel"});
        QCOMPARE(statuses, 0);
        QCOMPARE(result.text, "Gammel");

        Fixture failing;
        failing.streamAnswer = eventStream("data: {\"error\":\"down\"}\n");
        StreamDraftOptions staleOptions;
        // Stale from the start, a stream error sends no fallback request, so only the stream path
        // appears.
        staleOptions.isStale = [] { return true; };
        (void)test::await(streamDraft(failing.api, "e-1", replyRequest(), staleOptions));
        QCOMPARE(failing.paths(), QStringList{"generate-draft-stream"});
    }

    void abortPassesThrough()
    {
        Fixture f;
        // The answer is held back 200 ms. The abort at 20 ms therefore lands before any text, and
        // the result is aborted with no fallback request.
        f.streamAnswer = eventStream("data: {\"token\":\"Hej\"}\ndata: [DONE]\n");
        f.streamAnswer.delayMs = 200;
        AbortController abort;
        StreamDraftOptions options;
        options.abort = &abort;
        QTimer::singleShot(20, &abort, &AbortController::abort);
        const DraftResult result = test::await(streamDraft(f.api, "e-1", replyRequest(), options));
        QVERIFY(result.aborted);
        QVERIFY(!result.usedFallback);
        QCOMPARE(f.paths(), QStringList{"generate-draft-stream"});
    }
};

QTEST_MAIN(TestDraftStream)
#include "tst_draft_stream.moc"
