/*
 * Stores and reads the knowledge base: FAQ templates, documents with their text chunks, and
 * full-text search over both. Visibility follows one condition: a row is the caller's own by user
 * and tenant, or shared through the organization that organizationOf finds for the user. The
 * listing, lookup, search and usage-count queries repeat that condition. Documents are chunked on
 * insert, and search and bestPassage reach the chunks through the knowledge_chunks_fts index by
 * rowid.
 */
#include "knowledge/store.h"

#include "http.h"
#include "knowledge/text.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velko::knowledge {

namespace {

// Drops whitespace and the marks ? . ! and lowercases byte by byte, so "Hvad koster det?" and
// "hvad  koster det" compare equal; other punctuation still counts.
std::string normalisedQuestion(const std::string &question)
{
    std::string out;
    for (unsigned char c : question) {
        if (std::isspace(c) || c == '?' || c == '.' || c == '!')
            continue;
        out.push_back(char(std::tolower(c)));
    }
    return out;
}

json stringList(const std::string &text)
{
    // Parsed without exceptions. Malformed text or a non-array value gives an empty array, and
    // non-string items are dropped.
    json value = json::parse(text, nullptr, false);
    if (!value.is_array())
        return json::array();
    json out = json::array();
    for (const auto &item : value)
        if (item.is_string())
            out.push_back(item);
    return out;
}

} // namespace

std::optional<std::int64_t> organizationOf(Connection &db, std::int64_t userId)
{
    // No ORDER BY, so a user with several memberships gets whichever row the database returns
    // first.
    auto st = db.query("SELECT organization_id FROM organization_members WHERE user_id = ?", userId);
    if (st.step())
        return st.int64(0);
    return std::nullopt;
}

std::int64_t addFaq(Connection &db, Owner owner, const NewFaq &faq, std::int64_t now)
{
    json keywords = json::array();
    for (const auto &k : faq.keywords)
        keywords.push_back(k);
    // The answers column always starts as an empty JSON object, and keywords are stored as JSON
    // array text.
    db.exec("INSERT INTO faq_templates (tenant_id, user_id, question, answer_template, answers, keywords, category,"
            " created_at, updated_at, enabled, usage_count, source) VALUES (?, ?, ?, ?, '{}', ?, ?, ?, ?, ?, ?, ?)",
            owner.tenantId, owner.userId, faq.question, faq.answer, keywords.dump(), faq.category, now, now,
            faq.enabled, faq.usageCount, faq.source);
    return db.lastInsertId();
}

bool hasFaq(Connection &db, Owner owner, const std::string &question)
{
    // Compares normalised text in C++ against every FAQ the user has in this tenant, so the cost
    // grows with that count. Organization-shared FAQs are not consulted.
    const std::string wanted = normalisedQuestion(question);
    auto st = db.query("SELECT question FROM faq_templates WHERE user_id = ? AND tenant_id = ?", owner.userId,
                       owner.tenantId);
    while (st.step())
        if (normalisedQuestion(st.text(0)) == wanted)
            return true;
    return false;
}

const char *const kFaqColumns = "f.id, f.question, f.answer_template, f.category, f.keywords, f.enabled, f.usage_count,"
                                " f.organization_id, f.user_id, u.name, f.created_at, f.updated_at, f.last_used_at,"
                                " f.source";

json faqJson(const Statement &row, std::int64_t callerUserId)
{
    // A row from another user can only be one shared through the organization, which sets
    // is_organization_shared and the sharer's name.
    const bool own = row.int64(8) == callerUserId;
    json out = {{"id", idText(row.int64(0))},
                {"question", row.text(1)},
                {"answer_template", row.text(2)},
                {"category", row.isNull(3) ? json(nullptr) : json(row.text(3))},
                {"keywords", stringList(row.text(4))},
                {"enabled", row.int64(5) != 0},
                {"usage_count", row.int64(6)},
                {"organization_id", row.isNull(7) ? json(nullptr) : json(idText(row.int64(7)))},
                {"is_organization_shared", !own},
                {"shared_by_name", own ? json(nullptr) : json(row.text(9))},
                {"created_at", isoTime(row.int64(10))},
                {"updated_at", isoTimeOrNull(row.optInt64(11))},
                {"last_used_at", isoTimeOrNull(row.optInt64(12))},
                {"source", row.text(13)}};
    return out;
}

