// The catalogue's wire form: methods, paths, query order and encoding, bodies, the rules
// that send nothing, and the answer rules of individual operations.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "api.h"
#include "apipath.h"
#include "awaittask.h"
#include "fakenetwork.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

using namespace velko;
using namespace Qt::Literals::StringLiterals;
using test::FakeAnswer;
using test::RecordedRequest;

namespace {

// An empty body becomes Undefined, so an expected empty body matches only a request sent with no
// body at all. Any other body is compared as its array or its object.
QJsonValue parsed(const QByteArray &json)
{
    if (json.isEmpty())
        return QJsonValue::Undefined;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Each Fixture stores an access token, tenant id and user id first, so the header checks have
// known values to look for.
struct Fixture
{
    LocalStore plain{u":memory:"_s};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    ApiClient client{ApiClient::Config{QUrl(u"https://api.example.test/api"_s), &plain, &secure, {}, {}}};
    test::FakeNetwork network;
    Api api{client};

    Fixture()
    {
        client.setNetworkAccessManager(&network);
        // The secure store answers asynchronously, so the token is awaited. The plain store is
        // written synchronously.
        test::await(secure.setItem(StorageKeys::TOKEN, u"access-1"_s));
        plain.setItemSync(StorageKeys::TENANT_ID, u"t-9"_s);
        plain.setItemSync(StorageKeys::USER_ID, u"u-3"_s);
    }
    ~Fixture() { client.shutdown(); }
};

// One expected request: `call` builds it on a fresh Api, and `line` and `body` are what must reach
// the network.
struct WireCase
{
    const char *name;
    std::function<QCoro::Task<ApiResult>(Api &)> call;
    QString line;     // method and path with query
    QByteArray body;  // expected JSON; empty: no body at all
};

} // namespace

class TestApi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pathsAndQueries();
    void identifiersCannotLeaveTheirSegment();
    void blankInputsSendNothing();
    void answerRules();
    void signInKeepsTheRefreshToken();
    void directCallsCarryNoSession();
    void uploadsCarryTokenAndTenantOnly();
};

