// The inbox's costs, offscreen with the software renderer, against velko-service seeded with
// 10 000 and 50 000 extra mails (and against an in-process mailbox of the same sizes, which
// shows the client's own share): the first page on screen after its answer into an empty
// list, with the answer's own time beside it, a search's
// round trip, opening a mail to its first paint and to its full body, frame times while
// scrolling fast through 300 mails, memory after opening 100 mails, and the text rules on
// long and adversarial bodies. Prints figures; never fails.
//
// usage: bench_inbox

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "benchframes.h"
#include "benchstats.h"
#include "api.h"
#include "awaittask.h"
#include "bridge.h"
#include "commands/hostcommands.h"
#include "mailattachments.h"
#include "platform/test/testplatform.h"
#include "clientevents.h"
#include "emailsingletons.h"
#include "fakenetwork.h"
#include "framesingletons.h"
#include "mailhtml.h"
#include "mailtext.h"
#include "preferences/systemtheme.h"
#include "qmlsingletons.h"
#include "qmltestkit.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"
#include "testservice.h"

// These imports link the statically built QML modules into the binary, so InboxScreen.qml can
// resolve the Velko types.
Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Velko_EmailPlugin)

using namespace velko;
using test::FakeAnswer;
using test::RecordedRequest;

using bench::median;
using bench::percentile;
using bench::worst;

