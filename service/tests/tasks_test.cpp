// Tasks, deal activities and task extraction: the list and its edits, complete-all
// with its undo, titles made from free text, the rules and their subject patterns,
// and that every route keeps to the caller's own rows.

#include "test_support.h"

#include "clock.h"
#include "mail/import.h"
#include "tasks/rules.h"
#include "tasks/store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace velko::test {
namespace {

namespace fs = std::filesystem;

// Fixture for every service-level test: a service seeded with demo data and a session logged in as
// the demo user. Members are initialised in declaration order, so svc must stay above me, because
// the login call needs a running service.
struct Demo {
    TestService svc{TestService::Setup{.seedDemo = true}};
    Session me = svc.login(svc.options().demoEmail, svc.options().demoPassword);

    // Prefixes "/api", sends the session token and expects 200. A failing status is reported with
    // the path and body but does not stop the test, and the reply's data is returned either way.
    json get(const std::string &path)
    {
        auto reply = svc.get("/api" + path, me.token);
        EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
        return reply.data();
    }
    // Returns the whole reply rather than its data, so callers can check statuses other than 200.
    // The body defaults to JSON null for routes that take none.
    Reply send(const std::string &method, const std::string &path, const json &body = nullptr)
    {
        return svc.send(method, "/api" + path, body, me.token);
    }
    // Searches the full list, archived rows included, so a completed and archived task is still
    // found. It returns JSON null when no row has the id, which the tests use to show that a task
    // was deleted or rejected.
    json task(const std::string &id)
    {
        for (const auto &t : get("/tasks?include_archived=true"))
            if (t["id"] == id)
                return t;
        return nullptr;
    }
    // Returns the first task the predicate accepts. The query defaults to the full list; passing
    // "" searches only the default list, which leaves out archived tasks. On no match it records a
    // failure and returns an empty object rather than null.
    json taskWhere(const std::function<bool(const json &)> &fits, const std::string &query = "include_archived=true")
    {
        for (const auto &t : get("/tasks?" + query))
            if (fits(t))
                return t;
        ADD_FAILURE() << "no such task";
        return json::object();
    }
};

// Counts UTF-8 code points by counting every byte that is not a continuation byte (10xxxxxx). For
// example, "æ" is two bytes and only the first is counted, so "æøå" gives 3, not 6.
std::size_t characters(const std::string &text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// ---- Titles made from free text -------------------------------------------------------------

TEST(TaskTitle, FirstSentenceUpToEightyCharactersCutAtAWord)
{
    // One input text and the title tasks::deriveTitle must make from it.
    struct Case {
        const char *text;
        const char *title;
    };
    // The cases cover several rules. A sentence ends at a full stop followed by a space, and the
    // stop is dropped. A question mark is kept. Abbreviations such as "f.eks." and "kl. 14" do not
    // end the sentence, even when the next word starts with a non-ASCII capital. A line break also
    // ends the title. Surrounding whitespace and a trailing "..." are removed. Text over 80
    // characters is cut at the last whole word and "…" is added.
    const std::vector<Case> cases = {
        {"Ring til Jens. Han venter på svar.", "Ring til Jens"},
        {"Kan du ringe til Lene? Hun har spurgt to gange.", "Kan du ringe til Lene?"},
        {"Bestil f.eks. lærk til carporten. Derefter skruer.", "Bestil f.eks. lærk til carporten"},
        {"Mød Jens kl. 14. Tag stigen med.", "Mød Jens kl. 14"},
        {"Tjek taget. Ørnereden skal fjernes.", "Tjek taget"},
        {"Første linje uden punktum\nAnden linje", "Første linje uden punktum"},
        {"\n\n   Svar Lene Bach   ", "Svar Lene Bach"},
        {"Send bilag...", "Send bilag"},
        {"Send tilbud på zinktagrender, nedløb, inddækninger og stillads til Jens Kristensen på Vibyvej 41 i "
         "Aarhus",
         "Send tilbud på zinktagrender, nedløb, inddækninger og stillads til Jens…"},
    };
    // The input text is printed with a failure so the failing case can be told apart.
    for (const auto &c : cases)
        EXPECT_EQ(tasks::deriveTitle(c.text), c.title) << c.text;

    // A word longer than the title is cut inside it; nothing is longer than 80.
    const std::string word(120, 'x');
    // A single 120-character word has no space to cut at, so it is cut inside the word and the
    // result counts exactly 80 code points.
    EXPECT_EQ(characters(tasks::deriveTitle(word)), 80u);
    // The text is 10 + 40 + 1 + 3 + 1 + 40 = 95 characters. The last word that fits ends after
    // "æøå", at 54 characters. The title keeps everything up to there and appends "…", without
    // splitting any two-byte letter.
    const std::string danish = "Færdiggør " + std::string(40, 'a') + " æøå " + std::string(40, 'b');
    const auto title = tasks::deriveTitle(danish);
    EXPECT_LE(characters(title), 80u);
    EXPECT_EQ(title, "Færdiggør " + std::string(40, 'a') + " æøå…");
}

// ---- Rules ----------------------------------------------------------------------------------------

tasks::Rule rule(const json &body)
{
    // Builds rules from the same JSON bodies the routes accept, so these tests run through the
    // same validation. Invalid bodies throw, as the next test checks.
    return tasks::ruleFromBody(body);
}

// tasks::applyRules walks the rules in list order. The first matching rule that has a priority
// override sets the priority, and later overrides are ignored. Every matching enabled rule adds
// its auto_tag, and a tag already present is not added twice.
TEST(TaskRules, FirstMatchingRuleSetsPriorityEveryMatchingRuleTags)
{
    // The order is part of the test. The exact-address rule comes before the keyword rule, so its
    // "high" beats the keyword's "low". The disabled rule would set "urgent" if it were applied.
    const std::vector<tasks::Rule> rules = {
        rule({{"rule_name", "Lystrup"}, {"rule_type", "sender"}, {"rule_config", {{"condition", "kp@lystrup-bolig.dk"}}},
              {"priority_override", "high"}}),
        rule({{"rule_name", "Kun tag"}, {"rule_type", "sender"}, {"rule_config", {{"condition", "@lystrup-bolig.dk"}}},
              {"auto_tag", "bolig"}}),
        rule({{"rule_name", "Haster"}, {"rule_type", "keyword"}, {"rule_config", {{"keywords", {"haster", "asap"}}}},
              {"priority_override", "low"}, {"auto_tag", "vigtigt"}}),
        rule({{"rule_name", "Fakturaer"}, {"rule_type", "subject_pattern"}, {"rule_config", {{"pattern", "^Faktura"}}},
              {"auto_tag", "økonomi"}}),
        rule({{"rule_name", "Betaling"}, {"rule_type", "category"}, {"rule_config", {{"category", "payment"}}},
              {"priority_override", "medium"}, {"auto_tag", "økonomi"}}),
        rule({{"rule_name", "Slået fra"}, {"rule_type", "keyword"}, {"rule_config", {{"keywords", {"tagrender"}}}},
              {"priority_override", "urgent"}, {"auto_tag", "fra"}, {"enabled", false}}),
        rule({{"rule_name", "Navn"}, {"rule_type", "sender"}, {"rule_config", {{"condition", "SØREN"}}},
              {"auto_tag", "kollega"}}),
    };
    // A mail's facts and the priority and tags expected after applying the rules above.
    struct Case {
        const char *name;
        // The six facts are given in order: sender address, sender name, subject, body, category
        // and task text, as the case names show.
        tasks::MailFacts facts;
        std::optional<std::string> priority;
        std::vector<std::string> tags;
    };
    // Sender matching ignores case ("KP@" matches "kp@"). A condition that starts with "@" matches
    // any address at that domain. An address that merely contains the condition but continues past
    // the domain matches neither rule. In the "first rule" case, five rules match: priority comes
    // from the first (high), and the tags come in rule order, with "økonomi" kept once although
    // two rules add it.
    const std::vector<Case> cases = {
        {"exact sender, then the domain's tag", {"KP@lystrup-bolig.dk", "Karin", "Døre", "", "", ""}, "high", {"bolig"}},
        {"another address of the domain", {"drift@lystrup-bolig.dk", "Drift", "Døre", "", "", ""}, std::nullopt,
         {"bolig"}},
        {"an address that only ends alike", {"xkp@lystrup-bolig.dk.evil", "", "Døre", "", "", ""}, std::nullopt, {}},
        {"keyword in any case, in the body", {"a@b.dk", "", "Tag", "Det HASTER lidt", "", ""}, "low", {"vigtigt"}},
        {"the first rule with a priority wins",
         {"kp@lystrup-bolig.dk", "", "Faktura 12", "asap", "payment", ""}, "high", {"bolig", "vigtigt", "økonomi"}},
        {"pattern anchored at the start", {"a@b.dk", "", "Re: Faktura 12", "", "", ""}, std::nullopt, {}},
        {"category only", {"a@b.dk", "", "Hej", "", "payment", ""}, "medium", {"økonomi"}},
        {"a disabled rule does nothing", {"a@b.dk", "", "Tagrender", "tagrender", "", ""}, std::nullopt, {}},
        {"sender name, folded case", {"s@holm.dk", "Søren Holm", "Vagtplan", "", "", ""}, std::nullopt, {"kollega"}},
        {"keyword in the task text", {"a@b.dk", "", "Hej", "", "", "Svar asap"}, "low", {"vigtigt"}},
    };
    for (const auto &c : cases) {
        // Each case is checked on its own; the rules keep no state between calls.
        const auto effect = tasks::applyRules(rules, c.facts);
        EXPECT_EQ(effect.priority, c.priority) << c.name;
        EXPECT_EQ(effect.tags, c.tags) << c.name;
    }
}

TEST(TaskRules, BodiesAreCheckedFieldByField)
{
    // A valid keyword rule. Its keywords are trimmed and blank ones dropped, so {" haster", "",
    // "asap "} is stored as {"haster", "asap"}. Null priority_override and auto_tag become empty
    // optionals.
    const json good = {{"rule_name", "Haster"}, {"rule_type", "keyword"},
                       {"rule_config", {{"keywords", {" haster", "", "asap "}}}}, {"priority_override", nullptr},
                       {"auto_tag", nullptr}, {"enabled", true}};
    const auto r = tasks::ruleFromBody(good);
    EXPECT_EQ(r.config, json({{"keywords", {"haster", "asap"}}}));
    EXPECT_FALSE(r.priorityOverride);
    EXPECT_FALSE(r.autoTag);

    struct Case {
        const char *name;
        json change;
    };
    // Each change is merged into the valid body with json::update, which replaces whole top-level
    // keys. That is why a case that switches rule_type also supplies its own rule_config: the old
    // keyword config would not fit the new type.
    const std::vector<Case> refused = {
        {"no name", {{"rule_name", "  "}}},
        {"unknown type", {{"rule_type", "regex"}}},
        {"no keywords", {{"rule_config", {{"keywords", {" ", ""}}}}}},
        {"keywords as text", {{"rule_config", {{"keywords", "haster, asap"}}}}},
        {"sender without condition", {{"rule_type", "sender"}, {"rule_config", {{"condition", ""}}}}},
        {"category outside the ten", {{"rule_type", "category"}, {"rule_config", {{"category", "Faktura"}}}}},
        {"field of no type", {{"rule_config", {{"keywords", {"a"}}, {"colour", "red"}}}}},
        {"priority outside the list", {{"priority_override", "critical"}}},
        {"pattern that does not compile", {{"rule_type", "subject_pattern"}, {"rule_config", {{"pattern", "(Faktura"}}}}},
        {"pattern over 200 characters",
         {{"rule_type", "subject_pattern"}, {"rule_config", {{"pattern", std::string(201, 'a')}}}}},
        {"empty pattern", {{"rule_type", "subject_pattern"}, {"rule_config", {{"pattern", ""}}}}},
    };
    // A body that is accepted records a failure. A refused body must throw HttpError with status
    // 422. Any other exception type escapes the catch and fails the test.
    for (const auto &c : refused) {
        json body = good;
        body.update(c.change);
        try {
            tasks::ruleFromBody(body);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const HttpError &e) {
            EXPECT_EQ(e.status(), 422) << c.name;
        }
    }
    // 200 characters (not bytes) is still fine.
    json longest = good;
    longest.update({{"rule_type", "subject_pattern"}, {"rule_config", {{"pattern", std::string(200, 'a')}}}});
    EXPECT_NO_THROW(tasks::ruleFromBody(longest));
    std::string danish;
    for (int i = 0; i < 200; ++i)
        danish += "æ";
    longest["rule_config"]["pattern"] = danish;
    EXPECT_NO_THROW(tasks::ruleFromBody(longest));
}

// Every pattern here must either finish normally or stop at the matcher's limits. lastOutcome
// reports "match" or "limit" for the most recent call to matches.
TEST(TaskRules, RunawayPatternsGiveUpAtTheirLimits)
{
    struct Case {
        const char *pattern;
        std::string subject;
        const char *outcome;
    };
    // A long run of 'a' followed by a character the pattern cannot end on forces nested
    // quantifiers to try a very large number of splits before failing, unless the matcher's limits
    // stop them.
    const std::string as(30000, 'a');
    // The case with limit settings written at the start of the pattern must still end at "limit".
    // The recursive case must stop at the depth limit. The last case uses a subject containing
    // bytes that are not valid UTF-8, and the anchored prefix must still match it.
    const std::vector<Case> cases = {
        {"^Faktura", "Faktura 58210 fra Byggecenter Øst", "match"},
        {"Øst$", "Faktura 58210 fra Byggecenter Øst", "match"},
        {"(a+)+$", as + "b", "limit"},
        {"(a|aa)+$", as + "b", "limit"},
        {"^(\\w+\\s?)*$", as + "!", "limit"},
        // A pattern cannot raise the limits it runs under.
        {"(*LIMIT_MATCH=1000000000)(*LIMIT_DEPTH=1000000000)(a+)+$", as + "b", "limit"},
        // Deep recursion stops at the depth limit instead of the stack's end.
        {"(a(?1)?)", as, "limit"},
        {"^Faktura", std::string("Faktura \xff\xfe broken"), "match"},
    };
    for (const auto &c : cases) {
        // The pattern is compiled once per case, and each matches call sets the outcome that
        // lastOutcome reads.
        const auto pattern = tasks::SubjectPattern::compile(c.pattern);
        // The elapsed time is only a backstop: a match that was never stopped would run far past 5
        // seconds.
        const auto start = std::chrono::steady_clock::now();
        (void)pattern.matches(c.subject);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(pattern.lastOutcome(), c.outcome) << c.pattern;
        // Not a timing test: only a pattern that was never stopped takes this long.
        EXPECT_LT(seconds, 5.0) << c.pattern;
    }
}

// ---- The list -------------------------------------------------------------------------------------

TEST(Tasks, DemoListHasEveryKindAndHidesTheArchive)
{
    // The default list hides archived tasks, so the full list must be strictly longer. The seed
    // data must contain at least 35 visible tasks.
    Demo demo;
    const json listed = demo.get("/tasks");
    const json all = demo.get("/tasks?include_archived=true");
    EXPECT_GE(listed.size(), 35u);
    EXPECT_GT(all.size(), listed.size());
    std::set<std::string> statuses, priorities;
    std::size_t undated = 0, fromMail = 0;
    // Every visible task must carry all listed fields, including ones that are null, and must not
    // be archived. ASSERT_TRUE ends the whole test at the first missing field.
    for (const auto &t : listed) {
        for (const char *field : {"id", "title", "description", "due_date", "status", "priority", "category", "tags",
                                  "source_email_id", "source_email_subject", "source_email_from", "archived_at"})
            ASSERT_TRUE(t.contains(field)) << field << " " << t.dump();
        statuses.insert(t["status"]);
        priorities.insert(t["priority"]);
        EXPECT_FALSE(t["is_archived"].get<bool>()) << t.dump();
        undated += t["due_date"].is_null();
        fromMail += t["source_email_id"].is_string();
    }
    // Exactly these three statuses appear. "normal" must appear too, alongside the four ordered
    // priorities.
    EXPECT_EQ(statuses, (std::set<std::string>{"completed", "pending", "suggested"}));
    for (const char *p : {"urgent", "high", "medium", "low", "normal"})
        EXPECT_TRUE(priorities.count(p)) << p;
    EXPECT_GE(undated, 3u);
    EXPECT_GT(fromMail, listed.size() / 2);
    // An archived task must be completed, and completed at least 14 days (14 × 24 × 3600 =
    // 1,209,600 seconds) before the clock's current time.
    for (const auto &t : all) {
        if (t["is_archived"].get<bool>()) {
            EXPECT_EQ(t["status"], "completed");
            const auto completed = parseIsoTime(t["completed_at"].get<std::string>());
            EXPECT_LE(*completed, Clock().now() - 14 * 24 * 3600);
        }
    }
    // Every task the mail gave carries one of the ten categories.
    for (const auto &t : demo.get("/tasks?status=suggested"))
        EXPECT_TRUE(tasks::isCategory(t["category"].get<std::string>())) << t.dump();
}

TEST(Tasks, FiltersAndOrders)
{
    Demo demo;
    struct Case {
        const char *query;
        std::function<bool(const json &)> holds;
    };
    // Each query is paired with a condition every returned row must meet. A status filter takes a
    // comma-separated list. The category filter ignores case ("PAYMENT" finds "payment"). The tag
    // filter is given percent-encoded and compared against the decoded tag.
    const std::vector<Case> cases = {
        {"status=completed", [](const json &t) { return t["status"] == "completed"; }},
        {"status=pending,suggested", [](const json &t) { return t["status"] != "completed"; }},
        {"priority=urgent", [](const json &t) { return t["priority"] == "urgent"; }},
        {"category=PAYMENT", [](const json &t) { return t["category"] == "payment"; }},
        {"tag=%C3%B8konomi", [](const json &t) { return t["tags"].dump().find("økonomi") != std::string::npos; }},
        {"status=completed&include_archived=true", [](const json &t) { return t["status"] == "completed"; }},
    };
    // An empty result would pass the per-row check trivially, so each filter must also return at
    // least one row.
    for (const auto &c : cases) {
        const json list = demo.get(std::string("/tasks?") + c.query);
        EXPECT_FALSE(list.empty()) << c.query;
        for (const auto &t : list)
            EXPECT_TRUE(c.holds(t)) << c.query << " " << t.dump();
    }
    // Ranks urgent as 0 through low as 3. Any other priority, such as "normal", is not in the
    // vector, so find returns end and the rank is 4, placing it after low.
    auto rank = [](const json &t) {
        static const std::vector<std::string> order = {"urgent", "high", "medium", "low"};
        const auto it = std::find(order.begin(), order.end(), t["priority"].get<std::string>());
        return int(it - order.begin());
    };
    const json byPriority = demo.get("/tasks?sort_by=priority");
    for (std::size_t i = 1; i < byPriority.size(); ++i)
        EXPECT_LE(rank(byPriority[i - 1]), rank(byPriority[i]));
    // The default order is by due date, compared by its first ten characters (the date part).
    // Undated tasks come last: once an undated row is seen, a later dated row fails the test.
    const json byDue = demo.get("/tasks");
    bool undatedSeen = false;
    for (std::size_t i = 1; i < byDue.size(); ++i) {
        if (byDue[i]["due_date"].is_null()) {
            undatedSeen = true;
            continue;
        }
        EXPECT_FALSE(undatedSeen) << "an undated task before a dated one";
        if (!byDue[i - 1]["due_date"].is_null()) {
            EXPECT_LE(byDue[i - 1]["due_date"].get<std::string>().substr(0, 10),
                      byDue[i]["due_date"].get<std::string>().substr(0, 10));
        }
    }
    // An unknown status, an unknown sort key and a non-boolean include_archived are each refused
    // with 422 rather than ignored.
    for (const char *bad : {"status=done", "sort_by=colour", "include_archived=maybe"})
        EXPECT_EQ(demo.svc.get(std::string("/api/tasks?") + bad, demo.me.token).status, 422) << bad;
}

// The suggestion listed on a mail and the task in the task list are the same row: same id, status
// "suggested", and the mail's id, subject and sender name copied onto it.
TEST(Tasks, TheMailsSuggestionIsTheOneRecord)
{
    Demo demo;
    const json mails = demo.get("/emails?folder=all&limit=200&q=Fyrrevej");
    std::string mailId;
    for (const auto &m : mails)
        if (m["subject"] == "Tilbygning på Fyrrevej – 24 m²")
            mailId = m["id"];
    ASSERT_FALSE(mailId.empty());
    const json suggested = demo.get("/emails/" + mailId + "/suggested-tasks")["suggested_tasks"];
    ASSERT_EQ(suggested.size(), 1u);
    const std::string id = suggested[0]["id"];
    const json listed = demo.task(id);
    ASSERT_TRUE(listed.is_object());
    EXPECT_EQ(listed["status"], "suggested");
    EXPECT_EQ(listed["source_email_id"], mailId);
    EXPECT_EQ(listed["source_email_subject"], "Tilbygning på Fyrrevej – 24 m²");
    EXPECT_EQ(listed["source_email_from"], "Anders Lund");
    // Counted before accepting, so the count afterwards shows that accepting creates no new row.
    const auto before = demo.get("/tasks?include_archived=true").size();

    // Accepting answers with the suggestion's own id and turns it to "pending". The mail's task
    // list then holds that id exactly once.
    ASSERT_EQ(demo.send("POST", "/emails/" + mailId + "/suggested-tasks/" + id + "/accept").data()["task_id"], id);
    EXPECT_EQ(demo.task(id)["status"], "pending");
    EXPECT_EQ(demo.get("/tasks?include_archived=true").size(), before);
    std::size_t copies = 0;
    const json ofMail = demo.get("/emails/" + mailId + "/tasks")["tasks"];
    for (const auto &t : ofMail)
        copies += t["id"] == id;
    EXPECT_EQ(copies, 1u);

    // Rejecting takes a suggestion off the list.
    const json other = demo.taskWhere([](const json &t) { return t["status"] == "suggested"; });
    const std::string otherMail = other["source_email_id"];
    ASSERT_EQ(demo.send("POST", "/emails/" + otherMail + "/suggested-tasks/" + other["id"].get<std::string>() + "/reject")
                  .status,
              200);
    EXPECT_TRUE(demo.task(other["id"]).is_null());
}

TEST(Tasks, TheDemoRulesShapedTheExtractedTasks)
{
    Demo demo;
    // The three seeded rules have already shaped the seeded suggestions. A sender rule gives one
    // task "high", a subject pattern tags an invoice task with "økonomi", and a keyword in the
    // mail raises another task's priority and adds "vigtigt".
    const json lystrup = demo.taskWhere([](const json &t) {
        return t["status"] == "suggested" && t["description"].get<std::string>().find("tilbud 1031") != std::string::npos;
    });
    EXPECT_EQ(lystrup["priority"], "high");
    const json invoice = demo.taskWhere([](const json &t) {
        return t["status"] == "suggested" && t["source_email_subject"].get<std::string>().starts_with("Faktura");
    });
    EXPECT_EQ(invoice["tags"], json({"økonomi"}));
    const json hurried = demo.taskWhere([](const json &t) {
        return t["status"] == "suggested" && t["description"].get<std::string>().starts_with("Ring til Peter");
    });
    EXPECT_EQ(hurried["priority"], "high");  // "det haster" in the mail; the template said medium
    EXPECT_EQ(hurried["tags"], json({"vigtigt"}));
    EXPECT_EQ(invoice["category"], "payment");
    // The demo user starts with three rules; later tests compare against this count.
    EXPECT_EQ(demo.get("/task-extraction/rules").size(), 3u);
}

// ---- Editing --------------------------------------------------------------------------------------

TEST(Tasks, CreateEditCompleteReopenDelete)
{
    Demo demo;
    // The title is derived from the description's first sentence. The category is stored as given,
    // although it is not one of the mail categories. The due date is read back as the bare date.
    auto created = demo.send("POST", "/tasks",
                             {{"description", "Bestil stillads til Vibyvej 41 hos Jysk Tagteknik. Levering mandag."},
                              {"due_date", "2026-03-20"}, {"priority", "high"}, {"category", "Indkøb"}});
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_TRUE(created.data()["success"].get<bool>());
    const json task = created.data()["task"];
    const std::string id = task["id"];
    EXPECT_EQ(task["title"], "Bestil stillads til Vibyvej 41 hos Jysk Tagteknik");
    EXPECT_EQ(task["status"], "pending");
    EXPECT_EQ(task["category"], "Indkøb");
    EXPECT_EQ(demo.task(id)["due_date"], "2026-03-20");

    // A PATCH with null due_date clears the date, and an empty category is stored as null. The tag
    // list ["tag", "tag", "lift"] is kept as ["tag", "lift"]: duplicates are dropped and the
    // first-seen order is kept.
    auto edited = demo.send("PATCH", "/tasks/" + id,
                            {{"title", "Bestil stillads"}, {"description", "Hos Jysk"}, {"due_date", nullptr},
                             {"priority", "low"}, {"category", ""}, {"tags", {"tag", "tag", "lift"}}});
    ASSERT_EQ(edited.status, 200) << edited.body;
    const json after = demo.task(id);
    EXPECT_EQ(after["title"], "Bestil stillads");
    EXPECT_EQ(after["description"], "Hos Jysk");
    EXPECT_TRUE(after["due_date"].is_null());
    EXPECT_EQ(after["priority"], "low");
    EXPECT_TRUE(after["category"].is_null());
    EXPECT_EQ(after["tags"], json({"tag", "lift"}));

    // Completing sets completed_at.
    ASSERT_EQ(demo.send("PATCH", "/tasks/" + id, {{"status", "completed"}}).status, 200);
    EXPECT_EQ(demo.task(id)["status"], "completed");
    EXPECT_TRUE(demo.task(id)["completed_at"].is_string());
    // Completed more than 14 days ago: archived; reopening brings it back.
    demo.svc.server().clock().advance(15 * 24 * 3600);
    demo.me = demo.svc.login(demo.svc.options().demoEmail, demo.svc.options().demoPassword);
    EXPECT_TRUE(demo.task(id)["is_archived"].get<bool>());
    // Reopening clears completed_at, which also takes the task out of the archive.
    ASSERT_EQ(demo.send("PATCH", "/tasks/" + id, {{"status", "pending"}}).status, 200);
    const json reopened = demo.task(id);
    EXPECT_EQ(reopened["status"], "pending");
    EXPECT_TRUE(reopened["completed_at"].is_null());
    EXPECT_FALSE(reopened["is_archived"].get<bool>());

    struct Bad {
        const char *name;
        json body;
    };
    // Every one of these bodies is refused with 422: values outside the allowed lists, a date that
    // does not parse, a blank title, an unknown field, and tags given as text instead of a list.
    const std::vector<Bad> bad = {
        {"status outside the list", {{"status", "done"}}},
        {"priority outside the list", {{"priority", "critical"}}},
        {"date that is not one", {{"due_date", "i morgen"}}},
        {"empty title", {{"title", "   "}}},
        {"unknown field", {{"colour", "red"}}},
        {"tags not a list", {{"tags", "a,b"}}},
    };
    for (const auto &b : bad)
        EXPECT_EQ(demo.send("PATCH", "/tasks/" + id, b.body).status, 422) << b.name;
    EXPECT_EQ(demo.send("POST", "/tasks", {{"description", "  "}}).status, 422);
    // Month 13 does not form a valid date, so creation is refused just as the PATCH was.
    EXPECT_EQ(demo.send("POST", "/tasks", {{"description", "x"}, {"due_date", "2026-13-01"}}).status, 422);

    // The list writes its records itself: the same as the single record, escapes and all.
    const std::string awkward = "Ring \"Jens\" \\ ø\n\tkl. 9\x01";
    const json odd = demo.send("POST", "/tasks", {{"description", awkward}}).data()["task"];
    EXPECT_EQ(odd["title"], "Ring \"Jens\" \\ ø");
    EXPECT_EQ(demo.task(odd["id"]), demo.get("/tasks/" + odd["id"].get<std::string>()));
    EXPECT_EQ(demo.task(odd["id"])["description"], awkward);
    EXPECT_EQ(demo.task(id), demo.get("/tasks/" + id));

    // After deletion the row is gone. A second DELETE and a PATCH on the same id both answer 404.
    ASSERT_EQ(demo.send("DELETE", "/tasks/" + id).status, 200);
    EXPECT_TRUE(demo.task(id).is_null());
    EXPECT_EQ(demo.send("DELETE", "/tasks/" + id).status, 404);
    EXPECT_EQ(demo.send("PATCH", "/tasks/" + id, {{"status", "completed"}}).status, 404);
}

TEST(Tasks, CompleteAllAnswersWhatItCompletedAndUndoPutsItBack)
{
    Demo demo;
    std::map<std::string, std::string> open;
    // Records every open task and its status, archived ones included, so the complete-all answer
    // can be compared against the exact set it should have touched.
    for (const auto &t : demo.get("/tasks?status=pending,suggested&include_archived=true"))
        open[t["id"]] = t["status"];
    ASSERT_FALSE(open.empty());
    const json answer = demo.send("POST", "/tasks/complete-all").data();
    ASSERT_TRUE(answer["success"].get<bool>());
    std::map<std::string, std::string> completed;
    // Pairs each completed id with its entry in original_statuses. The resulting map must equal
    // the open map exactly: no task missed, none extra, each status right.
    for (const auto &id : answer["completed_ids"])
        completed[id] = answer["original_statuses"][id.get<std::string>()];
    EXPECT_EQ(completed, open);
    EXPECT_TRUE(demo.get("/tasks?status=pending,suggested").empty());
    // Nothing open: an empty answer, not an error.
    EXPECT_TRUE(demo.send("POST", "/tasks/complete-all").data()["completed_ids"].empty());

    // std::map iterates in id order, so items.back() is the item with the greatest id. That item
    // loses its original_status and must come back as "pending". Every other item must come back
    // to the status it had.
    json items = json::array();
    for (const auto &[id, status] : completed)
        items.push_back({{"id", id}, {"original_status", status}});
    // An item without its status goes back to pending.
    items.back().erase("original_status");
    const auto lastId = items.back()["id"].get<std::string>();
    const json undone = demo.send("POST", "/tasks/undo-complete-all", {{"tasks", items}}).data();
    EXPECT_TRUE(undone["success"].get<bool>());
    EXPECT_EQ(undone["restored_ids"].size(), completed.size());
    for (const auto &[id, status] : completed)
        EXPECT_EQ(demo.task(id)["status"], id == lastId ? "pending" : status) << id;

    // Undo restores only to an open status.
    EXPECT_EQ(demo.send("POST", "/tasks/undo-complete-all", {{"tasks", {{{"id", lastId}, {"original_status", "rejected"}}}}})
                  .status,
              422);
    // complete-all may be narrowed to the tasks the client shows.
    const json narrowed = demo.send("POST", "/tasks/complete-all", {{"task_ids", {lastId, "999999"}}}).data();
    EXPECT_EQ(narrowed["completed_ids"], json({lastId}));
}

// ---- Only the caller's rows ---------------------------------------------------------------------

TEST(Tasks, EveryRouteKeepsToTheCallersRows)
{
    Demo demo;
    // A second, freshly signed-up account. The lambda below sends every request with that
    // account's token.
    const auto stranger = demo.svc.signup("fremmed@example.dk");
    auto as = [&](const std::string &method, const std::string &path, const json &body = nullptr) {
        return demo.svc.send(method, "/api" + path, body, stranger.token);
    };
    // A pending task from the default list that came from a mail, so its source mail id can also
    // be used for the extraction call below.
    const json demoTask = demo.taskWhere(
        [](const json &t) { return t["status"] == "pending" && t["source_email_id"].is_string(); }, "");
    const std::string taskId = demoTask["id"];
    const json activity = demo.get("/activities/upcoming?include_overdue=true")[0];
    const std::string activityId = activity["id"];
    const std::string dealId = activity["deal_id"];
    const std::string ruleId = demo.get("/task-extraction/rules")[0]["id"];

    // The new account sees nothing: its task list, activity list and rule list are all empty.
    EXPECT_TRUE(demo.svc.get("/api/tasks?include_archived=true", stranger.token).data().empty());
    EXPECT_TRUE(demo.svc.get("/api/activities/upcoming?include_overdue=true&include_archived=true", stranger.token)
                    .data()
                    .empty());
    EXPECT_TRUE(demo.svc.get("/api/task-extraction/rules", stranger.token).data().empty());
    struct Call {
        const char *method;
        std::string path;
        json body;
    };
    // Each call names a row that belongs to the demo user and must answer 404, as if the row did
    // not exist. The rows are checked again afterwards, so none of these calls may have changed
    // anything.
    const std::vector<Call> calls = {
        {"GET", "/tasks/" + taskId, nullptr},
        {"PATCH", "/tasks/" + taskId, {{"status", "completed"}}},
        {"DELETE", "/tasks/" + taskId, nullptr},
        {"GET", "/activities/" + activityId, nullptr},
        {"PUT", "/activities/" + activityId, {{"status", "completed"}}},
        {"DELETE", "/activities/" + activityId, nullptr},
        {"GET", "/deals/" + dealId + "/activities", nullptr},
        {"POST", "/deals/" + dealId + "/activities", {{"title", "Ring"}, {"activity_type", "call"}}},
        {"PUT", "/task-extraction/rules/" + ruleId,
         {{"rule_name", "x"}, {"rule_type", "keyword"}, {"rule_config", {{"keywords", {"x"}}}}}},
        {"DELETE", "/task-extraction/rules/" + ruleId, nullptr},
        {"POST", "/tasks/extract", {{"email_id", demoTask["source_email_id"]}}},
    };
    for (const auto &c : calls)
        EXPECT_EQ(as(c.method, c.path, c.body).status, 404) << c.method << " " << c.path;

    // complete-all and undo name ids in the body: another's are passed over.
    EXPECT_TRUE(as("POST", "/tasks/complete-all", {{"task_ids", {taskId}}}).data()["completed_ids"].empty());
    // The demo user completes the task, so an undo would have something to reopen. The new
    // account's undo must still restore nothing, and the task stays completed.
    ASSERT_EQ(demo.send("PATCH", "/tasks/" + taskId, {{"status", "completed"}}).status, 200);
    const json undo = as("POST", "/tasks/undo-complete-all", {{"tasks", {{{"id", taskId}, {"original_status", "pending"}}}}})
                          .data();
    EXPECT_TRUE(undo["restored_ids"].empty());
    EXPECT_EQ(demo.task(taskId)["status"], "completed");
    // The new account's PUT left the activity's status as it was, and its rule PUT and DELETE left
    // all three rules in place.
    EXPECT_EQ(demo.get("/activities/" + activityId)["status"], activity["status"]);
    EXPECT_EQ(demo.get("/task-extraction/rules").size(), 3u);
    EXPECT_EQ(demo.get("/task-extraction/settings")["auto_extract_tasks"], true);
    // The settings route answers 200 for the new account, but it changes only that account's own
    // switch; the demo user's switch is still true.
    ASSERT_EQ(as("PUT", "/task-extraction/settings", {{"auto_extract_tasks", false}}).status, 200);
    EXPECT_EQ(demo.get("/task-extraction/settings")["auto_extract_tasks"], true);
}

// ---- Activities --------------------------------------------------------------------------------

TEST(Activities, UpcomingTodayAndPerDeal)
{
    Demo demo;
    // Today's date is the first ten characters of the ISO time at the clock's current time, and
    // due dates are compared against it as text.
    const std::string today = isoTime(Clock().now()).substr(0, 10);
    const json withOverdue = demo.get("/activities/upcoming?include_overdue=true");
    const json withoutOverdue = demo.get("/activities/upcoming?include_overdue=false");
    std::set<std::string> types;
    bool overdueSeen = false, doneSeen = false;
    // Every upcoming activity carries its deal's title. With overdue included, the list must hold
    // all five activity types, at least one open activity due before today, and at least one
    // completed activity.
    for (const auto &a : withOverdue) {
        types.insert(a["activity_type"]);
        EXPECT_FALSE(a["deal_title"].get<std::string>().empty());
        EXPECT_FALSE(a["is_archived"].get<bool>());
        doneSeen = doneSeen || a["status"] == "completed";
        if (a["status"] != "completed" && a["due_date"].is_string()
            && a["due_date"].get<std::string>().substr(0, 10) < today)
            overdueSeen = true;
    }
    EXPECT_EQ(types, (std::set<std::string>{"call", "meeting", "task", "deadline", "followup"}));
    EXPECT_TRUE(overdueSeen);
    EXPECT_TRUE(doneSeen);
    // Leaving out overdue activities must shrink the list, and adding archived ones must grow it,
    // so both switches have an effect on the seed data.
    EXPECT_LT(withoutOverdue.size(), withOverdue.size());
    EXPECT_GT(demo.get("/activities/upcoming?include_overdue=true&include_archived=true").size(), withOverdue.size());
    for (const auto &a : demo.get("/activities/upcoming?status=completed"))
        EXPECT_EQ(a["status"], "completed");

    // With overdue excluded, every activity listed for today is due today. Without the parameter
    // the list is longer, so this route includes overdue activities by default.
    const json todays = demo.get("/activities/today?include_overdue=false");
    ASSERT_FALSE(todays.empty());
    for (const auto &a : todays)
        EXPECT_EQ(a["due_date"].get<std::string>().substr(0, 10), today);
    EXPECT_GT(demo.get("/activities/today").size(), todays.size());

    const json first = withOverdue[0];
    const std::string id = first["id"];
    // Completing and then reopening an activity clears its completed_at again. An unknown
    // activity_type is refused with 422.
    ASSERT_EQ(demo.send("PUT", "/activities/" + id, {{"status", "completed"}}).status, 200);
    EXPECT_EQ(demo.get("/activities/" + id)["status"], "completed");
    ASSERT_EQ(demo.send("PUT", "/activities/" + id, {{"status", "pending"}}).status, 200);
    EXPECT_TRUE(demo.get("/activities/" + id)["completed_at"].is_null());
    EXPECT_EQ(demo.send("PUT", "/activities/" + id, {{"activity_type", "lunch"}}).status, 422);

    const std::string deal = first["deal_id"];
    // The deal's activity count goes up by one on creation and back to its start on deletion.
    const auto count = demo.get("/deals/" + deal + "/activities").size();
    auto made = demo.send("POST", "/deals/" + deal + "/activities",
                          {{"title", "Send kontrakt"}, {"activity_type", "deadline"}, {"due_date", today}});
    ASSERT_EQ(made.status, 200) << made.body;
    EXPECT_EQ(demo.get("/deals/" + deal + "/activities").size(), count + 1);
    ASSERT_EQ(demo.send("DELETE", "/activities/" + made.data()["activity"]["id"].get<std::string>()).status, 200);
    EXPECT_EQ(demo.get("/deals/" + deal + "/activities").size(), count);
}

// ---- Extraction: the switch, the rules' routes, imported mail ---------------------------------------

TEST(TaskExtraction, SwitchRulesAndImportedMail)
{
    // mkdtemp replaces the trailing X's in place, which is why the template is a writable array
    // and not a string literal.
    char pattern[] = "/tmp/velko-tasks-test-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    // Writes a minimal plain-text mail: headers separated by CRLF, an empty line, then the body.
    // The file name also serves as the Message-ID.
    auto write = [&](const std::string &name, const std::string &from, const std::string &subject,
                     const std::string &body) {
        std::ofstream(dir / name) << "From: " << from << "\r\nTo: mette@holmogsoen.dk\r\nSubject: " << subject
                                  << "\r\nMessage-ID: <" << name << "@test>\r\nDate: Fri, 13 Mar 2026 09:00:00 +0100"
                                  << "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" << body << "\r\n";
    };
    Demo demo;
    // The switch is the e-mail assistant's task_extraction.enabled.
    ASSERT_EQ(demo.send("PUT", "/task-extraction/settings", {{"auto_extract_tasks", false}}).status, 200);
    EXPECT_EQ(demo.get("/task-extraction/settings")["auto_extract_tasks"], false);
    EXPECT_EQ(demo.send("PUT", "/task-extraction/settings", {{"auto_extract_tasks", "no"}}).status, 422);
    write("a.eml", "Karin Poulsen <kp@lystrup-bolig.dk>", "Dørene i afdeling 4",
          "Hej Mette\n\nKan du sende den reviderede tidsplan inden fredag?\n\nVh Karin");
    // The mail is imported while extraction is switched off.
    mail::importMailFolder(demo.svc.database(), dir.string(), demo.svc.options().demoEmail, Clock().now());
    // Collects default-list tasks whose source subject is one of the two test mails' subjects.
    auto fromKarin = [&] {
        json out = json::array();
        for (const auto &t : demo.get("/tasks"))
            if (t["source_email_subject"] == "Dørene i afdeling 4" || t["source_email_subject"] == "Faktura 9001 – haster")
                out.push_back(t);
        return out;
    };
    EXPECT_TRUE(fromKarin().empty()) << "extracted while switched off";

    // Switched on, with a rule of the user's own added to the three.
    ASSERT_EQ(demo.send("PUT", "/task-extraction/settings", {{"auto_extract_tasks", true}}).status, 200);
    // A user rule is appended after the three demo rules. A leading "#" on auto_tag is stripped
    // before storing. A pattern that does not compile is refused with 422, as in the unit test.
    auto made = demo.send("POST", "/task-extraction/rules",
                          {{"rule_name", "Betalinger"}, {"rule_type", "category"},
                           {"rule_config", {{"category", "payment"}}}, {"priority_override", "low"},
                           {"auto_tag", "#betaling"}, {"enabled", true}});
    ASSERT_EQ(made.status, 200) << made.body;
    EXPECT_EQ(made.data()["rule"]["auto_tag"], "betaling");
    EXPECT_EQ(demo.send("POST", "/task-extraction/rules",
                        {{"rule_name", "Bad"}, {"rule_type", "subject_pattern"}, {"rule_config", {{"pattern", "(a"}}}})
                  .status,
              422);
    write("b.eml", "Byggecenter Øst <faktura@byggecenter-oest.dk>", "Faktura 9001 – haster",
          "Kære kunde\n\nBetal venligst faktura 9001 senest i morgen.\n\nBogholderiet");
    // The folder is imported again with both files in it. Only the invoice mail yields a task; the
    // mail imported while the switch was off gives none on this pass.
    mail::importMailFolder(demo.svc.database(), dir.string(), demo.svc.options().demoEmail, Clock().now());
    const json extracted = fromKarin();
    ASSERT_EQ(extracted.size(), 1u) << extracted.dump();
    const json invoice = extracted[0];
    EXPECT_EQ(invoice["status"], "suggested");
    // The keyword rule among the demo rules comes before the new rule, so "high" beats "low". The
    // tags follow rule order, ending with the new rule's "betaling". The title comes from the
    // body's request sentence, not from the greeting line that opens it.
    EXPECT_EQ(invoice["category"], "payment");
    // "haster" (high, #vigtigt) comes before the new rule (low): the first sets the
    // priority, each adds its tag.
    EXPECT_EQ(invoice["priority"], "high");
    EXPECT_EQ(invoice["tags"], json({"vigtigt", "økonomi", "betaling"}));
    EXPECT_EQ(invoice["title"], "Betal venligst faktura 9001 senest i morgen");

    // Asking for Karin's mail by hand works while the switch was off, once.
    const json found = demo.get("/emails?folder=all&q=reviderede%20tidsplan");
    ASSERT_EQ(found.size(), 1u);
    const std::string karinMail = found[0]["id"];
    // Manual extraction ignores the switch and applies the rules: the sender rule gives "high". A
    // second request for the same mail finds nothing new and returns count 0.
    const json asked = demo.send("POST", "/tasks/extract", {{"email_id", karinMail}}).data();
    ASSERT_EQ(asked["count"], 1) << asked.dump();
    EXPECT_EQ(asked["tasks"][0]["priority"], "high");  // the sender rule
    EXPECT_EQ(demo.send("POST", "/tasks/extract", {{"email_id", karinMail}}).data()["count"], 0);

    // Edit and delete a rule.
    const std::string ruleId = made.data()["rule"]["id"];
    // PUT replaces the whole rule, type included. Null priority_override and auto_tag clear them,
    // and enabled false is stored and returned.
    auto edited = demo.send("PUT", "/task-extraction/rules/" + ruleId,
                            {{"rule_name", "Betalinger"}, {"rule_type", "keyword"},
                             {"rule_config", {{"keywords", {"betal"}}}}, {"priority_override", nullptr},
                             {"auto_tag", nullptr}, {"enabled", false}});
    ASSERT_EQ(edited.status, 200) << edited.body;
    EXPECT_EQ(edited.data()["rule"]["rule_config"], json({{"keywords", {"betal"}}}));
    EXPECT_FALSE(edited.data()["rule"]["enabled"].get<bool>());
    // Deleting the user's rule brings the rule list back to the three demo rules.
    EXPECT_EQ(demo.send("DELETE", "/task-extraction/rules/" + ruleId).status, 200);
    EXPECT_EQ(demo.get("/task-extraction/rules").size(), 3u);
    // Removes the temporary mail folder.
    fs::remove_all(dir);
}

} // namespace
} // namespace velko::test
