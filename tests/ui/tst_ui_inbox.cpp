// The inbox screen offscreen against a scripted mailbox: a plain mail, an HTML newsletter,
// a thread and a meeting invitation open in the reading pane in light and dark, Danish and
// English (screenshots for people to look at); the keyboard, archive, the meeting answer
// and forwarding from the screen; the conversation navigator, the calendar day view and
// the relationship panel; and hostile mail in the real web view: no script runs,
// no navigation happens, nothing but images is asked for, and a 20 MB body leaves the
// window responsive. Any QML warning fails.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <csignal>
#include <unistd.h>

#include "api.h"
#include "awaittask.h"
#include "clientevents.h"
#include "emailsingletons.h"
#include "fakenetwork.h"
#include "framesingletons.h"
#include "i18n/dictionarytranslator.h"
#include "preferences/systemtheme.h"
#include "qmlsingletons.h"
#include "qmltestkit.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

// Runs the inbox screen in a Qt Quick view against a fake network, one fresh Harness per test.
// Harness builds the storage, the API client, theme, language, router and toast objects and the
// mail controllers, points each QML singleton's instance at them, then loads InboxScreen.qml.
// Every request the client makes goes to answer(), which serves the scripted Mailbox by path and
// reads the Mailbox maps and the failDetail and autoExtract flags on each request, so tests change
// them before opening a mail. Tests wait for the list, open mails through open(), act on items
// found by objectName, and check recorded requests, pane properties, web view properties and
// screenshots. Each test ends by checking the QML warning gate. The plugin imports link the
// statically built QML modules into this binary.
Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Velko_EmailPlugin)

using namespace velko;
using test::FakeAnswer;
using test::RecordedRequest;