namespace {

// The value is read from the VmRSS line of /proc/self/status, in kB. For "VmRSS:\t 123456 kB",
// mid(6) drops the label and trimming and splitting leave "123456". If the file cannot be opened
// or the line is absent, the result is -1.
long residentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// A mailbox of `size` mails, newest first, in threads of three; pages cut from it.
QByteArray pageOf(int size, int page, int limit, const QString &query)
{
    QJsonArray items;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int skipped = 0;
    // The loop stops once `limit` items are collected or the mailbox runs out. A limit of 0 gives
    // an empty array.
    for (int i = 0; i < size && items.size() < limit; ++i) {
        const QString subject = QString("Tilbud %1 på tagrenovering og vinduer").arg(i);
        // The query matches a substring of the subject, so "Tilbud 1" matches mails 1, 10–19,
        // 100–199 and so on.
        if (!query.isEmpty() && !subject.contains(query))
            continue;
        // Only matching mails count toward the skip, so paging applies to the filtered list. Page
        // 2 with limit 50 skips 50 matches. Page 0 or below skips nothing and acts like page 1.
        if (skipped++ < (page - 1) * limit)
            continue;
        // Mail i belongs to thread t(i/3), so mails 0, 1 and 2 share t0. Each mail is 10 minutes
        // older than the one before. Every fourth mail is unread.
        items.append(QJsonObject{{"id", QString::number(i)},
                                 {"thread_id", QString("t%1").arg(i / 3)},
                                 {"thread_count", 3},
                                 {"subject", subject},
                                 {"from_name", QString("Kunde %1").arg(i % 97)},
                                 {"from_email", QString("kunde%1@firma.dk").arg(i % 97)},
                                 {"snippet", "Hej Mikkel, tak for et godt møde i går. Som aftalt sender jeg overslaget."},
                                 {"received_at", now.addSecs(-600 * i).toString(Qt::ISODate)},
                                 {"is_read", i % 4 != 0}});
    }
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

// Holds one client stack and a QQuickView for the inbox screen. Members are constructed in
// declaration order: plain and secure come before client, client before api, fake and real before
// the network reference, and events before toasts. Reordering them would hand a constructor an
// object that is not built yet.
struct Harness
{
    int mailboxSize;
    QUrl serviceBase; // empty: the in-process mailbox
    QString newsletter;
    LocalStore plain{QStringLiteral(":memory:")};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    ApiClient client;
    test::FakeNetwork fake;
    QNetworkAccessManager real;
    // This refers to real when a service URL is given and otherwise to fake.
    QNetworkAccessManager &network;
    Api api{client};
    SystemTheme system;
    ThemeManager theme{PreferencesContext{}, &system};
    LanguageManager language{PreferencesContext{}, {QStringLiteral("da")}};
    Router router;
    ClientEvents events;
    Toasts toasts{&events};
    std::unique_ptr<InboxController> inbox;
    std::unique_ptr<ReadingPane> pane;
    std::unique_ptr<MailFrameHost> frame;
    QQuickView view;

    // With a valid service URL, the client talks to the service over the real network and signs
    // in. Otherwise it uses a placeholder base URL and gets its answers from fake.respond.
    Harness(int size, const QUrl &service)
        : mailboxSize(size)
        , serviceBase(service)
        , client(ApiClient::Config{service.isValid() ? service : QUrl("https://api.example.test/api"), &plain, &secure, {}, {}})
        , network(service.isValid() ? real : static_cast<QNetworkAccessManager &>(fake))
    {
        // If the newsletter file is missing, newsletter stays empty and every fake detail answer
        // has an empty body_html.
        QFile file(VELKO_TEST_DATA "/mail/newsletter.html");
        if (file.open(QIODevice::ReadOnly))
            newsletter = QString::fromUtf8(file.readAll());
        client.setNetworkAccessManager(&network);
        // The router is marked as signed in and placed on /inbox before the controllers that take
        // it are created.
        router.setSignedIn(true);
        router.navigate("/inbox");
        if (service.isValid()) {
            // The login result is not checked: on failure the stored token, tenant and user are
            // empty.
            const ApiResult login = test::await(api.login("demo@velko.example", "velko-demo-2026"));
            const QJsonObject session = login.data.toObject();
            test::await(secure.setItem(StorageKeys::TOKEN, session.value("token").toString()));
            plain.setItemSync(StorageKeys::TENANT_ID, session.value("tenant_id").toString());
            plain.setItemSync(StorageKeys::USER_ID, session.value("user_id").toString());
        } else {
            // Any token is enough here, because the fake answers without looking at the request's
            // headers.
            test::await(secure.setItem(StorageKeys::TOKEN, QStringLiteral("t")));
        }
        fake.respond = [this](const RecordedRequest &r) {
            // mid(4) drops the first four characters, so "/api/emails" becomes "/emails", which
            // matches the "/api" path of the placeholder base URL.
            const QString path = r.url.path().mid(4);
            const QUrlQuery query(r.url);
            if (path == "/emails")
                return FakeAnswer{200, pageOf(mailboxSize, query.queryItemValue("page").toInt(),
                                              query.queryItemValue("limit").toInt(), query.queryItemValue("q"))};
            if (path == "/emails/smart-search") {
                // Smart search always answers with the first 50 mails matching "Tilbud 1",
                // whatever the query was.
                QJsonObject results{{"results", QJsonDocument::fromJson(pageOf(mailboxSize, 1, 50, "Tilbud 1")).array()}};
                return FakeAnswer{200, QJsonDocument(results).toJson(QJsonDocument::Compact)};
            }
            // "/emails/42" has two slashes and gets a detail with id "42" and the newsletter body.
            // "/emails/42/x" has three slashes and falls through to "{}".
            if (path.startsWith("/emails/") && path.count('/') == 2)
                return FakeAnswer{200, QJsonDocument(QJsonObject{{"id", path.section('/', 2)}, {"body_html", newsletter}}).toJson()};
            return FakeAnswer{200, "{}"};
        };
        inbox = std::make_unique<InboxController>(InboxDeps{&api, &toasts, &router, &events, [] { return QStringLiteral("da"); },
                                                            [] { return QDateTime::currentDateTime(); }});
        pane = std::make_unique<ReadingPane>(ReadingPaneDeps{&api, &toasts, nullptr, inbox.get(), [] { return QStringLiteral("da"); },
                                                             [] { return false; }, {}});
        frame = std::make_unique<MailFrameHost>(nullptr);
        // The foreign singletons point at this harness's objects; screen() only loads the QML
        // after the harness is built.
        ThemeForeign::instance = &theme;
        LanguageForeign::instance = &language;
        RouterForeign::instance = &router;
        ToastsForeign::instance = &toasts;
        ClientEventsForeign::instance = &events;
        InboxForeign::instance = inbox.get();
        ReadingPaneForeign::instance = pane.get();
        MailFrameForeign::instance = frame.get();
        // Adding qrc:/ as an import path lets the engine find the Velko modules compiled into the
        // resources.
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 800);
    }
    ~Harness()
    {
        // Clearing the source first removes the QML items while the controllers they bind to still
        // exist; the members are destroyed only after this body.
        view.setSource({});
        client.shutdown();
    }

    // Milliseconds from now until the next frame is on screen.
    double untilPainted(QElapsedTimer &clock)
    {
        // The flag is set by the frameSwapped slot. update() asks for a frame, so a swap comes
        // even when nothing changed. The clock belongs to the caller, so the result covers
        // everything since the caller started it.
        bool swapped = false;
        const auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { swapped = true; });
        view.update();
        (void)QTest::qWaitFor([&] { return swapped; }, 5000);
        // Disconnecting before returning stops later swaps from writing to the local flag after it
        // is gone.
        QObject::disconnect(connection);
        return clock.nsecsElapsed() / 1e6;
    }
};

