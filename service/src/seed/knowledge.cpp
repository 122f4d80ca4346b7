// The demo account's knowledge base: FAQ entries (some switched off, with uses),
// documents made through the same reading as uploads (a PDF price list, warranty
// terms as Word, a Markdown guide, the mailbox, one that failed), the colleague's
// shared entry and document, and the mails answered with knowledge tools.

#include "knowledge/extract.h"
#include "knowledge/mailbox.h"
#include "knowledge/pdf_writer.h"
#include "knowledge/store.h"
#include "knowledge/zip.h"
#include "seed/seed.h"

namespace velko {

namespace {

// Collects a JSON array of strings; get throws if an element is not a string.
std::vector<std::string> strings(const json &list)
{
    std::vector<std::string> out;
    for (const auto &item : list)
        out.push_back(item.get<std::string>());
    return out;
}

// Builds a minimal Word package from two zipped parts: the content-types list and a document with
// one escaped paragraph per string. xml:space="preserve" keeps leading and trailing spaces.
std::string docxOf(const std::vector<std::string> &paragraphs)
{
    std::string body;
    for (const auto &p : paragraphs)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + htmlEscape(p) + "</w:t></w:r></w:p>";
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + body + "</w:body></w:document>";
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/word/"
        "document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\""
        "/></Types>";
    return knowledge::writeZip({{"[Content_Types].xml", types}, {"word/document.xml", document}});
}

// Runs the bytes through the same extraction used for uploads and stores the single text it
// yields. sizeBytes is the size of the raw bytes, not of the extracted text.
knowledge::AddedDocument addRead(SeedContext &c, knowledge::Owner owner, const std::string &filename,
                                 const std::string &bytes, int uses, std::int64_t createdAt)
{
    const auto read = knowledge::extractFiles({{filename, bytes}});
    // Anything other than exactly one extracted text throws, which aborts the knowledge seeding.
    if (read.texts.size() != 1)
        throw std::runtime_error("seed document " + filename + " could not be read");
    knowledge::NewDocument document;
    document.filename = read.texts[0].filename;
    document.fileType = read.texts[0].fileType;
    document.sizeBytes = bytes.size();
    document.text = read.texts[0].text;
    document.usageCount = uses;
    // The last use is set three hours back per use, so 23 uses put it 69 hours ago; with no uses
    // it is left unset.
    if (uses > 0)
        document.lastUsedAt = c.now - uses * 3 * 3600;
    return knowledge::addDocument(c.db, owner, document, createdAt);
}

// Drafts written with knowledge tools for recent customer mail: most sent, every
// `waitingEvery`-th still waiting for the user.
void seedResolved(SeedContext &c, const json &spec, const std::vector<std::int64_t> &faqIds)
{
    const int count = spec.at("count").get<int>();
    const int waitingEvery = spec.at("waiting_every").get<int>();
    // Takes up to count inbox mails without a draft, received between 28 days and one hour ago,
    // newest first.
    auto st = c.db.query("SELECT id, received_at, subject FROM emails WHERE user_id = ? AND direction = 'incoming'"
                         " AND folder = 'inbox' AND has_draft = 0 AND received_at >= ? AND received_at <= ?"
                         " ORDER BY received_at DESC, id DESC LIMIT ?",
                         c.userId, c.now - 28 * 24 * 3600, c.now - 3600, count);
    struct Mail {
        std::int64_t id, at;
    };
    std::vector<Mail> mails;
    while (st.step())
        mails.push_back({st.int64(0), st.int64(1)});
    for (std::size_t i = 0; i < mails.size(); ++i) {
        // With waiting_every 4 the mails at indexes 1, 5, 9 and so on wait. A value of 1 makes i %
        // 1 always 0, so none wait, and 0 or a negative value leaves none waiting.
        const bool waiting = waitingEvery > 0 && i % std::size_t(waitingEvery) == 1;
        // Tools in turn: FAQ, document, website, FAQ and document.
        const int kind = int(i % 4);
        json metadata = {{"faq_tool_used", kind == 0 || kind == 3}, {"calendar_tool_used", false},
                         {"customer_tool_used", false},             {"deal_tool_used", false},
                         {"knowledge_tool_used", kind == 1 || kind == 3}, {"website_tool_used", kind == 2},
                         {"relationship_tool_used", false}};
        // FAQ-based drafts cycle through the known FAQ ids by index.
        if ((kind == 0 || kind == 3) && !faqIds.empty())
            metadata["faq_template_id"] = idText(faqIds[i % faqIds.size()]);
        // Resolved two hours after the mail plus 97 seconds per index, but never later than ten
        // minutes before now.
        const std::int64_t resolvedAt = std::min(c.now - 600, mails[i].at + 2 * 3600 + std::int64_t(i) * 97);
        // (i * 7) % 35 only takes the values 0, 7, 14, 21 and 28, so confidence is one of 0.62,
        // 0.69, 0.76, 0.83 or 0.90.
        const double confidence = 0.62 + double((i * 7) % 35) / 100.0;
        c.db.exec("INSERT INTO drafts (tenant_id, user_id, email_id, status, reply_text, origin, action, reply_language,"
                  " confidence_score, metadata, sent_at, created_at, updated_at)"
                  " VALUES (?, ?, ?, ?, ?, 'generated', 'reply', 'da', ?, ?, ?, ?, ?)",
                  c.tenantId, c.userId, mails[i].id, waiting ? "draft" : "sent",
                  "Tak for din henvendelse. Ud fra vores materiale kan jeg oplyse følgende.", confidence,
                  metadata.dump(), waiting ? std::optional<std::int64_t>() : resolvedAt, resolvedAt, resolvedAt);
        // A waiting draft marks its mail as having a draft and has no sent_at; a sent one marks
        // the mail as replied.
        if (waiting)
            c.db.exec("UPDATE emails SET has_draft = 1 WHERE id = ?", mails[i].id);
        else
            c.db.exec("UPDATE emails SET is_replied = 1 WHERE id = ?", mails[i].id);
    }
}

} // namespace

void seedDemoKnowledge(SeedContext &c)
{
    const json data = seedFile("seed/knowledge.json");
    const knowledge::Owner me{c.tenantId, c.userId};
    const std::int64_t since = c.now - 29 * 24 * 3600;

    // The FAQ entries the first synchronisation made get their uses.
    std::vector<std::int64_t> faqIds;
    {
        // The FAQ templates that already exist, from the drafts seeding, in id order.
        auto st = c.db.query("SELECT id FROM faq_templates WHERE user_id = ? ORDER BY id", c.userId);
        while (st.step())
            faqIds.push_back(st.int64(0));
    }
    const json uses = data.at("existing_faq_uses");
    // Uses are paired with templates by index, and extras on either side are ignored; the last use
    // is two hours further back per index.
    for (std::size_t i = 0; i < faqIds.size() && i < uses.size(); ++i)
        c.db.exec("UPDATE faq_templates SET usage_count = ?, last_used_at = ?, updated_at = created_at WHERE id = ?",
                  uses[i].get<int>(), c.now - std::int64_t(i + 1) * 7200, faqIds[i]);
    for (const auto &f : data.at("faqs")) {
        knowledge::NewFaq faq;
        faq.question = f.at("question").get<std::string>();
        faq.answer = f.at("answer").get<std::string>();
        faq.category = f.at("category").get<std::string>();
        faq.keywords = strings(f.at("keywords"));
        faq.enabled = f.value("enabled", true);
        faq.usageCount = f.value("uses", 0);
        // Each new FAQ is dated an hour later than the last, counting the existing templates too.
        faqIds.push_back(knowledge::addFaq(c.db, me, faq, since + std::int64_t(faqIds.size()) * 3600));
    }
    // A shared entry of the user's own, as the "Delt" badge shows.
    const auto org = knowledge::organizationOf(c.db, c.userId);
    // faqIds[1] is the second template in id order, so it is one of the existing templates when at
    // least two already existed.
    if (org && faqIds.size() > 1)
        c.db.exec("UPDATE faq_templates SET organization_id = ? WHERE id = ?", *org, faqIds[1]);

    const json &prices = data.at("price_list");
    const auto priceList = addRead(c, me, prices.at("filename").get<std::string>(),
                                   knowledge::simplePdf(strings(prices.at("lines"))), 23, since);
    if (org)
        c.db.exec("UPDATE knowledge_documents SET organization_id = ? WHERE id = ?", *org, priceList.id);
    const json &warranty = data.at("warranty");
    addRead(c, me, warranty.at("filename").get<std::string>(), docxOf(strings(warranty.at("paragraphs"))), 9,
            since + 86400);
    const json &guide = data.at("mounting_guide");
    addRead(c, me, guide.at("filename").get<std::string>(), guide.at("text").get<std::string>(), 0, since + 2 * 86400);
    // The mailbox document is added only when an outlook mailbox is connected.
    if (const auto mailbox = knowledge::connectedMailbox(c.db, me, "outlook"))
        knowledge::storeMailboxDocument(c.db, me, *mailbox, 200, since + 3 * 86400);
    const json &failed = data.at("failed_document");
    // The failed document is stored with no text, only its name, size, status and error.
    knowledge::NewDocument broken;
    broken.filename = failed.at("filename").get<std::string>();
    broken.fileType = "pdf";
    broken.sizeBytes = failed.at("size").get<std::uint64_t>();
    broken.status = "failed";
    broken.error = failed.at("error").get<std::string>();
    knowledge::addDocument(c.db, me, broken, c.now - 2 * 86400);

    // The colleague's shared entry and document.
    const json &colleague = data.at("colleague");
    // The colleague is looked up by the e-mail text as given in the seed file.
    auto st = c.db.query("SELECT u.id, u.tenant_id FROM users u WHERE u.email = ?",
                         colleague.at("email").get<std::string>());
    if (org && st.step()) {
        // Owner takes the tenant first and the user second, so the columns are read in reverse
        // order.
        const knowledge::Owner lars{st.int64(1), st.int64(0)};
        const json &f = colleague.at("faq");
        knowledge::NewFaq faq;
        faq.question = f.at("question").get<std::string>();
        faq.answer = f.at("answer").get<std::string>();
        faq.category = f.at("category").get<std::string>();
        faq.keywords = strings(f.at("keywords"));
        faq.usageCount = f.value("uses", 0);
        const auto faqId = knowledge::addFaq(c.db, lars, faq, since + 5 * 86400);
        c.db.exec("UPDATE faq_templates SET organization_id = ? WHERE id = ?", *org, faqId);
        const json &d = colleague.at("document");
        knowledge::NewDocument document;
        document.filename = d.at("filename").get<std::string>();
        document.fileType = "md";
        document.text = d.at("text").get<std::string>();
        // The stored size is the length of the Markdown text.
        document.sizeBytes = document.text.size();
        const auto added = knowledge::addDocument(c.db, lars, document, since + 6 * 86400);
        c.db.exec("UPDATE knowledge_documents SET organization_id = ? WHERE id = ?", *org, added.id);
    }

    // The colleague's FAQ is not in faqIds, so only the user's own templates are referenced by the
    // seeded drafts.
    seedResolved(c, data.at("resolved"), faqIds);
}

} // namespace velko
