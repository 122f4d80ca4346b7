// The whole client's inbox against velko-service and its demo mailbox, offscreen: open the
// inbox, search, filter, page, expand a thread, open a mail by the route's id, mark read,
// archive and delete (optimistic, put back when the service refuses), accept a suggested
// task, answer a meeting invitation, download an attachment into Downloads through the
// host's own command, and forward.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

#include "awaittask.h"
#include "bridge.h"
#include "client.h"
#include "app/webengine.h"
#include "commands/downloads.h"
#include "hostconnection.h"
#include "inboxcontroller.h"
#include "preferences/systemtheme.h"
#include "preferences/theme.h"
#include "qmltestkit.h"
#include "readingpane.h"
#include "router.h"
#include "signincontroller.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "testclient.h"
#include "testservice.h"
#include "toasts.h"

// Runs the whole client against a locally started service and its demo mailbox. The local App
// subclass adds a host download command, sign-in by password and helpers that wait on the inbox
// and the reading pane. The long test walks a single signed-in session through paging, threads,
// filters, search, routing, mark-read, archive, a refused delete, tasks, meetings, an attachment
// and a forward. Later steps therefore see the mailbox as earlier steps left it; for example, row
// positions shift after the archive. The second test builds its own App for the reading-pane
// pictures. main sets up the web engine before the application object exists.
Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)

using namespace velko;
using namespace Qt::Literals::StringLiterals;

namespace {

struct App : test::App
{
    // The folder the registered save command writes into; QTemporaryDir deletes it together with
    // the App.
    QTemporaryDir downloads;

    explicit App(const QUrl &apiBase)
        : test::App(apiBase)
    {
        // The host's save command with its own naming, into a Downloads folder of the test's.
        bridge.registerCommand(u"save_file_to_downloads"_s, {ArgSpec::text(u"filename"_s), ArgSpec::bytes(u"data"_s)},
                               [this](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
                                   const downloads::SaveResult saved = downloads::saveInto(
                                       downloads.path(), args.value(QLatin1String("filename")).toString(),
                                       bytesFromJson(args.value(QLatin1String("data"))));
                                   co_return saved.ok ? BridgeResult::success(saved.path) : BridgeResult::failure(saved.error);
                               });
    }

    bool signIn()
    {
        if (!QTest::qWaitFor([this] { return client->sessionChecked(); }, 10000))
            return false;
        SignInController &signIn = client->signIn();
        // The credentials are set through QObject properties by name. A misspelt name would
        // quietly create a dynamic property instead of filling the form.
        signIn.setProperty("email", u"demo@velko.example"_s);
        signIn.setProperty("password", u"velko-demo-2026"_s);
        test::await(signIn.submitAsync());
        // Success is judged by the route reaching /dashboard, not by the result of submit.
        return QTest::qWaitFor([this] { return client->router().path() == u"/dashboard"_s; }, 10000);
    }
    InboxController &inbox() { return client->inbox(); }
    ReadingPane &pane() { return client->readingPane(); }
    bool settled()
    {
        // All three loading states must be idle at the same moment. Every filter, search and
        // reload below is followed by a call to this.
        return QTest::qWaitFor([this] { return !inbox().isLoading() && !inbox().isLoadingMore() && !inbox().isSearching(); },
                               15000);
    }
    QStringList toastTitles() const
    {
        QStringList out;
        const ToastModel &model = client->toasts().model();
        for (int i = 0; i < model.rowCount(); ++i)
            out.append(model.data(model.index(i), ToastModel::TitleRole).toString());
        return out;
    }
    // Returns the index of the first row that passes test, or -1 when none does; callers check for
    // >= 0.
    int rowWhere(const std::function<bool(const InboxRow &)> &test) const
    {
        const QList<InboxRow> &rows = client->inbox().rows()->rows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (test(rows[i]))
                return int(i);
        }
        return -1;
    }
    bool openRow(int row)
    {
        // The id is copied before activating the row, and the wait compares the pane's email id
        // against it, so a pane still on the previous mail does not count.
        const QString id = inbox().rows()->rows().at(row).email.id;
        inbox().activateRow(row);
        return QTest::qWaitFor([&] { return pane().email().value(u"id"_s) == id && !pane().loadingBody(); }, 10000);
    }
};

} // namespace

class TestAppInbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Only fault injection is switched on here. The service log becomes the failure message
        // when the start fails.
        QVERIFY2(m_service.start(QStringLiteral(VELKO_SERVICE), {u"--fault-injection"_s}), m_service.log().constData());
    }

    void inboxAgainstTheDemoMailbox()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signIn());
        Router &router = app.client->router();
        router.navigate(u"/inbox"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app.inbox().isActive(), 5000);
        QVERIFY(app.settled());
        QTRY_VERIFY(app.inbox().rows()->rowCount() > 10);
        QVERIFY(!app.inbox().selectedId().isEmpty());

        // Paging: the next page adds mails, none twice.
        const int before = app.inbox().emailCount();
        // The first page holds exactly 50 mails. After loadMore, the set of ids must be as large
        // as the count, which proves no mail was added twice.
        QCOMPARE(before, 50);
        app.inbox().loadMore();
        QVERIFY(app.settled());
        QVERIFY(app.inbox().emailCount() > before);
        QSet<QString> ids;
        for (const mail::ListEmail &e : app.inbox().emails())
            ids.insert(e.id);
        QCOMPARE(ids.size(), app.inbox().emailCount());

        // A thread opens its members under its row.
        const int threadRow = app.rowWhere([](const InboxRow &r) { return r.expandable(); });
        QVERIFY(threadRow >= 0);
        const int rowsBefore = app.inbox().rows()->rowCount();
        // Toggled by the thread's id; the row directly below the thread must then be one of its
        // members.
        app.inbox().toggleThread(app.inbox().rows()->rows().at(threadRow).email.threadId);
        QTRY_VERIFY(app.inbox().rows()->rowCount() > rowsBefore);
        QVERIFY(app.inbox().rows()->rows().at(threadRow + 1).member);

        // Filter and search.
        app.inbox().setUnreadFirst(true);
        QVERIFY(app.settled());
        QVERIFY(app.inbox().rows()->rowCount() > 0);
        app.inbox().resetFilters();
        QVERIFY(app.settled());
        app.inbox().setSearchText(u"tilbud"_s);
        app.inbox().mailboxSearch(u"tilbud"_s);
        // mailboxSearch must switch the mode to mailbox, and aiSearch switches it to ai. escape
        // must return true, and clearing the text brings back the plain list.
        QTRY_COMPARE(app.inbox().searchMode(), u"mailbox"_s);
        QVERIFY(app.inbox().rows()->rowCount() > 0);
        app.inbox().aiSearch(u"faktura"_s);
        QTRY_COMPARE(app.inbox().searchMode(), u"ai"_s);
        QVERIFY(app.inbox().escape());
        QVERIFY(app.settled());
        app.inbox().setSearchText(QString());
        QVERIFY(app.settled());

        // The route's id opens that mail; opening an unread mail marks it read.
        const int unread = app.rowWhere([](const InboxRow &r) { return !r.email.isRead && !r.member; });
        QVERIFY(unread >= 0);
        const QString unreadId = app.inbox().rows()->rows().at(unread).email.id;
        // Routing by id alone must put the mail in the pane. openRow then opens its row, and the
        // reload proves the service stored the mail as read.
        router.navigate(u"/inbox/"_s + unreadId);
        QTRY_COMPARE(app.pane().email().value(u"id"_s).toString(), unreadId);
        QVERIFY(app.openRow(app.inbox().rows()->indexOfEmail(unreadId)));
        QTRY_VERIFY(app.inbox().findEmail(unreadId)->isRead);
        app.inbox().reload();
        QVERIFY(app.settled());
        QVERIFY(app.inbox().findEmail(unreadId)->isRead); // the service kept it

        // Archive goes at once and stays gone; a refused delete puts the mail back.
        const QString archived = app.inbox().rows()->rows().at(1).email.id;
        app.inbox().archive(archived);
        QVERIFY(!app.inbox().findEmail(archived));
        QTRY_VERIFY(app.toastTitles().contains(u"Email arkiveret"_s));
        app.inbox().reload();
        QVERIFY(app.settled());
        QVERIFY(!app.inbox().findEmail(archived));
        const QString kept = app.inbox().rows()->rows().at(2).email.id;
        // A DELETE of that one mail is answered with 409. The client removes the row at once and
        // puts it back when the refusal arrives, so the immediate check sees it gone and the
        // polled check sees it back.
        QJsonObject fault;
        fault.insert(u"path"_s, QString(u"/api/emails/"_s + kept));
        fault.insert(u"method"_s, u"DELETE"_s);
        fault.insert(u"status"_s, 409);
        fault.insert(u"detail"_s, u"Nej"_s);
        m_service.admin("POST", u"faults"_s, fault);
        app.inbox().remove(kept);
        QVERIFY(!app.inbox().findEmail(kept));
        QTRY_VERIFY(app.inbox().findEmail(kept).has_value());
        QTRY_VERIFY(app.toastTitles().contains(u"Kunne ikke slette e-mail"_s));

        // A suggested task is accepted from the pane.
        bool accepted = false;
        // Opens rows one at a time, giving each 300 ms to report suggested tasks and skipping
        // thread members. The first row with tasks is used, and its count must drop by one after
        // the accept.
        for (int row = 0; row < app.inbox().rows()->rowCount() && !accepted; ++row) {
            if (app.inbox().rows()->rows().at(row).member || !app.openRow(row))
                continue;
            if (!QTest::qWaitFor([&] { return app.pane().suggestedTaskCount() > 0; }, 300))
                continue;
            app.pane().loadSuggestions();
            QTRY_VERIFY(!app.pane().suggestedTasks().isEmpty());
            const int count = app.pane().suggestedTaskCount();
            app.pane().acceptTask(app.pane().suggestedTasks().first().toMap().value(u"id"_s).toString());
            QTRY_VERIFY(app.toastTitles().contains(u"Opgave tilføjet"_s));
            QTRY_COMPARE(app.pane().suggestedTaskCount(), count - 1);
            accepted = true;
        }
        QVERIFY(accepted);

        // A meeting invitation without an answer is accepted; the answer stays.
        const int meeting = app.rowWhere([](const InboxRow &r) {
            return r.email.messageType == u"meetingRequest"_s && r.email.meetingResponseStatus.isEmpty();
        });
        QVERIFY(meeting >= 0);
        const QString meetingId = app.inbox().rows()->rows().at(meeting).email.id;
        QVERIFY(app.openRow(meeting));
        app.pane().respondToMeeting(u"accepted"_s);
        QTRY_VERIFY(!app.pane().meetingBusy());
        app.inbox().reload();
        QVERIFY(app.settled());
        QCOMPARE(app.inbox().findEmail(meetingId)->meetingResponseStatus, u"accepted"_s);

        // An attachment lands in Downloads under the host's name.
        bool downloaded = false;
        // The same scan, looking for attachments. The check expects the saved file to carry the
        // attachment's own name in the downloads folder.
        for (int row = 0; row < app.inbox().rows()->rowCount() && !downloaded; ++row) {
            if (app.inbox().rows()->rows().at(row).member || !app.openRow(row))
                continue;
            if (!QTest::qWaitFor([&] { return !app.pane().attachments().isEmpty(); }, 300))
                continue;
            const QVariantMap attachment = app.pane().attachments().first().toMap();
            app.pane().downloadAttachment(attachment.value(u"id"_s).toString());
            QTRY_VERIFY(app.toastTitles().contains(u"Fil downloadet"_s));
            QTRY_VERIFY(QFileInfo::exists(app.downloads.filePath(attachment.value(u"name"_s).toString())));
            downloaded = true;
        }
        QVERIFY(downloaded);

        // Forwarding sends through the service's outbox.
        app.pane().openForward();
        app.pane().setForwardTo(u"revisor@example.dk"_s);
        app.pane().setForwardMessage(u"Til orientering"_s);
        app.pane().sendForward();
        QTRY_COMPARE(app.pane().mode(), u"reading"_s);
        QTRY_VERIFY(app.toastTitles().contains(u"Videresendt"_s));
        // The outbox may be an array or an object holding messages; the check searches the
        // serialised JSON for the message text.
        const QJsonValue outbox = m_service.admin("GET", u"outbox?recipient=revisor@example.dk"_s);
        QVERIFY2(QJsonDocument(outbox.isArray() ? outbox.toArray() : outbox.toObject().value(u"messages"_s).toArray()).toJson().contains("Til orientering"),
                 QJsonDocument(outbox.toObject()).toJson().constData());
        // Pictures of the demo mailbox's own mail: an HTML mail and one that quotes others.
        for (const QString &kind : {u"html"_s, u"parts"_s}) {
            for (int row = 0; row < app.inbox().rows()->rowCount(); ++row) {
                if (app.inbox().rows()->rows().at(row).member || !app.openRow(row))
                    continue;
                if (!QTest::qWaitFor([&] { return app.pane().bodyKind() == kind; }, 500))
                    continue;
                if (kind == u"html"_s)
                    QTRY_VERIFY_WITH_TIMEOUT(test::findItem(app.view.rootObject(), u"mailFrame"_s)->property("loaded").toBool(), 15000);
                QTest::qWait(300);
                QVERIFY(test::waitForFrame(&app.view));
                QVERIFY(test::renderToPng(&app.view, QStringLiteral(VELKO_SCREENSHOT_DIR "/app-inbox-") + kind + u".png"_s));
                break;
            }
        }
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // The reading pane of the demo's roof offer, filled from the demo service alone: quick
    // actions, FAQ, knowledge and website matches and the linked deal (both themes).
    void readingPaneShowsTheDemoWhole()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signIn());
        app.client->router().navigate(u"/inbox"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app.inbox().isActive(), 5000);
        QVERIFY(app.settled());
        const int row = app.rowWhere([](const InboxRow &r) { return !r.member && r.email.subject.contains(u"Tilbud på tagrenovering"_s); });
        QVERIFY(row >= 0);
        QVERIFY(app.openRow(row));
        QTRY_VERIFY_WITH_TIMEOUT(!app.pane().replyMaterialLoading(), 10000);
        QStringList kinds;
        for (const QVariant &entry : app.pane().replyEntries()) {
            const QVariantMap e = entry.toMap();
            // Action entries are listed by their action name and all others by their kind, so
            // send_quote is matched as an action and faq, knowledge, website and calendar as
            // kinds.
            kinds.append(e.value(u"kind"_s) == u"action"_s ? e.value(u"action"_s).toString() : e.value(u"kind"_s).toString());
        }
        for (const QString &expected : {u"faq"_s, u"knowledge"_s, u"website"_s, u"calendar"_s, u"send_quote"_s})
            QVERIFY2(kinds.contains(expected), qPrintable(kinds.join(u' ')));
        QTRY_COMPARE(app.pane().linkedDeal().value(u"title"_s).toString(), u"Tagrenovering Vibyvej 41"_s);
        // Waits for the splash to go so it does not cover the pictures.
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        for (const QString &themeName : {u"light"_s, u"dark"_s}) {
            test::await(app.client->theme().setThemeAsync(themeName));
            QTest::qWait(300); // eased colours
            QVERIFY(test::waitForFrame(&app.view));
            QVERIFY(test::renderToPng(&app.view, QStringLiteral(VELKO_SCREENSHOT_DIR "/app-inbox-reading-pane-") + themeName + u".png"_s));
        }
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

private:
    test::TestService m_service;
};

// The app's own start rule for the mail view's engine, not the tests' switch: run as root
// (as here), the HTML mails above open only because the engine starts without its sandbox.
int main(int argc, char **argv)
{
    velko::prepareWebEngineSandbox();
    // QtWebEngineQuick::initialize must run before QGuiApplication is constructed, and the sandbox
    // preparation comes before both.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    TestAppInbox test;
    // With a hand-written main, the command-line arguments go straight to qExec.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_inbox.moc"