// Runs every inbox measurement for one mailbox size. An empty URL uses the in-process fake instead
// of the service.
void screen(int size, const QUrl &service = {})
{
    Harness h(size, service);
    h.view.setSource(QUrl(QStringLiteral("qrc:/Velko/Email/InboxScreen.qml")));
    h.view.show();
    (void)QTest::qWaitForWindowExposed(&h.view);
    (void)QTest::qWaitFor([&] { return h.inbox->rows()->rowCount() > 0 && !h.inbox->isLoading(); }, 10000);

    // First page on a fresh list: choosing all mailboxes empties the list and loads the first
    // page again, so each run builds every row and its delegate. The answer time (request
    // out to the answer read) is the service's share; the rest is the client's.
    std::vector<double> answerTimes;
    std::vector<double> firstPage;
    for (int run = 0; run < 10; ++run) {
        QElapsedTimer clock;
        // A value of -1 means "no answer yet". The wait below and the skip check both test for it.
        double answeredAt = -1;
        // The connection lives only as long as this per-run context object, so each run's slot is
        // dropped when its iteration ends.
        QObject context;
        // The first busy change that leaves loading false marks the time the answer arrived.
        QObject::connect(h.inbox.get(), &InboxController::busyChanged, &context, [&] {
            if (answeredAt < 0 && clock.isValid() && !h.inbox->isLoading())
                answeredAt = clock.nsecsElapsed() / 1e6;
        });
        clock.start();
        h.inbox->chooseMailbox(QString());
        (void)QTest::qWaitFor([&] { return answeredAt >= 0; }, 5000);
        // A run that timed out or produced no rows is skipped, so the medians may cover fewer than
        // 10 runs.
        if (h.inbox->rows()->rowCount() == 0 || answeredAt < 0)
            continue;
        answerTimes.push_back(answeredAt);
        // Subtracting the answer time leaves only the client's part of getting the page on screen.
        firstPage.push_back(h.untilPainted(clock) - answeredAt);
    }
    std::printf("  first page on screen after its answer, from an empty list: median %.1f ms (%d rows); "
                "the answer itself: median %.1f ms\n",
                median(firstPage), h.inbox->rows()->rowCount(), median(answerTimes));

    std::vector<double> search;
    for (int run = 0; run < 10; ++run) {
        // Clearing the search and waiting first makes each run start from the whole list.
        h.inbox->setSearchText(QString());
        (void)QTest::qWaitFor([&] { return !h.inbox->isLoading(); }, 5000);
        QElapsedTimer clock;
        clock.start();
        // The search texts go from "Tilbud 0" to "Tilbud 9", so no two runs search for the same
        // text.
        h.inbox->setSearchText(QString("Tilbud %1").arg(run));
        h.inbox->aiSearch(h.inbox->searchText());
        (void)QTest::qWaitFor([&] { return h.inbox->searchMode() == "ai" && !h.inbox->isSearching(); }, 5000);
        search.push_back(h.untilPainted(clock));
    }
    h.inbox->setSearchText(QString()); // leaves the results and reloads the whole list
    (void)QTest::qWaitFor([&] { return !h.inbox->isLoading() && h.inbox->rows()->rowCount() > 5; }, 5000);
    std::printf("  AI search, typed to results on screen: median %.1f ms\n", median(search));

    // Opening: the list mail shows at once; the full body once fetched and cleaned.
    std::vector<double> firstPaint;
    std::vector<double> fullBody;
    // The runs alternate between rows 5 (even runs) and 3 (odd runs), so each opening changes the
    // selected mail.
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer clock;
        clock.start();
        h.inbox->activateRow(run % 2 ? 3 : 5);
        firstPaint.push_back(h.untilPainted(clock));
        (void)QTest::qWaitFor([&] { return h.pane->email().value("id").isValid() && !h.pane->loadingBody()
                                           && h.pane->bodyKind() != "pending"; }, 5000);
        // The same clock keeps running, so the full-body time includes the first paint.
        fullBody.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("  open a mail: first paint median %.1f ms; full body shown median %.1f ms\n", median(firstPaint),
                median(fullBody));

    // Scrolling fast: 300 rows (six pages), flicked through in 16 ms steps of 120 px.
    while (h.inbox->emailCount() < 300 && h.inbox->hasMore()) {
        // Loading stops at 300 rows or when no more pages exist, so a smaller mailbox scrolls
        // through fewer rows.
        h.inbox->loadMore();
        (void)QTest::qWaitFor([&] { return !h.inbox->isLoadingMore(); }, 5000);
    }
    QQuickItem *list = test::findItem(h.view.rootObject(), "inboxList");
    // RenderPasses records the render times, and `frames` refers to its series, which fills up as
    // the scroll draws.
    bench::RenderPasses passes(&h.view);
    const std::vector<double> &frames = passes.ms();
    std::vector<double> sceneSteps;
    // The end is contentHeight minus the view height, which is the last contentY that still fills
    // the view.
    const qreal end = list->property("contentHeight").toReal() - list->height();
    // Steps of 120 px every 16 ms are about 7 500 px per second.
    for (qreal y = 0; y < end; y += 120) {
        QElapsedTimer step;
        step.start();
        list->setProperty("contentY", y);
        QTest::qWait(16);
        // Subtracting the 16 ms wait leaves the overrun: the time the event loop took beyond the
        // requested step.
        sceneSteps.push_back(step.nsecsElapsed() / 1e6 - 16);
    }
    std::printf("  scrolling %d rows: render median %.2f ms, worst %.2f ms; step overrun worst %.1f ms (%zu frames)\n",
                h.inbox->rows()->rowCount(), median(frames), frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end()),
                sceneSteps.empty() ? 0 : *std::max_element(sceneSteps.begin(), sceneSteps.end()), frames.size());

    // Memory: 100 mails opened one after another (HTML newsletters in the one web view).
    const long before = residentKb();
    // Rows are chosen modulo the row count, so with 300 rows the loop opens rows 0–99 in turn. The
    // row-count check stops the loop when the list is empty.
    for (int i = 0; i < 100 && h.inbox->rows()->rowCount() > 0; ++i) {
        h.inbox->activateRow(i % h.inbox->rows()->rowCount());
        (void)QTest::qWaitFor([&] { return !h.pane->loadingBody() && h.pane->bodyKind() != "pending"; }, 5000);
        QTest::qWait(5);
    }
    // The pause lets the last page's work settle before memory is read again.
    QTest::qWait(500);
    // If /proc cannot be read, both readings are -1 and print as 0 MB.
    std::printf("  resident memory: %ld MB before, %ld MB after opening 100 mails (+%ld MB)\n", before / 1024,
                residentKb() / 1024, (residentKb() - before) / 1024);
}

