/*
 * Exercises the mail API end to end against a TestService seeded with the demo mailbox. It covers
 * listing, filtering, sorting, paging, search, reading, mail actions, attachments, suggestions,
 * compose, relationships, per-account isolation and response compression. Most tests build a Demo,
 * which starts the service, logs in as the demo account and sends every request with that
 * session's token. Its list and get helpers record a non-fatal failure on any status other than
 * 200 and return the decoded body. Each test builds its own Demo and so its own service, and
 * time-dependent checks move the server's clock instead of waiting.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace velko::test {
namespace {

struct Demo {
    // Fault injection is on for these tests, and seedDemo fills the mailbox that every lookup
    // below depends on. svc is declared before me, and members are initialised in declaration
    // order, so the service exists before login runs.
    TestService svc{TestService::Setup{.faultInjection = true, .seedDemo = true}};
    Session me = svc.login(svc.options().demoEmail, svc.options().demoPassword);

    // Appends a raw query string to /api/emails. EXPECT rather than ASSERT keeps the test running
    // after a bad status and returns whatever the reply decodes to.
    json list(const std::string &query)
    {
        auto reply = svc.get("/api/emails?" + query, me.token);
        EXPECT_EQ(reply.status, 200) << query << " " << reply.body;
        return reply.data();
    }
    // path is relative to /api and must begin with a slash.
    json get(const std::string &path)
    {
        auto reply = svc.get("/api" + path, me.token);
        EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
        return reply.data();
    }
    // Unlike list and get, this returns the whole Reply so callers can check statuses other than
    // 200. A null body is the default for endpoints that take none.
    Reply post(const std::string &path, const json &body = nullptr)
    {
        return svc.send("POST", "/api" + path, body, me.token);
    }
    // The first mail of the whole mailbox that fits.
    json find(const std::function<bool(const json &)> &fits)
    {
        // Scans at most 200 mails across all folders, so a mail past that limit is not found.
        for (const auto &mail : list("folder=all&limit=200"))
            if (fits(mail))
                return mail;
        // Fails the test without stopping it and hands back an empty object.
        ADD_FAILURE() << "no such mail in the demo mailbox";
        return json::object();
    }
};

// Exact string match against each element of the mail's labels array.
bool hasLabel(const json &mail, const std::string &label)
{
    for (const auto &l : mail["labels"])
        if (l == label)
            return true;
    return false;
}

TEST(MailList, FiltersNarrowTheListAsAsked)
{
    Demo demo;
    struct Case {
        const char *query;
        std::function<bool(const json &)> holds;
    };
    // Each query is paired with a predicate that every returned mail must satisfy. The first case
    // sets no folder, so its predicate also checks that the list stays in the inbox. The tags case
    // URL-encodes a non-ASCII label. The source_email case sends an upper-case address and expects
    // mail stored under the lower-case one, so that filter ignores case.
    const std::vector<Case> cases = {
        {"exclude_labels=Marketing,Newsletter,Spam,Phishing",
         [](const json &m) {
             return m["folder"] == "inbox" && !hasLabel(m, "Newsletter") && !hasLabel(m, "Marketing")
                 && !hasLabel(m, "Spam") && !hasLabel(m, "Phishing");
         }},
        {"folder=sent", [](const json &m) { return m["direction"] == "outgoing"; }},
        {"folder=archive", [](const json &m) { return m["folder"] == "archive"; }},
        {"folder=junk", [](const json &m) { return m["folder"] == "junk"; }},
        {"folder=starred", [](const json &m) { return m["is_starred"] == true; }},
        {"tags=Viby-tag,Opf%C3%B8lgning",
         [](const json &m) { return hasLabel(m, "Viby-tag") || hasLabel(m, "Opfølgning"); }},
        {"view=waiting", [](const json &m) { return m["requires_response"] == true && m["is_replied"] == false; }},
        {"source_email=METTE@holmogsoen.dk", [](const json &m) { return m["source_email"] == "mette@holmogsoen.dk"; }},
    };
    for (const auto &c : cases) {
        const json mails = demo.list(std::string(c.query) + "&limit=100&include_snippet=true");
        // A non-empty result keeps the per-mail checks from passing on nothing.
        EXPECT_FALSE(mails.empty()) << c.query;
        for (const auto &m : mails)
            EXPECT_TRUE(c.holds(m)) << c.query << ": " << m["subject"];
    }
    // The custom folder goes by its id; its mail is not in the inbox.
    std::string orders;
    // Finds the custom folder's id by its name.
    const json folders = demo.get("/emails/folders");
    for (const auto &f : folders["folders"])
        if (f["name"] == "Ordrer")
            orders = f["id"].get<std::string>();
    const json inOrders = demo.list("folder=" + orders);
    ASSERT_FALSE(inOrders.empty());
    // The default listing, the inbox, must not show the custom folder's first mail; mails are
    // compared by subject.
    for (const auto &m : demo.list("limit=200"))
        EXPECT_NE(m["subject"], inOrders[0]["subject"]);
    // An address with no mail gives an empty list, not an error status.
    EXPECT_TRUE(demo.list("source_email=someone@else.dk").empty());
}

TEST(MailList, OrdersAndPagesAsAsked)
{
    Demo demo;
    struct Case {
        const char *query;
        std::function<bool(const json &, const json &)> inOrder;  // previous, next
    };
    // Lower-cases byte by byte through unsigned char, since std::tolower on a negative char is
    // undefined. Multi-byte UTF-8 letters are left as they are.
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    // Each case gives the relation that must hold between every adjacent pair, and the empty query
    // checks the default order, newest first. received_at values compare as JSON strings, which
    // follows time order only while every timestamp has one fixed format. For unread_first, JSON
    // false sorts before true, so mail with is_read false must come first.
    const std::vector<Case> cases = {
        {"", [](const json &a, const json &b) { return a["received_at"] >= b["received_at"]; }},
        {"sort_by=date&sort_order=asc", [](const json &a, const json &b) { return a["received_at"] <= b["received_at"]; }},
        {"sort_by=priority&sort_order=desc",
         [](const json &a, const json &b) { return a["priority_score"] >= b["priority_score"]; }},
        {"sort_by=sender&sort_order=asc",
         [&](const json &a, const json &b) { return lower(a["from_name"]) <= lower(b["from_name"]); }},
        {"unread_first=true", [](const json &a, const json &b) { return a["is_read"] <= b["is_read"]; }},
    };
    for (const auto &c : cases) {
        const json mails = demo.list(std::string(c.query) + "&limit=120");
        // More than 20 mails are required, so each order is checked over more than the 20-mail
        // pages used below.
        ASSERT_GT(mails.size(), 20u) << c.query;
        for (std::size_t i = 1; i < mails.size(); ++i)
            EXPECT_TRUE(c.inOrder(mails[i - 1], mails[i])) << c.query << " at " << i;
    }
    // Pages follow one another without gaps or repeats.
    const json first = demo.list("page=1&limit=20"), second = demo.list("page=2&limit=20"), both = demo.list("page=1&limit=40");
    // With 20 per page, page 2 must continue exactly where page 1 stops. both[i] matches first[i]
    // for i below 20 and second[i - 20] after that; for example, both[25] is second[5].
    ASSERT_EQ(first.size() + second.size(), both.size());
    for (std::size_t i = 0; i < both.size(); ++i)
        EXPECT_EQ(both[i]["id"], (i < 20 ? first[i] : second[i - 20])["id"]);

    // include_snippet switches the snippet field in and out of each listed mail.
    EXPECT_FALSE(demo.list("include_snippet=false&limit=1")[0].contains("snippet"));
    EXPECT_TRUE(demo.list("include_snippet=true&limit=1")[0].contains("snippet"));
    // Unknown sort keys, orders, folders and views, and a zero limit or page, are refused with 422
    // rather than ignored.
    for (const char *bad : {"sort_by=size", "sort_order=up", "folder=nowhere", "limit=0", "page=0", "view=mine"})
        EXPECT_EQ(demo.svc.get(std::string("/api/emails?") + bad, demo.me.token).status, 422) << bad;
}

TEST(MailList, SearchFindsPartsOfWordsAndNeverReadsQuerySyntax)
{
    Demo demo;
    // A part of a Danish compound word: "zinktagrender".
    json found = demo.list("q=tagrender&folder=all");
    ASSERT_FALSE(found.empty());
    EXPECT_NE(found[0]["body"].get<std::string>().find("zinktagrender"), std::string::npos);
    // Every word must match; names and addresses count.
    EXPECT_FALSE(demo.list("q=Jens%20Kristensen&folder=all").empty());
    // Adding a word that matches nothing empties the result, so words are combined with AND.
    EXPECT_TRUE(demo.list("q=Jens%20xyzzyq&folder=all").empty());
    EXPECT_FALSE(demo.list("q=larch&folder=all").empty());
    EXPECT_FALSE(demo.list("q=%20ab%20&folder=all").empty());  // too short for the index, still searched
    // Quotes, operators, wildcards, parentheses and colons are taken as plain text: each must come
    // back 200, not as a syntax or server error.
    for (const char *hostile : {"%22", "NEAR(a%20b)", "a%20OR%20b*", "%22%22%22", "*", "-", "(((", "a:b"}) {
        auto reply = demo.svc.get(std::string("/api/emails?q=") + hostile, demo.me.token);
        EXPECT_EQ(reply.status, 200) << hostile << " " << reply.body;
    }
    // The URL-encoded query holds a non-ASCII letter, and the top result must say why it matched.
    const json smart = demo.get("/emails/smart-search?q=carport%20l%C3%A6rk&limit=5");
    ASSERT_FALSE(smart["results"].empty());
    EXPECT_FALSE(smart["results"][0].value("match_reason", "").empty());
}

TEST(MailReading, DetailAndThreadCarryWhatThePaneReads)
{
    Demo demo;
    // Picks a mail whose thread holds five messages, so the thread checks below have something to
    // order.
    const json latest = demo.find([](const json &m) { return m["thread_count"] == 5; });
    const json detail = demo.get("/emails/" + latest["id"].get<std::string>());
    // Fields the reading pane reads from the detail reply. Each must be present, and body_html
    // must also have content.
    for (const char *field : {"subject", "from_name", "from_email", "to_email", "to", "cc", "received_at", "is_read",
                              "priority_level", "thread_id", "body_html", "body_text", "body", "summary",
                              "source_email", "attachments"})
        EXPECT_TRUE(detail.contains(field)) << field;
    EXPECT_FALSE(detail["body_html"].get<std::string>().empty());

    const json thread = demo.get("/emails/" + latest["id"].get<std::string>() + "/thread");
    ASSERT_EQ(thread["messages"].size(), 5u);
    // Thread messages run oldest first; the first is incoming and the second is the outgoing
    // reply.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_LE(thread["messages"][i - 1]["received_at"], thread["messages"][i]["received_at"]);
    EXPECT_EQ(thread["messages"][0]["direction"], "incoming");
    EXPECT_EQ(thread["messages"][1]["direction"], "outgoing");
    // An unknown numeric id and a non-numeric id both give 404.
    EXPECT_EQ(demo.svc.get("/api/emails/999999/thread", demo.me.token).status, 404);
    EXPECT_EQ(demo.svc.get("/api/emails/abc", demo.me.token).status, 404);
}

TEST(MailReading, RepliesQuoteTheWayMailProgramsDo)
{
    Demo demo;
    struct Form {
        const char *name;
        std::regex pattern;
    };
    // The reading pane splits quoted parts with these forms.
    const std::vector<Form> forms = {
        {"Danish", std::regex(R"(Den (\d+\. \w+\.? \d{4}) kl\. (\d+[.:]\d+) skrev ([^<]+)<([^>]+)>:)")},
        {"English", std::regex(R"(On .+ wrote:)")},
        {"Outlook", std::regex(R"(Fra: .+\nSendt:)")},
        {"Outlook English", std::regex(R"(From: .+\nSent:)")},
        {"iPhone", std::regex("Sendt fra min iPhone")},
    };
    // Collects plain-text bodies from every threaded mail and every sent mail, with one detail
    // request each.
    std::vector<std::string> bodies;
    for (const auto &m : demo.list("folder=all&limit=200"))
        if (m["thread_count"].get<int>() > 1)
            bodies.push_back(demo.get("/emails/" + m["id"].get<std::string>())["body_text"]);
    for (const auto &m : demo.list("folder=sent&limit=200"))
        bodies.push_back(demo.get("/emails/" + m["id"].get<std::string>())["body_text"]);
    // Each quoting form must appear in at least one collected body. Once seen is true, the ||
    // skips any further regex searches.
    for (const auto &form : forms) {
        bool seen = false;
        for (const auto &body : bodies)
            seen = seen || std::regex_search(body, form.pattern);
        EXPECT_TRUE(seen) << form.name;
    }
    // Newsletters: a table layout, https images and a 1x1 tracking pixel.
    const json news = demo.find([](const json &m) { return hasLabel(m, "Newsletter"); });
    const std::string html = demo.get("/emails/" + news["id"].get<std::string>())["body_html"];
    EXPECT_NE(html.find("<table"), std::string::npos);
    EXPECT_NE(html.find("<img src=\"https://"), std::string::npos);
    // The tracking pixel is an https GIF image declared as 1 by 1.
    EXPECT_TRUE(std::regex_search(html, std::regex(R"(<img src="https://[^"]+\.gif" width="1" height="1")")));
}

TEST(MailActions, FlagsMovesAndMeetingAnswers)
{
    Demo demo;
    // Works on the first inbox mail; inInbox rescans up to 200 inbox mails for its id.
    const json mail = demo.list("limit=1")[0];
    const std::string id = mail["id"];
    auto inInbox = [&] {
        for (const auto &m : demo.list("limit=200"))
            if (m["id"] == id)
                return true;
        return false;
    };
    // Each flag change is then read back through the detail endpoint.
    EXPECT_EQ(demo.post("/emails/" + id + "/unread").status, 200);
    EXPECT_EQ(demo.get("/emails/" + id)["is_read"], false);
    EXPECT_EQ(demo.post("/emails/" + id + "/read").status, 200);
    EXPECT_EQ(demo.get("/emails/" + id)["is_read"], true);
    // Star needs an explicit starred value, so an empty body is refused with 422.
    EXPECT_EQ(demo.post("/emails/" + id + "/star").status, 422);
    EXPECT_EQ(demo.post("/emails/" + id + "/star", {{"starred", false}}).status, 200);
    EXPECT_EQ(demo.get("/emails/" + id)["is_starred"], false);

    // Snoozed mail leaves the inbox until its time comes.
    const auto soon = isoTime(demo.svc.server().clock().now() + 1200);
    EXPECT_EQ(demo.post("/emails/" + id + "/snooze", {{"snooze_until", soon}}).status, 200);
    EXPECT_FALSE(inInbox());
    // This mail is the only snoozed one.
    EXPECT_EQ(demo.get("/emails/snoozed")["emails"].size(), 1u);
    demo.svc.server().clock().advance(1201);
    EXPECT_TRUE(inInbox());
    // A time in the past and a word that is not an ISO time are both refused.
    EXPECT_EQ(demo.post("/emails/" + id + "/snooze", {{"snooze_until", "2001-01-01T00:00:00Z"}}).status, 422);
    EXPECT_EQ(demo.post("/emails/" + id + "/snooze", {{"snooze_until", "tomorrow"}}).status, 422);

    EXPECT_EQ(demo.post("/emails/" + id + "/archive").status, 200);
    EXPECT_FALSE(inInbox());
    // The archived mail heads the archive listing.
    EXPECT_EQ(demo.list("folder=archive&limit=200")[0]["id"], id);
    // Deleting moves to the trash; deleting there removes the mail.
    EXPECT_EQ(demo.svc.send("DELETE", "/api/emails/" + id, nullptr, demo.me.token).status, 200);
    EXPECT_EQ(demo.list("folder=trash")[0]["id"], id);
    // A second delete, now from the trash, removes the mail for good and reports deleted true; the
    // detail then gives 404.
    EXPECT_EQ(demo.svc.send("DELETE", "/api/emails/" + id, nullptr, demo.me.token).data()["deleted"], true);
    EXPECT_EQ(demo.svc.get("/api/emails/" + id, demo.me.token).status, 404);

    // Needs an invitation that has not been answered yet, so the answer below is its first.
    const json invitation = demo.find([](const json &m) {
        return m["message_type"] == "meetingRequest" && m["meeting_response_status"].is_null();
    });
    const std::string inv = invitation["id"];
    // Only the API's own action words are taken: maybe is refused with 422, while tentative is
    // accepted and stored as tentativelyAccepted.
    EXPECT_EQ(demo.post("/emails/" + inv + "/meeting-response", {{"action", "maybe"}}).status, 422);
    auto reply = demo.post("/emails/" + inv + "/meeting-response", {{"action", "tentative"}, {"comment", "Måske"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(demo.get("/emails/" + inv)["meeting_response_status"], "tentativelyAccepted");
    // The admin outbox is read without a token and filtered to the organiser's address. The answer
    // sent there must be a calendar reply with tentative participation.
    const json outbox = demo.svc.get("/api/__admin/outbox?recipient=" + invitation["from_email"].get<std::string>()).data();
    ASSERT_FALSE(outbox["messages"].empty());
    const std::string ics = outbox["messages"][0]["body"];
    EXPECT_NE(ics.find("METHOD:REPLY"), std::string::npos);
    EXPECT_NE(ics.find("PARTSTAT=TENTATIVE"), std::string::npos);
    // A meeting answer to the inbox's current first mail is refused with 422.
    EXPECT_EQ(demo.post("/emails/" + demo.list("limit=1")[0]["id"].get<std::string>() + "/meeting-response",
                        {{"action", "accept"}})
                  .status,
              422);
}

TEST(MailAttachments, DownloadsAreTheStoredFiles)
{
    Demo demo;
    struct Kind {
        const char *type;
        std::string magic;
    };
    // Expected leading bytes of each kind's downloads, matched by content type prefix.
    const std::vector<Kind> kinds = {
        {"application/pdf", "%PDF-"}, {"image/png", "\x89PNG\r\n\x1a\n"}, {"text/calendar", "BEGIN:VCALENDAR"},
        {"text/plain", ""}};
    std::map<std::string, int> seen;
    for (const auto &m : demo.list("folder=all&limit=200")) {
        // Skips only plain emails without attachments; other message types are checked even when
        // has_attachments is false.
        if (!m["has_attachments"].get<bool>() && m["message_type"] == "email")
            continue;
        const std::string id = m["id"];
        const json list = demo.get("/emails/" + id + "/attachments")["attachments"];
        // The summaries endpoint must give one entry per attachment.
        EXPECT_EQ(demo.get("/emails/" + id + "/attachments/summaries")["summaries"].size(), list.size());
        for (const auto &a : list) {
            auto file = demo.svc.get("/api/emails/" + id + "/attachments/" + a["id"].get<std::string>() + "/download",
                                     demo.me.token);
            ASSERT_EQ(file.status, 200);
            // The downloaded byte count must equal the size the listing reports, and the filename
            // must use the UTF-8 filename* form.
            EXPECT_EQ(file.body.size(), a["size"].get<std::size_t>());
            EXPECT_NE(file.header("Content-Disposition").find("filename*=UTF-8''"), std::string::npos);
            for (const auto &k : kinds) {
                // starts_with lets a content type with parameters, such as "text/plain;
                // charset=utf-8", still match its kind.
                if (a["content_type"].get<std::string>().starts_with(k.type)) {
                    EXPECT_TRUE(file.body.starts_with(k.magic)) << a["filename"];
                    ++seen[k.type];
                }
            }
            if (a["content_type"] == "application/pdf") {
                // A PDF must also carry its end-of-file marker, so a truncated file fails.
                EXPECT_NE(file.body.find("%%EOF"), std::string::npos);
            }
        }
    }
    // Every kind must have been downloaded at least once.
    for (const auto &k : kinds)
        EXPECT_GT(seen[k.type], 0) << k.type;
    // An attachment is reached only through its own mail.
    EXPECT_EQ(demo.svc.get("/api/emails/1/attachments/1/download", demo.me.token).status, 404);
}

TEST(MailSuggestions, AcceptingMakesTheRecordOnce)
{
    Demo demo;
    // This seeded mail is found by exact subject and carries one task, one deal and one booking
    // suggestion.
    const json mail = demo.find([](const json &m) { return m["subject"] == "Tilbygning på Fyrrevej – 24 m²"; });
    const std::string id = mail["id"];
    const json tasks = demo.get("/emails/" + id + "/suggested-tasks")["suggested_tasks"];
    ASSERT_EQ(tasks.size(), 1u);
    for (const char *field : {"id", "task_description", "due_date", "priority"})
        EXPECT_TRUE(tasks[0].contains(field)) << field;
    const std::string task = tasks[0]["id"];
    auto accepted = demo.post("/emails/" + id + "/suggested-tasks/" + task + "/accept");
    ASSERT_EQ(accepted.status, 200) << accepted.body;
    EXPECT_FALSE(accepted.data().value("task_id", "").empty());
    // Accepting the same suggestion twice gives 409, and an accepted suggestion leaves the list.
    EXPECT_EQ(demo.post("/emails/" + id + "/suggested-tasks/" + task + "/accept").status, 409);
    EXPECT_TRUE(demo.get("/emails/" + id + "/suggested-tasks")["suggested_tasks"].empty());

    const json deals = demo.get("/emails/" + id + "/suggested-deals")["suggested_deals"];
    ASSERT_EQ(deals.size(), 1u);
    // The deal value is a plain number, 185000.
    EXPECT_EQ(deals[0]["value"], 185000);
    // A deal's id does not accept a booking, nor the other way round.
    const std::string deal = deals[0]["id"];
    // A deal accepted through the bookings route gives 404 and stays open for the deals route,
    // which takes it.
    EXPECT_EQ(demo.post("/bookings/" + deal + "/accept").status, 404);
    EXPECT_EQ(demo.post("/deals/suggested/" + deal + "/accept").status, 200);
    const json bookings = demo.get("/emails/" + id + "/suggested-bookings")["suggested_bookings"];
    ASSERT_EQ(bookings.size(), 1u);
    // start_time must parse as ISO time.
    EXPECT_TRUE(parseIsoTime(bookings[0]["start_time"].get<std::string>()).has_value());
    // Rejecting a booking removes it from the suggestions too.
    EXPECT_EQ(demo.post("/bookings/" + bookings[0]["id"].get<std::string>() + "/reject").status, 200);
    EXPECT_TRUE(demo.get("/emails/" + id + "/suggested-bookings")["suggested_bookings"].empty());

    const json other = demo.find([](const json &m) { return m["subject"] == "Re: Tilbud på tagrenovering – Vibyvej 41"; });
    const std::string otherId = other["id"];
    // accept-all takes both pending tasks of the other mail and reports how many it took.
    EXPECT_EQ(demo.post("/emails/" + otherId + "/suggested-tasks/accept-all").data()["count"], 2);
    EXPECT_TRUE(demo.get("/emails/" + otherId + "/suggested-tasks")["suggested_tasks"].empty());
    // Another mail's suggestion is not this mail's.
    EXPECT_EQ(demo.post("/emails/" + otherId + "/suggested-tasks/" + task + "/reject").status, 404);
}

TEST(MailIsolation, AnotherAccountReachesNoneOfTheDemoMail)
{
    Demo demo;
    // A fresh account created by signup, with no mailbox of its own.
    const auto stranger = demo.svc.signup("fremmed@example.dk");
    const json mail = demo.list("limit=1")[0];
    const std::string id = mail["id"];
    // The stranger's listings come back empty rather than failing.
    EXPECT_EQ(demo.svc.get("/api/emails?folder=all", stranger.token).data(), json::array());
    EXPECT_TRUE(demo.svc.get("/api/emails/folders", stranger.token).data()["folders"].empty());
    // Reads of the demo mail and of a demo contact answer 404, just as for something that does not
    // exist.
    for (const std::string &path : std::vector<std::string>{
             "/api/emails/" + id, "/api/emails/" + id + "/thread", "/api/emails/" + id + "/attachments",
             "/api/emails/" + id + "/suggested-tasks", "/api/relationships/jens%40kristensen-ejendomme.dk"})
        EXPECT_EQ(demo.svc.get(path, stranger.token).status, 404) << path;
    for (const std::string &path : std::vector<std::string>{"/api/emails/" + id + "/read", "/api/emails/" + id + "/archive"})
        EXPECT_EQ(demo.svc.send("POST", path, nullptr, stranger.token).status, 404) << path;
    EXPECT_EQ(demo.svc.send("DELETE", "/api/emails/" + id, nullptr, stranger.token).status, 404);
    // After the stranger's writes, the owner still sees the mail.
    EXPECT_EQ(demo.get("/emails/" + id)["id"], id);
    // Sending needs a mailbox of one's own.
    EXPECT_EQ(demo.svc.send("POST", "/api/compose/send", {{"to", "a@b.dk"}, {"subject", "x"}, {"body", "y"}},
                            stranger.token)
                  .status,
              409);
}

TEST(MailCompose, ForwardingLandsInSentAndTheOutbox)
{
    Demo demo;
    // One to address and two comma-separated cc addresses make three recipients.
    auto reply = demo.post("/compose/send", {{"to", "kunde@example.dk"},
                                             {"cc", "kollega@example.dk, chef@example.dk"},
                                             {"subject", "Vs: Tilbud"},
                                             {"body", "Se nedenfor.\n\n---------- Oprindelig besked ----------"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.data()["recipients"], 3);
    const json sent = demo.list("folder=sent&limit=1")[0];
    EXPECT_EQ(sent["subject"], "Vs: Tilbud");
    // The cc string is stored as a list of two addresses.
    EXPECT_EQ(sent["cc"].size(), 2u);
    // The cc recipient must have exactly one outbox message.
    EXPECT_EQ(demo.svc.get("/api/__admin/outbox?recipient=chef@example.dk").data()["messages"].size(), 1u);
    // Refused with 422: a missing to, a to that is not an address, a bad cc, a non-string to, and
    // an unknown field.
    for (const json &bad : {json{{"subject", "x"}}, json{{"to", "ikke en adresse"}}, json{{"to", "a@b.dk"}, {"cc", "x"}},
                            json{{"to", json::array({1})}}, json{{"to", "a@b.dk"}, {"colour", "red"}}})
        EXPECT_EQ(demo.post("/compose/send", bad).status, 422) << bad.dump();
}

TEST(MailRelationships, StatisticsComeFromTheMailbox)
{
    Demo demo;
    // The upper-case address in the path still finds the contact, so the lookup ignores case.
    const json r = demo.get("/relationships/JENS%40kristensen-ejendomme.dk");
    EXPECT_EQ(r["contact_name"], "Jens Kristensen");
    EXPECT_EQ(r["relationship_type"], "client");
    // Counts of mail received from and sent to the contact.
    EXPECT_EQ(r["communication_stats"]["total_emails_received"], 3);
    EXPECT_EQ(r["communication_stats"]["total_emails_sent"], 2);
    EXPECT_EQ(r["who_initiates_more"], "them");
    EXPECT_FALSE(r["shared_topics"].empty());
    // An address with no mail gives 404.
    EXPECT_EQ(demo.svc.get("/api/relationships/nobody%40nowhere.dk", demo.me.token).status, 404);
}

// What the reading pane asks beside the mail: every answer comes from the demo's own data
// (its FAQ entries, knowledge library, website pages, deals and contacts).
TEST(MailReadingPane, ReplyMaterialDealAndCustomerFromTheDemoData)
{
    Demo demo;
    const json roof = demo.find([](const json &m) { return m["subject"] == "Tilbud på tagrenovering – Vibyvej 41"; });
    const std::string id = roof["id"];
    // Collects the action names offered for the mail. Each expected name must be among them, in
    // any order.
    const json actions = demo.get("/emails/" + id + "/quick-actions")["actions"];
    std::vector<std::string> kinds;
    for (const auto &a : actions)
        kinds.push_back(a["action"]);
    for (const char *expected : {"acknowledge", "schedule", "send_quote", "deal_info"})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), expected), kinds.end()) << expected;

    // One question touching several topics, sent to all three match endpoints with a limit of
    // five.
    const json ask = {{"subject", "Tilbud på nyt tag"}, {"body", "Kan I starte snart, og hvad koster nye betontagsten og"
                                                              " undertag? Har I garanti?"},
                      {"email_id", id}, {"limit", 5}};
    const json faqs = demo.post("/faq-templates/match", ask).data();
    ASSERT_FALSE(faqs.empty());
    EXPECT_FALSE(faqs[0]["question"].get<std::string>().empty());
    // The best FAQ match must score above 0.5.
    EXPECT_GT(faqs[0]["match_score"].get<double>(), 0.5);
    const json knowledge = demo.post("/knowledge/match", ask).data();
    ASSERT_FALSE(knowledge.empty());
    EXPECT_EQ(knowledge[0]["title"], "Prisliste 2026 – tag og facade");
    const json pages = demo.post("/website/match", ask).data();
    ASSERT_FALSE(pages.empty());
    // rfind from position 0 looks only at the start, so a result of 0 means the URL begins with
    // the site's address.
    EXPECT_EQ(pages[0]["page_url"].get<std::string>().rfind("https://holmogsoen.dk/", 0), 0u);
    for (const auto *path : {"/faq-templates/match", "/knowledge/match", "/website/match"}) {
        // limit caps each endpoint's results, and words that match nothing give an empty list.
        EXPECT_LE(demo.post(path, json{{"subject", "garanti tag vinduer"}, {"body", ""}, {"limit", 1}}).data().size(), 1u);
        EXPECT_TRUE(demo.post(path, json{{"subject", "zzz"}, {"body", "qqq"}}).data().empty()) << path;
    }

    const json deal = demo.get("/deals/by-incoming-email/" + id)["deal"];
    EXPECT_EQ(deal["title"], "Tagrenovering Vibyvej 41");
    EXPECT_GE(deal["win_score"].get<int>(), 0);
    // Looking up the deal by the sender's address in upper case reaches the same deal. An unknown
    // address gives a null deal, not 404.
    EXPECT_EQ(demo.get("/deals/by-email/JENS%40kristensen-ejendomme.dk")["deal"]["id"], deal["id"]);
    EXPECT_TRUE(demo.get("/deals/by-email/nobody%40nowhere.dk")["deal"].is_null());

    // Searching by the full address returns exactly one customer, whose record carries mails,
    // deals and a first contact time.
    const json found = demo.get("/customers?search=jens%40kristensen-ejendomme.dk");
    ASSERT_EQ(found.size(), 1u);
    const json customer = demo.get("/customers/" + found[0]["id"].get<std::string>());
    EXPECT_EQ(customer["email"], "jens@kristensen-ejendomme.dk");
    EXPECT_FALSE(customer["emails"].empty());
    EXPECT_EQ(customer["deals"][0]["title"], "Tagrenovering Vibyvej 41");
    EXPECT_TRUE(customer["first_contact_at"].is_string());

    EXPECT_TRUE(demo.get("/daily-briefing")["stats"]["emails_waiting"].is_number());
    // The settings list seven tools.
    EXPECT_EQ(demo.get("/morning-ready/settings")["tools"].size(), 7u);

    // Another account sees none of it.
    const auto stranger = demo.svc.signup("fremmed@example.dk");
    // The stranger gets 404 on the mail's actions, deal and customer, and empty lists from
    // matching and search.
    EXPECT_EQ(demo.svc.get("/api/emails/" + id + "/quick-actions", stranger.token).status, 404);
    EXPECT_EQ(demo.svc.get("/api/deals/by-incoming-email/" + id, stranger.token).status, 404);
    EXPECT_TRUE(demo.svc.send("POST", "/api/knowledge/match", ask, stranger.token).data().empty());
    EXPECT_TRUE(demo.svc.get("/api/customers?search=jens", stranger.token).data().empty());
    EXPECT_EQ(demo.svc.get("/api/customers/" + found[0]["id"].get<std::string>(), stranger.token).status, 404);
}

// Answers are compressed cheaply (gzip, never the library's slowest brotli, which cost a
// third of a second on a week of events) and arrive whole; a tiny answer is sent as it is.
TEST(MailLargeAnswers, AnswersAreSentWithFastGzip)
{
    Demo demo;
    const json mail = demo.list("limit=1")[0];
    const std::string id = mail["id"];
    // Builds an HTML body of just over 3 MiB, 3145728 bytes, by repeating one sentence.
    std::string body = "<p>";
    while (body.size() < 3 * 1024 * 1024)
        body += "Stor mail med mange afsnit om tag, vinduer og døre. ";
    body += "</p>";
    // Written straight into the database so the large body need not pass through the API; the
    // string id is bound as a 64-bit integer.
    demo.svc.database().lease()->exec("UPDATE emails SET body_html = ? WHERE id = ?", body, std::int64_t(std::stoll(id)));
    // The client offers gzip, deflate and br. The answer must pick gzip and decode back to the
    // exact body.
    const Reply reply = demo.svc.get("/api/emails/" + id, demo.me.token, {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Encoding"), "gzip");
    EXPECT_EQ(reply.data()["body_html"], body);

    // A 20-mail list page is compressed too.
    const Reply page = demo.svc.get("/api/emails?limit=20", demo.me.token, {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Encoding"), "gzip");
    EXPECT_EQ(page.data().size(), 20u);
    // A 404 carries no Content-Encoding; header gives an empty string when the header is absent.
    const Reply missing = demo.svc.get("/api/emails/999999999", demo.me.token, {{"Accept-Encoding", "gzip, deflate, br"}});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.header("Content-Encoding"), "");
}

TEST(MailBenchmark, FirstPageFromTenThousandMails)
{
    // No fault injection here, and seedSize 10000 grows the seeded mailbox.
    TestService svc(TestService::Setup{.seedDemo = true, .configure = [](Options &o) { o.seedSize = 10000; }});
    const auto me = svc.login(svc.options().demoEmail, svc.options().demoPassword);
    const std::vector<std::string> queries = {
        "page=1&limit=20&exclude_labels=Marketing,Newsletter,Spam,Phishing&folder=inbox&sort_by=date&sort_order=desc"
        "&include_snippet=true",
        "page=1&limit=50&exclude_labels=Marketing,Newsletter,Spam,Phishing&sort_by=priority&unread_first=true",
        "page=1&limit=50&q=carport",
        "page=1&limit=50&sort_by=sender&sort_order=asc",
        "page=1&limit=50&view=waiting&sort_by=priority",
    };
    for (const auto &q : queries) {
        std::vector<double> ms;
        // Times 15 requests per query with the steady clock, in milliseconds.
        for (int i = 0; i < 15; ++i) {
            const auto start = std::chrono::steady_clock::now();
            auto reply = svc.get("/api/emails?" + q, me.token);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ASSERT_EQ(reply.status, 200);
        }
        std::sort(ms.begin(), ms.end());
        // After sorting, ms[7] of the 15 timings is the median and the last entry is the worst.
        std::printf("getEmails median %.2f ms, worst %.2f ms: %s\n", ms[ms.size() / 2], ms.back(), q.c_str());
        // A loose bound: a figure far over it means an index is not used.
        EXPECT_LT(ms[ms.size() / 2], 100.0) << q;
    }
}

} // namespace
} // namespace velko::test
