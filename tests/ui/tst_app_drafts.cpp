// The reply panel in the whole client against velko-service: a draft streams in with its
// steps and badges, a section is refined, undone and redone; a send is undone within its
// window (the draft stays saved, nothing leaves) and then sent for real; a stream cut after
// some text keeps it, and a stream failing at once falls back to the whole answer. Pictures
// of the panel while streaming, with a section chosen, with questions and in the undo window.

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

#include "aidraftpanel.h"
#include "api.h"
#include "clientevents.h"
#include "inboxcontroller.h"
#include "pendingsends.h"
#include "preferences/theme.h"
#include "readingpane.h"
#include "router.h"
#include "testclient.h"
#include "testservice.h"
#include "toasts.h"

// Drives the whole client through its reply panel against one service process shared by all tests,
// while each test builds its own test::App so no client state carries over between them. The Inbox
// helper wraps sign-in, routing, picking a mail and clicking named QML items. Every test follows
// the same path: open, openMail, a panel action, then a wait on panel properties. Client steps are
// asynchronous, so they are polled with qWaitFor or QTRY rather than called and read at once.
// Faults are armed on the service through admin() before the call they should hit, and each test
// ends by failing on any logged QML warning.
Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)

using namespace velko;
using namespace Qt::Literals::StringLiterals;

namespace {

// Holds a reference to the test's App, so it must not outlive it. The accessors fetch the panel,
// pane and inbox from the client on every call instead of keeping them.
struct Inbox
{
    test::App &app;

    AIDraftPanel &panel() const { return app.client->draftPanel(); }
    ReadingPane &pane() const { return app.client->readingPane(); }
    InboxController &inbox() const { return app.client->inbox(); }

    bool open()
    {
        // The || short-circuits, so a failed demo sign-in skips the 10 s splash wait and open
        // reports false at once.
        if (!app.signInAsDemo() || !QTest::qWaitFor([this] { return app.splashGone(); }, 10000))
            return false;
        app.client->router().navigate(u"/inbox"_s);
        // Ready means more than five rows with no load in flight; a row count alone could be read
        // while the first page is still arriving.
        return QTest::qWaitFor([this] { return inbox().rows()->rowCount() > 5 && !inbox().isLoading(); }, 15000);
    }
    // Opens the first plain mail from someone else (a newsletter would do, but reads worse).
    bool openMail(int skip = 0)
    {
        const QList<InboxRow> &rows = inbox().rows()->rows();
        for (int row = 0; row < rows.size(); ++row) {
            const mail::ListEmail &e = rows.at(row).email;
            // Thread members, outgoing mails and senders whose address holds the string are
            // rejected before skip-- runs, so only eligible rows use up skip. With skip = 1 the
            // first eligible row tests 1 > 0 and is passed over, and the second tests 0 > 0 and is
            // opened.
            if (rows.at(row).member || e.isOutgoing() || e.fromEmail.contains(u"nyhed"_s) || skip-- > 0)
                continue;
            inbox().activateRow(row);
            // Compares against the id taken from the chosen row, so a pane still showing an
            // earlier mail does not count. It also waits for the body and the reply material to
            // finish loading.
            return QTest::qWaitFor([&] { return pane().hasEmail() && pane().current()->id == e.id && !pane().loadingBody()
                                                && !pane().replyMaterialLoading(); },
                                   10000);
        }
        // Also reached when there are fewer than skip + 1 eligible rows; the caller's QVERIFY
        // turns this into a failure.
        return false;
    }
    bool drafted() const
    {
        // All three conditions must hold at the same moment. A stream that stopped without text,
        // or one still in analysis, keeps waiting until the 20 s timeout.
        return QTest::qWaitFor([this] { return !panel().generating() && panel().hasText() && panel().analysis() == u"idle"_s; },
                               20000);
    }
    QQuickItem *item(const QString &name) const { return test::findItem(app.view.contentItem(), name); }
    void click(const QString &name) const
    {
        // Let the scene lay out what just changed before aiming at it.
        QVERIFY(test::waitForFrame(&app.view));
        QTest::qWait(50);
        QQuickItem *target = item(name);
        // On failure QVERIFY records the test as failed but returns only from click, and the
        // calling test runs on until its next check.
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        // Aims at the item's centre mapped into scene coordinates, which are the coordinates
        // mouseClick expects on the view.
        QTest::mouseClick(&app.view, Qt::LeftButton, {}, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    QStringList toastTitles() const
    {
        // Reads the toast titles as they are at this moment, so callers wrap it in QTRY to wait
        // for toasts that have not appeared yet.
        QStringList out;
        const ToastModel &model = app.client->toasts().model();
        for (int i = 0; i < model.rowCount(); ++i)
            out.append(model.data(model.index(i), ToastModel::TitleRole).toString());
        return out;
    }
    void setTheme(const QString &theme) const
    {
        // Awaits the theme switch, then waits 150 ms so the new colours have time to show before a
        // snapshot.
        test::await(app.client->theme().setThemeAsync(theme));
        QTest::qWait(150);
    }
};

} // namespace

class TestAppDrafts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The service log becomes the failure message, so a failed start shows its cause. The
    // fault-injection flag is passed here, and later tests arm faults through admin().
    void initTestCase()
    {
        // Pieces come 15 ms apart: slow enough to watch a draft arrive, quick enough for a test.
        QVERIFY2(m_service.start(QStringLiteral(VELKO_SERVICE), {u"--fault-injection"_s, u"--draft-token-ms"_s, u"15"_s}),
                 m_service.log().constData());
    }

