// The deals pipeline: the seeded board, creating and editing deals, stage moves and
// their history, merging two deals in one transaction, stage suggestions read out of
// mail, and that no route reaches another account's deals, contacts, suggestions or
// organization.

#include "test_support.h"

#include "db/rowupdate.h"
#include "deals/store.h"
#include "mail/store.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace velko::test {
namespace {

// Field initializers run in declaration order, so the seeded service exists before `me` logs in
// with the demo credentials that service was configured with.
struct Demo {
    TestService svc{TestService::Setup{.seedDemo = true}};
    Session me = svc.login(svc.options().demoEmail, svc.options().demoPassword);

    // A non-200 reply is recorded as a non-fatal failure that names the path and body, and its
    // data is still returned, so the test goes on and later checks show what went wrong.
    json get(const std::string &path)
    {
        auto reply = svc.get("/api" + path, me.token);
        EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
        return reply.data();
    }
    // Returns the whole Reply so callers can check the status of refused requests. The body
    // defaults to JSON null for routes that take none.
    Reply send(const std::string &method, const std::string &path, const json &body = nullptr)
    {
        return svc.send(method, "/api" + path, body, me.token);
    }
    json deal(const std::string &id) { return get("/deals/" + id); }
    // Takes the first deal in the list whose title matches exactly. On a miss it records a failure
    // and returns an empty object, so the test keeps running and later comparisons on it fail
    // instead of crashing.
    json dealTitled(const std::string &title)
    {
        for (const auto &d : get("/deals"))
            if (d["title"] == title)
                return d;
        ADD_FAILURE() << "no deal " << title;
        return json::object();
    }
    // Only for single-row queries such as COUNT(*): it binds one id, steps once and reads column
    // 0. The leased connection goes back when the function returns.
    std::int64_t count(const std::string &sql, std::int64_t id)
    {
        auto db = svc.database().lease();
        auto st = db->query(sql, id);
        st.step();
        return st.int64(0);
    }
};

// ---- The demo board -----------------------------------------------------------------------

TEST(Deals, DemoBoardHasEveryStageAndSixSuggestionsFromMail)
{
    Demo demo;
    const json deals = demo.get("/deals");
    // The seed holds at least 33 deals, and every check below runs over all of them.
    ASSERT_GE(deals.size(), 33u);
    std::set<std::string> stages;
    // Ages are in seconds. Under 7 days (604800) counts as fresh, 8 days (691200) or more as old.
    // An analysis between the two counts as neither, so a clock that sits near one boundary cannot
    // flip the result.
    int archived = 0, manual = 0, fresh = 0, old = 0;
    const auto now = demo.svc.server().clock().now();
    for (const auto &d : deals) {
        stages.insert(d["stage"].get<std::string>());
        archived += d["archived_at"].is_string();
        // A true flag adds 1 to the int counter and false adds 0.
        manual += d["probability_manually_set"].get<bool>();
        if (d["last_analyzed_at"].is_string()) {
            const auto age = now - *parseIsoTime(d["last_analyzed_at"].get<std::string>());
            fresh += age < 7 * 86400;
            old += age >= 8 * 86400;
        }
        // Every seeded value lies within 25000 and 1800000. The title is printed so a failure
        // names the deal.
        EXPECT_GE(d["value"].get<double>(), 25000) << d["title"];
        EXPECT_LE(d["value"].get<double>(), 1800000) << d["title"];
    }
    // Seven distinct stage names across the deals means every board column has at least one seeded
    // deal.
    EXPECT_EQ(stages.size(), 7u);
    EXPECT_GT(archived, 0);
    EXPECT_GT(manual, 0);
    EXPECT_GT(fresh, 0);
    EXPECT_GT(old, 0);

    // A limit of 50 is well above the six expected, so the limit cannot be what trims the list.
    const json suggestions = demo.get("/deals/suggestions/pending?limit=50");
    ASSERT_EQ(suggestions.size(), 6u);
    std::map<std::string, std::vector<std::string>> perDeal;
    std::set<std::string> suggested;
    for (const auto &s : suggestions) {
        perDeal[s["deal_id"]].push_back(s["suggested_stage"]);
        suggested.insert(s["suggested_stage"].get<std::string>());
        ASSERT_TRUE(s["email_id"].is_string());
        // The reading pane of the mail that caused it shows the deal.
        EXPECT_EQ(demo.get("/deals/by-incoming-email/" + s["email_id"].get<std::string>())["deal"]["id"], s["deal_id"]);
    }
    // Six suggestions over five deals: exactly one deal carries two of them.
    EXPECT_EQ(perDeal.size(), 5u);
    EXPECT_EQ(suggested, (std::set<std::string>{"aftale", "afsluttet", "tabt"}));
    // The newest comes last, so a board keeping one per deal keeps it.
    const json twice = demo.dealTitled("Egetræsgulv og trappe, Mortensen");
    // For the Mortensen deal, the order of its entries in the pending list must be aftale first,
    // then afsluttet.
    EXPECT_EQ(perDeal[twice["id"]], (std::vector<std::string>{"aftale", "afsluttet"}));

    const json organization = demo.get("/organizations/me");
    EXPECT_TRUE(organization["id"].is_string());
    // The owner, the deals colleague and the knowledge colleague.
    EXPECT_EQ(demo.get("/organizations/me/members").size(), 3u);
    EXPECT_EQ(demo.dealTitled("Dørudskiftning afdeling 4")["organization_id"], organization["id"]);
    // A freshly signed-up account belongs to no organization, so asking for its own organization
    // gives 404 rather than an empty object.
    EXPECT_EQ(demo.svc.get("/api/organizations/me", demo.svc.signup("alene@example.dk").token).status, 404);

    // The board: archived deals left out, columns in board order with their sums.
    const json board = demo.get("/deals/board");
    ASSERT_EQ(board["stages"].size(), 7u);
    EXPECT_EQ(board["stages"][0]["stage"], "kontakt");
    // The board total counts only deals that are not archived. For example, 33 deals with 2
    // archived give 31.
    EXPECT_EQ(board["total"].get<int>(), int(deals.size()) - archived);
    // The second column is used to check that total_value is the sum of the values of the deals
    // shown in that column.
    const json &column = board["stages"][1];
    double sum = 0;
    for (const auto &d : column["deals"])
        sum += d["value"].get<double>();
    EXPECT_DOUBLE_EQ(column["total_value"].get<double>(), sum);
}

// ---- Creating and editing -----------------------------------------------------------------

TEST(Deals, CreateEditMoveArchiveDelete)
{
    Demo demo;
    // An unknown address becomes a contact with the typed name, found again by the search.
    const json made = demo.send("POST", "/deals", {{"title", " Ny terrasse "}, {"customer_email", "Ny.Kunde@Example.dk"},
                                                   {"customer_name", "Nina Kunde"}, {"value", 100000.5},
                                                   {"stage", "kontakt"}, {"priority", "high"}, {"probability", 20}})
                          .data();
    // The full reply is printed on failure, because a refused create explains itself in the body.
    ASSERT_TRUE(made["success"].get<bool>()) << made.dump();
    const json deal = made["deal"];
    const std::string id = deal["id"];
    // Surrounding spaces in the title are trimmed away.
    EXPECT_EQ(deal["title"], "Ny terrasse");
    EXPECT_EQ(deal["customer"]["email"], "ny.kunde@example.dk");
    EXPECT_EQ(deal["customer"]["name"], "Nina Kunde");
    // A probability given at creation does not count as set by hand. Only the later PATCH turns
    // the flag on.
    EXPECT_FALSE(deal["probability_manually_set"].get<bool>());
    const json found = demo.get("/deals/search?q=nina");
    ASSERT_EQ(found["customers"].size(), 1u);
    EXPECT_EQ(found["customers"][0]["email"], "ny.kunde@example.dk");
    // The one-letter query "n" would match Nina but returns no customers, so the search has a
    // minimum query length.
    EXPECT_TRUE(demo.get("/deals/search?q=n")["customers"].empty());

    // From a contact: with its id alone the deal is named after them.
    const std::string jens = demo.get("/deals/search?q=kristensen")["customers"][0]["id"];
    const json fromContact = demo.send("POST", "/deals/from-contact", {{"customer_id", jens}}).data();
    EXPECT_EQ(fromContact["deal"]["customer_id"], jens);
    // The deal made from a contact starts at probability 20, the same as the deal posted above.
    EXPECT_EQ(fromContact["deal"]["probability"], 20);
    EXPECT_NE(fromContact["deal"]["title"].get<std::string>().find("Kristensen"), std::string::npos);

    // One PATCH with several fields; probability becomes the user's own.
    const json edited = demo.send("PATCH", "/deals/" + id,
                                  {{"title", "Terrasse i lærk"}, {"description", "Ny tekst"}, {"value", 125000},
                                   {"probability", 64.6}})
                            .data()["deal"];
    EXPECT_EQ(edited["title"], "Terrasse i lærk");
    EXPECT_EQ(edited["description"], "Ny tekst");
    EXPECT_EQ(edited["value"], 125000.0);
    // A probability of 64.6 comes back as 65, so the stored value is rounded to a whole number.
    EXPECT_EQ(edited["probability"], 65);
    EXPECT_TRUE(edited["probability_manually_set"].get<bool>());
    struct Bad {
        json body;
        int status;
    };
    // Each body breaks one rule: a blank title, a probability over 100, a negative value, a stage
    // outside the board, or a customer id that does not resolve. These give 422. An unknown
    // organization gives 404 instead.
    for (const auto &bad : std::vector<Bad>{{{{"title", "  "}}, 422},
                                            {{{"probability", 101}}, 422},
                                            {{{"value", -1}}, 422},
                                            {{{"stage", "won"}}, 422},
                                            {{{"customer_id", "1"}}, 422},
                                            {{{"organization_id", "999999"}}, 404}})
        EXPECT_EQ(demo.send("PATCH", "/deals/" + id, bad.body).status, bad.status) << bad.body.dump();
    // None of the refused PATCHes changed the title stored by the accepted edit.
    EXPECT_EQ(demo.deal(id)["title"], "Terrasse i lærk");

    // Stage moves are recorded once each; the same stage again records nothing.
    const auto events = [&] {
        return demo.count("SELECT COUNT(*) FROM deal_events WHERE event_type = 'stage_change' AND deal_id = ?",
                          std::stoll(id));
    };
    ASSERT_EQ(demo.send("PATCH", "/deals/" + id + "/stage", {{"stage", "aftale"}}).status, 200);
    // Moving to the stage the deal is already in still succeeds, but reports changed false and
    // records no event.
    EXPECT_EQ(demo.send("PATCH", "/deals/" + id + "/stage", {{"stage", "aftale"}}).data()["changed"], false);
    // A stage sent through the general PATCH records an event too. This makes two in total:
    // kontakt to aftale, then aftale to betaling.
    ASSERT_EQ(demo.send("PATCH", "/deals/" + id, {{"stage", "betaling"}}).status, 200);
    EXPECT_EQ(events(), 2);
    EXPECT_EQ(demo.deal(id)["stage"], "betaling");
    // The board refuses to move this deal from betaling back to i_proces, and answers 422.
    EXPECT_EQ(demo.send("PATCH", "/deals/" + id + "/stage", {{"stage", "i_proces"}}).status, 422);

    // Sharing takes the own organization or none.
    const std::string org = demo.get("/organizations/me")["id"];
    EXPECT_EQ(demo.send("PATCH", "/deals/" + id, {{"organization_id", org}}).data()["deal"]["organization_id"], org);
    EXPECT_TRUE(demo.send("PATCH", "/deals/" + id, {{"organization_id", nullptr}}).data()["deal"]["organization_id"].is_null());

    // While archived, the deal stays readable by id but is left out of every board column.
    ASSERT_EQ(demo.send("POST", "/deals/" + id + "/archive").status, 200);
    EXPECT_TRUE(demo.deal(id)["archived_at"].is_string());
    for (const auto &column : demo.get("/deals/board")["stages"])
        for (const auto &d : column["deals"])
            EXPECT_NE(d["id"], id);
    ASSERT_EQ(demo.send("POST", "/deals/" + id + "/unarchive").status, 200);
    EXPECT_TRUE(demo.deal(id)["archived_at"].is_null());

    // The second DELETE finds nothing and answers 404, so deleting is not repeated silently.
    ASSERT_EQ(demo.send("DELETE", "/deals/" + id).status, 200);
    EXPECT_EQ(demo.send("DELETE", "/deals/" + id).status, 404);
    // The search is "terrasse i lærk", percent-encoded in UTF-8. It finds nothing once the deal is
    // deleted.
    EXPECT_EQ(demo.get("/deals?search=terrasse%20i%20l%C3%A6rk").size(), 0u);
    // The deals created here never reach tabt, so exactly the three seeded lost deals remain.
    EXPECT_EQ(demo.get("/deals?stage=tabt").size(), 3u);
}

// ---- Merging ------------------------------------------------------------------------------

TEST(Deals, MergeMovesEverythingOrNothing)
{
    Demo demo;
    const json keep = demo.dealTitled("Tagrenovering Vibyvej 41");
    // This deal is chosen because it owns rows in every table listed below, so the merge moves
    // something in each one.
    const json duplicate = demo.dealTitled("Egetræsgulv og trappe, Mortensen");  // two suggestions, mail, signals
    const auto keepId = std::stoll(keep["id"].get<std::string>());
    const auto dupId = std::stoll(duplicate["id"].get<std::string>());
    // Adding an activity gives deal_activities a row on the duplicate, so that table is covered
    // too.
    ASSERT_EQ(demo.send("POST", "/deals/" + duplicate["id"].get<std::string>() + "/activities",
                        {{"title", "Ring til Sofie"}, {"activity_type", "call"}})
                  .status,
              200);
    // These are the tables whose rows must follow the deal from the duplicate to the kept one.
    const char *const kTables[] = {"deal_activities", "deal_emails", "deal_signals", "deal_stage_suggestions"};
    std::map<std::string, std::int64_t> before;
    for (const char *table : kTables) {
        // After a merge the kept deal should hold the rows of both deals, so each table's expected
        // count is the sum of the two.
        before[table] = demo.count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE deal_id = ?", keepId)
            + demo.count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE deal_id = ?", dupId);
        // Each table must start with rows on the duplicate, otherwise moving them would prove
        // nothing.
        EXPECT_GT(demo.count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE deal_id = ?", dupId), 0) << table;
    }
    const std::string mergePath = "/deals/" + keep["id"].get<std::string>() + "/merge";

    // A failure at the last step (removing the duplicate) leaves every row where it was.
    {
        auto db = demo.svc.database().lease();
        // The trigger aborts only the delete of the duplicate deal row. That is the last step of
        // the merge, so every earlier move has already happened when it fails.
        db->script("CREATE TRIGGER refuse_delete BEFORE DELETE ON deals WHEN old.id = " + std::to_string(dupId)
                   + " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    // The aborted delete surfaces as 500, and the duplicate still owns its rows in every table.
    // The earlier moves were rolled back with it.
    EXPECT_EQ(demo.send("POST", mergePath, {{"duplicate_deal_id", duplicate["id"]}}).status, 500);
    for (const char *table : kTables)
        EXPECT_GT(demo.count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE deal_id = ?", dupId), 0) << table;
    {
        auto db = demo.svc.database().lease();
        // Without the trigger the same merge request can succeed.
        db->script("DROP TRIGGER refuse_delete;");
    }

    const json merged = demo.send("POST", mergePath, {{"duplicate_deal_id", duplicate["id"]}}).data();
    ASSERT_TRUE(merged["success"].get<bool>()) << merged.dump();
    // The duplicate itself is gone, not merely emptied.
    EXPECT_EQ(demo.svc.get("/api/deals/" + duplicate["id"].get<std::string>(), demo.me.token).status, 404);
    for (const char *table : kTables) {
        EXPECT_EQ(demo.count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE deal_id = ?", dupId), 0) << table;
        EXPECT_EQ(demo.count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE deal_id = ?", keepId), before[table])
            << table;
    }
    // The kept deal cannot be merged into itself. This is refused with 422.
    EXPECT_EQ(demo.send("POST", mergePath, {{"duplicate_deal_id", keep["id"]}}).status, 422);
}

// ---- Stage suggestions from mail ------------------------------------------------------------

TEST(DealStageReading, AcceptedOfferPaidInvoiceLostTender)
{
    struct Case {
        const char *subject;
        const char *body;
        // A case expects a stage when it has one, and no reading at all when it is null.
        const char *stage;  // nullptr: nothing
    };
    // Cases come in pairs in Danish and English. An acceptance is set against a refusal that uses
    // the same verb, and a paid invoice against one that still awaits payment, so a single keyword
    // is not enough.
    const std::vector<Case> cases = {
        {"Sv: Tilbud", "Vi accepterer jeres tilbud og glæder os.", "aftale"},
        {"Re: Quote", "We accept your quote, please go ahead.", "aftale"},
        {"Sv: Tilbud", "Vi kan desværre ikke acceptere tilbuddet i denne omgang.", nullptr},
        {"Faktura 1203", "Fakturaen er betalt i dag.", "afsluttet"},
        {"Invoice 88", "The invoice has been paid.", "afsluttet"},
        {"Faktura 1203", "Vedhæftet faktura til betaling.", nullptr},
        {"Udbud", "Opgaven er tildelt en anden tilbudsgiver. Tak for jeres tilbud.", "tabt"},
        {"Tender", "Unfortunately the contract was awarded to another supplier.", "tabt"},
        {"Spørgsmål", "Hvornår kan I starte på taget?", nullptr},
    };
    for (const auto &c : cases) {
        const auto reading = deals::readStage(c.subject, c.body);
        if (c.stage)
            EXPECT_EQ(reading ? reading->stage : "none", c.stage) << c.body;
        else
            EXPECT_FALSE(reading) << c.body;
    }
}

TEST(Deals, IncomingMailSuggestsAStageAndAcceptMovesTheDeal)
{
    Demo demo;
    const json deal = demo.dealTitled("Carport i lærk, familien Nielsen");
    // The deal starts in kontakt, so an accepted aftale suggestion is a real move.
    ASSERT_EQ(deal["stage"], "kontakt");
    const auto now = demo.svc.server().clock().now();
    // Mail is inserted directly into the mail store for the demo tenant and user, not sent through
    // HTTP. Each call needs its own id for a distinct message id.
    auto arrive = [&](const std::string &id, const std::string &body) {
        auto db = demo.svc.database().lease();
        mail::NewEmail email;
        email.sourceEmail = "mette@holmogsoen.dk";
        email.messageId = "<" + id + "@test>";
        email.subject = "Sv: Tilbud på carport";
        email.fromEmail = "thomas.nielsen@nielsen-net.dk";
        email.fromName = "Thomas Nielsen";
        email.bodyText = body;
        email.receivedAt = now;
        mail::insert(*db, {std::stoll(demo.me.tenantId), std::stoll(demo.me.userId)}, email, now);
    };
    // Keeps only the pending suggestions of the given deal, in the order the route lists them.
    const auto pendingFor = [&](const json &d) {
        json out = json::array();
        for (const auto &s : demo.get("/deals/suggestions/pending"))
            if (s["deal_id"] == d["id"])
                out.push_back(s);
        return out;
    };
    arrive("a1", "Hej Mette, vi accepterer jeres tilbud på carporten.");
    arrive("a2", "Som sagt: vi accepterer tilbuddet.");  // the same suggestion once
    json pending = pendingFor(deal);
    // Two accepting mails for the same deal and stage give one pending suggestion, not two.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]["suggested_stage"], "aftale");
    EXPECT_EQ(pending[0]["email_subject"], "Sv: Tilbud på carport");

    const std::string suggestion = pending[0]["id"];
    const json accepted = demo.send("POST", "/deals/suggestions/" + suggestion + "/accept").data();
    EXPECT_EQ(accepted["deal"]["stage"], "aftale");
    // Once accepted, the suggestion is no longer pending, so a second accept finds nothing and the
    // deal is not moved again.
    EXPECT_EQ(demo.send("POST", "/deals/suggestions/" + suggestion + "/accept").status, 404);
    // Accepting recorded exactly one stage change.
    EXPECT_EQ(demo.count("SELECT COUNT(*) FROM deal_events WHERE event_type = 'stage_change' AND deal_id = ?",
                         std::stoll(deal["id"].get<std::string>())),
              1);

    // A lost tender is rejected: the deal stays where it is.
    arrive("a3", "Vi har desværre valgt en anden leverandør til opgaven.");
    pending = pendingFor(deal);
    // With the aftale suggestion gone, the only pending one is the new tabt reading.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]["suggested_stage"], "tabt");
    ASSERT_EQ(demo.send("POST", "/deals/suggestions/" + pending[0]["id"].get<std::string>() + "/reject").status, 200);
    EXPECT_EQ(demo.deal(deal["id"])["stage"], "aftale");
    // Rejecting removes the suggestion from the pending list without touching the deal.
    EXPECT_TRUE(pendingFor(deal).empty());
}

// ---- Only the caller's rows -----------------------------------------------------------------

TEST(Deals, AnotherAccountsDealsContactsSuggestionsAndOrganizationAreNotFound)
{
    Demo demo;
    const auto stranger = demo.svc.signup("fremmed@example.dk");
    // Sends as the stranger, prefixing /api the same way Demo::send does.
    auto as = [&](const std::string &method, const std::string &path, const json &body = nullptr) {
        return demo.svc.send(method, "/api" + path, body, stranger.token);
    };
    const json demoDeal = demo.dealTitled("Tagrenovering Vibyvej 41");
    const std::string dealId = demoDeal["id"];
    const std::string otherId = demo.dealTitled("Dørudskiftning afdeling 4")["id"];
    const std::string suggestionId = demo.get("/deals/suggestions/pending")[0]["id"];
    const std::string contactId = demoDeal["customer_id"];
    const std::string org = demo.get("/organizations/me")["id"];
    // The stranger's own deal, used below as a target they may change and as a merge target that
    // would pull in a foreign deal.
    const std::string strangerDeal = as("POST", "/deals", {{"title", "Min egen"}}).data()["deal"]["id"];

    // The stranger's list holds only their own deal, none of the demo deals.
    EXPECT_EQ(as("GET", "/deals").data().size(), 1u);
    EXPECT_TRUE(as("GET", "/deals/suggestions/pending").data().empty());
    EXPECT_TRUE(as("GET", "/deals/search?q=kristensen").data()["customers"].empty());
    struct Call {
        const char *method;
        std::string path;
        json body;
    };
    // Every call names a row of the demo account, and every one must answer 404. The answer is the
    // same as for a row that does not exist, so a foreign row's existence is not revealed.
    const std::vector<Call> calls = {
        {"GET", "/deals/" + dealId, nullptr},
        {"PATCH", "/deals/" + dealId, {{"title", "x"}}},
        {"PATCH", "/deals/" + dealId + "/stage", {{"stage", "tabt"}}},
        {"DELETE", "/deals/" + dealId, nullptr},
        {"POST", "/deals/" + dealId + "/archive", nullptr},
        {"POST", "/deals/" + dealId + "/merge", {{"duplicate_deal_id", otherId}}},
        // Absorbing another's deal into one's own.
        {"POST", "/deals/" + strangerDeal + "/merge", {{"duplicate_deal_id", dealId}}},
        {"POST", "/deals/suggestions/" + suggestionId + "/accept", nullptr},
        {"POST", "/deals/suggestions/" + suggestionId + "/reject", nullptr},
        {"POST", "/deals/from-contact", {{"customer_id", contactId}}},
        // Sharing into an organization one is not a member of.
        {"PATCH", "/deals/" + strangerDeal, {{"organization_id", org}}},
        {"POST", "/deals", {{"title", "Delt"}, {"organization_id", org}}},
    };
    for (const auto &c : calls)
        EXPECT_EQ(as(c.method, c.path, c.body).status, 404) << c.method << " " << c.path;

    // The refused PATCH, stage move, delete and archive left the deal unchanged.
    const json after = demo.deal(dealId);
    EXPECT_EQ(after["title"], demoDeal["title"]);
    EXPECT_EQ(after["stage"], demoDeal["stage"]);
    // The refused accept and reject left all six demo suggestions pending.
    EXPECT_EQ(demo.get("/deals/suggestions/pending").size(), 6u);
    // The refused create in the shared organization added no deal for the stranger.
    EXPECT_EQ(as("GET", "/deals").data().size(), 1u);
}

// ---- One UPDATE from the named fields -------------------------------------------------------

TEST(RowUpdate, OneStatementWithBoundValuesAndPlainNamesOnly)
{
    RowUpdate update("deals");
    // The title is set twice. The later value takes the earlier one's slot, so the column appears
    // once and keeps its first position. The quote-laden string is only a bound value, and an
    // empty optional still gets a placeholder.
    update.set("title", std::string("a'; DROP TABLE deals; --")).set("value", std::optional<double>()).set("title", "b");
    EXPECT_EQ(update.sql("id = ?"), "UPDATE deals SET title = ?, value = ? WHERE id = ?");
    // A column name with spaces, "=" or commas is refused with DbError, so a name cannot inject
    // SQL.
    EXPECT_THROW(update.set("title = 1, stage", "x"), DbError);
    // The table name must be a plain name as well. "deals d" throws.
    EXPECT_THROW(RowUpdate("deals d"), DbError);
}

} // namespace
} // namespace velko::test