json listFaqs(Connection &db, Owner owner)
{
    const auto org = organizationOf(db, owner.userId);
    // org is bound twice; when the user has no organization, the IS NOT NULL test turns off the
    // shared branch. Sorting on user_id <> caller puts own FAQs (false, 0) before shared ones,
    // each group newest id first.
    auto st = db.query(std::string("SELECT ") + kFaqColumns
                           + " FROM faq_templates f JOIN users u ON u.id = f.user_id"
                             " WHERE (f.user_id = ? AND f.tenant_id = ?)"
                             " OR (? IS NOT NULL AND f.organization_id = ? AND f.user_id <> ?)"
                             " ORDER BY f.user_id <> ?, f.id DESC",
                       owner.userId, owner.tenantId, org, org, owner.userId, owner.userId);
    json out = json::array();
    while (st.step())
        out.push_back(faqJson(st, owner.userId));
    return out;
}

AddedDocument addDocument(Connection &db, Owner owner, const NewDocument &document, std::int64_t now)
{
    // The tidied text is what gets stored as content and what chunks are cut from.
    const std::string text = tidy(document.text);
    // A given summary, even an empty one, is used instead of summarise, and an empty summary is
    // stored as NULL.
    const std::string summary = document.summary ? *document.summary : summarise(text);
    db.exec("INSERT INTO knowledge_documents (tenant_id, user_id, filename, file_type, file_size_bytes,"
            " processing_status, processing_error, document_summary, content, source, enabled, usage_count,"
            " last_used_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            owner.tenantId, owner.userId, document.filename, document.fileType, std::int64_t(document.sizeBytes),
            document.status, document.error, summary.empty() ? std::optional<std::string>() : summary, text,
            document.source, document.enabled, document.usageCount, document.lastUsedAt, now, now);
    AddedDocument added;
    added.id = db.lastInsertId();
    // A document stored with any other status gets no chunks, so search, which also requires
    // completed, never sees it.
    if (document.status != "completed")
        return added;
    const auto chunks = chunkText(text);
    for (std::size_t i = 0; i < chunks.size(); ++i)
        db.exec("INSERT INTO knowledge_chunks (document_id, chunk_index, text) VALUES (?, ?, ?)", added.id,
                std::int64_t(i), chunks[i]);
    added.chunks = int(chunks.size());
    return added;
}

const char *const kDocumentColumns =
    "d.id, d.filename, d.file_type, d.file_size_bytes, d.processing_status, d.processing_error, d.document_summary,"
    " d.created_at, d.updated_at, d.last_used_at, d.usage_count,"
    " (SELECT COUNT(*) FROM knowledge_chunks c WHERE c.document_id = d.id), d.enabled, d.organization_id, d.user_id,"
    " u.name, d.source";

json documentJson(const Statement &row, std::int64_t callerUserId)
{
    const bool own = row.int64(14) == callerUserId;
    return {{"id", idText(row.int64(0))},
            {"filename", row.text(1)},
            {"file_type", row.text(2)},
            {"file_size_bytes", row.int64(3)},
            {"processing_status", row.text(4)},
            {"processing_error", row.isNull(5) ? json(nullptr) : json(row.text(5))},
            {"document_summary", row.isNull(6) ? json(nullptr) : json(row.text(6))},
            {"created_at", isoTime(row.int64(7))},
            {"updated_at", isoTime(row.int64(8))},
            {"last_used_at", isoTimeOrNull(row.optInt64(9))},
            {"usage_count", row.int64(10)},
            {"chunk_count", row.int64(11)},
            {"enabled", row.int64(12) != 0},
            {"shared_with_organization", own && !row.isNull(13)},
            {"is_organization_shared", !own},
            {"shared_by_name", own ? json(nullptr) : json(row.text(15))},
            {"source", row.text(16)}};
}

json listDocuments(Connection &db, Owner owner)
{
    const auto org = organizationOf(db, owner.userId);
    // Own documents come first, then shared ones, each group newest by created_at and then id.
    auto st = db.query(std::string("SELECT ") + kDocumentColumns
                           + " FROM knowledge_documents d JOIN users u ON u.id = d.user_id"
                             " WHERE (d.user_id = ? AND d.tenant_id = ?)"
                             " OR (? IS NOT NULL AND d.organization_id = ? AND d.user_id <> ?)"
                             " ORDER BY d.user_id <> ?, d.created_at DESC, d.id DESC",
                       owner.userId, owner.tenantId, org, org, owner.userId, owner.userId);
    json out = json::array();
    while (st.step())
        out.push_back(documentJson(st, owner.userId));
    return out;
}

std::optional<json> findDocument(Connection &db, Owner owner, std::int64_t id)
{
    const auto org = organizationOf(db, owner.userId);
    auto st = db.query(std::string("SELECT ") + kDocumentColumns
                           + " FROM knowledge_documents d JOIN users u ON u.id = d.user_id WHERE d.id = ?"
                             " AND ((d.user_id = ? AND d.tenant_id = ?) OR (? IS NOT NULL AND d.organization_id = ?))",
                       id, owner.userId, owner.tenantId, org, org);
    if (!st.step())
        return std::nullopt;
    return documentJson(st, owner.userId);
}