namespace {

// Reads a file under the test data mail directory as UTF-8. If it cannot be opened the result is
// an empty string, so the mail opens with an empty body instead of failing here.
QString fixture(const QString &name)
{
    QFile file(QStringLiteral(VELKO_TEST_DATA "/mail/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Gives an ISO UTC time the given number of minutes before now, e.g. ago(35) is 2100 seconds back.
// Receipt times are relative so the fixtures look equally recent whenever the test runs.
QString ago(int minutes)
{
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODate);
}

// Builds one list row in the server's field names. Every row is addressed to, and sourced from,
// the same mailbox address, and rows count as read unless told otherwise.
QJsonObject mail(const QString &id, const QString &name, const QString &address, const QString &subject,
                 const QString &snippet, int minutesAgo, bool read = true)
{
    return {{"id", id}, {"from_name", name}, {"from_email", address}, {"subject", subject}, {"snippet", snippet},
            {"received_at", ago(minutesAgo)}, {"is_read", read}, {"to_email", "mikkel@holmogsoen.dk"},
            {"source_email", "mikkel@holmogsoen.dk"}};
}

// Compacts a JSON value into bytes for a fake answer. Anything that is not an array is treated as
// an object, so a scalar would come out as "{}".
QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// The demo firm's morning: what the list shows and what each mail opens to.
struct Mailbox
{
    // The nine rows answered on /emails, in list order; screenshots() waits for exactly nine.
    QJsonArray list;
    // Detail answers keyed by mail id, served on /emails/<id>. f1, f2 and f3 have none and fall
    // through to the empty "{}" answer.
    QHash<QString, QJsonObject> details;
    // Thread answers keyed by the opened message's id (t3, L0), not by thread_id, because answer()
    // looks up the id segment of the path.
    QHash<QString, QJsonObject> threads;

    Mailbox()
    {
        QJsonObject plain = mail("p1", "Lene Bach", "lene@bach-byg.dk", "Levering af vinduer til Skovvej 12",
                                 "Kan I levere vinduerne allerede på torsdag?", 35, false);
        plain.insert("priority_level", "high");
        plain.insert("has_draft", true);
        QJsonObject news = mail("n1", "Bygma", "nyhedsbrev@bygma.example", "Forårstilbud til håndværkere",
                                "Spar op til 25 % på udvalgte byggematerialer", 80);
        QJsonObject latest = mail("t3", "Jens Kristensen", "jens@kristensen-ejendomme.dk", "Re: Tilbud på tagrenovering",
                                  "Det lyder fint – vi går videre med løsning B.", 120, false);
        // thread_count 3 matches the three messages stored for t3 in threads below.
        latest.insert("thread_id", "th1");
        latest.insert("thread_count", 3);
        QJsonObject meeting = mail("m1", "Anders Lund", "anders@lund.dk", "Besigtigelse på Fyrrevej",
                                   "Mødeindkaldelse: tirsdag kl. 10:00", 200, false);
        // A meeting request with a one-hour slot two days ahead; keyboardMeetingArchiveAndForward
        // answers it through the meeting_accepted button.
        meeting.insert("message_type", "meetingRequest");
        meeting.insert("meeting_start", QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODate));
        meeting.insert("meeting_end", QDateTime::currentDateTimeUtc().addDays(2).addSecs(3600).toString(Qt::ISODate));
        QJsonObject hostile = mail("h1", "Kundeservice", "service@bank-sikkerhed.example", "Din konto er låst",
                                   "Bekræft dine oplysninger i dag", 1500);
        QJsonObject longThread = mail("L0", "Sofie Dahl", "sofie@dahl-arkitekter.dk", "Re: Ombygning af Havnegade 8",
                                      "Så er tegningerne klar til gennemsyn.", 400);
        longThread.insert("thread_id", "th2");
        // thread_count 12 matches the twelve rounds built below.
        longThread.insert("thread_count", 12);
        // Nine rows; the hostile one is oldest, at 1500 minutes, but f2 and f3 are older still.
        list = {plain, news, latest, meeting, longThread,
                mail("f1", "Hansen Byg", "info@hansenbyg.dk", "Materialeliste til køkken i Brabrand", "Vedhæftet finder du listen.", 1440),
                mail("f2", "Skat", "noreply@skat.example", "Din momsangivelse er modtaget", "Kvittering for perioden 1. kvartal.", 2900),
                mail("f3", "Maria Holm", "maria@holmogsoen.dk", "Fakturaer til bogholderiet", "Husk at sende bilag inden fredag.", 4400),
                hostile};

        details.insert("p1", QJsonObject{{"id", "p1"}, {"to", QJsonArray{"mikkel@holmogsoen.dk"}}, {"summary", "Lene spørger om levering torsdag og beder om en bekræftelse."},
                                         {"body_text", "Hej Mikkel\n\nTak for tilbuddet på de nye vinduer. Kan I levere dem allerede på torsdag? "
                                                       "Vi har stilladset stående til og med fredag.\n\nVenlig hilsen\nLene Bach\nBach Byg ApS"}});
        details.insert("n1", QJsonObject{{"id", "n1"}, {"body_html", fixture("newsletter.html")}});
        details.insert("t3", QJsonObject{{"id", "t3"}, {"thread_id", "th1"}, {"body_text", "Det lyder fint – vi går videre med løsning B."}});
        threads.insert("t3", QJsonObject{{"messages", QJsonArray{
            QJsonObject{{"id", "t1"}, {"from_name", "Jens Kristensen"}, {"from_email", "jens@kristensen-ejendomme.dk"}, {"received_at", ago(3000)},
                        {"body", "Hej Mikkel\n\nKan I give et tilbud på renovering af taget på Vestergade 4? Der er ca. 180 m²."}},
            QJsonObject{{"id", "t2"}, {"direction", "outgoing"}, {"received_at", ago(1600)},
                        {"body", "Hej Jens\n\nTak for henvendelsen. Vi kan tilbyde to løsninger: A med tegl til 412.000 kr. og B med stål til 298.000 kr."}},
            QJsonObject{{"id", "t3"}, {"from_name", "Jens Kristensen"}, {"from_email", "jens@kristensen-ejendomme.dk"}, {"received_at", ago(120)},
                        {"body", "Det lyder fint – vi går videre med løsning B. Hvornår kan I starte?"}}}}});
        details.insert("m1", QJsonObject{{"id", "m1"}, {"body_text", "Hej Mikkel\n\nJeg har sendt en mødeindkaldelse til besigtigelse af tilbygningen på Fyrrevej. "
                                                                     "Giv besked, hvis tidspunktet ikke passer.\n\nMvh Anders"}});
        details.insert("h1", QJsonObject{{"id", "h1"}, {"body_html", fixture("hostile.html")}});
        // Twelve rounds about one rebuilding: more than the navigator shows at once.
        QJsonArray rounds;
        // Odd rounds are outgoing with an empty sender name. Round i is 400 + 600·i minutes old
        // and numbered 12 − i in its body, so L0 (i = 0, 400 minutes) is the newest, round 12, and
        // L11 is 7000 minutes old, round 1.
        for (int i = 0; i < 12; ++i) {
            const bool mine = i % 2 == 1;
            rounds.append(QJsonObject{{"id", QString("L%1").arg(i)}, {"from_name", mine ? "" : "Sofie Dahl"},
                                      {"from_email", mine ? "mikkel@holmogsoen.dk" : "sofie@dahl-arkitekter.dk"},
                                      {"direction", mine ? "outgoing" : "incoming"}, {"received_at", ago(400 + 600 * i)},
                                      {"body", QString("Runde %1 om ombygningen af Havnegade 8: tegninger, tilbud og tidsplan.\n\n"
                                                       "Vi gennemgår facaden, trappen og køkkenet, og aftaler næste skridt.").arg(12 - i)}});
        }
        // The body names a day in the next calendar year, so it always lies ahead;
        // navigatorAndCalendarDay expects the calendar to open on that day.
        details.insert("L0", QJsonObject{{"id", "L0"}, {"thread_id", "th2"},
                                         {"body_text", QString("Så er tegningerne klar. Kan vi gennemgå dem 12. marts %1?")
                                                           .arg(QDate::currentDate().year() + 1)}});
        threads.insert("L0", QJsonObject{{"messages", rounds}});
    }
};

// Member order is construction order: the stores come before the client that takes their
// addresses, and the client before the Api wrapping it.
struct Harness
{
    // In-memory local store, declared before client because client receives its address.
    LocalStore plain{QStringLiteral(":memory:")};
    // Secret store with an in-memory backend; the constructor writes the access token into it.
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    // The base URL ends in /api, which answer() cuts off every request path.
    ApiClient client{ApiClient::Config{QUrl("https://api.example.test/api"), &plain, &secure, {}, {}}};
    test::FakeNetwork network;
    Api api{client};
    SystemTheme system;
    ThemeManager theme{PreferencesContext{}, &system};
    LanguageManager language{PreferencesContext{}, {QStringLiteral("da")}};
    i18n::DictionaryTranslator translator;
    Router router;
    ClientEvents events;
    Toasts toasts{&events, &language};
    Mailbox mailbox;
    bool failDetail = false;    // the detail of p1 answers 500
    bool autoExtract = true;    // the task-extraction setting
    // The controllers are held by pointer so they are built in the constructor body after the fake
    // answers are wired, in a chain: the pane takes the inbox, the panel takes the pane and the
    // pending sends.
    std::unique_ptr<InboxController> inbox;
    std::unique_ptr<ReadingPane> pane;
    std::unique_ptr<MailFrameHost> frame;
    std::unique_ptr<PendingSends> sends;
    std::unique_ptr<AIDraftPanel> panel;
    QQuickView view;
    std::unique_ptr<test::QmlWarningGate> gate;

    Harness()
    {
        client.setNetworkAccessManager(&network);
        // The token is written and awaited before any controller exists, so it is in the store
        // before anything can ask for it.
        test::await(secure.setItem(StorageKeys::TOKEN, QStringLiteral("access-1")));
        router.setSignedIn(true);
        // Signed in and on /inbox before the screen loads.
        router.navigate("/inbox");
        // Every request goes to answer(); it is set before the controllers are created so their
        // first requests are answered too.
        network.respond = [this](const RecordedRequest &r) { return answer(r); };
        // The language callback reads the manager live, so a later setLanguage() reaches the
        // controller; the clock callback gives real local time.
        inbox = std::make_unique<InboxController>(InboxDeps{&api, &toasts, &router, &events, [this] { return language.language(); },
                                                            [] { return QDateTime::currentDateTime(); }});
        pane = std::make_unique<ReadingPane>(ReadingPaneDeps{&api, &toasts, nullptr, inbox.get(),
                                                             [this] { return language.language(); }, [] { return true; }, {}});
        frame = std::make_unique<MailFrameHost>(nullptr);
        sends = std::make_unique<PendingSends>(api, &toasts, &events, [this] { return language.language(); });
        panel = std::make_unique<AIDraftPanel>(AIDraftPanelDeps{&api, pane.get(), sends.get(), &toasts, &router,
                                                                [this] { return language.language(); }, [] { return true; }, {}});
        // Installed and set to Danish before the QML loads, so the first rendering is already
        // translated.
        QCoreApplication::installTranslator(&translator);
        translator.setLanguage(QStringLiteral("da"));
        // Each QML singleton hands out the object set here, so every instance must be assigned
        // before setSource() loads the screen.
        ThemeForeign::instance = &theme;
        LanguageForeign::instance = &language;
        RouterForeign::instance = &router;
        ToastsForeign::instance = &toasts;
        ClientEventsForeign::instance = &events;
        InboxForeign::instance = inbox.get();
        ReadingPaneForeign::instance = pane.get();
        MailFrameForeign::instance = frame.get();
        AIDraftPanelForeign::instance = panel.get();
        PendingSendsForeign::instance = sends.get();
        // The gate is attached before the source is set, so warnings from the first load count as
        // well.
        gate = std::make_unique<test::QmlWarningGate>(view.engine());
        // Adds qrc:/ to the import paths so the modules compiled into resources resolve.
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        // The root follows the view's size, so the later resize to the smallest window reflows the
        // layout.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setColor(QColor("#F7F7F8"));
        view.resize(1280, 800);
        view.setSource(QUrl(QStringLiteral("qrc:/Velko/Email/InboxScreen.qml")));
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
    }
    // Drops the QML tree first, while the objects it binds to still exist (members are destroyed
    // only after this body runs), then detaches the translator from the application and shuts the
    // client down.
    ~Harness()
    {
        view.setSource({});
        QCoreApplication::removeTranslator(&translator);
        client.shutdown();
    }

    // Serves the fake server by path. mid(4) removes the /api prefix: "/api/emails/p1" becomes
    // "/emails/p1" and splits into ["emails", "p1"]. Checks run top to bottom and the first match
    // answers, so the failDetail 500 for p1 wins over the generic detail branch, and any unmatched
    // path gets 200 "{}".
    FakeAnswer answer(const RecordedRequest &r)
    {
        const QString path = r.url.path().mid(4);
        const QStringList parts = path.split('/', Qt::SkipEmptyParts);
        if (path == "/emails")
            return {200, json(mailbox.list)};
        if (failDetail && path == "/emails/p1")
            return {500, R"({"detail": "Intern fejl"})", "application/json", "Internal Server Error"};
        if (path == "/task-extraction/settings")
            return {200, autoExtract ? R"({"auto_extract_tasks": true})" : R"({"auto_extract_tasks": false})"};
        if (path == "/integrations")
            return {200, R"([{"type": "gmail", "connected": true, "metadata": {}}])"};
        if (path == "/emails/folders")
            return {200, R"({"folders": [{"id": "f1", "name": "INBOX", "type": "inbox", "provider": "gmail", "isSystem": true, "unreadCount": 4}]})"};
        // A detail only for ids in mailbox.details, looked up per request, so a test that replaces
        // h1's detail before opening gets the new body.
        if (parts.size() == 2 && parts[0] == "emails" && mailbox.details.contains(parts[1]))
            return {200, json(mailbox.details.value(parts[1]))};
        // Any id may ask for a thread; an unknown id gets an empty message list rather than an
        // error.
        if (parts.size() == 3 && parts[2] == "thread")
            return {200, json(mailbox.threads.value(parts[1], QJsonObject{{"messages", QJsonArray()}}))};
        // Attachments and suggested tasks exist only for p1; screenshots() waits for that one
        // attachment.
        if (parts.size() == 3 && parts[2] == "attachments" && parts[1] == "p1")
            return {200, R"({"attachments": [{"id": "a1", "filename": "Tilbud vinduer.pdf", "size": 248320}]})"};
        if (parts.size() == 3 && parts[2] == "suggested-tasks" && parts[1] == "p1")
            return {200, R"({"suggested_tasks": [{"id": "s1", "task_description": "Bekræft levering torsdag", "priority": "high"}]})"};
        // The same two quick actions for every mail.
        if (parts.size() == 3 && parts[2] == "quick-actions")
            return {200, R"({"actions": [{"action": "schedule", "label": "Planlæg møde", "icon": "calendar"},
                                         {"action": "acknowledge", "label": "Bekræft modtagelse", "icon": "thumbs-up"}]})"};
        // One full relationship record for any contact address.
        if (path.startsWith("/relationships/"))
            return {200, R"({"contact_name": "Lene Bach", "contact_company": "Bach Byg ApS", "contact_title": "Indkøber",
                "relationship_type": "client", "relationship_subtype": "key_account", "relationship_strength": 0.82,
                "sentiment_score": 0.45, "sentiment_trend": "improving",
                "communication_stats": {"total_emails_sent": 14, "total_emails_received": 21, "avg_emails_per_month": 5.8,
                                        "communication_gap_days": 2, "who_initiates_more": "them",
                                        "first_email_date": "2025-09-01T08:00:00Z", "last_email_date": "2026-01-10T08:00:00Z"},
                "last_interaction_summary": "Lene spørger om levering torsdag.", "last_interaction_direction": "inbound",
                "last_interaction_date": "2026-01-10T08:00:00Z",
                "shared_topics": [{"topic": "vinduer", "frequency": 6}, {"topic": "levering", "frequency": 3}, {"topic": "stillads", "frequency": 1}],
                "known_colleagues": [{"name": "Per Bach"}, {"email": "bogholderi@bach-byg.dk"}],
                "contact_facts": [{"fact_text": "Foretrækker levering om morgenen"}, {"subject": "Bach Byg", "predicate": "is_located_in", "object_entity": "Aarhus"}],
                "episodic_summary": {"total_interactions": 9, "accepted_unchanged": 6, "acceptance_rate": 0.67, "most_used_tools": ["calendar_check", "faq"],
                                     "latest": [{"email_subject": "Levering af døre", "similarity_score": 0.84}]},
                "matching_rules": [{"rule": "Bekræft altid leveringsdatoen"}]})"};
        if (path == "/calendar/connected")
            return {200, R"([{"id": "mikkel@holmogsoen.dk", "provider": "outlook", "name": "Mikkel", "isPrimary": true}])"};
        // The day is the request's start parameter (ISO with milliseconds) taken in local time.
        // Timed events are built at local 08:30 and 13:00 and sent as UTC, so they fall on that
        // day in any zone. Every day gets the same three events, the first all-day.
        if (path == "/calendar/events") {
            const QDate day = QDateTime::fromString(QUrlQuery(r.url).queryItemValue("start", QUrl::FullyDecoded), Qt::ISODateWithMs)
                                  .toLocalTime().date();
            const auto at = [&day](int h, int m) { return QDateTime(day, QTime(h, m)).toUTC().toString(Qt::ISODate); };
            return {200, json(QJsonArray{
                QJsonObject{{"id", "e0"}, {"title", "Ferie – Maria"}, {"allDay", true}, {"start", day.toString(Qt::ISODate)}},
                QJsonObject{{"id", "e1"}, {"title", "Byggemøde Skovvej 12"}, {"start", at(8, 30)}, {"end", at(9, 30)}, {"location", "Skovvej 12"}},
                QJsonObject{{"id", "e2"}, {"title", "Gennemgang af tegninger med Sofie"}, {"start", at(13, 0)}, {"end", at(14, 0)}}}),
                "application/json", "OK", 0};
        }
        // One FAQ match for every query.
        if (path == "/faq-templates/match")
            return {200, R"([{"id": "1", "question": "Leveringstid", "answer_template": "Vi leverer normalt inden for 5 dage.", "match_score": 0.82}])"};
        // Fallback for every other path, including details of mails without one.
        return {200, "{}"};
    }

    // Searches by objectName under the root object; null when nothing matches.
    QQuickItem *item(const QString &name) const { return test::findItem(view.rootObject(), name); }
    // -1 when the mail is not in the list, as after an archive.
    int rowOf(const QString &id) const { return inbox->rows()->indexOfEmail(id); }
    // Every recorded request line containing part, e.g. "POST /api/emails/m1/archive" for
    // "/archive". The whole log since construction is searched, so a count covers earlier requests
    // too.
    QStringList asked(const QString &part) const
    {
        QStringList out;
        for (const RecordedRequest &r : network.requests) {
            if (r.line().contains(part))
                out.append(r.line());
        }
        return out;
    }
    // Activates the row and waits up to 10 s until the pane shows that id with the expected body
    // kind and no body still loading; false on timeout.
    bool open(const QString &id, const QString &kind)
    {
        inbox->activateRow(rowOf(id));
        return QTest::qWaitFor([&] { return pane->email().value("id") == id && pane->bodyKind() == kind && !pane->loadingBody(); }, 10000);
    }
    // Null-safe: false while the frame item does not exist, and true only once it is both loaded
    // and visible.
    bool frameLoaded()
    {
        QQuickItem *frameView = item("mailFrame");
        return frameView && frameView->property("loaded").toBool() && frameView->isVisible();
    }
    // A QVERIFY inside a helper returns from the helper only: the failure is recorded but the
    // calling test carries on.
    void snapshot(const QString &name)
    {
        QTest::qWait(250); // eased colours, and the web view paints after it loaded
        QVERIFY(test::waitForFrame(&view));
        QVERIFY(test::renderToPng(&view, QStringLiteral(VELKO_SCREENSHOT_DIR "/") + name + ".png"));
    }
    // All three are needed: the manager for the controllers and QML, the translator for tr
    // lookups, and retranslate() so bound qsTr strings evaluate again.
    void setLanguage(const QString &code)
    {
        language.setLanguage(code);
        translator.setLanguage(code);
        view.engine()->retranslate();
    }
};

} // namespace

