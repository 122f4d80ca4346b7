#pragma once

// The knowledge base in the database: FAQ entries, documents with their chunks, and
// the search over both. Every read names the caller; entries a colleague shared with
// the caller's organization are readable, never writable.

#include "db/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velko::knowledge {

using json = nlohmann::json;

struct Owner {
    std::int64_t tenantId = 0;
    std::int64_t userId = 0;
};

// The caller's organization, when the account belongs to one.
std::optional<std::int64_t> organizationOf(Connection &db, std::int64_t userId);

// ---- FAQ entries ----------------------------------------------------------------

struct NewFaq {
    std::string question;
    std::string answer;
    std::optional<std::string> category;
    std::vector<std::string> keywords;
    std::string source = "manual";  // manual, upload, mailbox
    bool enabled = true;
    int usageCount = 0;
};

std::int64_t addFaq(Connection &db, Owner owner, const NewFaq &faq, std::int64_t now);
// True when the caller already has an entry with this question (case and spacing aside).
bool hasFaq(Connection &db, Owner owner, const std::string &question);

// The columns faqJson() reads; `f` is faq_templates, `u` the owner's users row.
extern const char *const kFaqColumns;
json faqJson(const Statement &row, std::int64_t callerUserId);
// The caller's own entries, then those colleagues shared with the organization.
json listFaqs(Connection &db, Owner owner);

// ---- Documents --------------------------------------------------------------------

struct NewDocument {
    std::string filename;
    std::string fileType;
    std::uint64_t sizeBytes = 0;
    std::string text;
    std::string source = "upload";  // upload, mailbox
    std::string status = "completed";
    std::optional<std::string> error;
    bool enabled = true;
    int usageCount = 0;
    std::optional<std::int64_t> lastUsedAt;
    std::optional<std::string> summary;  // else made from the text
};

struct AddedDocument {
    std::int64_t id = 0;
    int chunks = 0;
};

// Stores the document with its chunks (when completed) and summary.
AddedDocument addDocument(Connection &db, Owner owner, const NewDocument &document, std::int64_t now);

extern const char *const kDocumentColumns;
json documentJson(const Statement &row, std::int64_t callerUserId);
json listDocuments(Connection &db, Owner owner);
// A document the caller may read (own or shared with the caller's organization).
std::optional<json> findDocument(Connection &db, Owner owner, std::int64_t id);

// ---- Search -------------------------------------------------------------------------

// Enabled FAQ entries and chunks of enabled, processed documents the caller may read
// that match the words of `query`, best first. `scope`: all, faq or documents.
json search(Connection &db, Owner owner, const std::string &query, const std::string &scope, std::size_t limit);

struct Passage {
    std::int64_t documentId = 0;
    std::int64_t chunkId = 0;
    std::string text;
};

// The chunk of the caller's enabled documents that best shares at least two of the
// telling words of `text` (a mail); none when no chunk does. The mailbox document is
// left out: it holds the very mails being answered.
std::optional<Passage> bestPassage(Connection &db, Owner owner, const std::string &text);

// Counts one use of an FAQ entry or a document the caller may read.
void countFaqUse(Connection &db, Owner owner, std::int64_t faqId, std::int64_t now);
void countDocumentUse(Connection &db, Owner owner, std::int64_t documentId, std::int64_t now);

// The FTS5 expression for the words of a query: every word of three or more
// characters as a quoted string, joined by OR; empty when there is none. User text
// never reaches the query syntax.
std::string matchExpression(const std::string &query);

} // namespace velko::knowledge