namespace {

// The distinct words of a query with at least three letters, at most 16.
std::vector<std::string> queryWords(const std::string &query)
{
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        // Trigram search needs three characters (UTF-8 letters count as one each).
        std::size_t letters = 0;
        // Letters are counted as the bytes that are not UTF-8 continuation bytes. "øl" is three
        // bytes but only two letters, so it is dropped.
        for (unsigned char c : word)
            if ((c & 0xC0) != 0x80)
                ++letters;
        // Duplicates, and any word past the sixteenth, are ignored.
        if (letters >= 3 && std::find(words.begin(), words.end(), word) == words.end() && words.size() < 16)
            words.push_back(word);
        word.clear();
    };
    for (unsigned char c : query) {
        // Every byte from 0x80 up counts as a word character, so UTF-8 letters stay inside words.
        // Anything else, such as an apostrophe or hyphen, splits words.
        if (std::isalnum(c) || c >= 0x80)
            word.push_back(char(c));
        else
            flush();
    }
    flush();
    // Little words match nearly every text and only cost time; kept when they are all there is.
    std::vector<std::string> telling;
    for (const auto &w : words)
        if (!isStopWord(w))
            telling.push_back(w);
    return telling.empty() ? words : telling;
}

} // namespace

std::string matchExpression(const std::string &query)
{
    std::string expression;
    // Terms are ORed, so a match needs any one word: "faktura, levering" becomes "faktura" OR
    // "levering". A query with no usable word gives an empty expression.
    for (const auto &w : queryWords(query)) {
        if (!expression.empty())
            expression += " OR ";
        expression += '"' + w + '"';  // only letters and digits: no quote to double
    }
    return expression;
}

json search(Connection &db, Owner owner, const std::string &query, const std::string &scope, std::size_t limit)
{
    const std::string expression = matchExpression(query);
    const std::vector<std::string> words = queryWords(query);
    json out = json::array();
    // With no usable word, no query is run and the result is an empty array.
    if (expression.empty())
        return out;
    const auto org = organizationOf(db, owner.userId);
    std::vector<std::pair<double, json>> found;
    // Each list is ranked first among the best candidates of the whole index, which is
    // quick; when too few of those are the caller's, among all matches.
    constexpr std::int64_t kCandidates = 400;
    // The first pass takes only the 400 best-ranked index rows before the owner filter; the second
    // has no LIMIT and ranks every match.
    const auto candidates = [&](const char *fts, bool all) {
        return all ? std::string("SELECT rowid, rank FROM ") + fts + " WHERE " + fts + " MATCH ?"
                   : std::string("SELECT rowid, rank FROM ") + fts + " WHERE " + fts + " MATCH ? ORDER BY rank LIMIT "
                + std::to_string(kCandidates);
    };
    if (scope == "all" || scope == "faq") {
        std::vector<std::pair<double, json>> faqs;
        // The full pass runs only when the first gave fewer than limit rows, and its rows replace
        // the first pass's.
        for (const bool all : {false, true}) {
            faqs.clear();
            auto st = db.query("SELECT f.id, f.question, m.rank, f.answer_template FROM ("
                                   + candidates("faq_templates_fts", all)
                                   + ") m JOIN faq_templates f ON f.id = m.rowid WHERE f.enabled = 1"
                                     " AND ((f.user_id = ? AND f.tenant_id = ?) OR (? IS NOT NULL AND f.organization_id = ?))"
                                     " ORDER BY m.rank LIMIT ?",
                               expression, owner.userId, owner.tenantId, org, org, std::int64_t(limit));
            // The rank is the index's bm25 value, lower for better matches. Result ids get a faq-
            // or chunk- prefix so the two kinds cannot collide.
            while (st.step()) {
                const std::string id = idText(st.int64(0));
                faqs.push_back({st.real(2),
                                {{"id", "faq-" + id},
                                 {"type", "faq"},
                                 {"title", st.text(1)},
                                 {"snippet", snippetAround(st.text(3), words)},
                                 {"sourceName", st.text(1)},
                                 {"sourceId", id},
                                 {"metadata", {{"faq_template_id", id}}}}});
            }
            if (faqs.size() >= limit)
                break;
        }
        std::move(faqs.begin(), faqs.end(), std::back_inserter(found));
    }
    // Both "documents" and "knowledge" select the chunk list; any other scope except "all" leaves
    // found empty.
    if (scope == "all" || scope == "documents" || scope == "knowledge") {
        std::vector<std::pair<double, json>> chunks;
        for (const bool all : {false, true}) {
            chunks.clear();
            auto st = db.query("SELECT c.id, c.chunk_index, d.id, d.filename, c.text, m.rank FROM ("
                                   + candidates("knowledge_chunks_fts", all)
                                   + ") m JOIN knowledge_chunks c ON c.id = m.rowid"
                                     " JOIN knowledge_documents d ON d.id = c.document_id"
                                     " WHERE d.enabled = 1 AND d.processing_status = 'completed'"
                                     " AND ((d.user_id = ? AND d.tenant_id = ?) OR (? IS NOT NULL AND d.organization_id = ?))"
                                     " ORDER BY m.rank LIMIT ?",
                               expression, owner.userId, owner.tenantId, org, org, std::int64_t(limit));
            while (st.step()) {
                const std::string documentId = idText(st.int64(2));
                chunks.push_back({st.real(5),
                                  {{"id", "chunk-" + idText(st.int64(0))},
                                   {"type", "document"},
                                   {"title", st.text(3)},
                                   {"snippet", snippetAround(st.text(4), words)},
                                   {"sourceName", st.text(3)},
                                   {"sourceId", documentId},
                                   {"metadata", {{"document_id", documentId}, {"chunk_index", st.int64(1)}}}}});
            }
            if (chunks.size() >= limit)
                break;
        }
        std::move(chunks.begin(), chunks.end(), std::back_inserter(found));
    }
    // bm25 is lower for better matches; both lists are on comparable scales.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // FAQs and chunks are merged by raw rank and cut to limit, and the stable sort keeps FAQs
    // ahead on ties. The score is the negated rank to three decimals, so rank -4.2317 becomes
    // 4.232.
    for (std::size_t i = 0; i < found.size() && i < limit; ++i) {
        found[i].second["score"] = std::round(-found[i].first * 1000) / 1000;
        out.push_back(std::move(found[i].second));
    }
    return out;
}

