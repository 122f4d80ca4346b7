// FAQ entries: the list (own and colleagues' shared ones), create, edit, switch,
// share, delete, and entries made from the customer questions answered in sent mail.
// A colleague's shared entry is readable by the organization and writable only by
// its owner.

#include "knowledge/mailbox.h"
#include "knowledge/store.h"
#include "knowledge/text.h"
#include "routes/routes.h"
#include "server.h"

namespace velko {

namespace {

using knowledge::Owner;

// Builds the caller's knowledge owner from the authenticated user.
Owner ownerOf(Request &req) { return {req.user().tenantId, req.user().userId}; }

// Reads the optional keyword list: at most 50 strings of at most 100 characters, or 422. An absent
// or null field gives an empty list.
std::vector<std::string> keywordList(const json &body)
{
    std::vector<std::string> out;
    auto it = body.find("keywords");
    if (it == body.end() || it->is_null())
        return out;
    if (!it->is_array() || it->size() > 50)
        throw HttpError(422, "Field 'keywords' must be a list of at most 50 texts");
    for (const auto &k : *it) {
        if (!k.is_string() || k.get_ref<const std::string &>().size() > 100)
            throw HttpError(422, "Field 'keywords' must be a list of texts of at most 100 characters");
        std::string word = k.get<std::string>();
        // Spaces and tabs are trimmed, and all-blank entries are dropped, so "  refund\t" is
        // stored as "refund".
        const auto start = word.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        word = word.substr(start, word.find_last_not_of(" \t") - start + 1);
        out.push_back(word);
    }
    return out;
}

// Text of the entry, or blank: 422.
std::string requiredText(const json &body, const char *field, std::size_t max)
{
    // The text is checked for blankness but stored as given, without trimming.
    std::string text = requireString(body, field, max);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        throw HttpError(422, std::string("Field '") + field + "' must not be blank");
    return text;
}

// A blank category counts the same as an absent one, so an update with "category": " " clears it
// to NULL.
std::optional<std::string> categoryOf(const json &body)
{
    auto category = optionalString(body, "category", 200);
    if (category && category->find_first_not_of(" \t") == std::string::npos)
        return std::nullopt;
    return category;
}

// Reads one entry by id with no owner check. Callers use it only after inserting the entry or
// after requireOwnFaq has passed.
json loadFaq(Connection &db, Owner me, std::int64_t id)
{
    auto st = db.query(std::string("SELECT ") + knowledge::kFaqColumns
                           + " FROM faq_templates f JOIN users u ON u.id = f.user_id WHERE f.id = ?",
                       id);
    st.step();
    return knowledge::faqJson(st, me.userId);
}

// 404 unless the entry is the caller's own; 403 when it is a colleague's shared one.
void requireOwnFaq(Connection &db, Owner me, std::int64_t id)
{
    // A colleague's entry in another organization gets the same 404 as a missing id.
    auto st = db.query("SELECT user_id, tenant_id, organization_id FROM faq_templates WHERE id = ?", id);
    if (!st.step())
        throw HttpError(404, "FAQ entry not found");
    if (st.int64(0) == me.userId && st.int64(1) == me.tenantId)
        return;
    const auto org = knowledge::organizationOf(db, me.userId);
    if (org && !st.isNull(2) && st.int64(2) == *org)
        throw HttpError(403, "This entry was shared by a colleague and can only be changed by them");
    throw HttpError(404, "FAQ entry not found");
}

Response listFaqs(Request &req) { return Response::json(knowledge::listFaqs(req.db(), ownerOf(req))); }

// Creates an entry for the caller, enabled unless the body says otherwise, and answers 201 with
// the stored entry.
Response createFaq(Request &req)
{
    const json &body = req.json();
    rejectUnknownFields(body, {"question", "answer_template", "category", "keywords", "enabled"});
    knowledge::NewFaq faq;
    faq.question = requiredText(body, "question", 1000);
    faq.answer = requiredText(body, "answer_template", 10000);
    faq.category = categoryOf(body);
    faq.keywords = keywordList(body);
    faq.enabled = optionalBool(body, "enabled").value_or(true);
    Connection &db = req.db();
    const auto id = knowledge::addFaq(db, ownerOf(req), faq, req.server().clock().now());
    return Response::json(loadFaq(db, ownerOf(req), id), 201);
}

// Applies only the fields present in the body, inside one transaction that starts with the
// ownership check.
Response updateFaq(Request &req)
{
    const json &body = req.json();
    rejectUnknownFields(body, {"question", "answer_template", "category", "keywords", "enabled", "organization_id"});
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto id = req.idParam(0);
    Transaction tx(db);
    requireOwnFaq(db, me, id);
    const auto now = req.server().clock().now();
    if (body.contains("question"))
        db.exec("UPDATE faq_templates SET question = ? WHERE id = ?", requiredText(body, "question", 1000), id);
    // A new answer template also resets answers to an empty object, clearing any per-language
    // answers saved for the old template.
    if (body.contains("answer_template"))
        db.exec("UPDATE faq_templates SET answer_template = ?, answers = '{}' WHERE id = ?",
                requiredText(body, "answer_template", 10000), id);
    if (body.contains("category"))
        db.exec("UPDATE faq_templates SET category = ? WHERE id = ?", categoryOf(body), id);
    if (body.contains("keywords")) {
        json keywords = json::array();
        for (const auto &k : keywordList(body))
            keywords.push_back(k);
        db.exec("UPDATE faq_templates SET keywords = ? WHERE id = ?", keywords.dump(), id);
    }
    if (auto enabled = optionalBool(body, "enabled"))
        db.exec("UPDATE faq_templates SET enabled = ? WHERE id = ?", *enabled, id);
    // A null value stops sharing. Any other value must name the caller's organization, as a string
    // or an integer: with organization 42, either 42 or "42" shares the entry, and "43" answers
    // 403.
    if (auto it = body.find("organization_id"); it != body.end()) {
        // Only the caller's own organization: an id from the body names nothing else.
        std::optional<std::int64_t> shareWith;
        if (!it->is_null()) {
            const auto org = knowledge::organizationOf(db, me.userId);
            const std::string given = it->is_string() ? it->get<std::string>()
                : it->is_number_integer()             ? std::to_string(it->get<std::int64_t>())
                                                      : std::string("?");
            if (!org || given != idText(*org))
                throw HttpError(403, "Entries can only be shared with your own organization");
            shareWith = *org;
        }
        db.exec("UPDATE faq_templates SET organization_id = ? WHERE id = ?", shareWith, id);
    }
    // updated_at is set on every call, even when the body changed nothing.
    db.exec("UPDATE faq_templates SET updated_at = ? WHERE id = ?", now, id);
    tx.commit();
    json out = loadFaq(db, me, id);
    out["success"] = true;
    return Response::json(out);
}

// Only the owner may delete. A colleague's shared entry answers 403, and anything else not owned
// answers 404.
Response deleteFaq(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto id = req.idParam(0);
    Transaction tx(db);
    requireOwnFaq(db, me, id);
    db.exec("DELETE FROM faq_templates WHERE id = ?", id);
    tx.commit();
    return Response::json({{"success", true}});
}

// Scans a connected mailbox for customer questions answered in sent mail and adds an entry for
// each one not already present, tagged with the source "mailbox".
Response faqsFromMailbox(Request &req)
{
    const json &body = req.jsonOrEmpty();
    rejectUnknownFields(body, {"num_emails", "provider", "category", "agent_id"});
    const Owner me = ownerOf(req);
    // The provider defaults to gmail, and num_emails defaults to 100 within 1 to 1000.
    const std::string provider = optionalString(body, "provider", 20).value_or("gmail");
    if (provider != "gmail" && provider != "outlook" && provider != "imap")
        throw HttpError(422, "Field 'provider' must be gmail, outlook or imap");
    int numEmails = 100;
    if (auto it = body.find("num_emails"); it != body.end() && !it->is_null()) {
        if (!it->is_number_integer() || it->get<std::int64_t>() < 1 || it->get<std::int64_t>() > 1000)
            throw HttpError(422, "Field 'num_emails' must be a whole number from 1 to 1000");
        numEmails = it->get<int>();
    }
    // Created entries go into the given category, or "Mailbox" when none is given.
    const auto category = categoryOf(body).value_or("Mailbox");
    Connection &db = req.db();
    const auto mailbox = knowledge::connectedMailbox(db, me, provider);
    // With no connected mailbox, the reply is a 400 that carries the same progress fields as a
    // success, with phase "failed" and a zero count.
    if (!mailbox) {
        const std::string error = "No " + provider + " mailbox is connected";
        return Response::json({{"success", false}, {"error", error}, {"detail", error}, {"created_count", 0},
                               {"phase", "failed"}},
                              400);
    }
    const auto scan = knowledge::scanMailbox(db, me, *mailbox, numEmails);
    const auto now = req.server().clock().now();
    json created = json::array();
    {
        Transaction tx(db);
        // Questions already held as entries are skipped, and all inserts share one transaction.
        for (const auto &qa : scan.answered) {
            if (knowledge::hasFaq(db, me, qa.question))
                continue;
            knowledge::NewFaq faq;
            faq.question = qa.question;
            faq.answer = qa.answer;
            faq.category = category;
            // Keywords are the five that keywordsOf picks from the question.
            faq.keywords = knowledge::keywordsOf(qa.question, 5);
            faq.source = "mailbox";
            created.push_back(loadFaq(db, me, knowledge::addFaq(db, me, faq, now)));
        }
        tx.commit();
    }
    const int count = int(created.size());
    // The counts separate what the scan found from what was created: qa_pairs_found includes the
    // questions skipped as duplicates.
    return Response::json({{"success", true},
                           {"created_count", count},
                           {"emails_scanned", scan.emailsScanned},
                           {"threads_found", scan.threadsFound},
                           {"qa_pairs_found", int(scan.answered.size())},
                           {"phase", "completed"},
                           {"progress_percentage", 100},
                           {"status_message", std::to_string(count) + " FAQ'er oprettet fra " + mailbox->address},
                           {"error", nullptr},
                           {"faqs", created}});
}

} // namespace

void registerFaqRoutes(Server &server)
{
    server.route(Method::Get, "/faq-templates", Access::User, listFaqs);
    server.route(Method::Post, "/faq-templates", Access::User, createFaq);
    server.route(Method::Post, "/faq-templates/from-mailbox", Access::User, faqsFromMailbox);
    server.route(Method::Patch, "/faq-templates/{id}", Access::User, updateFaq);
    server.route(Method::Delete, "/faq-templates/{id}", Access::User, deleteFaq);
}

} // namespace velko
