#pragma once

// Stored drafts: the one waiting per mail, and the shape every route answers a draft in.

#include "drafts/writer.h"
#include "mail/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velko::drafts {

struct DraftFields {
    std::string text;
    std::string origin = "generated";  // generated, saved
    std::optional<std::string> action;
    std::optional<std::string> toneProfileId;
    std::optional<std::string> replyLanguage;
    std::string replyMode = "reply";
    std::optional<double> confidence;
    json metadata = json::object();  // tool-usage flags, faq_template_id
    std::optional<std::vector<std::string>> to;
    std::optional<std::vector<std::string>> cc;
    std::optional<std::vector<std::string>> bcc;
    std::optional<std::string> fromEmail;
};

// Writes the mail's waiting draft (made when there is none) inside the caller's
// transaction and marks the mail as having one; answers the draft's id.
std::int64_t saveWaiting(Connection &db, mail::Owner owner, std::int64_t emailId, const DraftFields &fields,
                         std::int64_t now);

// The columns draftJson() reads, in order (drafts aliased d).
extern const char *const kDraftColumns;
// One draft as the client reads it; `withEmail` embeds the mail it answers.
json draftJson(Connection &db, const Statement &row, bool withEmail);
// The mail's waiting draft, or null.
json waitingDraft(Connection &db, mail::Owner owner, std::int64_t emailId);

// The caller's uploads named by the body's `attachment_ids` (a list of ids), as
// attachments of a mail being sent, and marked as sent; 404 for an id that is not
// one of the caller's uploads, 422 for a malformed list.
std::vector<mail::NewAttachment> takeUploads(Connection &db, mail::Owner owner, const json &body, std::int64_t now);

// Clears the mail's draft mark unless another draft is waiting for it.
void refreshDraftMark(Connection &db, mail::Owner owner, std::int64_t emailId);

} // namespace velko::drafts
