// Section operations over the history: the streamed section stays one section while it is
// written, the result is pushed with its action, partial text survives a broken stream,
// nothing changes when no text came, and one operation runs at a time.

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include "awaittask.h"
#include "draftsections.h"
#include "fakenetwork.h"
#include "sectioneditor.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

using namespace velko;
using namespace velko::draft;
using test::FakeAnswer;
using test::RecordedRequest;

namespace {

// The draft splits into three sections: "Hej Bo," at index 0, "Gammelt afsnit." at index 1 and
// "Mvh Anna" at index 2. Most operations below target index 1.
const QString Draft = "Hej Bo,\n\nGammelt afsnit.\n\nMvh Anna";

// Members are built in declaration order, and that order is required: client needs plain and
// secure, api needs client, and editor needs api and history. Each test builds its own Fixture, so
// no state leaks between rows.
struct Fixture
{
    LocalStore plain{QStringLiteral(":memory:")};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    ApiClient client{ApiClient::Config{QUrl(QStringLiteral("https://api.example.test/api")), &plain, &secure, {}, {}}};
    test::FakeNetwork network;
    Api api{client};
    DraftHistory history;
    SectionEditor editor{api, history};
    FakeAnswer answer;
    QStringList liveTexts;

    Fixture()
    {
        // Sends every request of the client to the fake network instead of a real one. This must
        // happen before any operation starts.
        client.setNetworkAccessManager(&network);
        // await blocks until the asynchronous secure write finishes, so the token is stored before
        // the first request.
        test::await(secure.setItem(StorageKeys::TOKEN, QStringLiteral("access-1")));
        // The lambda reads answer when each request arrives, not when it is set up. Tests can
        // therefore assign f.answer after construction, as long as they do it before starting an
        // operation.
        network.respond = [this](const RecordedRequest &) { return answer; };
        // This reset gives the history one starting snapshot. Later tests read it back as a single
        // snapshot with action "initial".
        history.reset(Draft);
        // Live text is only recorded while busy. The final text written after the operation ends
        // is therefore not part of the three-section check in outcomes.
        QObject::connect(&editor, &SectionEditor::liveTextChanged, &editor, [this] {
            if (editor.busy())
                liveTexts << editor.liveText();
        });
    }
    ~Fixture() { client.shutdown(); }
    // QTRY_VERIFY keeps running the event loop until the editor is idle or the macro's timeout
    // passes. This lets the fake network deliver the stream.
    void waitIdle() { QTRY_VERIFY(!editor.busy()); }
};

// Wraps a body as a successful text/event-stream answer.
FakeAnswer stream(const QByteArray &body)
{
    return FakeAnswer{200, body, "text/event-stream", "OK", 10};
}

} // namespace

class TestDraftSectionEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<bool>("refine");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lastAction");
        QTest::addColumn<bool>("error");
        // The finished text is written as streamed. Its blank line leaves four sections in the
        // final history, while each live text seen during the stream still splits into three.
        QTest::newRow("regenerate") << false
                                    << QByteArray("data: {\"token\":\"Første.\\n\\n\"}\ndata: {\"token\":\"Anden.\"}\n"
                                                  "data: [DONE]\n")
                                    << "Hej Bo,\n\nFørste.\n\nAnden.\n\nMvh Anna" << "regenerate_section" << false;
        // The refined token's leading and trailing spaces are trimmed before it replaces section
        // 1.
        QTest::newRow("refine") << true << QByteArray("data: {\"token\":\"  Nyt afsnit. \"}\ndata: [DONE]\n")
                                << "Hej Bo,\n\nNyt afsnit.\n\nMvh Anna" << "refine_section" << false;
        // The partial text is kept, and its "\n\n" is collapsed to "\n" so it stays one section.
        // It is still pushed as regenerate_section, and an error is reported.
        QTest::newRow("broken after text keeps it as one section")
            << false << QByteArray("data: {\"token\":\"Første.\\n\\nAnd\"}\ndata: {\"error\":\"cut\"}\n")
            << "Hej Bo,\n\nFørste.\nAnd\n\nMvh Anna" << "regenerate_section" << true;
        // No token arrived, so nothing is pushed: the text stays Draft, the last snapshot is still
        // the one from reset, and only the error is set.
        QTest::newRow("broken before text changes nothing")
            << true << QByteArray("data: {\"error\":\"cut\"}\n") << Draft << "initial" << true;
    }
    void outcomes()
    {
        QFETCH(bool, refine);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(QString, lastAction);
        QFETCH(bool, error);
        Fixture f;
        f.answer = stream(body);
        const QJsonObject extra{{"tone", "formal"}};
        // Both calls take the email id, the section index and extra fields; refine also takes an
        // instruction. Each returns true when the operation has started.
        QVERIFY(refine ? f.editor.refine("e-1", 1, "kortere", extra) : f.editor.regenerate("e-1", 1, extra));
        // Busy is already true before any event is processed, so the operation runs asynchronously
        // and finishes only inside waitIdle.
        QVERIFY(f.editor.busy());
        QCOMPARE(f.editor.activeSection(), 1);
        f.waitIdle();
        QCOMPARE(f.history.text(), text);
        QCOMPARE(f.history.snapshots().last().action, lastAction);
        QCOMPARE(!f.editor.error().isEmpty(), error);
        // Every live text seen while busy must split into exactly three sections, however many
        // blank lines the stream carried.
        for (const QString &live : std::as_const(f.liveTexts))
            QCOMPARE(splitSections(live).size(), 3);

        // before and after hold the neighbouring sections and old_section holds the targeted one.
        // The extra object's fields are merged into the same body.
        const RecordedRequest &request = f.network.requests.at(0);
        QCOMPARE(request.url.path(), refine ? "/api/emails/e-1/refine-section-stream" : "/api/emails/e-1/regenerate-section-stream");
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(sent.value("before").toString(), "Hej Bo,");
        QCOMPARE(sent.value("after").toString(), "Mvh Anna");
        QCOMPARE(sent.value("old_section").toString(), "Gammelt afsnit.");
        QCOMPARE(sent.value("tone").toString(), "formal");
        // A regenerate request has either no instruction or an empty one.
        QCOMPARE(sent.value("instruction").toString(), refine ? "kortere" : "");
    }

    // While the regenerate of section 0 runs, a second regenerate, a refine and a delete all
    // return false and send nothing. Only the first request reaches the network, and its text
    // replaces section 0.
    void oneOperationAtATime()
    {
        Fixture f;
        f.answer = stream("data: {\"token\":\"Nyt.\"}\ndata: [DONE]\n");
        QVERIFY(f.editor.regenerate("e-1", 0));
        QVERIFY(!f.editor.regenerate("e-1", 2));
        QVERIFY(!f.editor.refine("e-1", 1, "kort"));
        QVERIFY(!f.editor.deleteSection(2));
        f.waitIdle();
        QCOMPARE(f.network.requests.size(), 1);
        QCOMPARE(f.history.text(), "Nyt.\n\nGammelt afsnit.\n\nMvh Anna");
    }

    // An empty "after" marks a refused delete. A single-section text cannot lose its only section,
    // and index 3 lies past the last of Draft's three sections.
    void deleting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("after"); // empty: refused
        QTest::newRow("middle") << Draft << 1 << "Hej Bo,\n\nMvh Anna";
        QTest::newRow("one section") << "Kun ét afsnit" << 0 << "";
        QTest::newRow("no such section") << Draft << 3 << "";
    }
    void deleting()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QString, after);
        Fixture f;
        f.history.reset(text);
        // deleteSection runs synchronously without any network request, so its result can be
        // checked without waitIdle.
        QCOMPARE(f.editor.deleteSection(index), !after.isEmpty());
        QCOMPARE(f.history.text(), after.isEmpty() ? text : after);
        if (!after.isEmpty())
            QCOMPARE(f.history.snapshots().last().action, "delete_section");
    }

    // The 200 ms delay keeps the answer pending, so stop() runs before any text arrives. The
    // snapshot count stays 1 and no error is reported.
    void stopAndResetWriteNothing()
    {
        Fixture f;
        f.answer = stream("data: {\"token\":\"Nyt.\"}\ndata: [DONE]\n");
        f.answer.delayMs = 200;
        QVERIFY(f.editor.regenerate("e-1", 1));
        f.editor.stop();
        f.waitIdle();
        QCOMPARE(f.history.snapshots().size(), 1);
        QVERIFY(f.editor.error().isEmpty());

        // With a 50 ms delay, the reset below happens while the answer is still pending. The late
        // result must not overwrite the new text.
        f.answer.delayMs = 50;
        QVERIFY(f.editor.regenerate("e-1", 1));
        f.history.reset("En anden mail");
        f.waitIdle();
        QCOMPARE(f.history.text(), "En anden mail");
    }
};

QTEST_MAIN(TestDraftSectionEditor)
#include "tst_draft_sectioneditor.moc"
