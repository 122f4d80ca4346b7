// What the reading pane and the reply panel ask about an open mail beyond the mail
// itself: its quick actions, the FAQ entries, knowledge passages and website pages that
// match it, the deal it belongs to, the customer record of its sender; and the counters
// of the tray. All of it is read from the caller's own data.

#include "deals/store.h"
#include "mail/store.h"
#include "routes/routes.h"
#include "server.h"

#include <algorithm>
#include <cmath>

namespace velko {

namespace {

using mail::Owner;

// Answers the reading pane's questions about a mail from the caller's own rows, each query
// filtered by user and tenant. FAQ entries, knowledge passages and website pages are matched
// alike: the mail's subject and body are lowered once, each candidate is scored by how many of its
// keywords occur in that text, and best keeps the highest scores up to a limit. Deal lookups share
// one column list and one order, open and recently changed deals first, and fill a missing win
// score from the stage. Quick actions combine word tests on the mail with the FAQ and deal
// queries.
Owner ownerOf(Request &req) { return {req.user().tenantId, req.user().userId}; }

// ASCII lower case is enough: the keywords are written in lower case, and a Danish
// letter in capitals at the start of a mail's word rarely decides a match.
std::string lower(std::string text)
{
    // Each byte reaches std::tolower as unsigned char, since passing a negative char value is
    // undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A match's score from how many of its keywords the mail holds: one gives 0.62, each
// further one more, at most 0.96.
std::optional<double> keywordScore(const std::string &text, const json &keywords)
{
    // Keywords are lowered and found as plain substrings, so a keyword also hits inside a longer
    // word; non-string and empty keywords are skipped. Three hits give 0.5 + 0.36 = 0.86, and four
    // would give 0.98, cut to 0.96.
    int hits = 0;
    for (const auto &keyword : keywords) {
        if (keyword.is_string() && !keyword.get<std::string>().empty()
            && text.find(lower(keyword.get<std::string>())) != std::string::npos)
            ++hits;
    }
    if (hits == 0)
        return std::nullopt;
    return std::min(0.96, 0.5 + 0.12 * hits);
}

struct MatchRequest {
    std::string text;  // subject and body, lower case
    std::size_t limit = 5;
};

MatchRequest matchRequest(Request &req)
{
    const json &body = req.json();
    MatchRequest out;
    // The newline between subject and body keeps a keyword from matching across the two.
    out.text = lower(optionalString(body, "subject", 2000).value_or("") + "\n"
                     + optionalString(body, "body", 200000).value_or(""));
    // Only an integer limit is read and it is clamped to 1..20, so 0 gives 1 and 50 gives 20;
    // anything else keeps 5.
    if (body.contains("limit") && body.at("limit").is_number_integer())
        out.limit = std::size_t(std::clamp<std::int64_t>(body.at("limit").get<std::int64_t>(), 1, 20));
    return out;
}

json best(std::vector<std::pair<double, json>> scored, std::size_t limit)
{
    // The stable sort keeps input order among equal scores, so ties stay in id order for FAQs and
    // in stored order for passages and pages.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    json out = json::array();
    for (std::size_t i = 0; i < scored.size() && i < limit; ++i) {
        // Scores are rounded to three decimals, so a computed 0.5 + 0.12 * 3 is reported as 0.86.
        scored[i].second["match_score"] = std::round(scored[i].first * 1000) / 1000;
        out.push_back(std::move(scored[i].second));
    }
    return out;
}

json faqMatches(Connection &db, Owner me, const std::string &text, std::size_t limit)
{
    std::vector<std::pair<double, json>> scored;
    auto st = db.query("SELECT id, question, answer_template, keywords FROM faq_templates WHERE user_id = ?"
                       " AND tenant_id = ? ORDER BY id",
                       me.userId, me.tenantId);
    while (st.step()) {
        // Keywords are stored as JSON text; text that does not parse to an array scores no hits,
        // so that entry is never returned.
        const json keywords = json::parse(st.text(3), nullptr, false);
        if (const auto score = keywordScore(text, keywords.is_array() ? keywords : json::array()))
            scored.push_back({*score, {{"id", idText(st.int64(0))}, {"question", st.text(1)},
                                       {"answer_template", st.text(2)}}});
    }
    return best(std::move(scored), limit);
}

// The knowledge library and the website's pages of the caller (settings records written
// when the account's knowledge was gathered).
json library(Connection &db, Owner me, const char *kind)
{
    auto st = db.query("SELECT value FROM user_settings WHERE user_id = ? AND tenant_id = ? AND kind = ?", me.userId,
                       me.tenantId, kind);
    // A missing row or a value that is not an array gives an empty library, and matching then
    // answers an empty list.
    const json value = st.step() ? json::parse(st.text(0), nullptr, false) : json::array();
    return value.is_array() ? value : json::array();
}

Response matchFaqs(Request &req)
{
    const MatchRequest m = matchRequest(req);
    return Response::json(faqMatches(req.db(), ownerOf(req), m.text, m.limit));
}

Response matchKnowledge(Request &req)
{
    const MatchRequest m = matchRequest(req);
    std::vector<std::pair<double, json>> scored;
    const json documents = library(req.db(), ownerOf(req), "reading_knowledge");
    for (std::size_t d = 0; d < documents.size(); ++d) {
        const json passages = documents[d].value("passages", json::array());
        for (std::size_t p = 0; p < passages.size(); ++p) {
            // Ids are one-based positions in the stored arrays, document then passage: 2-3 is the
            // third passage of the second document, so they follow the stored order.
            if (const auto score = keywordScore(m.text, passages[p].value("keywords", json::array())))
                scored.push_back({*score, {{"id", std::to_string(d + 1) + "-" + std::to_string(p + 1)},
                                           {"document_id", std::to_string(d + 1)},
                                           {"title", documents[d].value("title", "")},
                                           {"snippet", passages[p].value("text", "")}}});
        }
    }
    return Response::json(best(std::move(scored), m.limit));
}

Response matchWebsite(Request &req)
{
    const MatchRequest m = matchRequest(req);
    std::vector<std::pair<double, json>> scored;
    const json pages = library(req.db(), ownerOf(req), "reading_website_pages");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // A page's id is its one-based position in the stored page list.
        if (const auto score = keywordScore(m.text, pages[i].value("keywords", json::array())))
            scored.push_back({*score, {{"id", std::to_string(i + 1)}, {"page_url", pages[i].value("url", "")},
                                       {"page_title", pages[i].value("title", "")},
                                       {"chunk_text", pages[i].value("text", "")},
                                       {"category", pages[i].value("category", "")}}});
    }
    return Response::json(best(std::move(scored), m.limit));
}

// How likely a deal in this stage is won, for the pill beside the mail.
int winScore(const std::string &stage)
{
    if (stage == "afsluttet")
        return 100;
    if (stage == "tabt")
        return 0;
    if (stage == "aktiv" || stage == "betaling")
        return 90;
    if (stage == "aftale")
        return 78;
    if (stage == "forhandling")
        return 56;
    // Any other stage, an empty one included, gets 32.
    return 32;
}

// The full deal record; an unanalysed deal gets the figure its stage suggests.
json dealJson(const Statement &st)
{
    json deal = deals::dealJson(st);
    // Only a null win_score is replaced; a stored score, even 0, is kept.
    if (deal["win_score"].is_null())
        deal["win_score"] = winScore(deal["stage"].get<std::string>());
    return deal;
}

// One column list and source for every deal query here, so dealJson reads the same columns from
// each.
const std::string kDealColumns = std::string("SELECT ") + deals::kColumns + deals::kFrom;
// Open deals first, the one that changed last on top.
constexpr const char *kDealOrder =
    " ORDER BY d.archived_at IS NOT NULL, COALESCE(d.updated_at, d.created_at) DESC, d.id DESC";

// The deal made from this mail or from another mail of its conversation, or one
// the mail was linked to (a stage suggestion's mail, a merged deal's mail).
Response dealByIncomingEmail(Request &req)
{
    const Owner me = ownerOf(req);
    const auto id = mail::requireOwned(req.db(), me, req.idParam(0));
    // The mail id is bound three times: for the mail itself, for any mail of its thread, and for
    // deals linked through deal_emails. With kDealOrder, LIMIT 1 picks an open deal before an
    // archived one, then the most recently changed.
    auto st = req.db().query(kDealColumns
                                 + " WHERE d.user_id = ? AND d.tenant_id = ? AND (d.email_id IN (SELECT e.id FROM emails e"
                                   " WHERE e.id = ? OR e.thread_id = (SELECT thread_id FROM emails WHERE id = ?))"
                                   " OR d.id IN (SELECT deal_id FROM deal_emails WHERE email_id = ?))"
                                 + kDealOrder + " LIMIT 1",
                             me.userId, me.tenantId, id, id, id);
    // No matching deal answers a null deal, not a 404.
    return Response::json({{"deal", st.step() ? dealJson(st) : json(nullptr)}});
}

Response dealByEmail(Request &req)
{
    const Owner me = ownerOf(req);
    // The address from the path is lowered and compared case-insensitively, so any capitalisation
    // finds the same deal.
    auto st = req.db().query(kDealColumns
                                 + " WHERE d.user_id = ? AND d.tenant_id = ? AND d.customer_email = ? COLLATE NOCASE"
                                 + kDealOrder + " LIMIT 1",
                             me.userId, me.tenantId, lower(req.param(0)));
    return Response::json({{"deal", st.step() ? dealJson(st) : json(nullptr)}});
}

// The people the service knows (its contacts) as customers.
Response customers(Request &req)
{
    const Owner me = ownerOf(req);
    // Both filters become substring LIKE patterns; an absent filter gives %%, which matches every
    // name and, through COALESCE, contacts without a company.
    const std::string search = "%" + lower(req.query("search").value_or("")) + "%";
    const std::string company = "%" + lower(req.query("company").value_or("")) + "%";
    auto st = req.db().query("SELECT id, name, email, company, phone FROM contacts WHERE user_id = ? AND tenant_id = ?"
                             " AND (lower(name) LIKE ? OR email LIKE ?) AND lower(COALESCE(company, '')) LIKE ?"
                             " ORDER BY name LIMIT 100",
                             me.userId, me.tenantId, search, search, company);
    json list = json::array();
    while (st.step())
        list.push_back({{"id", idText(st.int64(0))}, {"name", st.text(1)}, {"email", st.text(2)},
                        {"company", st.isNull(3) ? json(nullptr) : json(st.text(3))},
                        {"phone", st.isNull(4) ? json(nullptr) : json(st.text(4))}});
    return Response::json(list);
}

Response customer(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    auto contact = db.query("SELECT id, name, email, company, phone, relationship_type FROM contacts WHERE id = ?"
                            " AND user_id = ? AND tenant_id = ?",
                            req.idParam(0), me.userId, me.tenantId);
    // A contact of another user or tenant is answered as not found.
    if (!contact.step())
        throw HttpError(404, "Customer not found");
    const std::string address = contact.text(2);
    json emails = json::array();
    std::optional<std::int64_t> first, last;
    {
        auto st = db.query("SELECT id, subject, received_at, created_at FROM emails WHERE user_id = ? AND tenant_id = ?"
                           " AND (from_email = ? COLLATE NOCASE OR lower(to_emails) LIKE ?) ORDER BY received_at DESC",
                           me.userId, me.tenantId, address, "%\"" + address + "\"%");
        while (st.step()) {
            // Rows come newest first, so the list keeps the 50 newest mails while first and last
            // contact still span every matching mail.
            if (emails.size() < 50)
                emails.push_back({{"id", idText(st.int64(0))}, {"subject", st.text(1)},
                                  {"received_at", isoTime(st.int64(2))}, {"created_at", isoTime(st.int64(3))}});
            // value_or seeds each bound with the current row on the first pass, so first and last
            // become the earliest and latest received_at; with no mails both stay empty.
            first = std::min(first.value_or(st.int64(2)), st.int64(2));
            last = std::max(last.value_or(st.int64(2)), st.int64(2));
        }
    }
    json deals = json::array();
    {
        auto st = db.query(kDealColumns
                               + " WHERE d.user_id = ? AND d.tenant_id = ? AND d.customer_email = ? COLLATE NOCASE"
                               + kDealOrder,
                           me.userId, me.tenantId, address);
        while (st.step())
            deals.push_back(dealJson(st));
    }
    // relationship_type becomes the only tag unless it is empty or unknown.
    const std::string type = contact.text(5);
    return Response::json({{"id", idText(contact.int64(0))},
                           {"name", contact.text(1)},
                           {"email", address},
                           {"company", contact.isNull(3) ? json(nullptr) : json(contact.text(3))},
                           {"phone", contact.isNull(4) ? json(nullptr) : json(contact.text(4))},
                           {"tags", type.empty() || type == "unknown" ? json::array() : json::array({type})},
                           {"first_contact_at", isoTimeOrNull(first)},
                           {"last_contact_at", isoTimeOrNull(last)},
                           {"emails", emails},
                           {"deals", deals}});
}

bool mentions(const std::string &text, std::initializer_list<const char *> words)
{
    // Plain substring test against lowered text, so the words are given in lower case.
    return std::any_of(words.begin(), words.end(), [&text](const char *w) { return text.find(w) != std::string::npos; });
}

// The ways to answer a mail the service offers, read from the mail and what hangs off it.
Response quickActions(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto id = mail::requireOwned(db, me, req.idParam(0));
    auto st = db.query("SELECT subject, body_text, snippet, from_email, message_type, COALESCE(language, 'da')"
                       " FROM emails WHERE id = ?",
                       id);
    st.step();
    // Subject, body and snippet are joined and lowered once; every word test and the FAQ match
    // below run on this text.
    const std::string text = lower(st.text(0) + "\n" + st.text(1) + "\n" + st.text(2));
    const std::string sender = lower(st.text(3));
    // Labels are English only when the language is en; a missing language counts as da.
    const bool english = st.text(5) == "en";
    const bool meeting = st.text(4) == "meetingRequest";
    const auto label = [english](const char *da, const char *en) { return std::string(english ? en : da); };

    json actions = json::array();
    // Acknowledge is always offered and always first; the others follow in this fixed order when
    // their test holds.
    actions.push_back({{"action", "acknowledge"}, {"label", label("Bekræft modtagelse", "Acknowledge")},
                       {"icon", "thumbs-up"}});
    if (meeting || mentions(text, {"besigtig", "møde", "mødes", "tidspunkt", "meeting", "site visit", "visit"}))
        actions.push_back({{"action", "schedule"}, {"label", label("Planlæg møde", "Schedule a meeting")}, {"icon", "calendar"}});
    // A FAQ match limited to one result serves only as a yes-or-no test.
    if (!faqMatches(db, me, text, 1).empty())
        actions.push_back({{"action", "faq_response"}, {"label", label("Svar med FAQ", "Answer from FAQ")},
                           {"icon", "book-open"}, {"faq_tool_used", true}});
    if (mentions(text, {"tilbud", "pris", "quote", "quotation", "price"}))
        actions.push_back({{"action", "send_quote"}, {"label", label("Send tilbud", "Send a quote")}, {"icon", "send"}});
    // Any deal whose customer address is the sender, open or archived, adds the deal action.
    auto deal = db.query("SELECT 1 FROM deals WHERE user_id = ? AND tenant_id = ? AND customer_email = ? COLLATE NOCASE",
                         me.userId, me.tenantId, sender);
    if (deal.step())
        actions.push_back({{"action", "deal_info"}, {"label", label("Opdatering om deal", "Deal update")},
                           {"icon", "check-circle"}});
    // Any question mark in subject, body or snippet adds the ask-for-details action.
    if (text.find('?') != std::string::npos)
        actions.push_back({{"action", "ask_details"}, {"label", label("Spørg om detaljer", "Ask for details")},
                           {"icon", "question"}});
    return Response::json({{"actions", actions}, {"email_id", idText(id)}});
}

// The tray's counters: mail waiting for an answer, drafts ready, and the user's agents.
Response dailyBriefing(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    // Counts inbox mail that needs an answer and has no reply yet; COUNT yields one row, so step
    // is not tested.
    auto waiting = db.query("SELECT COUNT(*) FROM emails WHERE user_id = ? AND tenant_id = ? AND folder = 'inbox'"
                            " AND requires_response = 1 AND is_replied = 0",
                            me.userId, me.tenantId);
    waiting.step();
    auto drafts = db.query("SELECT COUNT(*) FROM drafts WHERE user_id = ? AND tenant_id = ? AND status = 'draft'",
                           me.userId, me.tenantId);
    drafts.step();
    return Response::json({{"stats", {{"emails_waiting", waiting.int64(0)}, {"drafts_ready", drafts.int64(0)}}},
                           {"generated_at", isoTime(req.server().clock().now())}});
}

// The assistant's tools that prepare the morning's drafts, as the user switched them (all on
// until switched off); the tray counts them as its agents.
Response morningReadySettings(Request &req)
{
    const Owner me = ownerOf(req);
    auto st = req.db().query("SELECT value FROM user_settings WHERE user_id = ? AND tenant_id = ? AND kind = ?",
                             me.userId, me.tenantId, "tool_preferences");
    json switches = st.step() ? json::parse(st.text(0), nullptr, false) : json::object();
    if (!switches.is_object())
        switches = json::object();
    json tools = json::array();
    // Reads the same tool_preferences record the preference routes write; a switch that is missing
    // or not a boolean counts as on, so {"deal_enabled": "no"} leaves deal on and only false turns
    // a tool off. draft_sync_to_provider_enabled is not among these tools.
    for (const char *tool : {"faq", "calendar", "customer", "deal", "knowledge", "website", "relationship"}) {
        const json value = switches.value(std::string(tool) + "_enabled", json(true));
        tools.push_back({{"name", tool}, {"enabled", !value.is_boolean() || value.get<bool>()}});
    }
    return Response::json({{"tools", tools}});
}

} // namespace

void registerReadingRoutes(Server &server)
{
    server.route(Method::Get, "/emails/{id}/quick-actions", Access::User, quickActions);
    // The match routes take the mail text in a JSON body, so they are POST.
    server.route(Method::Post, "/faq-templates/match", Access::User, matchFaqs);
    server.route(Method::Post, "/knowledge/match", Access::User, matchKnowledge);
    server.route(Method::Post, "/website/match", Access::User, matchWebsite);
    server.route(Method::Get, "/deals/by-incoming-email/{id}", Access::User, dealByIncomingEmail);
    server.route(Method::Get, "/deals/by-email/{address}", Access::User, dealByEmail);
    server.route(Method::Get, "/customers", Access::User, customers);
    server.route(Method::Get, "/customers/{id}", Access::User, customer);
    server.route(Method::Get, "/daily-briefing", Access::User, dailyBriefing);
    server.route(Method::Get, "/morning-ready/settings", Access::User, morningReadySettings);
}

} // namespace velko
