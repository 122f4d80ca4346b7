/*
 * Tests reply drafting from end to end on the seeded demo account: streamed and whole drafts with
 * their step statuses and metadata, greetings and sign-offs by language and style, tool flags,
 * notes and quick actions, section rewrites, pre-analysis questions, saving and sending, uploads,
 * tone profiles, other accounts' access, and injected stream faults. Each test builds its own
 * Demo, so drafts, preferences and fault rules never leak between tests. The Demo helpers find
 * seeded mails by sender or content rather than by fixed ids, and paragraphs() splits a draft on
 * blank lines so greeting, body and sign-off can be checked separately.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace velko::test {
namespace {

struct Demo {
    // Fault injection is switched on so the rules armed through /api/__admin/faults in DraftFaults
    // take effect. configure edits the Options before the service runs.
    TestService svc{TestService::Setup{.faultInjection = true,
                                       .seedDemo = true,
                                       .configure = [](Options &o) { o.draftTokenMs = 0; }}};
    Session me = svc.login(svc.options().demoEmail, svc.options().demoPassword);

    // With no token given, the call runs as the demo user. Passing another session's token runs
    // the same call as that account.
    Reply post(const std::string &path, const json &body, const std::string &token = {})
    {
        return svc.send("POST", "/api" + path, body, token.empty() ? me.token : token);
    }
    json get(const std::string &path)
    {
        auto reply = svc.get("/api" + path, me.token);
        EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
        return reply.data();
    }
    // The newest mail of the inbox that fits; its id.
    std::string mail(const std::function<bool(const json &)> &fits)
    {
        // Returns the first fitting mail in the listed order. The limit of 200 lets the search
        // reach older seeded mail.
        for (const auto &m : get("/emails?folder=inbox&limit=200"))
            if (fits(m))
                return m["id"].get<std::string>();
        ADD_FAILURE() << "no such mail in the demo inbox";
        // "0" still builds a valid-looking path, so a missing mail fails the later requests
        // instead of throwing here.
        return "0";
    }
    std::string jens()
    {
        // The seeded inquiry from Jens Kristensen about the roof renovation. It is the mail
        // answered from the FAQ.
        return mail([](const json &m) { return m["from_name"] == "Jens Kristensen"; });
    }
    std::string james()
    {
        // The English-language mail, used to check that the reply language "auto" answers in
        // English.
        return mail([](const json &m) { return m["from_email"] == "james@whitfield-design.co.uk"; });
    }
    // An inquiry asking when someone can come by, with no time proposed.
    std::string visitWithoutTime()
    {
        return mail([](const json &m) {
            return m["body"].get<std::string>().find("Hvornår har I tid til at kigge forbi?") != std::string::npos;
        });
    }
    std::string invoice()
    {
        // The first inbox mail whose subject starts with "Faktura". Nothing in it calls for a
        // tool.
        return mail([](const json &m) { return m["subject"].get<std::string>().starts_with("Faktura"); });
    }
    // Global styles are searched first, then personal ones. On a miss a failure is recorded and an
    // empty id is returned.
    std::string styleId(const std::string &name)
    {
        const json styles = get("/tone-profiles");
        for (const auto *list : {&styles["global_styles"], &styles["personal_styles"]})
            for (const auto &s : *list)
                if (s["name"] == name)
                    return s["id"].get<std::string>();
        ADD_FAILURE() << "no style " << name;
        return "";
    }
    // Whole-draft generation without streaming. The returned object holds the text, the flags, the
    // statuses and the draft id.
    json generate(const std::string &id, const json &body)
    {
        auto reply = post("/emails/" + id + "/generate-draft", body);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.data();
    }
};

// All seven tool flags that a draft's metadata carries. The tests check which of them are true.
const char *const kFlags[] = {"faq_tool_used",       "calendar_tool_used",  "customer_tool_used", "deal_tool_used",
                              "knowledge_tool_used", "website_tool_used",   "relationship_tool_used"};

// Splits on every "\n\n". Because the loop runs while start <= size, a trailing blank line gives
// an empty final paragraph, and empty text gives one empty string. For example, "a\n\nb" gives
// {"a","b"}, and "a\n\n" gives {"a",""}. A third newline stays at the start of the next paragraph.
std::vector<std::string> paragraphs(const std::string &text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find("\n\n", start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

TEST(DraftStream, StepsThenTextThenMetadataOfTheStoredDraft)
{
    Demo demo;
    const std::string jens = demo.jens();
    const auto read = demo.svc.stream("/api/emails/" + jens + "/generate-draft-stream",
                                      {{"action", "reply"}, {"tone", demo.styleId("Mettes skrivestil")},
                                       {"context", {{"reply_language", "auto"}}}},
                                      demo.me.token);
    // A complete stream ends with the [DONE] line, after the metadata event.
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.contentType, "text/event-stream");
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.lines.back(), "data: [DONE]");

    // Statuses first, then only text, then one metadata event last.
    std::vector<std::string> statuses;
    const auto events = read.events();
    std::size_t i = 0;
    // The status events come first and are collected until the first event that has no status key.
    for (; i < events.size() && events[i].contains("status"); ++i)
        statuses.push_back(events[i]["status"]);
    EXPECT_EQ(statuses, (std::vector<std::string>{"reading_email", "analyzing_context", "applying_knowledge",
                                                  "checking_faq", "writing_draft"}));
    std::size_t tokens = 0;
    // Each text piece is an event whose only key is "token". Any extra key in it fails that event.
    for (; i < events.size() && events[i].contains("token"); ++i, ++tokens)
        EXPECT_EQ(events[i].size(), 1u) << events[i];
    EXPECT_GT(tokens, 20u) << "the text comes in pieces";
    // After the text, exactly one event must remain: the metadata. Nothing may follow it or sit
    // between the pieces.
    ASSERT_EQ(i + 1, events.size());
    const json metadata = events.back()["metadata"];

    // Jens asks when the work can start and whether disposal is included: two FAQ answers.
    const std::string text = read.text();
    // At least a greeting, a thanks for the mail, the FAQ answers and a sign-off.
    const auto parts = paragraphs(text);
    ASSERT_GE(parts.size(), 4u) << text;
    EXPECT_EQ(parts.front(), "Hej Jens,");
    EXPECT_TRUE(parts[1].starts_with("Tak for din mail om \"Tilbud på tagrenovering – Vibyvej 41\".")) << parts[1];
    EXPECT_NE(text.find("Vi kan typisk gå i gang 3-4 uger efter"), std::string::npos) << text;
    EXPECT_NE(text.find("Bortskaffelse af gamle materialer er altid med"), std::string::npos) << text;
    EXPECT_EQ(parts.back(), "Bedste hilsner\nMette Holm\nHolm & Søn Tømrer ApS\nTlf. 86 12 34 56");
    // No triple newline means the assembled paragraphs never leave an empty paragraph between
    // them.
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);

    EXPECT_EQ(metadata["faq_tool_used"], true);
    // Only the FAQ flag is set. Every other tool flag in the metadata must be false.
    for (const char *flag : kFlags) {
        if (std::string(flag) != "faq_tool_used") {
            EXPECT_EQ(metadata[flag], false) << flag;
        }
    }
    EXPECT_EQ(metadata["language"], "da");
    EXPECT_EQ(metadata["faq_template_id"].get<std::string>().empty(), false);

    // The draft is stored for the mail, and the mail shows it as waiting.
    const std::string draftId = metadata["draft_id"];
    const json draft = demo.get("/drafts/" + draftId);
    // The stored reply is exactly the text put together from the streamed pieces.
    EXPECT_EQ(draft["reply_text"], text);
    EXPECT_EQ(draft["status"], "draft");
    EXPECT_EQ(draft["incoming_email_id"], jens);
    EXPECT_EQ(draft["faq_tool_used"], true);
    const json mail = demo.get("/emails/" + jens);
    EXPECT_EQ(mail["has_draft"], true);
    EXPECT_EQ(mail["draft"]["id"], draftId);
    EXPECT_EQ(mail["draft"]["status"], "draft");

    // Generating again rewrites that draft: a mail has one draft waiting.
    EXPECT_EQ(demo.generate(jens, {{"action", "reply"}})["draft_id"], draftId);
}

TEST(DraftWriting, ReplyLanguageAndStyleDecideGreetingAndSignOff)
{
    Demo demo;
    const std::string professional = demo.styleId("Professionel"), friendly = demo.styleId("Venlig"),
                      mine = demo.styleId("Mettes skrivestil");
    struct Case {
        std::string mail, tone, language;
        std::string greeting, closing, writtenIn;
    };
    // Each case pairs a mail, a style and a requested language with the expected greeting prefix,
    // sign-off prefix and detected language. An empty tone means no style is sent at all.
    const std::vector<Case> cases = {
        {demo.jens(), professional, "da", "Kære Jens,", "Med venlig hilsen\nMette Holm", "da"},
        {demo.jens(), friendly, "da", "Hej Jens,", "Mange hilsner\nMette Holm", "da"},
        // A Danish style's own opening is not used in English: its register is.
        {demo.jens(), professional, "en", "Dear Jens,", "Kind regards\nMette Holm", "en"},
        {demo.jens(), "", "de", "Hallo Jens,", "Viele Grüße\nMette Holm", "de"},
        {demo.jens(), "", "sv", "Hej Jens,", "Vänliga hälsningar\nMette Holm", "sv"},
        {demo.jens(), professional, "no", "Kjære Jens,", "Med vennlig hilsen\nMette Holm", "no"},
        // "auto" answers in the mail's language.
        {demo.james(), mine, "auto", "Hi James,", "Best wishes\nMette Holm\nHolm & Søn Tømrer ApS", "en"},
        {demo.visitWithoutTime(), mine, "auto", "Hej", "Bedste hilsner\nMette Holm\nHolm & Søn Tømrer ApS", "da"},
        // A role address is greeted without a name.
        {demo.invoice(), professional, "da", "Goddag,", "Med venlig hilsen", "da"},
    };
    for (const auto &c : cases) {
        json body = {{"action", "reply"}, {"context", {{"reply_language", c.language}}}};
        // The tone key is left out entirely when no style is chosen, so the default applies.
        if (!c.tone.empty())
            body["tone"] = c.tone;
        const json answer = demo.generate(c.mail, body);
        const std::string text = answer["draft_text"];
        const auto parts = paragraphs(text);
        // Greeting and closing are prefix checks. "Hej" matches a greeting with or without a name,
        // and extra signature lines after the closing are allowed.
        EXPECT_TRUE(parts.front().starts_with(c.greeting)) << c.language << ": " << text;
        EXPECT_TRUE(parts.back().starts_with(c.closing)) << c.language << ": " << text;
        // The language reported is the one written in. With "auto" this is the mail's own
        // language.
        EXPECT_EQ(answer["language"], c.writtenIn);
        EXPECT_FALSE(answer["draft_id"].get<std::string>().empty());
    }
}

TEST(DraftWriting, ToolsAreUsedAndFlaggedOnlyWhenTheyAnswerSomething)
{
    Demo demo;
    // Nothing to look up in an invoice.
    const json invoice = demo.generate(demo.invoice(), {{"action", "reply"}});
    // A plain invoice reply uses no tool. Its statuses skip knowledge and FAQ and go straight from
    // context to writing.
    for (const char *flag : kFlags)
        EXPECT_EQ(invoice[flag], false) << flag;
    EXPECT_EQ(invoice["statuses"], json({"reading_email", "analyzing_context", "writing_draft"}));

    // A request to come by gets the booking link, and only the calendar flag.
    const json visit = demo.generate(demo.visitWithoutTime(), {{"action", "reply"}});
    EXPECT_EQ(visit["calendar_tool_used"], true);
    EXPECT_EQ(visit["faq_tool_used"], false);
    // The booking link is built from the service's base URL and the user's booking name.
    EXPECT_NE(visit["draft_text"].get<std::string>().find(demo.svc.baseUrl() + "/book/mette-holm"), std::string::npos)
        << visit["draft_text"];
    // Only the calendar step is added among the tool statuses.
    EXPECT_EQ(visit["statuses"], json({"reading_email", "analyzing_context", "applying_knowledge",
                                       "checking_calendar", "writing_draft"}));

    // With the FAQ tool switched off, the FAQ entries are not used.
    ASSERT_EQ(demo.svc.send("PATCH", "/api/user/tool-preferences", {{"tool", "faq"}, {"enabled", false}},
                            demo.me.token).status, 200);
    const json jens = demo.generate(demo.jens(), {{"action", "reply"}});
    EXPECT_EQ(jens["faq_tool_used"], false);
    EXPECT_EQ(jens["draft_text"].get<std::string>().find("3-4 uger"), std::string::npos);

    // A chosen FAQ, knowledge passage or website page is written in and flagged.
    const json chosen = demo.generate(
        demo.invoice(), {{"action", "knowledge_response"},
                         {"context",
                          {{"quick_action", "knowledge_response"},
                           {"knowledge_context", "Fakturaer betales netto 14 dage."},
                           {"website_context", "Vi har åbent alle hverdage."},
                           {"website_page_url", "https://holmogsoen.dk/kontakt"}}}});
    EXPECT_EQ(chosen["knowledge_tool_used"], true);
    EXPECT_EQ(chosen["website_tool_used"], true);
    const std::string text = chosen["draft_text"];
    EXPECT_NE(text.find("Fakturaer betales netto 14 dage."), std::string::npos) << text;
    EXPECT_NE(text.find("https://holmogsoen.dk/kontakt"), std::string::npos) << text;
}

TEST(DraftWriting, NotesAnswersAndExistingDraftsAreHonoured)
{
    Demo demo;
    const std::string visit = demo.visitWithoutTime();
    // Notes with the pre-analysis answers appended the way the reply panel does.
    const std::string notes = "Tilbud\n\nYderliger info:\n- Hvad skal svaret sige om prisen?: Et fast tilbud sendes"
                              " særskilt\n- Hvor længe skal tilbuddet gælde?: 30 dage";
    const json fromNotes = demo.generate(visit, {{"action", "reply_from_notes"},
                                                 {"context", {{"notes", notes}, {"additional_info", notes}}}});
    std::string text = fromNotes["draft_text"];
    // Each answer is written out as a full sentence of the reply rather than copied as a line.
    EXPECT_NE(text.find("Et fast tilbud sendes særskilt."), std::string::npos) << text;
    EXPECT_NE(text.find("Tilbuddet er gældende i 30 dage."), std::string::npos) << text;
    // A reply from notes begins with its own gathering_context step instead of reading_email.
    EXPECT_EQ(fromNotes["statuses"][0], "gathering_context");

    // A chosen meeting day is proposed in the reply's language.
    const json day = demo.generate(visit, {{"action", "reply"},
                                           {"context",
                                            {{"reply_language", "en"},
                                             {"clarification_answers",
                                              "- Hvilken dag vil du foreslå til mødet?: tirsdag"}}}});
    EXPECT_NE(day["draft_text"].get<std::string>().find("Shall we say Tuesday?"), std::string::npos)
        << day["draft_text"];
    EXPECT_EQ(day["calendar_tool_used"], true);

    // A quick action keeps the user's own text and adds before the sign-off.
    const std::string existing = "Hej Niels,\n\nVi kigger gerne på carporten.\n\nBedste hilsner\nMette";
    const json quick = demo.generate(visit, {{"action", "decline"},
                                             {"context",
                                              {{"quick_action", "decline"},
                                               {"quick_action_label", "Afslå"},
                                               {"existing_draft", existing}}}});
    // The user's greeting, body and sign-off stay as typed. The decline is added as a new third
    // paragraph, just before the sign-off.
    const auto parts = paragraphs(quick["draft_text"]);
    ASSERT_EQ(parts.size(), 4u) << quick["draft_text"];
    EXPECT_EQ(parts[0], "Hej Niels,");
    EXPECT_EQ(parts[1], "Vi kigger gerne på carporten.");
    EXPECT_TRUE(parts[2].starts_with("Desværre må vi takke nej")) << parts[2];
    EXPECT_EQ(parts[3], "Bedste hilsner\nMette");
}

TEST(DraftSections, RegenerateAndRefineStreamOneNewParagraph)
{
    Demo demo;
    const std::string path = "/api/emails/" + demo.jens();
    const std::string section = "Tak for din mail. Jeg vender tilbage med et svar hurtigst muligt.";
    // Every run sends the same surrounding text and, unless the case gives its own, the default
    // section. A section stream must hold only token events, with no statuses or metadata.
    auto run = [&](const std::string &tool, json body) {
        body["before"] = "Hej Jens,";
        body["after"] = "Bedste hilsner\nMette Holm";
        if (!body.contains("old_section"))
            body["old_section"] = section;
        const auto read = demo.svc.stream(path + "/" + tool, body, demo.me.token);
        EXPECT_TRUE(read.complete) << tool << " " << body;
        for (const auto &event : read.events())
            EXPECT_TRUE(event.contains("token")) << event;
        return read.text();
    };
    const std::string rewritten = run("regenerate-section-stream", {{"context", {{"reply_language", "da"}}}});
    // Regenerating must change the section, not send it back as it was.
    EXPECT_NE(rewritten, section);
    EXPECT_NE(rewritten.find("Mange tak for din mail."), std::string::npos) << rewritten;

    struct Case {
        std::string instruction, language, oldSection, expected;
    };
    // Each refinement is checked against its exact expected output. The last case shows that a
    // blank line inside a section keeps only the part before it.
    const std::vector<Case> cases = {
        {"Gør det kortere", "da", section, "Tak for din mail."},
        {"Mere formel tak", "da", "Hej Jens, det er aftalt! Mange hilsner", "Kære Jens, det er aftalt. Med venlig hilsen"},
        {"make it friendlier", "en", "Dear James, I am writing about the deck.",
         "Hi James, I'm writing about the deck. I look forward to hearing from you!"},
        {"longer please", "en", "We can start in May.",
         "We can start in May. Please let me know if you have any questions or if there is anything else I can help "
         "with."},
        {"tilføj at vi kan starte i uge 16", "auto", section, section + " Vi kan starte i uge 16."},
        // Blank lines inside a section would split it in two.
        {"kortere", "da", "Første linje.\n\nAnden linje.", "Første linje."},
    };
    for (const auto &c : cases) {
        const std::string refined = run("refine-section-stream", {{"instruction", c.instruction},
                                                                  {"old_section", c.oldSection},
                                                                  {"context", {{"reply_language", c.language}}}});
        EXPECT_EQ(refined, c.expected) << c.instruction;
    }
    // substr(4) drops the "/api" prefix, because post adds it again. A blank instruction is
    // refused with 422.
    EXPECT_EQ(demo.post(path.substr(4) + "/refine-section-stream",
                        {{"old_section", section}, {"instruction", "  "}, {"before", ""}, {"after", ""}})
                  .status,
              422);
}

TEST(DraftAnalysis, AsksOnlyWhatTheReplyCannotDoWithout)
{
    Demo demo;
    const std::string visit = demo.visitWithoutTime(), jens = demo.jens();
    struct Case {
        std::string mail;
        json body;
        // Empty means the notes or action are enough to write the reply, and no question is asked.
        std::vector<std::string> questions;  // ids; none: sufficient
    };
    // The cases set vague notes against notes that carry the missing detail: a price, a day and
    // time, or a start week. A quick action asks only for what it alone cannot supply.
    const std::vector<Case> cases = {
        {visit, {{"notes", "Tilbud"}, {"reply_language", "da"}}, {"offer_price", "offer_validity"}},
        {visit, {{"notes", "Send et tilbud på 45.000 kr"}, {"reply_language", "da"}}, {}},
        {visit, {{"notes", "Vi skal holde et møde"}, {"reply_language", "da"}}, {"meeting_day"}},
        {visit, {{"notes", "Vi holder møde tirsdag kl. 10"}, {"reply_language", "da"}}, {}},
        {visit, {{"notes", "ja"}, {"reply_language", "da"}}, {"reply_direction"}},
        {visit, {{"notes", "Vi kan starte i uge 16 med arbejdet"}, {"reply_language", "da"}}, {}},
        {visit, {{"action", "general_reply"}, {"action_label", "AI Auto"}, {"reply_language", "da"}}, {"meeting_day"}},
        {jens, {{"action", "general_reply"}, {"action_label", "AI Auto"}, {"reply_language", "da"}}, {}},
        {jens, {{"action", "send_quote"}, {"action_label", "Send tilbud"}, {"reply_language", "en"}},
         {"offer_price", "offer_validity"}},
        {jens, {{"action", "acknowledge"}, {"action_label", "Bekræft modtagelse"}, {"reply_language", "da"}}, {}},
    };
    for (const auto &c : cases) {
        auto reply = demo.post("/emails/" + c.mail + "/analyze-notes", c.body);
        ASSERT_EQ(reply.status, 200) << reply.body;
        const json answer = reply.data();
        std::vector<std::string> ids;
        for (const auto &q : answer["questions"]) {
            ids.push_back(q["id"]);
            EXPECT_FALSE(q["question"].get<std::string>().empty());
            // Each question offers at least two choices, and the first has both a value and a
            // label.
            ASSERT_GE(q["options"].size(), 2u);
            EXPECT_TRUE(q["options"][0].contains("value") && q["options"][0].contains("label"));
        }
        EXPECT_EQ(ids, c.questions) << c.body;
        // sufficient is true exactly when no question is asked.
        EXPECT_EQ(answer["sufficient"], c.questions.empty()) << c.body;
    }
    // A body with neither notes nor an action gives nothing to analyze, and is refused with 422.
    EXPECT_EQ(demo.post("/emails/" + jens + "/analyze-notes", {{"reply_language", "da"}}).status, 422);
}

TEST(DraftSaving, SavedDraftIsSentOnceToTheChosenRecipients)
{
    Demo demo;
    const std::string jens = demo.jens();
    // Invalid drafts are refused.
    for (const json &bad : {json{{"reply_text", "  \n "}}, json{{"reply_text", "Hej"}, {"to_override", "a@b.dk"}},
                            json{{"reply_text", "Hej"}, {"cc_override", json::array({"ikke en adresse"})}},
                            json{{"reply_text", "Hej"}, {"confidence_score", 2}},
                            json{{"reply_text", "Hej"}, {"reply_mode", "everyone"}}})
        EXPECT_EQ(demo.post("/emails/" + jens + "/create-draft", bad).status, 422) << bad;

    const std::string text = "Hej Jens\n\nVi kan starte i uge 16.\n\nBedste hilsner\nMette";
    auto created = demo.post("/emails/" + jens + "/create-draft",
                             {{"reply_text", text},
                              {"confidence_score", 0.85},
                              {"faq_tool_used", true},
                              {"reply_mode", "reply_all"},
                              {"to_override", {"jens@kristensen-ejendomme.dk", "Lejer@Example.dk"}},
                              {"cc_override", {"revisor@example.dk"}}});
    // Creating a draft answers 201, not 200.
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string id = created.data()["id"];
    EXPECT_EQ(demo.get("/drafts/" + id)["faq_tool_used"], true);

    const auto sent = demo.post("/drafts/" + id + "/send", nullptr);
    ASSERT_EQ(sent.status, 200) << sent.body;
    // A draft that was sent cannot be sent again. The second attempt answers 409.
    EXPECT_EQ(demo.post("/drafts/" + id + "/send", nullptr).status, 409) << "one send per draft";

    // The admin outbox holds what was handed on for delivery. It is read without a user token.
    const json outbox = demo.svc.get("/api/__admin/outbox").data()["messages"];
    std::set<std::string> recipients;
    for (const auto &m : outbox) {
        recipients.insert(m["recipient"].get<std::string>());
        EXPECT_EQ(m["subject"], "Re: Tilbud på tagrenovering – Vibyvej 41");
        EXPECT_EQ(m["body"], text);
    }
    EXPECT_EQ(recipients, (std::set<std::string>{"jens@kristensen-ejendomme.dk", "lejer@example.dk",
                                                 "revisor@example.dk"}));
    // The reply joins the conversation in the sent folder; the mail is answered.
    const json mail = demo.get("/emails/" + jens);
    EXPECT_EQ(mail["is_replied"], true);
    EXPECT_EQ(mail["has_draft"], false);
    EXPECT_TRUE(mail["draft"].is_null());
    // The sent copy is stored as a mail of its own, in the sent folder and on the original mail's
    // thread.
    const json reply = demo.get("/emails/" + sent.data()["sent_email_id"].get<std::string>());
    EXPECT_EQ(reply["folder"], "sent");
    EXPECT_EQ(reply["thread_id"], mail["thread_id"]);
    EXPECT_EQ(demo.get("/drafts/" + id)["status"], "sent");
}

TEST(DraftSaving, FeedbackAndDeleteAllTakeWaitingDraftsAway)
{
    Demo demo;
    const std::string jens = demo.jens(), visit = demo.visitWithoutTime();
    const std::string first = demo.generate(jens, {{"action", "reply"}})["draft_id"];
    demo.generate(visit, {{"action", "reply"}});
    ASSERT_EQ(demo.post("/drafts/" + first + "/feedback", {{"thumbs_down", true}, {"feedback_text", "Slettet af bruger"}})
                  .status,
              200);
    // A thumbs-down rejects the draft, so the mail no longer shows one waiting.
    EXPECT_EQ(demo.get("/drafts/" + first)["status"], "rejected");
    EXPECT_EQ(demo.get("/emails/" + jens)["has_draft"], false);

    ASSERT_EQ(demo.svc.send("DELETE", "/api/drafts/all", nullptr, demo.me.token).status, 200);
    // After deleting all, no draft in the list is still waiting. Drafts are kept with another
    // status, not removed.
    for (const auto &d : demo.get("/drafts"))
        EXPECT_NE(d["status"], "draft");
    EXPECT_EQ(demo.get("/emails/" + visit)["has_draft"], false);
}

TEST(DraftUploads, BelongToTheirAccountAndStopAt25MB)
{
    Demo demo;
    const Session other = demo.svc.signup("other@example.dk");
    const auto mine = demo.svc.upload("/api/emails/attachments/upload", "file", "Tegning æ.pdf", "%PDF-1.4 tegning",
                                      demo.me.token);
    ASSERT_EQ(mine.status, 201) << mine.body;
    EXPECT_EQ(mine.data()["filename"], "Tegning æ.pdf");
    // The size is the byte count of "%PDF-1.4 tegning", which is 16.
    EXPECT_EQ(mine.data()["size"], 16);
    const auto theirs = demo.svc.upload("/api/emails/attachments/upload", "file", "hemmelig.txt", "hemmeligt",
                                        other.token);
    ASSERT_EQ(theirs.status, 201);
    const std::string myId = mine.data()["attachment_id"], theirId = theirs.data()["attachment_id"];

    const std::string draft = demo.generate(demo.jens(), {{"action", "reply"}})["draft_id"];
    // One foreign id refuses the whole send with 404. The draft stays unsent, and the user's own
    // upload is not sent alone.
    EXPECT_EQ(demo.post("/drafts/" + draft + "/send", {{"attachment_ids", {myId, theirId}}}).status, 404);
    EXPECT_EQ(demo.get("/drafts/" + draft)["status"], "draft") << "nothing was sent";
    // Another account's upload cannot be deleted either. It answers 404, just like a missing one.
    EXPECT_EQ(demo.svc.send("DELETE", "/api/emails/attachments/" + theirId, nullptr, demo.me.token).status, 404);

    const auto sent = demo.post("/drafts/" + draft + "/send", {{"attachment_ids", {myId}}});
    ASSERT_EQ(sent.status, 200) << sent.body;
    const json attachments =
        demo.get("/emails/" + sent.data()["sent_email_id"].get<std::string>() + "/attachments")["attachments"];
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0]["filename"], "Tegning æ.pdf");

    // A new mail takes uploads the same way.
    auto compose = [&](const std::string &upload) {
        return demo.post("/compose/send", {{"to", "kunde@example.dk"}, {"subject", "Tegning"},
                                           {"body", "Hermed tegningen."}, {"attachment_ids", {upload}}});
    };
    EXPECT_EQ(compose(theirId).status, 404);
    const auto composed = compose(myId);
    ASSERT_EQ(composed.status, 200) << composed.body;
    const std::string composedId = composed.data()["id"];
    EXPECT_EQ(demo.get("/emails/" + composedId + "/attachments")["attachments"].size(), 1u);

    EXPECT_EQ(demo.svc.send("DELETE", "/api/emails/attachments/" + myId, nullptr, demo.me.token).status, 200);
    // 25 MB here means 25 × 1024 × 1024 = 26214400 bytes. Exactly that size is accepted, and one
    // byte more answers 413.
    const std::size_t limit = 25 * 1024 * 1024;
    EXPECT_EQ(demo.svc.upload("/api/emails/attachments/upload", "file", "fuld.bin", std::string(limit, 'x'),
                              demo.me.token).status,
              201);
    const auto tooLarge = demo.svc.upload("/api/emails/attachments/upload", "file", "for-stor.bin",
                                          std::string(limit + 1, 'x'), demo.me.token);
    EXPECT_EQ(tooLarge.status, 413);
    // The error detail names the refused file.
    EXPECT_EQ(tooLarge.detail(), "for-stor.bin: File too large (max 25 MB)");
}

TEST(DraftAccess, AnotherAccountsMailDraftsAndStylesReadAs404)
{
    Demo demo;
    const std::string jens = demo.jens(), mine = demo.styleId("Mettes skrivestil");
    const std::string draft = demo.generate(jens, {{"action", "reply"}})["draft_id"];
    const Session other = demo.svc.signup("other@example.dk");
    const std::vector<std::pair<std::string, json>> posts = {
        {"/emails/" + jens + "/generate-draft-stream", {{"action", "reply"}}},
        {"/emails/" + jens + "/generate-draft", {{"action", "reply"}}},
        {"/emails/" + jens + "/regenerate-section-stream", {{"old_section", "Tak."}}},
        {"/emails/" + jens + "/refine-section-stream", {{"old_section", "Tak."}, {"instruction", "kortere"}}},
        {"/emails/" + jens + "/analyze-notes", {{"notes", "Tilbud"}}},
        {"/emails/" + jens + "/create-draft", {{"reply_text", "Hej"}}},
        {"/drafts/" + draft + "/send", json::object()},
        {"/drafts/" + draft + "/feedback", {{"thumbs_down", true}}},
    };
    // Every drafting route answers 404 to the other account, whether it is asked about the demo
    // mail or the demo draft.
    for (const auto &[path, body] : posts)
        EXPECT_EQ(demo.post(path, body, other.token).status, 404) << path;
    EXPECT_EQ(demo.svc.get("/api/drafts/" + draft, other.token).status, 404);
    EXPECT_TRUE(demo.svc.get("/api/drafts", other.token).data().empty());
    // The other account's send and feedback left the draft waiting.
    EXPECT_EQ(demo.get("/drafts/" + draft)["status"], "draft") << "untouched by the other account";

    // Another user's personal style can neither be read nor written with.
    EXPECT_EQ(demo.svc.get("/api/tone-profiles/" + mine, other.token).status, 404);
    const json theirs = demo.svc.get("/api/tone-profiles", other.token).data();
    EXPECT_TRUE(theirs["personal_styles"].empty());
    // Another account sees the same two global styles, but none of the demo user's personal ones.
    EXPECT_EQ(theirs["global_styles"].size(), 2u);
    // An unknown style id refuses the generation with 404. It does not fall back to a default
    // style.
    EXPECT_EQ(demo.post("/emails/" + jens + "/generate-draft", {{"action", "reply"}, {"tone", "999"}}).status, 404);
}

TEST(ToneProfiles, PickerListChosenStyleAndAUserWithoutStyles)
{
    Demo demo;
    const json styles = demo.get("/tone-profiles");
    ASSERT_EQ(styles["global_styles"].size(), 2u);
    EXPECT_EQ(styles["global_styles"][0]["name"], "Professionel");
    EXPECT_EQ(styles["global_styles"][1]["name"], "Venlig");
    ASSERT_EQ(styles["personal_styles"].size(), 1u);
    // The user's own style is the default at first, and neither global style is.
    EXPECT_EQ(styles["personal_styles"][0]["is_default"], true);
    for (const auto &s : styles["global_styles"])
        EXPECT_EQ(s["is_default"], false);
    // The list shape returns only the personal styles, in the same form as the picker's personal
    // list.
    EXPECT_EQ(demo.get("/tone-profiles?shape=list"), styles["personal_styles"]);

    const std::string venlig = styles["global_styles"][1]["id"];
    // A global style can be made active. It then becomes the default in place of the personal one.
    ASSERT_EQ(demo.post("/tone-profiles/" + venlig + "/set-active", nullptr).status, 200);
    EXPECT_EQ(demo.get("/tone-profiles/" + venlig)["is_default"], true);
    EXPECT_EQ(demo.get("/tone-profiles")["personal_styles"][0]["is_default"], false);

    ASSERT_EQ(demo.svc.send("POST", "/api/__admin/writing-styles/remove", {{"email", demo.svc.options().demoEmail}})
                  .status,
              200);
    // With the user's styles removed through the admin route, both lists come back empty, the
    // global ones included.
    EXPECT_EQ(demo.get("/tone-profiles"), json({{"global_styles", json::array()}, {"personal_styles", json::array()}}));
}

TEST(DraftFaults, FaultSwitchCutsFailsOrRefusesAGeneration)
{
    Demo demo;
    const std::string path = "/api/emails/" + demo.jens() + "/generate-draft-stream";
    const json body = {{"action", "reply"}};
    // Each rule is limited to the streaming route. A failed ASSERT inside the lambda only returns
    // from the lambda, and the test goes on.
    auto arm = [&](json rule) {
        rule["path"] = "/emails/*/generate-draft-stream";
        ASSERT_EQ(demo.svc.send("POST", "/api/__admin/faults", rule).status, 201);
    };

    arm({{"cut_after_lines", 4}});
    const auto cut = demo.svc.stream(path, body, demo.me.token);
    // The cut leaves the stream without its [DONE] line, so the read is marked incomplete.
    EXPECT_EQ(cut.lines.size(), 4u);
    EXPECT_FALSE(cut.complete);

    arm({{"error_after_lines", 7}, {"detail", "Modellen svarede ikke"}});
    const auto failed = demo.svc.stream(path, body, demo.me.token);
    // The first seven lines pass through, then the error event and [DONE] follow, making nine
    // lines. This run is not cut at four lines, so the earlier rule did not carry over to it.
    ASSERT_EQ(failed.lines.size(), 9u);
    EXPECT_EQ(failed.lines[7], R"(data: {"error":"Modellen svarede ikke"})");
    EXPECT_EQ(failed.lines[8], "data: [DONE]");
    EXPECT_FALSE(failed.text().empty()) << "the pieces before the error arrived";

    // The next generation fails before it starts; the whole-draft fallback still answers.
    arm({{"status", 503}, {"detail", "Service Unavailable"}});
    const auto refused = demo.svc.stream(path, body, demo.me.token);
    EXPECT_EQ(refused.status, 503);
    // The refusal hits only the streaming route. The non-streaming route still answers 200, and
    // the next stream completes, so the 503 rule applied to one generation only.
    EXPECT_EQ(demo.post("/emails/" + demo.jens() + "/generate-draft", body).status, 200);
    EXPECT_TRUE(demo.svc.stream(path, body, demo.me.token).complete);
}

} // namespace
} // namespace velko::test