void textRules()
{
    // Times one piece of work and prints the label and milliseconds in fixed-width columns.
    const auto time = [](const char *what, auto &&work) {
        QElapsedTimer clock;
        clock.start();
        work();
        std::printf("  %-58s %8.1f ms\n", what, clock.nsecsElapsed() / 1e6);
    };
    // The unit is 48 characters, so 22 000 copies give about 1.06 million characters.
    const QString oneMbHtml = QString("<p>Hej <b>Anna</b> &amp; team, se tilbuddet.</p>").repeated(22000);
    // This is 20 × 1024 × 1024 'x' characters in a single paragraph with no other markup.
    const QString twentyMb = "<p>" + QString("x").repeated(20 * 1024 * 1024) + "</p>";
    time("HTML to text, 1 MB of markup", [&] { (void)mail::htmlToText(oneMbHtml); });
    time("HTML to text, 20 MB body", [&] { (void)mail::htmlToText(twentyMb); });
    // These are three 1-million-character inputs built from units of 10, 7 and 20 characters (100
    // 000, 150 000 and 50 000 copies). Each repeats a pattern that splitQuotedParts may have to
    // check over and over.
    time("quoted parts, 1 MB one-line 'On and on'", [&] { (void)mail::splitQuotedParts(QString("On and on ").repeated(100000)); });
    time("quoted parts, 1 MB of 'Fra: x '", [&] { (void)mail::splitQuotedParts(QString("Fra: x ").repeated(150000)); });
    time("quoted parts, 1 MB of 'Den 1. maj 2024 kl. '", [&] { (void)mail::splitQuotedParts(QString("Den 1. maj 2024 kl. ").repeated(50000)); });
    time("quoted parts, 20 MB body", [&] { (void)mail::splitQuotedParts(twentyMb); });
    time("clean and collapse, 1 MB of markup", [&] { (void)mail::buildMailDocument(oneMbHtml, mail::FrameStyle()); });
    time("clean and collapse, 20 MB body", [&] { (void)mail::buildMailDocument(twentyMb, mail::FrameStyle()); });
    // 200 000 copies of the 5-character "<div>" give 1 million characters of nesting with no
    // closing tags.
    time("clean, 200 000 nested unclosed <div>", [&] { (void)mail::sanitizeMailHtml(QString("<div>").repeated(200000)); });
}

} // namespace