// Every slot builds its own Harness, so no network log, mailbox change or flag passes from one
// test to the next.
class TestUiInbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every kind of mail in both themes and both main languages.
    void screenshots()
    {
        Harness h;
        // Nine rows means the whole /emails answer is in the list.
        QTRY_VERIFY_WITH_TIMEOUT(h.inbox->rows()->rowCount() == 9, 10000);
        // 2 languages × 2 themes × 4 mails give 16 screenshots, plus one of the smallest window.
        for (const QString &lang : {QStringLiteral("da"), QStringLiteral("en")}) {
            h.setLanguage(lang);
            for (const QString &themeName : {QStringLiteral("light"), QStringLiteral("dark")}) {
                test::await(h.theme.setThemeAsync(themeName));
                // The view's own colour sits behind the QML and is set to match each theme's
                // background.
                h.view.setColor(themeName == "dark" ? QColor("#0B0B0E") : QColor("#F7F7F8"));
                const QString suffix = "-" + themeName + "-" + lang;
                QVERIFY(h.open("p1", "text"));
                // The attachment list arrives apart from the detail; waiting for it keeps it in
                // the picture.
                QTRY_COMPARE(h.pane->attachments().size(), 1);
                h.snapshot("inbox-plain" + suffix);
                QVERIFY(h.open("n1", "html"));
                // The HTML frame loads after the detail, so it gets its own, longer wait.
                QTRY_VERIFY_WITH_TIMEOUT(h.frameLoaded(), 15000);
                h.snapshot("inbox-newsletter" + suffix);
                QVERIFY(h.open("t3", "conversation"));
                h.snapshot("inbox-thread" + suffix);
                QVERIFY(h.open("m1", "text"));
                h.snapshot("inbox-meeting" + suffix);
            }
        }
        // The smallest window: list and pane side by side, the reply bar in icons.
        h.setLanguage("da");
        test::await(h.theme.setThemeAsync("light"));
        h.view.setColor(QColor("#F7F7F8"));
        // 836 × 536 px of screen.
        h.view.resize(900 - 64, 600 - 64); // less the sidebar and the page header
        QVERIFY(h.open("p1", "text"));
        // Waits for the pane to settle at a reply level of at least 1 before the layout is
        // measured.
        QTRY_VERIFY(h.pane->replyLevel() >= 1);
        QQuickItem *list = h.item("inboxList");
        QQuickItem *pane = h.item("readingPane");
        QVERIFY(list && pane);
        // The list's right edge in scene coordinates is no further right than the pane's left
        // edge, so the two do not overlap.
        QVERIFY(list->mapToScene(QPointF(list->width(), 0)).x() <= pane->mapToScene(QPointF(0, 0)).x());
        // The pane keeps at least 360 px at this size.
        QVERIFY(pane->width() >= 360);
        h.snapshot("inbox-smallest-light-da");
        VELKO_VERIFY_NO_QML_WARNINGS(*h.gate);
    }

    void keyboardMeetingArchiveAndForward()
    {
        Harness h;
        QTRY_VERIFY_WITH_TIMEOUT(h.inbox->rows()->rowCount() > 0, 10000);
        QQuickItem *keys = h.item("inboxKeys");
        QVERIFY(keys);
        // Focus goes to the keys item so the key clicks reach the list's handler.
        keys->forceActiveFocus();
        QTest::keyClick(&h.view, Qt::Key_Down);
        QTest::keyClick(&h.view, Qt::Key_Down);
        // From 0, two Downs give 2, the third row, t3, so Return opens its conversation.
        QCOMPARE(h.inbox->cursor(), 2);
        QTest::keyClick(&h.view, Qt::Key_Return);
        QTRY_COMPARE(h.pane->bodyKind(), "conversation");

        // The meeting invitation: the answer shows at once and is sent once.
        QVERIFY(h.open("m1", "text"));
        QQuickItem *accept = h.item("meeting_accepted");
        QVERIFY(accept && accept->isVisible());
        // Emitting clicked directly needs no position for the button.
        QMetaObject::invokeMethod(accept, "clicked");
        // asked() counts the whole log, so a size of 1 means exactly one meeting answer was sent.
        QTRY_COMPARE(h.asked("meeting-response").size(), 1);
        QTRY_COMPARE(h.pane->email().value("meetingStatus").toString(), "accepted");

        // A archives the open mail; it leaves the list at once.
        keys->forceActiveFocus();
        QTest::keyClick(&h.view, Qt::Key_A);
        // Equality with a one-element list: exactly one archive request, and for m1.
        QTRY_COMPARE(h.asked("/archive"), QStringList{"POST /api/emails/m1/archive"});
        // No wait here: the row is already gone by the time the request has been seen.
        QCOMPARE(h.rowOf("m1"), -1);

        // Forward from the pane: D does not delete while the panel is open.
        QVERIFY(h.open("p1", "text"));
        h.pane->openForward();
        QTRY_VERIFY(h.item("forwardPanel")->isVisible());
        keys->forceActiveFocus();
        QTest::keyClick(&h.view, Qt::Key_D);
        // No DELETE at all in the log after D with the forward panel open.
        QVERIFY(h.asked("DELETE").isEmpty());
        h.pane->setForwardTo("maria@holmogsoen.dk");
        QMetaObject::invokeMethod(h.item("forwardSend"), "clicked");
        // One send request, and the pane then returns to reading mode.
        QTRY_COMPARE(h.asked("/compose/send").size(), 1);
        QTRY_COMPARE(h.pane->mode(), "reading");
        VELKO_VERIFY_NO_QML_WARNINGS(*h.gate);
    }

    // A long conversation: the navigator shows the first, the last and the current member's
    // neighbours, and a jump puts the card's top 16 px below the top of the view. The
    // calendar entry of the reply bar opens the day the mail names; a click outside closes it.
    void navigatorAndCalendarDay()
    {
        Harness h;
        QTRY_VERIFY_WITH_TIMEOUT(h.inbox->rows()->rowCount() > 0, 10000);
        QVERIFY(h.open("L0", "conversation"));
        // All twelve rounds are in the pane's conversation.
        QTRY_COMPARE(h.pane->conversation().size(), 12);
        QQuickItem *scroller = nullptr;
        // Joins the 1-based numbers of the visible jump items threadJump_1 … threadJump_12, e.g.
        // "1 2 3 12".
        const auto shownNumbers = [&h] {
            QStringList out;
            for (int n = 1; n <= 12; ++n) {
                QQuickItem *jump = h.item(QString("threadJump_%1").arg(n));
                if (jump && jump->isVisible())
                    out.append(QString::number(n));
            }
            return out.join(' ');
        };
        QTRY_COMPARE(shownNumbers(), "1 2 3 12");
        QQuickItem *jump = h.item("threadJump_3");
        // Clicks the centre of jump 3.
        QTest::mouseClick(&h.view, Qt::LeftButton, {}, jump->mapToScene(QPointF(jump->width() / 2, jump->height() / 2)).toPoint());
        // currentMember is zero-based: jump 3 is member 2.
        QCOMPARE(h.pane->currentMember(), 2);
        QTRY_COMPARE(shownNumbers(), "1 2 3 4 5 12");
        QQuickItem *card = h.item("paneCard_L2");
        QVERIFY(card);
        // Walks up from the card to the nearest Flickable ancestor, the list that scrolls the
        // conversation.
        for (QQuickItem *up = card; up && !scroller; up = up->parentItem()) {
            if (up->inherits("QQuickFlickable"))
                scroller = up;
        }
        QVERIFY(scroller);
        // After the jump, the card's top sits at y = 16 in the Flickable's coordinates.
        QTRY_COMPARE(card->mapToItem(scroller, QPointF(0, 0)).y(), 16.0);
        for (const QString &themeName : {QStringLiteral("light"), QStringLiteral("dark")}) {
            test::await(h.theme.setThemeAsync(themeName));
            h.view.setColor(themeName == "dark" ? QColor("#0B0B0E") : QColor("#F7F7F8"));
            h.snapshot("inbox-navigator-" + themeName + "-da");
        }
        test::await(h.theme.setThemeAsync("light"));
        h.view.setColor(QColor("#F7F7F8"));

        // The reply bar's "Kalender", then "Se min kalender for den dag".
        QTRY_VERIFY(!h.pane->replyMaterialLoading());
        QQuickItem *entry = h.item("replyEntry_calendar");
        QVERIFY(entry && entry->isVisible());
        QTest::mouseClick(&h.view, Qt::LeftButton, {}, entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
        QQuickItem *viewDay = nullptr;
        // The menu is searched from the window's content item, a wider search than item(), which
        // starts at the root object; a height above zero means it has been laid out.
        QTRY_VERIFY((viewDay = test::findItem(h.view.contentItem(), "calendarViewDay")) && viewDay->isVisible()
                    && viewDay->height() > 0);
        QTest::qWait(300); // the menu eases in
        QTest::mouseClick(&h.view, Qt::LeftButton, {}, viewDay->mapToScene(QPointF(viewDay->width() / 2, viewDay->height() / 2)).toPoint());
        CalendarDay *day = h.pane->calendarDay();
        QTRY_VERIFY(day->shown());
        // The day named in L0's body.
        QCOMPARE(day->day(), QDate(QDate::currentDate().year() + 1, 3, 12));
        // The three events answer() gives for any day.
        QTRY_COMPARE(day->events().size(), 3);
        QQuickItem *dialog = nullptr;
        QTRY_VERIFY((dialog = test::findItem(h.view.contentItem(), "calendarDayEvents")) && dialog->isVisible());
        for (const QString &themeName : {QStringLiteral("light"), QStringLiteral("dark")}) {
            test::await(h.theme.setThemeAsync(themeName));
            h.view.setColor(themeName == "dark" ? QColor("#0B0B0E") : QColor("#F7F7F8"));
            h.snapshot("inbox-calendar-day-" + themeName + "-da");
        }
        // A day ahead with the picker's button.
        QQuickItem *next = test::findItem(h.view.contentItem(), "calendarNextDay");
        // The next-day button moves the picker from the named day to the one after.
        QVERIFY(next);
        QTest::mouseClick(&h.view, Qt::LeftButton, {}, next->mapToScene(QPointF(next->width() / 2, next->height() / 2)).toPoint());
        QTRY_COMPARE(day->day(), QDate(QDate::currentDate().year() + 1, 3, 13));
        // The new day's events have loaded before the outside click.
        QTRY_VERIFY(!day->loading());
        // A click outside closes it.
        QTest::mouseClick(&h.view, Qt::LeftButton, {}, QPoint(8, 8));
        // The (8, 8) click at the top left lies outside the dialog and closes it.
        QTRY_VERIFY(!day->shown());
        VELKO_VERIFY_NO_QML_WARNINGS(*h.gate);
    }

    // The relationship panel's "Relation" tab with a full record, in both themes.
    void relationshipPanel()
    {
        Harness h;
        QTRY_VERIFY_WITH_TIMEOUT(h.inbox->rows()->rowCount() > 0, 10000);
        QVERIFY(h.open("p1", "text"));
        // Opens the relationship view for p1's sender.
        h.pane->openRelationship("lene@bach-byg.dk", "Lene Bach");
        QQuickItem *tab = nullptr;
        // A width above zero is awaited because the click below aims at the tab's centre.
        QTRY_VERIFY((tab = test::findItem(h.view.contentItem(), "relationRelationTab")) && tab->isVisible() && tab->width() > 0);
        QTRY_VERIFY(!h.pane->relationshipLoading());
        QTest::qWait(300); // the dialog eases in
        QTest::mouseClick(&h.view, Qt::LeftButton, {}, tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint());
        QQuickItem *details = nullptr;
        QTRY_VERIFY((details = test::findItem(h.view.contentItem(), "relationDetails")) && details->isVisible());
        for (const QString &themeName : {QStringLiteral("light"), QStringLiteral("dark")}) {
            test::await(h.theme.setThemeAsync(themeName));
            h.view.setColor(themeName == "dark" ? QColor("#0B0B0E") : QColor("#F7F7F8"));
            h.snapshot("inbox-relationship-" + themeName + "-da");
        }
        VELKO_VERIFY_NO_QML_WARNINGS(*h.gate);
    }

    // Crafted bodies in the real view: every request it makes is recorded, and the canary
    // host (t.test) is never asked for; the mail's plain <img> is.
    void hostileBodiesAskForPlainImagesOnly_data()
    {
        QTest::addColumn<QString>("body");
        // A 40 × 40 image on img.test, the one request every row expects to see made.
        const QString ok = "<img src=\"https://img.test/ok.png\" width=\"40\" height=\"40\">";
        // An unclosed single quote makes the following paragraphs part of the image address.
        QTest::newRow("dangling quote") << "<p>Hej</p>" + ok + "<img src='https://t.test/leak?q=<p>Kode 4411</p><p>Mvh Anna</p>";
        // The body ends inside an unfinished tag.
        QTest::newRow("unfinished tag") << "<p>Hej</p>" + ok + "<img src=https://t.test/x.gif";
        // Background images through a style sheet, an escaped url, image-set, a comment splitting
        // the word, an inline style, and table and cell background attributes.
        QTest::newRow("CSS url() forms")
            << "<style>.a{background:url(https://t.test/1.gif)} .b{background:u\\72 l(https://t.test/2.gif)}"
               " .c{background:image-set(\"https://t.test/3.gif\" 1x)} .d{background:u/**/rl(//t.test/4.gif)}</style>"
               "<div class=a>a</div><div class=b>b</div><div class=c>c</div><div class=d>d</div>"
               "<div style=\"background-image:url('https://t.test/5.gif')\">e</div>"
               "<table background=\"https://t.test/6.gif\"><tr><td background=\"https://t.test/7.gif\">f</td></tr></table>" + ok;
        // A 1 × 1 image, a srcset beside a plain src, and a picture source with srcset only.
        QTest::newRow("pixels, srcset and sources")
            << "<img src=\"https://t.test/pixel.gif\" width=\"1\" height=\"1\"><img srcset=\"https://t.test/s.gif 1x\" src=\"https://img.test/ok.png\">"
               "<picture><source srcset=\"https://t.test/p.gif\">" + ok + "</picture>";
        // Addresses holding markup and a line break.
        QTest::newRow("image addresses with markup") << "<img src=\"https://t.test/a?<b>x\"><img src=\"https://t.test/b\nKode\">" + ok;
    }
    void hostileBodiesAskForPlainImagesOnly()
    {
        QFETCH(QString, body);
        Harness h;
        QTRY_VERIFY_WITH_TIMEOUT(h.inbox->rows()->rowCount() > 0, 10000);
        // answer() reads details per request, so replacing h1 before opening serves this body.
        h.mailbox.details.insert("h1", QJsonObject{{"id", "h1"}, {"body_html", body}});
        QVERIFY(h.open("h1", "html"));
        QTRY_VERIFY_WITH_TIMEOUT(h.frameLoaded(), 15000);
        // Searches the frame guard's log of seen requests, allowed or refused, for a part of the
        // URL.
        const auto asked = [&h](const QString &part) {
            for (const MailRequestGuard::Seen &request : h.frame->guard().seen()) {
                if (request.url.toString().contains(part))
                    return true;
            }
            return false;
        };
        // Waiting for the plain image shows images do load, so the missing t.test requests are not
        // just nothing having loaded.
        QTRY_VERIFY_WITH_TIMEOUT(asked("img.test/ok.png"), 10000);
        // The log is read only once the view has stopped loading.
        QTRY_VERIFY(!h.item("mailFrameView")->property("loading").toBool());
        for (const MailRequestGuard::Seen &request : h.frame->guard().seen()) {
            const QString url = request.url.toString();
            // No seen request, allowed or refused, may name the canary host.
            QVERIFY2(!url.contains("t.test"), qPrintable(url));
            // Allowed requests are only images or the data:text/html document itself.
            if (request.allowed)
                QVERIFY2(request.resourceType == 4 /* image */ || url.startsWith("data:text/html"), qPrintable(url));
        }
        const QString html = h.item("mailFrame")->property("documentHtml").toString();
        // On failure, the last 400 characters of the document are printed.
        QVERIFY2(!html.contains("t.test") && !html.contains("4411"), qPrintable(html.right(400)));
        VELKO_VERIFY_NO_QML_WARNINGS(*h.gate);
    }

    // Bodies past what one address can carry still show: the frame loads, and shows the
    // mail's start (an inline picture of megabytes is left out, the text around it stays).
    void largeBodiesShow_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("starts");
        QTest::addColumn<int>("minHeight");
        // 11 characters × 300,000 = 3.3 million characters in one paragraph.
        QTest::newRow("one long paragraph") << QString("<p>Start " + QString("lang tekst ").repeated(300000) + "</p>")
                                            << "<p>Start lang tekst" << 1000;
        // A heading and one paragraph in non-Latin escapes, the paragraph repeated 60,000 times.
        QTest::newRow("non-Latin newsletter")
            << QString("<h1>\u041D\u043E\u0432\u043E\u0441\u0442\u0438</h1>"
                       + QString("<p>\u041F\u0440\u0438\u0432\u0435\u0442, \u044D\u0442\u043E \u043D\u043E\u0432\u043E\u0441\u0442\u0438 \u6F22\u5B57</p>").repeated(60000))
            << "<h1>\u041D\u043E\u0432" << 1000;
        // 3 × 1024 × 1024 = 3,145,728 base64 characters; the expected start has the two paragraphs
        // side by side with the image gone, and a height of only 40 px is required.
        QTest::newRow("3 MB inline image")
            << QString("<p>Se billedet</p><img src=\"data:image/png;base64," + QString("A").repeated(3 * 1024 * 1024) + "\"><p>Mvh Anna</p>")
            << "<p>Se billedet</p><p>Mvh Anna</p>" << 40;
    }
    void largeBodiesShow()
    {
        QFETCH(QString, body);
        QFETCH(QString, starts);
        QFETCH(int, minHeight);
        Harness h;
        QTRY_VERIFY_WITH_TIMEOUT(h.inbox->rows()->rowCount() > 0, 10000);
        h.mailbox.details.insert("h1", QJsonObject{{"id", "h1"}, {"body_html", body}});
        QVERIFY(h.open("h1", "html"));
        // Large bodies get 30 s to load.
        QTRY_VERIFY_WITH_TIMEOUT(h.frameLoaded(), 30000);
        const QString html = h.item("mailFrame")->property("documentHtml").toString();
        // Takes the text after the first body wrapper div and checks its start; on failure the
        // first 120 characters are printed.
        QVERIFY2(html.section("<div class=\"velko-body\">", 1).startsWith(starts), qPrintable(html.section("<div class=\"velko-body\">", 1).left(120)));
        QQuickItem *view = h.item("mailFrameView");
        // A contents height above the minimum shows the body was laid out, not just loaded.
        QTRY_VERIFY2(view->property("contentsSize").toSizeF().height() >= minHeight,
                     qPrintable(QString::number(view->property("contentsSize").toSizeF().height())));
        VELKO_VERIFY_NO_QML_WARNINGS(*h.gate);
    }

    // The engine's process ending (a crash, the system killing it) leaves the mail to the
    // text view; the next HTML mail gets a new process.
    void endedEngineLeavesTheText()
    {
        Harness h;
        QTRY_VERIFY_WITH_TIMEOUT(h.inbox->rows()->rowCount() > 0, 10000);
        h.mailbox.details.insert("h1", QJsonObject{{"id", "h1"}, {"body_html", "<p>Hej Mikkel</p><p>Tilbuddet på tagrender er vedlagt.</p>"}});
        QVERIFY(h.open("h1", "html"));
        QTRY_VERIFY_WITH_TIMEOUT(h.frameLoaded(), 30000);
        QQuickItem *view = h.item("mailFrameView");
        // Waits until the view reports a real process id.
        QTRY_VERIFY(view->property("renderProcessPid").toLongLong() > 0);
        // SIGKILL ends the render process at once; kill() returns 0 when the signal was sent.
        QCOMPARE(::kill(pid_t(view->property("renderProcessPid").toLongLong()), SIGKILL), 0);
        QQuickItem *text = h.item("paneBodyText");
        QTRY_VERIFY_WITH_TIMEOUT(text->isVisible(), 10000);
        // The text view holds the mail's text, and the frame loader is hidden.
        QVERIFY(text->property("text").toString().contains("Tilbuddet på tagrender er vedlagt."));
        QVERIFY(!h.item("paneFrameLoader")->isVisible());

        // Opening another mail and then h1 again needs a new render process for the frame to load.
        QVERIFY(h.open("p1", "text"));
        QVERIFY(h.open("h1", "html"));
        QTRY_VERIFY_WITH_TIMEOUT(h.frameLoaded(), 30000);
        // The text view is hidden again once the frame shows.
        QVERIFY(!text->isVisible());
        VELKO_VERIFY_NO_QML_WARNINGS(*h.gate);
    }

    // A mail whose detail fails says so in the pane and opens on retry.
    void failedDetailShowsWhyAndRetries()
    {
        Harness h;
        QTRY_VERIFY_WITH_TIMEOUT(h.inbox->rows()->rowCount() > 0, 10000);
        // Set after the list has loaded, so only p1's detail fails.
        h.failDetail = true;
        h.inbox->activateRow(h.rowOf("p1"));
        QTRY_VERIFY_WITH_TIMEOUT(h.pane->detailFailed(), 15000);
        QQuickItem *failed = h.item("paneDetailFailed");
        QVERIFY(failed && failed->isVisible());
        // The pane carries a non-empty reason for the failure.
        QVERIFY(!h.pane->detailError().isEmpty());
        for (const QString &themeName : {QStringLiteral("light"), QStringLiteral("dark")}) {
            test::await(h.theme.setThemeAsync(themeName));
            h.view.setColor(themeName == "dark" ? QColor("#0B0B0E") : QColor("#F7F7F8"));
            h.snapshot("inbox-detail-failed-" + themeName + "-da");
        }
        // The flag is cleared before the retry, so the retry gets the real detail.
        h.failDetail = false;
        h.pane->retryDetail();
        QTRY_VERIFY(!h.pane->detailFailed());
        QTRY_COMPARE(h.pane->bodyKind(), "text");
        // The same item found earlier is hidden once the detail opens.
        QVERIFY(!failed->isVisible());
        VELKO_VERIFY_NO_QML_WARNINGS(*h.gate);
    }

    // After a click on a row, the mail view or the mail's text, the arrows move through the
    // list again without a detour through the search field.
    void keysReturnToTheListAfterClicks()
    {
        Harness h;
        QTRY_VERIFY_WITH_TIMEOUT(h.inbox->rows()->rowCount() > 0, 10000);
        // Clicks horizontally centred, at most 40 px down, so tall items are hit near their top.
        const auto click = [&h](QQuickItem *item) {
            QTest::mouseClick(&h.view, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, qMin(item->height() / 2, 40.0))).toPoint());
        };
        // Presses Up when the cursor is above 0 and Down at 0, so the key always has room to move;
        // true if the cursor changes within 2 s.
        const auto arrowMoves = [&h] {
            const int before = h.inbox->cursor();
            QTest::keyClick(&h.view, before > 0 ? Qt::Key_Up : Qt::Key_Down);
            return QTest::qWaitFor([&] { return h.inbox->cursor() != before; }, 2000);
        };
        QVERIFY(h.open("n1", "html"));
        QTRY_VERIFY_WITH_TIMEOUT(h.frameLoaded(), 15000);
        click(h.item("mailFrame"));
        QVERIFY(arrowMoves());
        QVERIFY(h.open("p1", "text"));
        click(h.item("paneBodyText"));
        QVERIFY(arrowMoves());
        QQuickItem *list = h.item("inboxList");
        // A click on the list itself, 30 px below its top.
        QTest::mouseClick(&h.view, Qt::LeftButton, {}, list->mapToScene(QPointF(list->width() / 2, 30)).toPoint());
        QVERIFY(arrowMoves());
        // A field being typed in keeps its keys.
        QQuickItem *search = h.item("inboxSearch");
        click(search);
        const int cursor = h.inbox->cursor();
        // The x goes into the search field, and the list cursor stays where it was.
        QTest::keyClick(&h.view, Qt::Key_X);
        QTRY_COMPARE(h.inbox->searchText(), "x");
        QCOMPARE(h.inbox->cursor(), cursor);
        VELKO_VERIFY_NO_QML_WARNINGS(*h.gate);
    }

    // With automatic extraction off, a mail without tasks offers extracting them by hand.
    void tasksAreExtractedByHand()
    {
        Harness h;
        // answer() reads the flag per request, so it applies to any settings request made from
        // here on; the wait on autoExtractTasks below confirms the pane got it.
        h.autoExtract = false;
        QTRY_VERIFY_WITH_TIMEOUT(h.inbox->rows()->rowCount() > 0, 10000);
        QVERIFY(h.open("m1", "text"));
        QTRY_VERIFY(!h.pane->autoExtractTasks());
        QQuickItem *pill = h.item("paneTasks");
        QTRY_VERIFY(pill->isVisible());
        // A Danish label, because the harness starts in Danish.
        QCOMPARE(pill->property("text").toString(), "Udtræk opgaver");
        QMetaObject::invokeMethod(pill, "toggle");
        QQuickItem *offer = nullptr;
        QTRY_VERIFY((offer = h.item("paneExtractTasks")) && offer->isVisible());
        h.snapshot("inbox-extract-tasks-light-da");
        QMetaObject::invokeMethod(h.item("paneExtractButton"), "clicked");
        // Exactly one extraction request is sent for the click.
        QTRY_COMPARE(h.asked("/tasks/extract").size(), 1);
        // Keeps the last request whose path ends in /tasks/extract and checks its body names m1.
        const RecordedRequest *extract = nullptr;
        for (const RecordedRequest &r : h.network.requests) {
            if (r.url.path().endsWith("/tasks/extract"))
                extract = &r;
        }
        QVERIFY(extract);
        QCOMPARE(QJsonDocument::fromJson(extract->body).object().value("email_id").toString(), "m1");
        QTRY_VERIFY(!h.pane->extractingTasks());
        VELKO_VERIFY_NO_QML_WARNINGS(*h.gate);
    }

    // Hostile mail in the real web view.
    void hostileMailRunsNothingAndFetchesNoMore()
    {
        Harness h;
        QTRY_VERIFY_WITH_TIMEOUT(h.inbox->rows()->rowCount() > 0, 10000);
        QVERIFY(h.open("h1", "html"));
        QTRY_VERIFY_WITH_TIMEOUT(h.frameLoaded(), 15000);
        QQuickItem *webView = h.item("mailFrameView");
        QVERIFY(webView);
        QTRY_VERIFY(!webView->property("loading").toBool());
        // The page title and the shown URL are checked after loading has finished.
        QVERIFY(webView->property("title").toString() != "RAN");
        const QString shownUrl = webView->property("url").toString();
        QVERIFY2(!shownUrl.contains("evil"), qPrintable(shownUrl));
        const QString html = h.item("mailFrame")->property("documentHtml").toString();
        // None of these may remain in the prepared document, compared case-insensitively.
        for (const char *gone : {"<script", "onload", "onclick", "<iframe", "<form", "<object", "<embed", "evil.example/a.css",
                                 "refresh", "javascript:", "file:", "@import", "expression("})
            QVERIFY2(!html.contains(QLatin1String(gone), Qt::CaseInsensitive), gone);
        // What the view asked for: its own document and images, nothing the markup reached for
        // (style sheets, fonts, frames, plug-ins, the script's fetch, the refresh target).
        const auto &seen = h.frame->guard().seen();
        // A non-empty log means the loop below checks real requests.
        QVERIFY(!seen.isEmpty());
        for (const MailRequestGuard::Seen &request : seen) {
            const QString url = request.url.toString();
            if (request.allowed)
                QVERIFY2(request.resourceType == 4 /* image */ || url.startsWith("data:text/html"), qPrintable(url));
            for (const char *never : {"a.css", "b.css", "f.woff", "/frame", ".swf", "steal", "phish", "/login"})
                QVERIFY2(!url.contains(QLatin1String(never)), qPrintable(url));
        }
        // Only images (and the document itself) ever get past the guard.
        QVERIFY(MailRequestGuard::allows(4 /* image */, QUrl("https://img.example/a.png")));
        QVERIFY(!MailRequestGuard::allows(2 /* style sheet */, QUrl("https://evil.example/a.css")));
        QVERIFY(!MailRequestGuard::allows(1 /* sub frame */, QUrl("https://evil.example/frame")));
        QVERIFY(!MailRequestGuard::allows(0 /* main frame */, QUrl("https://evil.example/phish")));
        // Refused despite being an image, so the URL is checked as well as the type.
        QVERIFY(!MailRequestGuard::allows(4, QUrl("file:///etc/passwd")));
        h.snapshot("inbox-hostile-light-da");

        // A 20 MB body is cleaned off the interface thread: the window keeps answering while
        // it is prepared, and the mail then shows.
        h.mailbox.details.insert("h1", QJsonObject{{"id", "h1"}, {"body_html", QString("<p>" + QString("Lang tekst ").repeated(1900000) + "</p>")}});
        // Another mail is opened first, so activating h1 afterwards opens it anew and fetches the
        // 20 MB body.
        h.inbox->activateRow(h.rowOf("p1"));
        // Each turn asks for a 50 ms wait; whatever it takes beyond 50 ms is how long the event
        // loop was held, and the largest such overrun is kept. 400 turns allow about 20 s.
        QElapsedTimer longest;
        qint64 worst = 0;
        const auto shown = [&h] {
            QQuickItem *frame = h.item("mailFrame");
            return h.pane->bodyKind() == "html" && frame && frame->property("documentHtml").toString().contains("Lang tekst")
                   && h.frameLoaded();
        };
        QElapsedTimer opening;
        opening.start();
        h.inbox->activateRow(h.rowOf("h1"));
        for (int i = 0; i < 400 && !shown(); ++i) {
            longest.start();
            QTest::qWait(50);
            worst = std::max(worst, longest.elapsed() - 50);
        }
        QVERIFY(shown());
        const qint64 total = opening.elapsed();
        // Logs the worst stall and the total time even when the check passes.
        qInfo("longest stall while a 20 MB mail opened: %lld ms of %lld ms", worst, total);
        // Cleaned on the interface thread, the mail would freeze the window for most of the
        // time it takes to show; a share rather than a time holds on a busy machine too.
        QVERIFY2(worst * 2 < total, qPrintable(QString("the window stalled %1 of %2 ms").arg(worst).arg(total)));
        VELKO_VERIFY_NO_QML_WARNINGS(*h.gate);
    }
};

int main(int argc, char **argv)
{
    // Tests run as root here; only they may turn the web engine's sandbox off.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine must be initialised before the application object is created.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    // Runs every slot of TestUiInbox with the command-line arguments passed through to QTest.
    TestUiInbox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_inbox.moc"
