// The knowledge screens against velko-service, offscreen: the Knowledge screen's counters,
// tabs and the way to a document by address; uploads of a PDF and a Q&A text through the
// job path and the direct path, status asks failing seven times (the job goes on) and eight
// times (it ends); FAQ entries enabled (a refusal puts the switch back), shared, edited,
// added and deleted; a document's detail and its refused delete; the search tester finding a
// chunk; "Synkroniser fra Mailbox" with both outputs; Knowledge Activity and Resolved with
// their filters. Pictures in both themes.

#include <QAccessible>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

#include "api.h"
#include "appdriver.h"
#include "awaittask.h"
#include "client.h"
#include "knowledge/pdf_writer.h"
#include "knowledgeactivity.h"
#include "knowledgecontroller.h"
#include "qmltestkit.h"
#include "router.h"
#include "testclient.h"
#include "testservice.h"
#include "toasts.h"

// Runs the Knowledge, Knowledge Activity and Resolved screens of the whole client against a
// velko-service started with fault injection, so a test can make chosen requests fail through
// m_service.admin before it clicks. Each test signs into the demo account in its own App; the
// helpers near the top read FAQ entries and documents straight from the service to compare with
// what the controllers hold, and scroll the list so a row's controls are laid out before a click.
// initTestCase writes a small PDF and a question-and-answer text into m_files for the upload test.
// All tests share one service, so data changed in one test is still there for the later ones.
Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)

using namespace velko;
using namespace Qt::Literals::StringLiterals;

namespace {

using test::App;
using test::click;
using test::item;
using test::shows;
using test::unnamedControls;

QJsonArray serviceFaqs(App &app)
{
    // A fresh request on each call, so a QTRY_ condition built on it asks the service again on
    // every try.
    return test::await(app.client->api().getFAQTemplates()).data.toArray();
}

QJsonObject serviceFaq(App &app, const QString &id)
{
    // Ids go through knowledge::idOf before comparing; an empty object when no entry has the id,
    // which is how the delete check sees an entry gone.
    for (const QJsonValue &f : serviceFaqs(app))
        if (knowledge::idOf(f[u"id"_s]) == id)
            return f.toObject();
    return {};
}

QJsonArray serviceDocuments(App &app)
{
    // Like serviceFaqs, a new request each time, used for counts and for checking a document is
    // gone.
    return test::await(app.client->api().getKnowledgeDocuments()).data.toArray();
}

// The first of the user's own FAQ entries, as the list shows it.
QString ownFaq(KnowledgeController &k)
{
    // Colleague-shared and already disabled entries are passed over, so the first click in
    // faqEdits turns the entry off and sharing applies to the user's own entry; empty when none
    // qualifies.
    for (const knowledge::Faq &f : k.data().faqs())
        if (!f.colleagueShared && f.enabled)
            return f.id;
    return {};
}

QString documentNamed(KnowledgeController &k, const QString &prefix)
{
    // The first document whose filename starts with prefix, in the controller's order; an empty id
    // when none does, which the callers check.
    for (const knowledge::Document &d : k.data().documents())
        if (d.filename.startsWith(prefix))
            return d.id;
    return {};
}

// Scrolls the Knowledge list to the row of `id`.
void revealRow(App &app, KnowledgeListModel *model, const QString &id)
{
    // Linear search by KeyRole; 2 is ListView.Center, so the row lands mid-view rather than at an
    // edge, and a frame is awaited so its delegate is laid out before any click. An id not in the
    // model fails the test.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row).data(KnowledgeListModel::KeyRole).toString() == id) {
            QMetaObject::invokeMethod(item(app, u"knowledgeList"_s), "positionViewAtIndex", Q_ARG(int, row),
                                      Q_ARG(int, 2 /* ListView.Center */));
            QVERIFY(test::waitForFrame(&app.view));
            return;
        }
    }
    QFAIL(qPrintable(u"no row "_s + id));
}

// The Knowledge list back at its top, where the counters and the add area are.
void toTop(App &app)
{
    // The counters and add buttons sit above the rows, so tests scroll here before clicking them.
    QMetaObject::invokeMethod(item(app, u"knowledgeList"_s), "positionViewAtBeginning");
    QVERIFY(test::waitForFrame(&app.view));
}

} // namespace