// Works the same way as residentKb, but reads VmHWM, the peak resident size, so a short burst
// during the save still shows.
long peakResidentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Saving a 50 MB attachment: the download's bytes handed to the host's own save command
// (as the app wires it), to the file in Downloads. Run first, so that the peak resident
// size grows only with this.
void attachmentSave()
{
    // This is 50 MiB (52 428 800 bytes), the same size as the listing answer gives for the
    // attachment.
    const qint64 size = 50LL * 1024 * 1024;
    QByteArray payload(size, Qt::Uninitialized);
    // Writing every byte touches each page of the buffer, so the payload is already resident
    // before the "before" readings are taken.
    for (qint64 i = 0; i < size; ++i)
        payload[i] = char((i * 131) >> 7);
    LocalStore plain{QStringLiteral(":memory:")};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    ApiClient client(ApiClient::Config{QUrl("https://api.example.test/api"), &plain, &secure, {}, {}});
    test::FakeNetwork fake;
    client.setNetworkAccessManager(&fake);
    Api api{client};
    test::await(secure.setItem(StorageKeys::TOKEN, QStringLiteral("t")));
    // Download paths get the payload as a PDF. Every other request gets the one-attachment
    // listing.
    fake.respond = [&payload](const RecordedRequest &r) {
        if (r.url.path().endsWith("/download"))
            return FakeAnswer{200, payload, "application/pdf"};
        return FakeAnswer{200, R"({"attachments": [{"id": "a1", "filename": "Tegninger.pdf", "size": 52428800}]})"};
    };
    // The temporary folder stands in for Downloads and is removed when this function returns.
    QTemporaryDir downloads;
    Bridge bridge;
    RecordingOpener opener;
    registerHostCommands({&bridge, nullptr, &opener, nullptr, [&downloads] { return downloads.path(); }, nullptr, nullptr});
    // The translation function hands back the key unchanged.
    MailAttachments attachments({&api, &bridge, nullptr, [](const QString &key) { return key; },
                                 [] { return QStringLiteral("da"); }, [] { return quint64(1); }});
    // The listing is loaded first, so the download knows about attachment a1.
    test::await(attachments.load(QStringLiteral("m1"), 1));
    const long before = residentKb();
    const long peakBefore = peakResidentKb();
    QElapsedTimer clock;
    clock.start();
    test::await(attachments.download(QStringLiteral("m1"), QStringLiteral("a1")));
    const double ms = clock.nsecsElapsed() / 1e6;
    // The saved file counts as complete only when its size equals the 52 428 800 bytes sent.
    const qint64 written = QFileInfo(QDir(downloads.path()).filePath(QStringLiteral("Tegninger.pdf"))).size();
    std::printf("  save a 50 MB attachment (download answer to file in Downloads): %.0f ms; resident growth %.1f MB, "
                "peak growth %.1f MB; %s\n",
                ms, (residentKb() - before) / 1024.0, (peakResidentKb() - peakBefore) / 1024.0,
                written == size ? "file complete" : "FILE INCOMPLETE");
    client.shutdown();
}