void TestApi::pathsAndQueries()
{
    const QList<WireCase> cases{
        {"emails page 2, trimmed search",
         [](Api &api) {
             Api::EmailListOptions options;
             options.search = u"  faktura maj "_s;
             // The search "  faktura maj " is trimmed and its inner space sent as %20. It follows
             // page and limit, and include_snippet=true is added by default.
             return api.getEmails(2, 20, options);
         },
         u"GET /api/emails?page=2&limit=20&q=faktura%20maj&include_snippet=true"_s, {}},
        {"emails with every option in order",
         [](Api &api) {
             Api::EmailListOptions options;
             options.excludeLabels = u"spam"_s;
             options.tags = u"vip"_s;
             options.folder = u"inbox"_s;
             options.sortBy = u"date"_s;
             options.sortOrder = u"desc"_s;
             options.unreadFirst = true;
             options.view = u"threads"_s;
             options.sourceEmail = u"a@b.dk"_s;
             options.includeSnippet = false;
             // With includeSnippet false, include_snippet is left out altogether. The other
             // options appear in a fixed order, and '@' is encoded as %40.
             return api.getEmails(1, 50, options);
         },
         u"GET /api/emails?page=1&limit=50&exclude_labels=spam&tags=vip&folder=inbox&sort_by=date&sort_order=desc"
         "&unread_first=true&view=threads&source_email=a%40b.dk"_s,
         {}},
        {"all tasks without options", [](Api &api) { return api.getAllTasks(); }, u"GET /api/tasks"_s, {}},
        {"all tasks, false spelled out",
         [](Api &api) {
             Api::TaskListOptions options;
             options.status = u"open"_s;
             // A false includeArchived is written out as include_archived=false, unlike
             // includeSnippet above.
             options.includeArchived = false;
             return api.getAllTasks(options);
         },
         u"GET /api/tasks?status=open&include_archived=false"_s, {}},
        {"send draft without attachments has no body", [](Api &api) { return api.sendDraft(u"7"_s, {}); },
         u"POST /api/drafts/7/send"_s, {}},
        {"send draft with attachments", [](Api &api) { return api.sendDraft(u"7"_s, {u"a1"_s}); },
         u"POST /api/drafts/7/send"_s, "{\"attachment_ids\":[\"a1\"]}"},
        {"widget state flag", [](Api &api) { return api.updateSyncWidgetState(true); },
         u"PUT /api/integrations/sync-widget-state?is_hidden=true"_s, {}},
        {"disconnect with deletion",
         [](Api &api) { return api.disconnectIntegration(u"t1"_s, u"outlook"_s, std::nullopt, true); },
         u"DELETE /api/oauth/disconnect?tenant_id=t1&integration_type=outlook&delete_emails_and_tasks=true"_s, {}},
        {"dismiss briefing item", [](Api &api) { return api.dismissBriefingItem(u"42"_s); },
         u"POST /api/morning-ready/handled"_s,
         "{\"action_data\":{\"source\":\"briefing\"},\"action_type\":\"dismissed\",\"email_ids\":[\"42\"]}"},
        {"undo dismiss", [](Api &api) { return api.undoDismissBriefingItem(u"42"_s); },
         u"DELETE /api/morning-ready/handled/42?action_type=dismissed"_s, {}},
        {"new calendar event gets its defaults",
         [](Api &api) {
             // Only title, start and end are given. The all-day flag, calendar id, provider and
             // notification defaults are added to the body. Key order does not matter because
             // bodies are compared parsed.
             return api.createCalendarEvent(QJsonObject{{u"title"_s, u"Møde"_s}, {u"start"_s, u"s"_s}, {u"end"_s, u"e"_s}});
         },
         u"POST /api/calendar/events"_s,
         "{\"all_day\":false,\"calendar_id\":\"primary\",\"end\":\"e\",\"provider\":\"gmail\",\"send_notifications\":true,\"start\":\"s\",\"title\":\"Møde\"}"},
        {"changed calendar event has no provider default",
         [](Api &api) { return api.updateCalendarEvent(u"ev1"_s, QJsonObject{{u"title"_s, u"T"_s}}); },
         u"PUT /api/calendar/events/ev1"_s, "{\"calendar_id\":\"primary\",\"send_notifications\":true,\"title\":\"T\"}"},
        {"weekly availability goes as the list of days itself",
         [](Api &api) {
             // The list of days is sent as the body itself, not wrapped in an object.
             return api.updateBookingLinkAvailability(
                 u"3"_s, QJsonArray{QJsonObject{{u"day_of_week"_s, 1}, {u"start_time"_s, u"07:00"_s},
                                                {u"end_time"_s, u"15:00"_s}, {u"is_enabled"_s, true}}});
         },
         u"PUT /api/booking-links/3/availability"_s,
         "[{\"day_of_week\":1,\"end_time\":\"15:00\",\"is_enabled\":true,\"start_time\":\"07:00\"}]"},
        {"create draft: extra fields, no empty recipient lists",
         [](Api &api) {
             // The tone field is merged into the top level of the body. Of the recipient lists
             // only the non-empty one is sent, as cc_override.
             return api.createDraft(u"5"_s, u"Hej"_s, 0.85, QJsonObject{{u"tone"_s, u"formal"_s}}, u"reply_all"_s,
                                    Api::DraftRecipients{{}, {u"c@d.dk"_s}, {}});
         },
         u"POST /api/emails/5/create-draft"_s,
         "{\"cc_override\":[\"c@d.dk\"],\"confidence_score\":0.85,\"reply_mode\":\"reply_all\",\"reply_text\":\"Hej\",\"tone\":\"formal\"}"},
        {"deal notifications join their types",
         [](Api &api) { return api.getDealNotifications(10, {u"stage"_s, u"risk"_s}); },
         u"GET /api/deals/notifications?limit=10&types=stage%2Crisk"_s, {}},
        {"research jobs: limit, offset, then status",
         [](Api &api) { return api.getResearchJobs(u"a1"_s, u"done"_s); },
         u"GET /api/agents/a1/research-jobs?limit=50&offset=0&status=done"_s, {}},
        {"agent without llm config sends an empty one",
         [](Api &api) { return api.createAgent(u"N"_s, u"research"_s, QJsonObject()); },
         u"POST /api/agents"_s, "{\"agent_type\":\"research\",\"config\":{},\"llm_config\":{},\"name\":\"N\"}"},
        {"weekly test report without recipients has no body",
         [](Api &api) { return api.sendTestWeeklyReport({}); }, u"POST /api/weekly-reports/test"_s, {}},
        {"notifications paging", [](Api &api) { return api.getNotifications(); },
         u"GET /api/auth/notifications?page=1&page_size=20"_s, {}},
        {"sync entities with ignored",
         [](Api &api) { return api.getSyncEntities(u"h1"_s, u"deal"_s, true); },
         u"GET /api/integrations/sync-history/h1/entities?entity_type=deal&include_ignored=true"_s, {}},
    };

    // A new Fixture for each case leaves exactly one recorded request to compare.
    for (const WireCase &wire : cases) {
        Fixture fixture;
        const ApiResult result = test::await(wire.call(fixture.api));
        QVERIFY2(result.ok, wire.name);
        QCOMPARE(fixture.network.requests.size(), 1);
        const RecordedRequest &sent = fixture.network.requests.constFirst();
        // The failure message includes the line that was actually sent.
        QVERIFY2(sent.line() == wire.line, qPrintable(QString::fromUtf8(wire.name) + u": "_s + sent.line()));
        // Bodies are compared parsed, so key order and whitespace are ignored.
        QVERIFY2(parsed(sent.body) == parsed(wire.body), qPrintable(QString::fromUtf8(wire.name) + u": "_s + QString::fromUtf8(sent.body)));
    }
}