std::optional<Passage> bestPassage(Connection &db, Owner owner, const std::string &text)
{
    std::vector<std::string> words;
    // Skips a keyword that has no usable three-letter word (matchExpression is empty) or holds a
    // double quote, because keywords go into the expression as they are. At most five are kept.
    for (auto &word : keywordsOf(text, 8)) {
        if (matchExpression(word).empty() || word.find('"') != std::string::npos)
            continue;
        words.push_back(std::move(word));
        if (words.size() == 5)
            break;
    }
    // A single word is not searched at all.
    if (words.size() < 2)
        return std::nullopt;
    // Any two of the words together: one shared word is too weak a sign.
    std::string expression;
    // Five words give ten pairs of the form ("a" AND "b") OR ("a" AND "c") and so on.
    for (std::size_t a = 0; a < words.size(); ++a)
        for (std::size_t b = a + 1; b < words.size(); ++b)
            expression += std::string(expression.empty() ? "" : " OR ") + "(\"" + words[a] + "\" AND \"" + words[b]
                + "\")";
    const auto org = organizationOf(db, owner.userId);
    // Mailbox documents are left out, and only the single best bm25 chunk is returned.
    auto st = db.query("SELECT d.id, c.id, c.text FROM knowledge_chunks_fts"
                       " JOIN knowledge_chunks c ON c.id = knowledge_chunks_fts.rowid"
                       " JOIN knowledge_documents d ON d.id = c.document_id"
                       " WHERE knowledge_chunks_fts MATCH ? AND d.enabled = 1 AND d.processing_status = 'completed'"
                       " AND d.source <> 'mailbox'"
                       " AND ((d.user_id = ? AND d.tenant_id = ?) OR (? IS NOT NULL AND d.organization_id = ?))"
                       " ORDER BY bm25(knowledge_chunks_fts) LIMIT 1",
                       expression, owner.userId, owner.tenantId, org, org);
    if (!st.step())
        return std::nullopt;
    return Passage{st.int64(0), st.int64(1), st.text(2)};
}

void countFaqUse(Connection &db, Owner owner, std::int64_t faqId, std::int64_t now)
{
    const auto org = organizationOf(db, owner.userId);
    // Only a FAQ visible to the caller is counted. An unknown or foreign id updates nothing, and
    // no error is raised.
    db.exec("UPDATE faq_templates SET usage_count = usage_count + 1, last_used_at = ? WHERE id = ?"
            " AND ((user_id = ? AND tenant_id = ?) OR (? IS NOT NULL AND organization_id = ?))",
            now, faqId, owner.userId, owner.tenantId, org, org);
}

void countDocumentUse(Connection &db, Owner owner, std::int64_t documentId, std::int64_t now)
{
    const auto org = organizationOf(db, owner.userId);
    // Same visibility rule as for FAQs; a document outside it is left unchanged.
    db.exec("UPDATE knowledge_documents SET usage_count = usage_count + 1, last_used_at = ? WHERE id = ?"
            " AND ((user_id = ? AND tenant_id = ?) OR (? IS NOT NULL AND organization_id = ?))",
            now, documentId, owner.userId, owner.tenantId, org, org);
}

} // namespace velko::knowledge
