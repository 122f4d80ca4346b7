/*
 * Tests for the integration routes: listing connected mailboxes, the Outlook consent flow,
 * synchronisation progress, leaving found entities out, the sync widget, disconnecting, and
 * IMAP/SMTP checks against loopback fake servers. The OAuth tests chain three steps: authorize
 * hands back an auth_url, queryOf pulls its state, and consent posts that state to the service's
 * own consent page, which redirects to the app's callback. Synchronisation runs after the request
 * answers, so followSync and a similar loop in the IMAP test poll sync-progress until a terminal
 * phase. ImapFixture builds a temporary directory, a certificate, two fake servers and a service
 * set to trust that certificate and allow loopback hosts.
 */
#include "fake_mail_server.h"
#include "mail/imap.h"
#include "log.h"
#include "mail/secrets.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace velko::test {
namespace {

// Splits at the first '?' and parses the rest as a form body; a URL without '?' gives an empty
// map, and a repeated key keeps its last value. Example: "x?state=ab&decision=accept" gives
// {decision: accept, state: ab}.
std::map<std::string, std::string> queryOf(const std::string &url)
{
    std::map<std::string, std::string> out;
    const auto q = url.find('?');
    if (q != std::string::npos)
        for (const auto &[k, v] : parseFormBody(url.substr(q + 1)))
            out[k] = v;
    return out;
}

// Follows a synchronisation until it ends; answers the phases it saw.
std::vector<std::string> followSync(TestService &svc, const Session &me, const std::string &integrationId)
{
    // Only changes of phase are recorded, so polls answering A, A, B, completed give [A, B,
    // completed]. After 400 polls 10 ms apart (about four seconds of sleep) the test fails, and
    // the phases seen so far are still returned, the last of which may not be terminal.
    std::vector<std::string> phases;
    for (int i = 0; i < 400; ++i) {
        const json progress = svc.get("/api/integrations/" + integrationId + "/sync-progress", me.token).data();
        // A reply without a phase counts as the empty-string phase.
        const std::string phase = progress.value("phase", "");
        if (phases.empty() || phases.back() != phase)
            phases.push_back(phase);
        if (phase == "completed" || phase == "failed")
            return phases;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "synchronisation did not end";
    return phases;
}

// Posts the form the consent page would send, carrying only the state from the auth URL; no
// session token is passed here.
Reply consent(TestService &svc, const std::string &authUrl, const std::string &decision, const std::string &email)
{
    return svc.sendRaw("POST", "/api/oauth/outlook/consent",
                       "state=" + urlEncode(queryOf(authUrl)["state"]) + "&decision=" + decision
                           + "&email=" + urlEncode(email),
                       "application/x-www-form-urlencoded");
}

// The default answer is an object with connected and available lists; shape=list gives an array,
// and any other shape is refused with 422.
TEST(Integrations, ListComesInEitherAnswerShape)
{
    TestService svc(TestService::Setup{.seedDemo = true});
    const auto me = svc.login(svc.options().demoEmail, svc.options().demoPassword);
    const json object = svc.get("/api/integrations", me.token).data();
    ASSERT_EQ(object["connected"].size(), 1u);
    const json outlook = object["connected"][0];
    EXPECT_EQ(outlook["integration_type"], "outlook");
    EXPECT_EQ(outlook["integration_info"]["name"], "Microsoft 365");
    EXPECT_EQ(outlook["external_account_id"], "mette@holmogsoen.dk");
    EXPECT_EQ(outlook["metadata"]["sync_status"], "completed");
    // The demo seed's Outlook mailbox has more than 200 analysed mails.
    EXPECT_GT(outlook["metadata"]["emails_analyzed"].get<int>(), 200);
    for (const auto &a : object["available"])
        EXPECT_NE(a["integration_type"], "outlook");

    const json list = svc.get("/api/integrations?shape=list", me.token).data();
    ASSERT_TRUE(list.is_array());
    EXPECT_EQ(list[0]["type"], "outlook");
    EXPECT_EQ(list[0]["connected"], true);
    EXPECT_EQ(list[0]["email"], "mette@holmogsoen.dk");
    EXPECT_TRUE(parseIsoTime(list[0]["last_sync"].get<std::string>()).has_value());
    // In the list shape the seeded Outlook entry comes first and the last entry is one not
    // connected.
    EXPECT_EQ(list.back()["connected"], false);
    EXPECT_EQ(svc.get("/api/integrations?shape=table", me.token).status, 422);

    // integrationsShape in Options makes the list shape the default, so no query parameter is
    // needed; a fresh signup with nothing connected still gets an array.
    TestService listed(TestService::Setup{.configure = [](Options &o) { o.integrationsShape = "list"; }});
    EXPECT_TRUE(listed.get("/api/integrations", listed.signup("a@example.dk").token).data().is_array());

    const json boxes = svc.get("/api/integrations/mailboxes", me.token).data();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["email"], "mette@holmogsoen.dk");
}

TEST(Integrations, OutlookConsentConnectsTheTokensAccountAndSynchronises)
{
    // With a 20 ms step and polling every 10 ms, the test expects to observe at least three
    // distinct phases.
    TestService svc(TestService::Setup{.configure = [](Options &o) { o.syncStepMs = 20; }});
    const auto me = svc.signup("ny@firma.dk");
    const auto other = svc.signup("anden@firma.dk");
    // Authorize needs a session (401 without) and the caller's own tenant (403 otherwise); status
    // for another user's id is refused with 403 as well.
    EXPECT_EQ(svc.get("/api/oauth/outlook/authorize?tenant_id=" + me.tenantId).status, 401);
    EXPECT_EQ(svc.get("/api/oauth/outlook/authorize?tenant_id=" + other.tenantId, me.token).status, 403);
    EXPECT_EQ(svc.get("/api/oauth/outlook/status?user_id=" + other.userId, me.token).status, 403);
    EXPECT_EQ(svc.get("/api/oauth/outlook/status", me.token).data()["connected"], false);

    const std::string authUrl = svc.get("/api/oauth/outlook/authorize?tenant_id=" + me.tenantId + "&user_id="
                                            + me.userId + "&platform=desktop",
                                        me.token)
                                    .data()["auth_url"];
    // The auth URL points at the service's own consent page, so the test can fetch it as a path by
    // stripping the base URL.
    ASSERT_TRUE(authUrl.starts_with(svc.baseUrl() + "/api/oauth/outlook/consent?state=")) << authUrl;
    EXPECT_EQ(svc.get(authUrl.substr(svc.baseUrl().size())).status, 200);
    const auto answer = consent(svc, authUrl, "accept", "ny@firma.dk");
    ASSERT_EQ(answer.status, 302);
    // The redirect goes to the app's URL scheme, with the outcome in its query.
    const auto callback = queryOf(answer.header("Location"));
    EXPECT_TRUE(answer.header("Location").starts_with("velko://oauth-callback/outlook?"));
    EXPECT_EQ(callback.at("status"), "success");
    EXPECT_EQ(callback.count("token"), 0u);  // connecting signs nobody in
    EXPECT_EQ(consent(svc, authUrl, "accept", "ny@firma.dk").status, 400);  // used once

    // The mailbox belongs to the account whose token asked, whatever the form says.
    const json status = svc.get("/api/oauth/outlook/status", me.token).data();
    ASSERT_EQ(status["connected"], true);
    EXPECT_EQ(svc.get("/api/oauth/outlook/status", other.token).data()["connected"], false);
    // The json integration_id converts implicitly to the std::string parameter.
    const auto phases = followSync(svc, me, status["integration_id"]);
    EXPECT_EQ(phases.back(), "completed");
    EXPECT_GE(phases.size(), 3u);
    const json latest = svc.get("/api/integrations/sync-history/latest", me.token).data();
    EXPECT_GT(latest["emails_analyzed"].get<int>(), 200);
    // On a fresh account every analysed mail is new.
    EXPECT_EQ(latest["emails_created_new"], latest["emails_analyzed"]);
    EXPECT_GT(latest["customers_found"].get<int>(), 0);
    EXPECT_EQ(latest["integration_email"], "ny@firma.dk");
    EXPECT_FALSE(svc.get("/api/emails", me.token).data().empty());
    EXPECT_TRUE(svc.get("/api/emails", other.token).data().empty());

    // Again: already connected; a second synchronisation adds nothing new.
    const std::string again = svc.get("/api/oauth/outlook/authorize", me.token).data()["auth_url"];
    // The second consent still redirects, with a message in its query instead of a new connection.
    const auto repeat = queryOf(consent(svc, again, "accept", "ny@firma.dk").header("Location"));
    EXPECT_NE(repeat.at("message").find("allerede tilsluttet"), std::string::npos);
    const std::string id = status["integration_id"];
    // full-sync answers 202 and runs after the reply; a second run over the same mailbox creates
    // no new mail.
    EXPECT_EQ(svc.send("POST", "/api/integrations/" + id + "/full-sync", nullptr, me.token).status, 202);
    followSync(svc, me, id);
    EXPECT_EQ(svc.get("/api/integrations/sync-history/latest", me.token).data()["emails_created_new"], 0);
    // Another account asking to sync this integration gets 404, not 403.
    EXPECT_EQ(svc.send("POST", "/api/integrations/" + id + "/sync", {{"sync_type", "full"}}, other.token).status, 404);

    const std::string declined = svc.get("/api/oauth/outlook/authorize", other.token).data()["auth_url"];
    // Declining redirects with status=error in the callback query.
    EXPECT_EQ(queryOf(consent(svc, declined, "decline", "anden@firma.dk").header("Location")).at("status"), "error");
}

TEST(Integrations, FailedSynchronisationReportsItsError)
{
    // faultInjection enables the /api/__admin/faults route; the pattern's * matches any
    // integration id, so the sync job fails with 500 and the given detail, which surfaces as the
    // progress error and the integration's sync_status. Integration 1 is taken to be the demo's
    // Outlook mailbox.
    TestService svc(TestService::Setup{.faultInjection = true, .seedDemo = true});
    const auto me = svc.login(svc.options().demoEmail, svc.options().demoPassword);
    svc.send("POST", "/api/__admin/faults",
             {{"path", "/api/integrations/*/sync-job"}, {"status", 500}, {"detail", "Postkassen svarer ikke"}});
    ASSERT_EQ(svc.send("POST", "/api/integrations/1/full-sync", nullptr, me.token).status, 202);
    EXPECT_EQ(followSync(svc, me, "1").back(), "failed");
    const json progress = svc.get("/api/integrations/1/sync-progress", me.token).data();
    EXPECT_EQ(progress["error"], "Postkassen svarer ikke");
    EXPECT_EQ(svc.get("/api/integrations", me.token).data()["connected"][0]["metadata"]["sync_status"], "failed");
}

TEST(Integrations, FindingsCanBeLeftOutAndTakenBack)
{
    TestService svc(TestService::Setup{.seedDemo = true});
    const auto me = svc.login(svc.options().demoEmail, svc.options().demoPassword);
    const json latest = svc.get("/api/integrations/sync-history/latest", me.token).data();
    const std::string historyId = latest["id"];
    // entity_type accepts the forms this test uses ("deals", "customer", "tasks"), while
    // "invoices" is refused with 422.
    const std::string entitiesPath = "/api/integrations/sync-history/" + historyId + "/entities?entity_type=";
    const json deals = svc.get(entitiesPath + "deals", me.token).data();
    ASSERT_EQ(deals["total"], latest["deals_found"]);
    EXPECT_EQ(svc.get(entitiesPath + "customer", me.token).data()["total"], latest["customers_found"]);
    EXPECT_EQ(svc.get(entitiesPath + "invoices", me.token).status, 422);

    std::string emailId;
    // The lambda captures emailId by reference, so assigning emailId changes which mail it asks
    // about.
    const auto suggested = [&] {
        return svc.get("/api/emails/" + emailId + "/suggested-deals", me.token).data()["suggested_deals"].size();
    };
    // A deal the demo has not taken on yet (its suggestion is still open).
    json deal;
    // Picks the first found deal whose mail still has open suggested deals; if none does, deal
    // stays null and the assertion below stops the test.
    for (const auto &entity : deals["entities"]) {
        emailId = entity["email_id"];
        if (suggested() > 0) {
            deal = entity;
            break;
        }
    }
    ASSERT_TRUE(deal.is_object());
    const auto before = suggested();
    // Ignoring takes entity ids plus the history id and a reason, and reports how many rows
    // changed.
    ASSERT_EQ(svc.send("POST", "/api/integrations/sync-entities/ignore",
                       {{"entity_type", "deal"}, {"entity_ids", {deal["id"]}}, {"sync_history_id", historyId},
                        {"reason", "Ikke relevant"}},
                       me.token)
                  .data()["updated"],
              1);
    // An ignored deal drops out of the default list and raises ignored_count; include_ignored=true
    // lists it again, and its mail loses one suggested deal.
    const json after = svc.get(entitiesPath + "deals", me.token).data();
    EXPECT_EQ(after["ignored_count"], 1);
    EXPECT_EQ(after["entities"].size(), deals["entities"].size() - 1);
    EXPECT_EQ(svc.get(entitiesPath + "deals&include_ignored=true", me.token).data()["entities"].size(),
              deals["entities"].size());
    EXPECT_EQ(suggested(), before - 1);
    EXPECT_EQ(svc.get("/api/integrations/sync-entities/ignored?entity_type=deal", me.token).data()["total"], 1);

    // Unignoring restores both the count and the mail's suggestions to their earlier values.
    svc.send("POST", "/api/integrations/sync-entities/unignore", {{"entity_type", "deal"}, {"entity_ids", {deal["id"]}}},
             me.token);
    EXPECT_EQ(svc.get(entitiesPath + "deals", me.token).data()["ignored_count"], 0);
    EXPECT_EQ(suggested(), before);

    // A found task is the suggested task: leaving it out takes it off the tasks list.
    const json found = svc.get(entitiesPath + "tasks", me.token).data();
    ASSERT_EQ(found["total"], latest["tasks_extracted"]);
    const json task = found["entities"][0];
    // A found task carries both its entity id, used by ignore and unignore, and a task_id, used to
    // find it in the tasks list.
    const std::string taskId = task["task_id"];
    const auto listed = [&] {
        for (const auto &t : svc.get("/api/tasks?status=suggested", me.token).data())
            if (t["id"] == taskId)
                return true;
        return false;
    };
    ASSERT_TRUE(listed());
    svc.send("POST", "/api/integrations/sync-entities/ignore", {{"entity_type", "task"}, {"entity_ids", {task["id"]}}},
             me.token);
    EXPECT_FALSE(listed());
    svc.send("POST", "/api/integrations/sync-entities/unignore", {{"entity_type", "task"}, {"entity_ids", {task["id"]}}},
             me.token);
    EXPECT_TRUE(listed());

    // Another account cannot see or touch them.
    const auto stranger = svc.signup("fremmed@example.dk");
    // A stranger gets 404 for another account's history, and ignore answers normally with zero
    // rows updated instead of an error.
    EXPECT_EQ(svc.get(entitiesPath + "deals", stranger.token).status, 404);
    EXPECT_EQ(svc.send("POST", "/api/integrations/sync-entities/ignore",
                       {{"entity_type", "deal"}, {"entity_ids", {deal["id"]}}}, stranger.token)
                  .data()["updated"],
              0);
    EXPECT_EQ(svc.get("/api/integrations/sync-history/latest", stranger.token).status, 404);
}

TEST(Integrations, WidgetStateAndSummaryViewed)
{
    TestService svc(TestService::Setup{.seedDemo = true});
    const auto me = svc.login(svc.options().demoEmail, svc.options().demoPassword);
    // is_hidden travels as a query parameter on PUT; a value that is not a boolean gives 422.
    EXPECT_EQ(svc.get("/api/integrations/sync-widget-state", me.token).data()["is_hidden"], false);
    EXPECT_EQ(svc.send("PUT", "/api/integrations/sync-widget-state?is_hidden=true", nullptr, me.token).status, 200);
    EXPECT_EQ(svc.get("/api/integrations/sync-widget-state", me.token).data()["is_hidden"], true);
    EXPECT_EQ(svc.send("PUT", "/api/integrations/sync-widget-state?is_hidden=maybe", nullptr, me.token).status, 422);
    // Marking integration 1's summary viewed changes one history row; the demo seed has one
    // history entry.
    EXPECT_EQ(svc.send("POST", "/api/integrations/1/mark-summary-viewed", nullptr, me.token).data()["updated"], 1);
    EXPECT_EQ(svc.get("/api/integrations/sync-history/latest", me.token).data()["summary_viewed"], true);
    const json history = svc.get("/api/integrations/sync-history?limit=10&offset=0", me.token).data();
    EXPECT_EQ(history["total"], 1);
}

TEST(Integrations, DisconnectKeepsOrDeletesTheMail)
{
    // Each pass uses a fresh seeded service, once keeping the mail on disconnect and once deleting
    // it.
    for (const bool deleteData : {false, true}) {
        TestService svc(TestService::Setup{.seedDemo = true});
        const auto me = svc.login(svc.options().demoEmail, svc.options().demoPassword);
        const json mail = svc.get("/api/emails?limit=1", me.token).data()[0];
        // Accepting all suggested tasks of one mail makes sure tasks with a source_email_id exist
        // before disconnecting.
        svc.send("POST", "/api/emails/" + mail["id"].get<std::string>() + "/suggested-tasks/accept-all", nullptr,
                 me.token);
        // Another account cannot disconnect this tenant's mailbox: 403.
        EXPECT_EQ(svc.send("DELETE", "/api/oauth/disconnect?tenant_id=" + me.tenantId + "&integration_type=outlook",
                           nullptr, svc.signup("x" + std::to_string(deleteData) + "@example.dk").token)
                      .status,
                  403);
        const auto reply = svc.send("DELETE",
                                    "/api/oauth/disconnect?tenant_id=" + me.tenantId + "&integration_type=outlook&user_id="
                                        + me.userId + (deleteData ? "&delete_emails_and_tasks=true" : ""),
                                    nullptr, me.token);
        ASSERT_EQ(reply.status, 200) << reply.body;
        // The tasks made from the mailbox's mail (suggested ones too) go with it.
        std::size_t fromMail = 0;
        for (const auto &t : svc.get("/api/tasks?include_archived=true", me.token).data())
            fromMail += t["source_email_id"].is_string();
        EXPECT_EQ(reply.data()["deleted_tasks"].get<std::size_t>() > 0, deleteData);
        EXPECT_EQ(fromMail > 0, !deleteData);
        EXPECT_EQ(svc.get("/api/integrations", me.token).data()["connected"].size(), 0u);
        EXPECT_EQ(svc.get("/api/emails?folder=all", me.token).data().empty(), deleteData) << deleteData;
        // Once nothing is connected, a further disconnect finds no integration and answers 404.
        EXPECT_EQ(svc.send("DELETE", "/api/oauth/disconnect?integration_type=outlook", nullptr, me.token).status, 404);
    }
}

TEST(Imap, InternalAddressesAreRecognised)
{
    const std::vector<std::pair<const char *, bool>> cases = {
        {"127.0.0.1", true},  {"10.1.2.3", true},     {"172.16.0.1", true},   {"172.31.255.1", true},
        {"192.168.1.1", true}, {"169.254.169.254", true}, {"100.64.0.1", true}, {"0.0.0.0", true},
        {"::1", true},        {"::", true},           {"fe80::1", true},      {"fd12:3456::1", true},
        {"::ffff:127.0.0.1", true}, {"64:ff9b::a00:1", true}, {"not-an-address", true},
        {"8.8.8.8", false},   {"172.32.0.1", false},  {"2a00:1450:4001::1", false}, {"::ffff:8.8.8.8", false},
    };
    for (const auto &[address, internal] : cases)
        EXPECT_EQ(mail::imap::isInternalAddress(address), internal) << address;
}

struct ImapFixture {
    // mkdtemp fills in the XXXXXX of the pattern and creates the directory.
    std::string dir = [] {
        char pattern[] = "/tmp/velko-imap-test-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    TestCertificate cert = TestCertificate::make(dir);
    // Both servers offer STARTTLS and expect the same login; the password holds a space and a
    // double quote, characters that must be quoted or escaped in an IMAP LOGIN command.
    FakeMailServer imap{{FakeMailServer::Protocol::Imap, true, "kunde@firma.dk", "app-pass ord\"1", cert}};
    FakeMailServer smtp{{FakeMailServer::Protocol::Smtp, true, "kunde@firma.dk", "app-pass ord\"1", cert}};
    // The lambda reads cert and dir through this, which works because members are initialised in
    // declaration order and both come before svc.
    TestService svc{TestService::Setup{.configure = [this](Options &o) {
        o.imapAllowLocal = true;
        o.imapCaFile = cert.certFile;
        o.imapTimeoutMs = 3000;
        o.secretKeyFile = dir + "/service.key";
    }}};
    // By member order, the key file is written after svc is constructed and before the signup.
    Session me = [this] {
        // 64 hex digits, as an operator would provision them.
        std::FILE *f = std::fopen((dir + "/service.key").c_str(), "w");
        std::fputs("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n", f);
        std::fclose(f);
        return svc.signup("kunde@firma.dk");
    }();

    ~ImapFixture() { std::filesystem::remove_all(dir); }

    // A zero port means the fixture's own server, so a case can swap in another port for one
    // protocol only.
    json body(const std::string &password, int imapPort = 0, int smtpPort = 0) const
    {
        return {{"email", "kunde@firma.dk"},   {"password", password},
                {"imap_host", "127.0.0.1"},    {"imap_port", imapPort ? imapPort : imap.port()},
                {"smtp_host", "127.0.0.1"},    {"smtp_port", smtpPort ? smtpPort : smtp.port()}};
    }
};

TEST(Imap, TestAndConnectNeedTheRightPasswordOverCheckedTls)
{
    ImapFixture f;
    const std::string password = "app-pass ord\"1";
    struct Case {
        const char *name;
        json body;
        std::string errorPart;  // empty: success
    };
    // The server is destroyed when the lambda returns, after its port was read; nothing listens
    // there afterwards. No client connects to it, so an empty certificate and login do.
    const int closedPort = [] {
        // A port nobody listens on: bound and closed again.
        FakeMailServer gone({FakeMailServer::Protocol::Imap, true, "", "", {}});
        return gone.port();
    }();
    const std::vector<Case> cases = {
        {"right password", f.body(password), ""},
        {"wrong password", f.body("forkert"), "Login afvist"},
        {"refused port", f.body(password, closedPort), "afvist"},
    };
    for (const auto &c : cases) {
        // The test route reports the outcome in success and error fields; the assertions expect
        // those fields both when login succeeds and when it fails.
        const json answer = f.svc.send("POST", "/api/oauth/imap/test", c.body, f.me.token).data();
        EXPECT_EQ(answer["success"], c.errorPart.empty()) << c.name << " " << answer.dump();
        if (!c.errorPart.empty()) {
            EXPECT_NE(answer.value("error", "").find(c.errorPart), std::string::npos) << c.name << " " << answer.dump();
        }
    }
    // A body without a password, and a port above 65535, are refused with 422.
    EXPECT_EQ(f.svc.send("POST", "/api/oauth/imap/test", {{"email", "kunde@firma.dk"}}, f.me.token).status, 422);
    EXPECT_EQ(f.svc.send("POST", "/api/oauth/imap/test", {{"email", "x@y.dk"}, {"password", "p"}, {"imap_port", 70000}},
                         f.me.token)
                  .status,
              422);

    // Connecting keeps the password sealed, and never writes it to the log.
    testing::internal::CaptureStderr();
    log::setLevel(LogLevel::Debug);
    const auto reply = f.svc.send("POST", "/api/oauth/imap/connect", f.body(password), f.me.token);
    log::setLevel(LogLevel::Warn);
    ASSERT_EQ(reply.status, 200) << reply.body;
    ASSERT_EQ(reply.data()["connected"], true) << reply.body;
    const json progress = [&] {
        // Polls at most 300 times, 10 ms apart; a json null comes back if no terminal phase
        // appears.
        for (int i = 0; i < 300; ++i) {
            json p = f.svc.get("/api/integrations/" + reply.data()["integration_id"].get<std::string>() + "/sync-progress",
                               f.me.token)
                         .data();
            if (p["phase"] == "completed" || p["phase"] == "failed")
                return p;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return json();
    }();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(progress["phase"], "completed") << progress.dump();
    EXPECT_EQ(logged.find("app-pass"), std::string::npos);
    // The synchronisation logged in again with the stored password.
    EXPECT_GE(f.imap.logins(), 3);

    // Reads the stored secret straight from the database to check it is sealed, not just hidden by
    // the routes.
    auto db = f.svc.database().lease();
    auto st = db->query("SELECT secret FROM integrations WHERE integration_type = 'imap'");
    ASSERT_TRUE(st.step());
    const std::string sealed = st.text(0);
    EXPECT_TRUE(sealed.starts_with("v1:"));
    EXPECT_EQ(sealed.find("app-pass"), std::string::npos);
    const auto &options = f.svc.options();
    const auto tenant = std::stoll(f.me.tenantId), user = std::stoll(f.me.userId);
    // Opening needs the same tenant, user and mailbox address it was sealed with; a different
    // tenant gives an empty result.
    EXPECT_EQ(mail::secrets::open(options, sealed, mail::secrets::context(tenant, user, "kunde@firma.dk")), password);
    EXPECT_FALSE(mail::secrets::open(options, sealed, mail::secrets::context(tenant + 1, user, "kunde@firma.dk")));
    EXPECT_EQ(f.svc.get("/api/oauth/imap/status", f.me.token).data()["connected"], true);
}

TEST(Imap, InsecureOrUntrustedServersAndInternalHostsAreRefused)
{
    ImapFixture f;
    // These servers offer no STARTTLS, so a client requiring it must stop before sending the
    // password.
    FakeMailServer plainImap({FakeMailServer::Protocol::Imap, false, "kunde@firma.dk", "pw", f.cert});
    FakeMailServer plainSmtp({FakeMailServer::Protocol::Smtp, false, "kunde@firma.dk", "pw", f.cert});
    // strict drops the CA file, so the test certificate is no longer trusted; closed forbids
    // loopback hosts.
    Options strict = f.svc.options();
    strict.imapCaFile.clear();
    Options closed = f.svc.options();
    closed.imapAllowLocal = false;
    const mail::imap::Endpoint local{"127.0.0.1", f.imap.port()};

    struct Case {
        const char *name;
        mail::imap::Result result;
        std::string errorPart;
    };
    // These call the mail library directly, not through the routes, and match a part of each error
    // message.
    const std::vector<Case> cases = {
        {"IMAP without STARTTLS", mail::imap::login(f.svc.options(), {"127.0.0.1", plainImap.port()}, "kunde@firma.dk", "pw"),
         "STARTTLS"},
        {"SMTP without STARTTLS",
         mail::imap::smtpLogin(f.svc.options(), {"127.0.0.1", plainSmtp.port()}, "kunde@firma.dk", "pw"), "STARTTLS"},
        {"certificate not trusted", mail::imap::login(strict, local, "kunde@firma.dk", "app-pass ord\"1"), "certifikat"},
        {"loopback not allowed", mail::imap::login(closed, local, "kunde@firma.dk", "app-pass ord\"1"), "intern"},
        {"name resolving to loopback", mail::imap::login(closed, {"localhost", f.imap.port()}, "kunde@firma.dk", "x"),
         "intern"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(c.result.ok) << c.name;
        EXPECT_NE(c.result.error.find(c.errorPart), std::string::npos) << c.name << ": " << c.result.error;
    }
    // The fixture's IMAP server records no login from these attempts, though two of them use its
    // right password.
    EXPECT_EQ(f.imap.logins(), 0);
}

} // namespace
} // namespace velko::test