class TestAppKnowledge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Fault injection enables the faults route every test uses; the 40 ms job step keeps
        // uploads within the timeouts below.
        QVERIFY2(m_service.start(QStringLiteral(VELKO_SERVICE), {u"--fault-injection"_s, u"--job-step-ms"_s, u"40"_s}),
                 m_service.log().constData());
        QVERIFY(m_files.isValid());
        QFile pdf(m_files.filePath(u"Leveringsbetingelser.pdf"_s));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        // simplePdf produces a PDF holding these lines as text; the upload test counts one
        // document from it.
        const std::string bytes = knowledge::simplePdf(
            {"Leveringsbetingelser for Holm & Son", "Vi leverer materialer inden for 5 hverdage i hele Jylland.",
             "Levering over 10.000 kr. er fragtfri. Mindre ordrer koster 495 kr. i fragt.",
             "Ved levering skal der vaere fri adgang til byggepladsen for en lastbil med kran."});
        pdf.write(bytes.data(), qint64(bytes.size()));
        pdf.close();
        QFile qa(m_files.filePath(u"Kundespoergsmaal.txt"_s));
        QVERIFY(qa.open(QIODevice::WriteOnly));
        // Two question-and-answer pairs, matching the two FAQ entries the job path must report.
        qa.write("Spørgsmål: Kan I lægge klinker på badeværelset?\nSvar: Ja, vi har en fast flisemurer, som "
                 "lægger klinker og fliser i både bad og køkken.\n\nSpørgsmål: Giver I rabat til pensionister?\n"
                 "Svar: Ja, pensionister får 10 % rabat på arbejdslønnen.\n");
        qa.close();
    }

    void knowledgeScreen()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signInAsDemo());
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        KnowledgeController &k = app.client->knowledge();
        // The /website address ends on the Knowledge page, which the pathname check confirms.
        app.client->router().navigate(u"/website"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(app, u"knowledgePage"_s), 5000);
        QCOMPARE(app.client->router().pathname(), u"/knowledge"_s);
        QTRY_VERIFY_WITH_TIMEOUT(k.loaded(), 5000);
        // The counters must agree with what the service lists, read through separate requests.
        QCOMPARE(k.faqTotal(), int(serviceFaqs(app).size()));
        QCOMPARE(k.documentTotal(), int(serviceDocuments(app).size()));
        QVERIFY(k.canShare());
        QTRY_COMPARE(item(app, u"knowledgeCounterValue-faqs"_s)->property("text").toString(), QString::number(k.faqTotal()));
        test::snapshotBoth(app, u"knowledge-faqs"_s);
        // unnamedControls lists controls found without a name; the page must have none, and the
        // list is the failure message.
        QStringList unnamed = unnamedControls(item(app, u"knowledgePage"_s));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));

        // A counter selects its tab.
        click(app, u"knowledgeCounter-documents"_s);
        // A counter click switches the tab at once, while the rows fill in afterwards.
        QCOMPARE(k.tab(), u"documents"_s);
        QTRY_COMPARE(k.documents()->rowCount(), k.documentTotal());
        test::snapshotBoth(app, u"knowledge-documents"_s);
        unnamed = unnamedControls(item(app, u"knowledgePage"_s));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
        toTop(app);
        // The add area is above the list, hence toTop first.
        click(app, u"knowledgeAddWebsite"_s);
        QCOMPARE(k.tab(), u"websites"_s);
        QTRY_VERIFY(shows(app, u"knowledgeWebsitesSoon"_s));
        test::snapshotBoth(app, u"knowledge-websites"_s);

        // The search narrows the FAQ entries by question and answer, in any case.
        app.client->router().navigate(u"/knowledge?tab=faqs"_s);
        QTRY_COMPARE(k.tab(), u"faqs"_s);
        // An uppercase query still matches, and at least one but not all entries remain.
        k.setSearch(u"TERRASSE"_s);
        QVERIFY(k.faqs()->rowCount() >= 1);
        QVERIFY(k.faqs()->rowCount() < k.faqTotal());
        k.setSearch(QString());

        // A reload that fails keeps the entries, says so and offers another try.
        const int faqs = k.faqTotal();
        // A 403 on the FAQ list; the second reload below succeeds, so only the first try meets the
        // fault.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"GET"_s}, {u"path"_s, u"/faq-templates"_s}, {u"status"_s, 403}});
        k.reload();
        QTRY_VERIFY(!k.loadError().isEmpty());
        // Entries loaded before the failure stay counted.
        QCOMPARE(k.faqTotal(), faqs);
        toTop(app);
        QTRY_VERIFY(shows(app, u"knowledgeReloadError"_s));
        k.reload();
        QTRY_VERIFY(k.loadError().isEmpty() && !k.loading());
        QTRY_VERIFY(!shows(app, u"knowledgeReloadError"_s));

        // An address with a document opens its detail.
        const QString guide = documentNamed(k, u"Monteringsvejledning"_s);
        QVERIFY(!guide.isEmpty());
        app.client->router().navigate(u"/knowledge-activity"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(app, u"knowledgeActivityRow-"_s + guide), 5000);
        KnowledgeActivityController &activity = app.client->knowledgeActivity();
        // The activity page counts the same documents as the Knowledge screen.
        QCOMPARE(activity.documentCount(), k.documentTotal());
        click(app, u"knowledgeActivitySort-recent"_s);
        QCOMPARE(activity.sort(), u"recent"_s);
        test::snapshotBoth(app, u"knowledge-activity"_s);
        QStringList unnamedActivity = unnamedControls(item(app, u"knowledgeActivityPage"_s));
        QVERIFY2(unnamedActivity.isEmpty(), qPrintable(unnamedActivity.join(u", "_s)));
        click(app, u"knowledgeActivityRow-"_s + guide);
        QTRY_VERIFY_WITH_TIMEOUT(k.detail()->isOpen(), 5000);
        QCOMPARE(k.tab(), u"documents"_s);
        QTRY_VERIFY(!k.detail()->loading());
        QVERIFY(!k.detail()->failed());
        // Twenty characters is exactly the prefix's length, so whatever ends the filename is
        // ignored.
        QCOMPARE(k.detail()->document().value(u"filename"_s).toString().left(20), u"Monteringsvejledning"_s);
        test::snapshotBoth(app, u"knowledge-document-detail"_s);

        // The content comes when its tab opens; the facts with the size.
        click(app, u"documentDetailTab-content"_s);
        // Content arrives only after its tab opens, hence the wait.
        QTRY_VERIFY(!k.detail()->content().isEmpty());
        QVERIFY(k.detail()->content().contains(u"terrasse"_s, Qt::CaseInsensitive));
        click(app, u"documentDetailTab-info"_s);
        QTRY_VERIFY(shows(app, u"documentDetailInfo-size"_s));
        // Size shown in kilobytes or, for small files, in bytes.
        QVERIFY(item(app, u"documentDetailInfo-size"_s)->property("text").toString().contains(u"KB"_s)
                || item(app, u"documentDetailInfo-size"_s)->property("text").toString().endsWith(u" B"_s));
        click(app, u"documentDetailClose"_s);
        QTRY_VERIFY(!k.detail()->isOpen());
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    void uploadsThroughBothPaths()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signInAsDemo());
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        KnowledgeController &k = app.client->knowledge();
        app.client->router().navigate(u"/knowledge"_s);
        QTRY_VERIFY_WITH_TIMEOUT(k.loaded(), 5000);
        const int documentsBefore = k.documentTotal();
        const int faqsBefore = k.faqTotal();
        KnowledgeUpload &upload = *k.upload();
        // Polls every 30 ms with a 5 ms backoff, so retried status asks fit within the 15 s waits.
        KnowledgeUpload::Timing timing = upload.timing();
        timing.pollMs = 30;
        timing.backoffMs = 5;
        upload.setTiming(timing);
        // The folder entry is skipped, which is why fileNames lists only the two files.
        const QList<QUrl> files{QUrl::fromLocalFile(m_files.filePath(u"Leveringsbetingelser.pdf"_s)),
                                QUrl::fromLocalFile(m_files.filePath(u"Kundespoergsmaal.txt"_s)),
                                QUrl::fromLocalFile(m_files.path())}; // a folder is skipped

        // The job path: both files, FAQ entries and chunks, then the lists again.
        QStringList stages;
        // Records each stage once when it changes, so repeated changed signals within one stage
        // add nothing and the order of stages can be checked.
        connect(&upload, &KnowledgeUpload::changed, this, [&] {
            if (stages.isEmpty() || stages.last() != upload.stage())
                stages.append(upload.stage());
        });
        QVERIFY(k.uploadFiles(files));
        QTRY_VERIFY(shows(app, u"uploadFileNames"_s));
        QCOMPARE(upload.fileNames(), u"Leveringsbetingelser.pdf, Kundespoergsmaal.txt"_s);
        // A second upload while one runs is refused.
        QVERIFY(!k.uploadFiles(files)); // one at a time
        QTRY_COMPARE_WITH_TIMEOUT(upload.stage(), u"success"_s, 15000);
        QVERIFY(!upload.directPath());
        QVERIFY2(stages.contains(u"processing-both"_s), qPrintable(stages.join(u' ')));
        // Two FAQ entries from the text, chunks and one document, then the totals grow by one and
        // two once the lists reload.
        QCOMPARE(upload.faqCount(), 2);
        QVERIFY(upload.chunkCount() > 0);
        QCOMPARE(upload.documentCount(), 1);
        QTRY_VERIFY(shows(app, u"uploadCount-faqs"_s));
        test::snapshotBoth(app, u"knowledge-upload-success"_s);
        QTRY_COMPARE(k.documentTotal(), documentsBefore + 1);
        QTRY_COMPARE(k.faqTotal(), faqsBefore + 2);
        click(app, u"uploadClose"_s);
        QTRY_VERIFY(!shows(app, u"uploadFileNames"_s));

        // No job route: the same files go up directly, with their stages on timers.
        timing.directAnalyseMs = timing.directRouteMs = timing.directFinishMs = 20;
        upload.setTiming(timing);
        // A 404 on the job route makes the client send the file on the direct path.
        m_service.admin("POST", u"faults"_s,
                        {{u"method"_s, u"POST"_s}, {u"path"_s, u"/knowledge/upload-async*"_s}, {u"status"_s, 404}});
        stages.clear();
        QVERIFY(k.uploadFiles(files.mid(0, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(upload.stage(), u"success"_s, 15000);
        QVERIFY(upload.directPath());
        QCOMPARE(stages.first(), u"uploading"_s);
        QVERIFY2(stages.contains(u"analyzing"_s) && stages.contains(u"processing-knowledge"_s), qPrintable(stages.join(u' ')));
        // Two more than at the start: one document from the job path, one from this.
        QTRY_COMPARE(k.documentTotal(), documentsBefore + 2);

        // Seven failed status asks in a row: the job goes on to its end. (A 5xx answer is
        // retried inside one ask; a refusal is not.)
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"GET"_s}, {u"path"_s, u"/knowledge/upload-status/*"_s},
                                               {u"status"_s, 429}, {u"count"_s, 7}});
        // Seven 429 answers then one success gives eight asks in all, and the job still finishes
        // without an error.
        QVERIFY(k.uploadFiles(files.mid(1, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(upload.stage(), u"success"_s, 15000);
        QVERIFY(!upload.running());
        QCOMPARE(upload.poller().asks(), 8);
        QVERIFY(upload.error().isEmpty());

        // Eight end it, saying so.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"GET"_s}, {u"path"_s, u"/knowledge/upload-status/*"_s},
                                               {u"status"_s, 429}, {u"count"_s, 8}});
        // With eight refusals the eighth failed ask ends polling, so asks stays at 8 and the stage
        // becomes error with the fixed message.
        QVERIFY(k.uploadFiles(files.mid(1, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(upload.stage(), u"error"_s, 15000);
        QCOMPARE(upload.error(), u"Upload-status kunne ikke hentes. Prøv at uploade igen."_s);
        QCOMPARE(upload.poller().asks(), 8);
        QVERIFY(!upload.running());
        QTRY_VERIFY(shows(app, u"uploadRetry"_s));
        QTRY_VERIFY(shows(app, u"uploadError"_s));
        test::snapshotBoth(app, u"knowledge-upload-error"_s);
        click(app, u"uploadRetry"_s);
        // The retry button is expected to leave the dialog closed.
        QTRY_VERIFY(!upload.dialogOpen());

        // A job the service fails shows its error.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"JOB"_s}, {u"path"_s, u"/jobs/*/analyzing"_s}, {u"status"_s, 500},
                                               {u"detail"_s, u"Filen kunne ikke analyseres"_s}});
        QVERIFY(k.uploadFiles(files.mid(1, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(upload.stage(), u"error"_s, 15000);
        QCOMPARE(upload.error(), u"Filen kunne ikke analyseres"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    void faqEdits()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signInAsDemo());
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        KnowledgeController &k = app.client->knowledge();
        app.client->router().navigate(u"/knowledge"_s);
        // canShare must be true before the share buttons are used.
        QTRY_VERIFY_WITH_TIMEOUT(k.loaded() && k.canShare(), 5000);
        const QString id = ownFaq(k);
        QVERIFY(!id.isEmpty());

        // Disabled: at once on the card, then in the service.
        revealRow(app, k.faqs(), id);
        click(app, u"faqEnabled-"_s + id);
        // The local entry flips before the service answers; the service's value follows.
        QVERIFY(!k.data().faq(id)->enabled);
        QTRY_COMPARE(serviceFaq(app, id)[u"enabled"_s].toBool(), false);
        // A refused switch goes back, with the error.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"PATCH"_s}, {u"path"_s, u"/faq-templates/*"_s}, {u"status"_s, 503}});
        revealRow(app, k.faqs(), id);
        click(app, u"faqEnabled-"_s + id);
        // With the 503 queued, the switch turns on locally at once, then goes back to off when the
        // service refuses, while the service keeps false.
        QVERIFY(k.data().faq(id)->enabled);
        QTRY_VERIFY(!k.data().faq(id)->enabled);
        QTRY_VERIFY(!item(app, u"faqEnabled-"_s + id)->property("checked").toBool());
        QCOMPARE(serviceFaq(app, id)[u"enabled"_s].toBool(), false);

        // Shared with the organization and back.
        revealRow(app, k.faqs(), id);
        click(app, u"faqShare-"_s + id);
        // Sharing sets organization_id on the service's entry; a second click sets it back to
        // null.
        QTRY_VERIFY(!serviceFaq(app, id)[u"organization_id"_s].isNull());
        QTRY_VERIFY(shows(app, u"faqShared-"_s + id));
        revealRow(app, k.faqs(), id);
        click(app, u"faqShare-"_s + id);
        QTRY_VERIFY(serviceFaq(app, id)[u"organization_id"_s].isNull());

        // Edited in the form; keywords typed with commas.
        revealRow(app, k.faqs(), id);
        click(app, u"faqEdit-"_s + id);
        QTRY_VERIFY(shows(app, u"faqFormQuestion"_s));
        item(app, u"faqFormQuestion"_s)->setProperty("text", u"Hvad koster en ny terrasse i lærk?"_s);
        // Surrounding spaces and the empty item between the two commas are dropped, leaving three
        // keywords.
        item(app, u"faqFormKeywords"_s)->setProperty("text", u" terrasse, lærk ,, pris "_s);
        click(app, u"faqFormSubmit"_s);
        QTRY_VERIFY(!shows(app, u"faqFormQuestion"_s));
        const QJsonObject edited = serviceFaq(app, id);
        QCOMPARE(edited[u"question"_s].toString(), u"Hvad koster en ny terrasse i lærk?"_s);
        QCOMPARE(edited[u"keywords"_s].toArray(), (QJsonArray{u"terrasse"_s, u"lærk"_s, u"pris"_s}));
        QCOMPARE(k.data().faq(id)->question, u"Hvad koster en ny terrasse i lærk?"_s);

        // Added by hand: first in the list.
        click(app, u"knowledgeAddFaq"_s);
        QTRY_VERIFY(shows(app, u"faqFormQuestion"_s));
        // Submit stays disabled while the form is empty.
        QVERIFY(!item(app, u"faqFormSubmit"_s)->isEnabled());
        item(app, u"faqFormQuestion"_s)->setProperty("text", u"Lægger I også fliser?"_s);
        item(app, u"faqFormAnswer"_s)->setProperty("text", u"Ja, både i bad og køkken."_s);
        item(app, u"faqFormCategory"_s)->setProperty("text", u"Ydelser"_s);
        test::snapshotBoth(app, u"knowledge-faq-form"_s);
        click(app, u"faqFormSubmit"_s);
        QTRY_VERIFY(!shows(app, u"faqFormQuestion"_s));
        // A new entry goes first in the local list, so its id is read from there.
        QCOMPARE(k.data().faqs().first().question, u"Lægger I også fliser?"_s);
        const QString added = k.data().faqs().first().id;
        QCOMPARE(serviceFaq(app, added)[u"category"_s].toString(), u"Ydelser"_s);

        // Deleted after the question.
        revealRow(app, k.faqs(), added);
        click(app, u"faqDelete-"_s + added);
        QTRY_VERIFY(shows(app, u"knowledgeDeleteConfirmButton"_s));
        test::snapshotBoth(app, u"knowledge-delete-confirm"_s);
        click(app, u"knowledgeDeleteConfirmButton"_s);
        // Removed locally at once; the service check polls until the entry is gone.
        QVERIFY(!k.data().faq(added));
        QTRY_VERIFY(serviceFaq(app, added).isEmpty());
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    void documentsTesterAndMailbox()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signInAsDemo());
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        KnowledgeController &k = app.client->knowledge();
        app.client->router().navigate(u"/knowledge?tab=documents"_s);
        QTRY_VERIFY_WITH_TIMEOUT(k.loaded() && k.tab() == "documents"_L1, 5000);

        // A refused delete puts the card back; an accepted one asks first.
        const QString failed = documentNamed(k, u"Tilbud_scannet"_s);
        QVERIFY(!failed.isEmpty());
        // A 503 on document deletes, so the first confirmed delete is refused.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"DELETE"_s}, {u"path"_s, u"/knowledge/documents/*"_s}, {u"status"_s, 503}});
        revealRow(app, k.documents(), failed);
        click(app, u"documentDelete-"_s + failed);
        QTRY_VERIFY(shows(app, u"knowledgeDeleteConfirmButton"_s));
        click(app, u"knowledgeDeleteConfirmButton"_s);
        // The card leaves the list at once and comes back when the refusal arrives.
        QVERIFY(!k.data().document(failed));
        QTRY_VERIFY(k.data().document(failed));
        // The confirmation has closed before it is asked for again (its exit transition
        // would otherwise take the second click).
        QTRY_VERIFY(!shows(app, u"knowledgeDeleteConfirmButton"_s));
        revealRow(app, k.documents(), failed);
        click(app, u"documentDelete-"_s + failed);
        // Waiting for the button to be enabled as well keeps the click from landing while the
        // dialog is still coming in.
        QTRY_VERIFY(shows(app, u"knowledgeDeleteConfirmButton"_s) && item(app, u"knowledgeDeleteConfirmButton"_s)->isEnabled());
        click(app, u"knowledgeDeleteConfirmButton"_s);
        // An immediately invoked lambda inside QTRY_VERIFY, so every try lists the service's
        // documents anew.
        QTRY_VERIFY([&] {
            for (const QJsonValue &d : serviceDocuments(app))
                if (knowledge::idOf(d[u"id"_s]) == failed)
                    return false;
            return true;
        }());
        QTRY_VERIFY(!shows(app, u"knowledgeDeleteConfirmButton"_s));

        // The tester finds a chunk of the mounting guide.
        click(app, u"knowledgeTesterOpen"_s);
        QTRY_VERIFY(shows(app, u"testerQuery"_s));
        click(app, u"testerRun"_s);
        // Running without a query searches nothing and sets missingQuery.
        QVERIFY(k.tester()->missingQuery());
        k.tester()->setQuery(u"trykimprægneret fyr"_s);
        click(app, u"testerRun"_s);
        QTRY_VERIFY_WITH_TIMEOUT(k.tester()->searched(), 5000);
        bool chunk = false;
        for (const QVariant &r : k.tester()->results())
            chunk = chunk || (r.toMap().value(u"kind"_s) == u"document"_s && !r.toMap().value(u"chunk"_s).toString().isEmpty());
        QVERIFY(chunk);
        test::snapshotBoth(app, u"knowledge-tester"_s);
        k.closeTester();
        QTRY_VERIFY(!shows(app, u"testerQuery"_s));

        // From the mailbox, both outputs: FAQ entries and the searchable mailbox.
        MailboxSync &sync = *k.mailbox();
        toTop(app);
        click(app, u"knowledgeAddMore"_s);
        QTRY_VERIFY(shows(app, u"knowledgeMenuMailbox"_s));
        click(app, u"knowledgeMenuMailbox"_s);
        // The provider check must finish before an output is chosen.
        QTRY_VERIFY(sync.isOpen() && !sync.checking());
        QVERIFY(!sync.providers().isEmpty());
        click(app, u"mailboxOutput-both"_s);
        QCOMPARE(sync.output(), u"both"_s);
        click(app, u"mailboxStart"_s);
        QTRY_VERIFY(sync.running());
        // close() refuses and returns false while the sync runs.
        QVERIFY(!sync.close()); // not while it runs
        QTRY_VERIFY_WITH_TIMEOUT(!sync.summary().isEmpty(), 15000);
        QVERIFY2(sync.summary().contains(u"søgbar vidensbase"_s), qPrintable(sync.summary()));
        test::snapshotBoth(app, u"knowledge-mailbox"_s);
        // The dialog closes by itself some time after the summary appears.
        QTRY_VERIFY_WITH_TIMEOUT(!sync.isOpen(), 5000);
        bool mailboxDocument = false;
        for (const QJsonValue &d : serviceDocuments(app))
            mailboxDocument = mailboxDocument || d[u"filename"_s].toString().startsWith(u"Mailbox"_s);
        QVERIFY(mailboxDocument);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    void resolved()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signInAsDemo());
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        ResolvedController &resolved = app.client->resolved();
        // The filter parameter selects the faq tool, and every row must then carry faq set to
        // true.
        app.client->router().navigate(u"/faq-resolved?filter=faq"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(app, u"resolvedPage"_s), 5000);
        QCOMPARE(resolved.tool(), u"faq"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!resolved.loading() && !resolved.rows().isEmpty(), 5000);
        for (const QVariant &row : resolved.rows())
            QVERIFY(row.toMap().value(u"faq"_s).toBool());

        click(app, u"resolvedTool-all"_s);
        QTRY_VERIFY(!resolved.loading() && resolved.tool() == "all"_L1);
        // The count with every tool, as the base for the draft filter.
        const int all = int(resolved.rows().size());
        click(app, u"resolvedStatus-draft"_s);
        QTRY_VERIFY(!resolved.loading() && resolved.status() == "draft"_L1);
        QVERIFY(!resolved.rows().isEmpty());
        // The draft status must leave fewer rows, none empty, each with status draft.
        QVERIFY(resolved.rows().size() < all);
        for (const QVariant &row : resolved.rows())
            QCOMPARE(row.toMap().value(u"status"_s).toString(), u"draft"_s);
        test::snapshotBoth(app, u"knowledge-resolved"_s);
        const QStringList unnamed = unnamedControls(item(app, u"resolvedPage"_s));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));

        // A draft row opens at its e-mail; a draft that is gone says so on the way there.
        const QVariantMap first = resolved.rows().first().toMap();
        click(app, u"resolvedRow-0"_s);
        // A draft row opens /inbox/ followed by that row's emailId.
        QTRY_COMPARE_WITH_TIMEOUT(app.client->router().pathname(), u"/inbox/"_s + first.value(u"emailId"_s).toString(), 5000);
        app.client->router().navigate(u"/faq-resolved"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(app, u"resolvedPage"_s) && !resolved.loading() && !resolved.rows().isEmpty(), 5000);
        // Without a filter in the address the tool stays at all, the last one chosen; the status
        // is set again by hand.
        QCOMPARE(resolved.tool(), u"all"_s);
        resolved.setStatus(u"draft"_s);
        QTRY_VERIFY(!resolved.loading() && !resolved.rows().isEmpty());
        const QVariantMap gone = resolved.rows().first().toMap();
        // A 404 for the draft: the click still reaches the e-mail, and a toast with the title
        // below reports the missing draft.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"GET"_s}, {u"path"_s, u"/drafts/*"_s}, {u"status"_s, 404}});
        click(app, u"resolvedRow-0"_s);
        QTRY_COMPARE_WITH_TIMEOUT(app.client->router().pathname(), u"/inbox/"_s + gone.value(u"emailId"_s).toString(), 5000);
        QTRY_VERIFY([&] {
            ToastModel *toasts = app.client->toasts().toasts();
            for (int row = 0; row < toasts->rowCount(); ++row)
                if (toasts->index(row).data(ToastModel::TitleRole).toString() == "Kladde ikke fundet"_L1)
                    return true;
            return false;
        }());
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

private:
    // Shared by every test, so faults queued and data changed in one test carry into the next.
    test::TestService m_service;
    // Holds the two upload files for the whole run.
    QTemporaryDir m_files;
};

VELKO_CLIENT_TEST_MAIN(TestAppKnowledge)
#include "tst_app_knowledge.moc"