void TestApi::identifiersCannotLeaveTheirSegment()
{
    // Slashes in an identifier become %2F, so "../auth/profile" stays inside one segment and
    // cannot reach another path.
    QCOMPARE(api::path(u"/emails/{}/thread", {u"../auth/profile"}), u"/emails/..%2Fauth%2Fprofile/thread"_s);
    // '?' and '#' are encoded as %3F and %23, so they cannot start a query or a fragment.
    QCOMPARE(api::path(u"/a/{}/b/{}", {u"x?y", u"p#q"}), u"/a/x%3Fy/b/p%23q"_s);
    // '&', '=', '+' and the space are all encoded, so one value cannot add a parameter.
    QCOMPARE(api::Query().add(u"tag", u"a&b=c+d e").text(), u"?tag=a%26b%3Dc%2Bd%20e"_s);
    // An empty query produces an empty string, not a lone '?'.
    QCOMPARE(api::Query().text(), QString());

    Fixture fixture;
    (void)test::await(fixture.api.getContactRelationship(u"Anna+test@firma.dk"_s));
    // The e-mail becomes one segment, with '+' sent as %2B and '@' as %40.
    QCOMPARE(fixture.network.requests.constFirst().line(), u"GET /api/relationships/Anna%2Btest%40firma.dk"_s);
}

void TestApi::blankInputsSendNothing()
{
    Fixture fixture;
    // A deal id made only of spaces is refused locally with a Danish message.
    const ApiResult analysis = test::await(fixture.api.getDealAnalysis(u"  "_s));
    QVERIFY(!analysis.ok);
    QCOMPARE(analysis.error, u"Deal ID er påkrævet"_s);
    QVERIFY(!test::await(fixture.api.triggerDealAnalysis(QString())).ok);

    // A blank search succeeds locally with an empty list instead of a request.
    const ApiResult search = test::await(fixture.api.searchKnowledgeDocuments(u" \t"_s));
    QVERIFY(search.ok);
    QCOMPARE(search.data, QJsonValue(QJsonArray()));

    // A blank argument gives an empty "tasks" list without a request.
    const ApiResult tasks = test::await(fixture.api.getTasks(QString()));
    QCOMPARE(tasks.data.toObject().value("tasks"_L1), QJsonValue(QJsonArray()));
    QVERIFY(test::await(fixture.api.getDealByCustomerEmail(QString())).data.isNull());

    // None of these calls reached the network.
    QVERIFY(fixture.network.requests.isEmpty());
}