#ifdef VELKO_SERVICE
// A 28 MB HTML mail imported into the demo mailbox, opened from velko-service: the time to
// the pane's first paint of it, and until the web view shows it.
void largeMail()
{
    // Writes a .eml file of about 28 MiB into a temporary folder, starts the service with it
    // imported, and opens it three times from the inbox.
    QTemporaryDir folder;
    QFile eml(folder.filePath(QStringLiteral("stort-nyhedsbrev.eml")));
    if (!eml.open(QIODevice::WriteOnly))
        return;
    eml.write("From: Byggeriets Nyhedsbrev <nyhedsbrev@byggeri.example>\r\nTo: demo@velko.example\r\n"
              "Subject: Stort nyhedsbrev med hele kataloget\r\nDate: Mon, 14 Dec 2026 08:00:00 +0100\r\n"
              "Message-ID: <stort-1@byggeri.example>\r\nMIME-Version: 1.0\r\n"
              "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n<html><body>\r\n");
    qint64 written = 0;
    // Rows are written until at least 28 MiB have gone out, so the last row takes the body
    // slightly past that size.
    for (int i = 0; written < 28LL * 1024 * 1024; ++i) {
        const QByteArray row = QStringLiteral("<p>Vare %1: Terrassebrædder i sibirisk lærk, 28 x 145 mm, pris %2 kr. pr. meter – "
                                              "levering på 3-5 dage til hele Østjylland.</p>\r\n")
                                   .arg(i).arg(40 + i % 60).toUtf8();
        eml.write(row);
        written += row.size();
    }
    eml.write("</body></html>\r\n");
    eml.close();
    test::TestService service;
    // The import can take a while, so the start gets up to 180 s.
    if (!service.start(QStringLiteral(VELKO_SERVICE), {"--import-mail", folder.path()}, 180000)) {
        std::printf("  (velko-service did not start with the 28 MB mail)\n");
        return;
    }
    // Mailbox size 0 is harmless here: with a service URL, the fake's pageOf is not used.
    Harness h(0, service.apiBase());
    h.view.setSource(QUrl(QStringLiteral("qrc:/Velko/Email/InboxScreen.qml")));
    h.view.show();
    (void)QTest::qWaitForWindowExposed(&h.view);
    (void)QTest::qWaitFor([&] { return h.inbox->rows()->rowCount() > 0 && !h.inbox->isLoading(); }, 20000);
    int row = -1;
    // The mail is found by its subject prefix. If it is not found, the function prints a note and
    // returns.
    for (int i = 0; i < h.inbox->rows()->rowCount() && row < 0; ++i) {
        if (h.inbox->rows()->rows().at(i).email.subject.startsWith(QStringLiteral("Stort nyhedsbrev")))
            row = i;
    }
    if (row < 0) {
        std::printf("  (the 28 MB mail is not in the list)\n");
        return;
    }
    for (int run = 0; run < 3; ++run) {
        // Opening a different row first, and waiting for its body, makes every run actually reopen
        // the large mail.
        h.inbox->activateRow(row == 0 ? 1 : 0);
        (void)QTest::qWaitFor([&] { return !h.pane->loadingBody(); }, 60000);
        QElapsedTimer clock;
        clock.start();
        h.inbox->activateRow(row);
        const bool opened = QTest::qWaitFor([&] { return !h.pane->loadingBody() && h.pane->bodyKind() == "html"; }, 60000);
        const double detail = clock.nsecsElapsed() / 1e6;
        // The web view check runs only when the pane got an HTML body, so a failed opening is
        // reported and not waited on twice.
        const bool shown = opened && QTest::qWaitFor([&] {
            QQuickItem *frame = test::findItem(h.view.rootObject(), QStringLiteral("mailFrame"));
            return frame && frame->property("loaded").toBool() && frame->isVisible();
        }, 60000);
        // The paint time uses the same clock, so it includes the waits for detail and web view.
        const double painted = h.untilPainted(clock);
        std::printf("  open a 28 MB mail from velko-service: %s after %.0f ms; shown in the web view at first paint "
                    "after %.0f ms%s\n",
                    opened ? "detail in the pane" : "NOT OPENED", detail, painted, shown ? "" : " (NOT SHOWN)");
    }
}
#endif

