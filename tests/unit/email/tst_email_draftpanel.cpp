// The reply panel against a scripted service: the automatic first draft and its request,
// one send per reply with the undo window (undo, the window running out, quitting, signing
// out), the generated draft sent by its id, replies kept per mail, the "no style, no
// automatic draft" rule, and send held while attachments upload.

#include <QSignalSpy>

#include "aidraftpanel.h"
#include "emailfixture.h"
#include "pendingsends.h"

using namespace velko;
using test::FakeAnswer;
using test::json;
using test::RecordedRequest;

namespace {

// Server-sent events in the order a draft stream answers: two status events, two tokens and a
// metadata event, then [DONE]. The tokens join to "Hej Jens\n\nTak for din mail.", and the tests
// expect two sections from it. The metadata names draft "d1" and sets `faq_tool_used`, which shows
// up as the tool "faq".
const QByteArray Stream = "data: {\"status\":\"reading_email\"}\n\n"
                          "data: {\"status\":\"writing_draft\"}\n\n"
                          "data: {\"token\":\"Hej Jens\\n\\n\"}\n\n"
                          "data: {\"token\":\"Tak for din mail.\"}\n\n"
                          "data: {\"metadata\":{\"draft_id\":\"d1\",\"faq_tool_used\":true}}\n\n"
                          "data: [DONE]\n\n";

// The answers inserted here are added after the base constructor has already entered the inbox, so
// they only serve requests made from here on.
struct PanelFixture : test::Fixture
{
    // Its undo window is set to 60000 ms at the end of the constructor, so nothing sends by itself
    // during a test unless the test shortens the window.
    PendingSends sends{api, &toasts, &events, [] { return QStringLiteral("da"); }};
    std::unique_ptr<AIDraftPanel> panel;

    // With `withStyles` false there is no personal style, and so no default style.
    explicit PanelFixture(bool withStyles = true)
    {
        answers.insert("GET /tone-profiles",
                       FakeAnswer{200, json(QJsonObject{
                                           {"global_styles", QJsonArray{QJsonObject{{"id", "g1"}, {"name", "Professionel"}}}},
                                           {"personal_styles", withStyles ? QJsonArray{QJsonObject{{"id", 7}, {"name", "Min stil"}, {"is_default", true}}}
                                                                          : QJsonArray{}}})});
        // `QHash::insert` replaces the earlier entry, so without styles the global list is empty
        // as well.
        if (!withStyles)
            answers.insert("GET /tone-profiles", FakeAnswer{200, json(QJsonObject{{"global_styles", QJsonArray{}},
                                                                                    {"personal_styles", QJsonArray{}}})});
        answers.insert("GET /auth/profile", FakeAnswer{200, json(QJsonObject{{"name", "Mette"}, {"email", "mette@firma.dk"}})});
        answers.insert("GET /user/reply-language", FakeAnswer{200, json(QJsonObject{{"reply_language", "da"}})});
        answers.insert("POST /emails/1/analyze-notes", FakeAnswer{200, json(QJsonObject{{"sufficient", true}})});
        answers.insert("POST /emails/1/generate-draft-stream", FakeAnswer{200, Stream, "text/event-stream"});
        // Every edited or manual reply to mail 1 is therefore sent as /drafts/55/send.
        answers.insert("POST /emails/1/create-draft", FakeAnswer{200, json(QJsonObject{{"id", 55}})});
        AIDraftPanelDeps deps;
        deps.api = &api;
        deps.pane = pane.get();
        deps.sends = &sends;
        deps.toasts = &toasts;
        deps.router = &router;
        deps.language = [] { return QStringLiteral("da"); };
        panel = std::make_unique<AIDraftPanel>(std::move(deps));
        sends.setUndoWindow(60000);
    }

    // A failing `QVERIFY` here returns only from this helper. The failure is still recorded, but
    // the calling test carries on.
    void openMail(int row)
    {
        openRow(row);
        QVERIFY(QTest::qWaitFor([this] { return pane->hasEmail() && !pane->loadingBody(); }));
    }
    // Returns the wait's result so the test can `QVERIFY` it.
    bool waitForDraft()
    {
        return QTest::qWaitFor([this] { return !panel->generating() && panel->hasText(); });
    }
    // Number of recorded request lines that contain `line`.
    int count(const QString &line) const { return int(lines(line).size()); }
};

} // namespace

class TestDraftPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Opening in "ai" mode is enough to start the first draft, because mail 1 has a default
    // personal style.
    void firstDraftStreamsWithStyleAndContext()
    {
        PanelFixture f;
        f.openMail(0);
        f.panel->openPanel({{"mode", "ai"}});
        QVERIFY(f.waitForDraft());
        QCOMPARE(f.panel->text(), QString("Hej Jens\n\nTak for din mail."));
        QCOMPARE(f.panel->sections().size(), 2);
        QCOMPARE(f.panel->tools(), QStringList{"faq"});
        // Opening the panel switches the reading pane into reply mode.
        QCOMPARE(f.pane->mode(), QString("reply"));
        const QJsonObject body = f.body("/emails/1/generate-draft-stream");
        QCOMPARE(body.value("action").toString(), QString("reply"));
        // The style's numeric id 7 is sent as the string "7".
        QCOMPARE(body.value("tone").toString(), QString("7")); // the default personal style
        const QJsonObject context = body.value("context").toObject();
        QCOMPARE(context.value("reply_language").toString(), QString("da"));
        QCOMPARE(context.value("user_name").toString(), QString("Mette"));
        // The pre-analysis ran first, as a suggestion.
        QCOMPARE(f.body("/emails/1/analyze-notes").value("action").toString(), QString("general_reply"));
    }

    // 100 ms gives a first draft time to be requested. The count of 0 then shows none was
    // requested.
    void noWritingStyleMeansNoAutomaticDraft()
    {
        PanelFixture f(false);
        f.openMail(0);
        f.panel->openPanel({{"mode", "ai"}});
        QTest::qWait(100);
        QCOMPARE(f.count("generate-draft"), 0);
        QCOMPARE(f.panel->style(), QString("default"));
        QVERIFY(!f.panel->hasText());
    }

    void undoWithinTheWindowSendsNothingAndBringsTheTextBack()
    {
        PanelFixture f;
        f.openMail(0);
        f.panel->openPanel({{"mode", "ai"}});
        QVERIFY(f.waitForDraft());
        // The second send comes while the first is already pending for mail "1".
        f.panel->send();
        f.panel->send(); // a second Ctrl+Enter
        QVERIFY(QTest::qWaitFor([&] { return f.sends.inUndoWindow("1"); }));
        // Unchanged, the generated draft goes by its id: no copy is created.
        QCOMPARE(f.count("create-draft"), 0);
        QVERIFY(!f.panel->isOpen());
        QCOMPARE(f.pane->mode(), QString("reading"));
        QVERIFY(f.toastTitles().contains("Mail sendes..."));
        // Undo is keyed by the mail id. It reopens the panel with the text, withdraws the "Mail
        // sendes..." toast, and 50 ms later still no send request for d1 has gone out.
        f.sends.undo("1");
        QVERIFY(QTest::qWaitFor([&] { return f.panel->isOpen(); }));
        QCOMPARE(f.panel->text(), QString("Hej Jens\n\nTak for din mail."));
        QVERIFY(!f.toastTitles().contains("Mail sendes..."));
        QTest::qWait(50);
        QCOMPARE(f.count("/drafts/d1/send"), 0);
    }

    void editedReplyIsCreatedOnceAndSentAfterTheWindow()
    {
        PanelFixture f;
        // A 30 ms window lets the send actually go out within the test.
        f.sends.setUndoWindow(30);
        QSignalSpy announced(&f.events, &ClientEvents::draftSent);
        f.openMail(0);
        f.panel->openPanel({{"mode", "ai"}});
        QVERIFY(f.waitForDraft());
        f.panel->typed("Hej Jens\n\nVi vender tilbage i morgen.");
        f.panel->send();
        // Once a send is pending, `canSend` is false, so the second `send()` is refused.
        QVERIFY(!f.panel->canSend());
        f.panel->send();
        QVERIFY(QTest::qWaitFor([&] { return announced.size() == 1; }));
        QCOMPARE(f.count("create-draft"), 1);
        // The typed text replaces the stream's text, while `faq_tool_used` is still carried over
        // from the stream's metadata.
        QCOMPARE(f.body("create-draft").value("reply_text").toString(), QString("Hej Jens\n\nVi vender tilbage i morgen."));
        QCOMPARE(f.body("create-draft").value("faq_tool_used").toBool(), true);
        QCOMPARE(f.lines("/send"), QStringList{"POST /api/drafts/55/send"});
        // The `draftSent` signal carries the id that create-draft returned (55), not the stream's
        // "d1".
        QCOMPARE(announced.first().first().toString(), QString("55"));
        QVERIFY(f.toastTitles().contains("Mail sendt!"));
    }

    // A manual reply to mail 1 is created as draft 55. `sendAllNow`, as on quitting, sends it
    // during the window and leaves nothing pending. For mail 2 (draft 56), `cancelAll`, as on
    // signing out, drops the pending send, so a later `sendAllNow` sends nothing.
    void quittingSendsAtOnceSigningOutCancels()
    {
        PanelFixture f;
        f.openMail(0);
        f.panel->openPanel({{"mode", "manual"}});
        f.panel->typed("Tak!");
        f.panel->send();
        QVERIFY(QTest::qWaitFor([&] { return f.sends.inUndoWindow("1"); }));
        test::await(f.sends.sendAllNow());
        QCOMPARE(f.count("/drafts/55/send"), 1);
        QCOMPARE(f.sends.count(), 0);

        f.openMail(1);
        // Inserted after opening mail 2 but before sending, which is when create-draft is asked.
        f.answers.insert("POST /emails/2/create-draft", FakeAnswer{200, json(QJsonObject{{"id", 56}})});
        f.panel->openPanel({{"mode", "manual"}});
        f.panel->typed("Jeg kommer.");
        f.panel->send();
        QVERIFY(QTest::qWaitFor([&] { return f.sends.inUndoWindow("2"); }));
        f.sends.cancelAll();
        test::await(f.sends.sendAllNow());
        QCOMPARE(f.count("/drafts/56/send"), 0);
    }

    // A failed create leaves nothing pending and allows sending again. A later `save()` asks
    // create-draft a second time, and that failure shows the save message rather than the send
    // message.
    void failedCreateLetsTheUserTryAgain()
    {
        PanelFixture f;
        f.answers.insert("POST /emails/1/create-draft", FakeAnswer{500, R"({"detail":"Internal server error"})"});
        f.openMail(0);
        f.panel->openPanel({{"mode", "manual"}});
        f.panel->typed("Tak!");
        f.panel->send();
        QVERIFY(QTest::qWaitFor([&] { return !f.panel->saveError().isEmpty(); }));
        QCOMPARE(f.panel->saveError(), QString("Kunne ikke sende. Prøv igen."));
        QVERIFY(!f.sends.isPending("1"));
        QVERIFY(f.panel->canSend());
        f.panel->save();
        QVERIFY(QTest::qWaitFor([&] { return f.count("create-draft") == 2; }));
        QVERIFY(QTest::qWaitFor([&] { return f.panel->saveError() == "Kunne ikke gemme kladde. Prøv igen."; }));
    }

    void repliesAreKeptPerMail()
    {
        PanelFixture f;
        f.openMail(0);
        f.panel->openPanel({{"mode", "manual"}});
        f.panel->typed("Halvfærdigt svar");
        // Clicking a row closes the panel. Reopening on mail 2 starts empty, and going back to
        // mail 1 restores its half-finished text together with its undo history.
        f.openMail(1); // a row click closes the panel; the reply stays with its mail
        QVERIFY(!f.panel->isOpen());
        f.panel->openPanel({{"mode", "manual"}});
        QVERIFY(!f.panel->hasText());
        f.panel->typed("Et andet svar");
        f.openMail(0);
        f.panel->openPanel({{"mode", "manual"}});
        QCOMPARE(f.panel->text(), QString("Halvfærdigt svar"));
        // Its history came back with it.
        QVERIFY(f.panel->history()->canUndo());
    }

    // After `forgetAccount`, a manual open of the same mail finds no text. `network.requests` is
    // cleared so that `body()` finds the new stream request and not the earlier one carrying
    // "Mette". The user name "Anden" shows the profile was fetched again.
    void signingOutForgetsTheAccountsReplies()
    {
        PanelFixture f;
        f.openMail(0);
        f.panel->openPanel({{"mode", "ai"}});
        QVERIFY(f.waitForDraft());
        f.panel->typed("Fortroligt svar");
        f.panel->forgetAccount();
        QVERIFY(!f.panel->isOpen());
        QCOMPARE(f.panel->style(), QString("default"));
        // The next account opening the same mail id finds nothing of the last one's.
        f.answers.insert("GET /auth/profile", FakeAnswer{200, json(QJsonObject{{"name", "Anden"}})});
        f.panel->openPanel({{"mode", "manual"}});
        QVERIFY(!f.panel->hasText());
        f.panel->close();
        f.network.requests.clear();
        f.panel->openPanel({{"mode", "ai"}});
        QVERIFY(f.waitForDraft());
        QCOMPARE(f.body("generate-draft-stream").value("context").toObject().value("user_name").toString(), QString("Anden"));
    }

    void sendWaitsForUploads()
    {
        PanelFixture f;
        // The upload is answered after 300 ms, which gives a window where `isUploading` is true.
        f.answers.insert("POST /emails/attachments/upload", FakeAnswer{200, json(QJsonObject{{"id", "a1"}}), "application/json", "OK", 300});
        f.openMail(0);
        f.panel->openPanel({{"mode", "manual"}});
        f.panel->typed("Se vedhæftet.");
        f.panel->uploads()->upload(UploadFile{"tilbud.pdf", {}, QByteArray("%PDF"), "application/pdf"}, 4);
        QVERIFY(f.panel->uploads()->isUploading());
        // Sending is held while an attachment is uploading and allowed again once the upload is
        // done.
        QVERIFY(!f.panel->canSend());
        QVERIFY(QTest::qWaitFor([&] { return !f.panel->uploads()->isUploading(); }));
        QVERIFY(f.panel->canSend());
    }
};

QTEST_MAIN(TestDraftPanel)
#include "tst_email_draftpanel.moc"