void TestApi::answerRules()
{
    Fixture fixture;
    auto &network = fixture.network;

    network.respond = [](const RecordedRequest &) { return FakeAnswer{404, "{\"detail\":\"Not found\"}"}; };
    const ApiResult analysis = test::await(fixture.api.getDealAnalysis(u"3"_s));
    // A 404 is a normal answer for deal analysis and for the organisation, with null data. For
    // deal e-mails it is a failure.
    QVERIFY(analysis.ok);
    QVERIFY(analysis.data.isNull());
    QVERIFY(test::await(fixture.api.getOrganization()).data.isNull());
    QVERIFY(!test::await(fixture.api.getDealEmails(u"3"_s)).ok);

    network.respond = [](const RecordedRequest &) {
        return FakeAnswer{200, "[{\"id\":1,\"email\":\"anna@firma.dk\",\"name\":\"Anna\",\"company\":\"Firma\",\"notes\":\"n\",\"phone\":\"1\"}]"};
    };
    const ApiResult customer = test::await(fixture.api.getCustomerByEmail(u"Anna@Firma.DK"_s));
    QCOMPARE(customer.data.toObject().value("name"_L1).toString(), u"Anna"_s);
    QVERIFY(!customer.data.toObject().contains("phone"_L1));
    // The same list has no entry for this address, so the data is null.
    QVERIFY(test::await(fixture.api.getCustomerByEmail(u"bo@firma.dk"_s)).data.isNull());

    network.respond = [](const RecordedRequest &) { return FakeAnswer{200, "{\"results\":[]}"}; };
    // The list inside "results" is unwrapped and returned on its own.
    QCOMPARE(test::await(fixture.api.searchKnowledgeDocuments(u"pris"_s)).data, QJsonValue(QJsonArray()));

    network.respond = [](const RecordedRequest &) { return FakeAnswer{200, "{\"translations\":[\"Hello\"]}"}; };
    // The "translations" list is returned on its own.
    QCOMPARE(test::await(fixture.api.translate({u"Hej"_s}, u"da"_s, u"en"_s)).data, QJsonValue(QJsonArray{u"Hello"_s}));

    network.respond = [](const RecordedRequest &) { return FakeAnswer{200, "\"gone\""}; };
    // An answer that is not a JSON object gives null data.
    QVERIFY(test::await(fixture.api.deleteProfile()).data.isNull());

    network.respond = [](const RecordedRequest &) { return FakeAnswer{500, "oops", "text/plain", "Internal Server Error"}; };
    // A server error on this check is turned into "exists": false.
    QCOMPARE(test::await(fixture.api.checkEmailExists(u"x@y.dk"_s)).data.toObject().value("exists"_L1), QJsonValue(false));

    network.respond = [](const RecordedRequest &) { return FakeAnswer{202, {}, "text/plain", "Accepted"}; };
    // A 202 with an empty body is reported as "success": true.
    QCOMPARE(test::await(fixture.api.requestPasswordReset(u"x@y.dk"_s)).data.toObject().value("success"_L1),
             QJsonValue(true));

    network.respond = [](const RecordedRequest &) { return FakeAnswer{200, "%PDF-1.4", "application/octet-stream"}; };
    // The content type comes from the requested format, pdf, not from the server's octet-stream
    // header.
    const ApiBlob pdf = test::await(fixture.api.downloadResearchResult(u"r1"_s, u"pdf"_s));
    QVERIFY(pdf.result.ok);
    QCOMPARE(pdf.contentType, QByteArray("application/pdf"));
    QCOMPARE(pdf.data, QByteArray("%PDF-1.4"));

    network.respond = [](const RecordedRequest &) { return FakeAnswer{403, "{\"error\":\"Token mismatch\"}", "application/json", "Forbidden"}; };
    // The error text comes from "error" here and from "message" in the next case. A non-JSON body
    // is passed through as it is, and an empty body gives "API error: " followed by the reason
    // phrase.
    QCOMPARE(test::await(fixture.api.appleNativeLogin(QJsonObject())).error, u"Token mismatch"_s);
    network.respond = [](const RecordedRequest &) { return FakeAnswer{400, "{\"message\":\"Email taken\"}", "application/json", "Bad Request"}; };
    QCOMPARE(test::await(fixture.api.signup(u"a@b.dk"_s, u"pw"_s, u"A"_s, QString())).error, u"Email taken"_s);
    network.respond = [](const RecordedRequest &) { return FakeAnswer{502, "<html>bad gateway</html>", "text/html", "Bad Gateway"}; };
    QCOMPARE(test::await(fixture.api.login(u"a@b.dk"_s, u"pw"_s)).error, u"<html>bad gateway</html>"_s);
    network.respond = [](const RecordedRequest &) { return FakeAnswer{401, {}, "application/json", "Unauthorized"}; };
    QCOMPARE(test::await(fixture.api.getMicrosoftAuthUrl()).error, u"API error: Unauthorized"_s);
}