int main(int argc, char **argv)
{
    // The web engine's sandbox does not run as root, so it is turned off when running as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The platform is set to offscreen only when the caller has not chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "velko.*=false;qt.*=false");
    // QtWebEngineQuick::initialize must come before the QGuiApplication is constructed.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    // Line buffering makes each figure appear as soon as it is printed, even when the output is
    // piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Attachments\n");
    attachmentSave();
#ifdef VELKO_SERVICE
    std::printf("Large mail\n");
    largeMail();
#endif
    // "bench_inbox large" stops here: the attachment and the large mail only.
    if (argc > 1 && QByteArray(argv[1]) == "large")
        return 0;
    std::printf("Text rules\n");
    textRules();
    for (const int size : {10000, 50000}) {
#ifdef VELKO_SERVICE
        test::TestService service;
        QElapsedTimer seeding;
        seeding.start();
        // Seeding can take a while, so the start gets up to 180 s. If the service does not start,
        // only the in-process run is done for that size.
        if (service.start(QStringLiteral(VELKO_SERVICE), {"--seed-size", QString::number(size)}, 180000)) {
            std::printf("Inbox against velko-service with %d extra mails (seeded in %.1f s)\n", size, seeding.elapsed() / 1000.0);
            screen(size, service.apiBase());
        }
#endif
        std::printf("Inbox against an in-process mailbox of %d mails (the client's own share)\n", size);
        screen(size);
    }
    return 0;
}