    void draftStreamsAndSectionsAreReworked()
    {
        test::App app(m_service.apiBase());
        Inbox ui{app};
        QVERIFY(ui.open());
        QVERIFY(ui.openMail());
        QStringList statuses;
        // Records each distinct non-empty status in order of first appearance. The connection is
        // made before the click so the earliest statuses are not missed.
        connect(ui.panel().progress(), &draft::GenerationProgress::changed, this, [&] {
            const QString status = ui.panel().progress()->currentStatus();
            if (!status.isEmpty() && !statuses.contains(status))
                statuses.append(status);
        });
        ui.click(u"replyEntry_auto"_s);
        QTRY_VERIFY_WITH_TIMEOUT(ui.panel().isOpen(), 5000);
        QVERIFY(ui.item(u"aiDraftPanel"_s));
        // While it streams the reply grows in one text item; a picture half-way.
        QTRY_VERIFY_WITH_TIMEOUT(ui.panel().generating() && ui.panel().text().size() > 60, 15000);
        app.snapshot(u"draft-streaming-light-da"_s);
        ui.setTheme(u"dark"_s);
        app.snapshot(u"draft-streaming-dark-da"_s);
        ui.setTheme(u"light"_s);
        QVERIFY(ui.drafted());
        QVERIFY2(statuses.contains(u"writing_draft"_s), qPrintable(statuses.join(u',')));
        const QString first = ui.panel().text();
        // Takes the first word of the sender's display name. A name without spaces is kept whole,
        // and the draft must contain that word.
        const QString sender = ui.pane().current()->fromName.section(u' ', 0, 0);
        QVERIFY2(first.contains(sender), qPrintable(first));
        // At least two sections are needed so that section_1, the second one, exists to be
        // clicked.
        QVERIFY(ui.panel().sections().size() >= 2);

        // Refine the second section; the others stay as they were.
        ui.click(u"section_1"_s);
        QCOMPARE(ui.panel().selectedSection(), 1);
        ui.setTheme(u"dark"_s);
        app.snapshot(u"draft-section-dark-da"_s);
        ui.setTheme(u"light"_s);
        app.snapshot(u"draft-section-light-da"_s);
        // The text and sections are saved before refining. Only the first section is checked for
        // being unchanged, and afterwards the selection must reset to -1.
        const QStringList before = ui.panel().sections();
        ui.panel().refineSection(u"Gør det kortere"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!ui.panel().sectionEditor()->busy(), 15000);
        const QStringList after = ui.panel().sections();
        QVERIFY2(after != before, qPrintable(after.join(u"|")));
        QCOMPARE(after.first(), before.first());
        QCOMPARE(ui.panel().selectedSection(), -1);

        const QString refined = ui.panel().text();
        // Undo must bring back exactly the first draft, and redo the refined text. One refinement
        // is therefore a single history step.
        ui.panel().undo();
        QCOMPARE(ui.panel().text(), first);
        ui.panel().redo();
        QCOMPARE(ui.panel().text(), refined);
        // Fails the test if QML logged any warning while it ran.
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    void sendIsUndoneThenSentForReal()
    {
        test::App app(m_service.apiBase());
        Inbox ui{app};
        QVERIFY(ui.open());
        QVERIFY(ui.openMail(1));
        const QString emailId = ui.pane().current()->id;
        // Opens the panel directly in ai mode instead of clicking it open; only the send button is
        // driven through the scene.
        ui.panel().openPanel({{u"mode"_s, u"ai"_s}});
        QVERIFY(ui.drafted());
        // Appends a marker line that identifies this reply later, both in the panel and among the
        // service's saved drafts.
        ui.panel().typed(ui.panel().text() + u"\n\nVenlig hilsen fra testen"_s);
        // The spy is created before the first send, so it counts every sent emission from here on.
        QSignalSpy sent(&app.client->pendingSends(), &PendingSends::sent);

        ui.click(u"sendDraft"_s);
        // The undo window is keyed by the mail's id, not by the draft's id.
        QTRY_VERIFY_WITH_TIMEOUT(app.client->pendingSends().inUndoWindow(emailId), 10000);
        QVERIFY(ui.toastTitles().contains(u"Mail sendes..."_s));
        app.snapshot(u"draft-undo-window-light-da"_s);
        ui.setTheme(u"dark"_s);
        app.snapshot(u"draft-undo-window-dark-da"_s);
        ui.setTheme(u"light"_s);
        app.client->pendingSends().undo(emailId);
        // The reply comes back exactly as it was, and nothing left.
        QTRY_VERIFY_WITH_TIMEOUT(ui.panel().isOpen(), 5000);
        QVERIFY(ui.panel().text().endsWith(u"Venlig hilsen fra testen"_s));
        // Waits 300 ms after the undo so that a send getting through would have had time to emit
        // sent.
        QTest::qWait(300);
        QCOMPARE(sent.size(), 0);
        const ApiResult drafts = test::await(app.client->api().getDrafts());
        QVERIFY(drafts.ok);
        bool savedAsDraft = false;
        // getDrafts may return a bare array or an object holding a drafts array, and both shapes
        // are read. The last draft ending with the marker decides, and its status must not be
        // sent.
        for (const QJsonValue &d : drafts.data.toArray().isEmpty() ? drafts.data.toObject().value(u"drafts"_s).toArray()
                                                                   : drafts.data.toArray()) {
            if (d.toObject().value(u"reply_text"_s).toString().endsWith(u"Venlig hilsen fra testen"_s))
                savedAsDraft = d.toObject().value(u"status"_s).toString() != u"sent"_s;
        }
        QVERIFY(savedAsDraft);

        // Now for real, with a short window.
        app.client->pendingSends().setUndoWindow(200);
        QSignalSpy announced(&app.client->events(), &ClientEvents::draftSent);
        ui.panel().send();
        QTRY_VERIFY_WITH_TIMEOUT(sent.size() == 1, 10000);
        QCOMPARE(announced.size(), 1);
        QTRY_VERIFY(ui.toastTitles().contains(u"Mail sendt!"_s));
        QVERIFY(!ui.panel().isOpen());
        // The first argument of draftSent is used as the draft id and fetched back from the
        // service to check that it is stored as sent.
        const ApiResult draft = test::await(app.client->api().getDraft(announced.first().first().toString()));
        QCOMPARE(draft.data.toObject().value(u"status"_s).toString(), u"sent"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    void brokenStreamsKeepTextOrFallBack()
    {
        test::App app(m_service.apiBase());
        Inbox ui{app};
        QVERIFY(ui.open());
        QVERIFY(ui.openMail(2));
        ui.panel().openPanel({{u"mode"_s, u"notes"_s}});

        // Cut after a few pieces of text: they stay, marked as interrupted.
        m_service.admin("POST", u"faults"_s,
              QJsonObject{{u"path"_s, u"/api/emails/*/generate-draft-stream"_s}, {u"cut_after_lines"_s, 8}});
        ui.panel().setNotes(u"Tak for henvendelsen, vi kigger på det og vender tilbage i løbet af ugen"_s);
        ui.panel().generateFromNotes();
        QVERIFY(ui.drafted());
        // The text is interrupted yet shows no error, because text that was kept counts as a
        // result and the notice item is visible.
        QVERIFY(ui.panel().interrupted());
        QVERIFY(ui.item(u"interruptedNotice"_s)->isVisible());
        QVERIFY(ui.panel().error().isEmpty());

        // Failing before any text: the whole answer stands in.
        m_service.admin("POST", u"faults"_s,
              QJsonObject{{u"path"_s, u"/api/emails/*/generate-draft-stream"_s}, {u"status"_s, 503}});
        ui.panel().retry();
        QTRY_VERIFY_WITH_TIMEOUT(!ui.panel().interrupted() && !ui.panel().generating() && ui.panel().analysis() == u"idle"_s,
                                 20000);
        QVERIFY(ui.panel().hasText());
        QVERIFY(ui.panel().error().isEmpty());
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    void clarifyingQuestionsPicture()
    {
        test::App app(m_service.apiBase());
        Inbox ui{app};
        QVERIFY(ui.open());
        QVERIFY(ui.openMail());
        ui.panel().openPanel({{u"mode"_s, u"notes"_s}});
        ui.panel().setNotes(u"Tilbud"_s);
        ui.panel().generateFromNotes();
        // Waits for the clarifying state instead of a finished draft; the questions are pictured
        // in both themes before being skipped.
        QTRY_VERIFY_WITH_TIMEOUT(ui.panel().analysis() == u"clarifying"_s, 10000);
        for (const QString &theme : {u"light"_s, u"dark"_s}) {
            ui.setTheme(theme);
            app.snapshot(u"draft-questions-"_s + theme + u"-da"_s);
        }
        ui.setTheme(u"light"_s);
        ui.panel().questions()->skip();
        QVERIFY(ui.drafted());
        // Skipping the questions lets drafting finish, and the notes must still begin with the
        // text that was typed.
        QVERIFY(ui.panel().notes().startsWith(u"Tilbud"_s));
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

private:
    test::TestService m_service;
};

VELKO_CLIENT_TEST_MAIN(TestAppDrafts)

#include "tst_app_drafts.moc"