void TestApi::signInKeepsTheRefreshToken()
{
    Fixture fixture;
    fixture.network.respond = [](const RecordedRequest &) {
        return FakeAnswer{200, "{\"token\":\"a2\",\"refresh_token\":\"r2\",\"tenant_id\":1,\"user_id\":2,\"expires_in\":3600}"};
    };
    // The clock counts in milliseconds and stays fixed at this value.
    qint64 now = 1'000'000;
    fixture.client.setClock([&now] { return now; });
    const ApiResult login = test::await(fixture.api.login(u"a@b.dk"_s, u"pw"_s));
    QVERIFY(login.ok);
    QCOMPARE(test::await(fixture.secure.getItem(StorageKeys::REFRESH_TOKEN)), StoreValue(u"r2"_s));
    // The expiry is now + 3600 × 1000 = 1,000,000 + 3,600,000 = 4,600,000.
    QCOMPARE(fixture.plain.getItemSync(StorageKeys::TOKEN_EXPIRES_AT), StoreValue(QString::number(now + 3600 * 1000)));
    QVERIFY(fixture.client.refreshTimerActive());
    // 2,700,000 ms is 45 minutes, less than the 60-minute lifetime the answer gave.
    QCOMPARE(fixture.client.refreshTimerInterval(), 2'700'000);
}

void TestApi::directCallsCarryNoSession()
{
    Fixture fixture;
    (void)test::await(fixture.api.getMicrosoftAuthUrl(u"login"_s, u"desktop"_s));
    (void)test::await(fixture.api.getUserProfile());
    // The authorisation URL request goes without the token or the tenant header.
    const RecordedRequest &direct = fixture.network.requests.at(0);
    QCOMPARE(direct.line(), u"GET /api/oauth/microsoft/authorize?flow=login&platform=desktop"_s);
    QVERIFY(!direct.headers.contains("authorization"));
    QVERIFY(!direct.headers.contains("x-tenant-id"));
    const RecordedRequest &session = fixture.network.requests.at(1);
    // An ordinary session call carries the stored bearer token and the user id.
    QCOMPARE(session.headers.value("authorization"), QByteArray("Bearer access-1"));
    QCOMPARE(session.headers.value("x-user-id"), QByteArray("u-3"));

    // A provider's connection state is the account's: its token and tenant go along.
    (void)test::await(fixture.api.getProviderStatus(Api::Provider::Outlook, u"t-9"_s));
    const RecordedRequest &status = fixture.network.requests.at(2);
    // The provider status request carries the token but no user id.
    QCOMPARE(status.line(), u"GET /api/oauth/outlook/status?tenant_id=t-9"_s);
    QCOMPARE(status.headers.value("authorization"), QByteArray("Bearer access-1"));
    QVERIFY(!status.headers.contains("x-user-id"));
}

void TestApi::uploadsCarryTokenAndTenantOnly()
{
    Fixture fixture;
    fixture.network.respond = [](const RecordedRequest &) { return FakeAnswer{200, "stored", "text/plain"}; };
    // The file name holds a quote and a CRLF, and the content holds a semicolon.
    const QList<UploadFile> files{{u"pris\"liste\r\nX-Evil: 1.txt"_s, {}, QByteArray("A;B"), u"text/plain"_s}};
    const ApiResult result = test::await(fixture.api.uploadKnowledgeDocuments(files));
    QVERIFY(result.ok);
    // A plain-text answer is reported as "success": true.
    QCOMPARE(result.data.toObject().value("success"_L1), QJsonValue(true));
    const RecordedRequest &sent = fixture.network.requests.constFirst();
    QCOMPARE(sent.line(), u"POST /api/knowledge/upload-v2?mode=document"_s);
    QCOMPARE(sent.headers.value("authorization"), QByteArray("Bearer access-1"));
    QCOMPARE(sent.headers.value("x-tenant-id"), QByteArray("t-9"));
    QVERIFY(!sent.headers.contains("x-user-id"));
    // The body is multipart, as the content-type header shows.
    QVERIFY(sent.headers.value("content-type").startsWith("multipart/form-data"));
    // The file name cannot end the header it sits in.
    QVERIFY(sent.body.contains("name=\"files\"; filename=\"pris%22liste  X-Evil: 1.txt\""));
    // No CRLF inside the body is followed by the injected header text.
    QVERIFY(!sent.body.contains("\r\nX-Evil"));

    // A path that does not exist fails before anything is sent, so the request count stays at one.
    const QList<UploadFile> missing{{u"gone.pdf"_s, u"/nonexistent/gone.pdf"_s, {}, {}}};
    QVERIFY(!test::await(fixture.api.uploadKnowledgeFiles(missing)).ok);
    QCOMPARE(fixture.network.requests.size(), 1);
}

// No windows are used here, so the GUI-less test main is enough.
QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
