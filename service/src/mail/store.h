#pragma once

// Writing mail into a user's mailbox and reading it back in the shapes the client
// reads. Used by the demo seed, the synchronisation job, sending and the routes.

#include "http.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velko::mail {

struct Owner {
    std::int64_t tenantId = 0;
    std::int64_t userId = 0;
};

struct NewAttachment {
    std::string filename;
    std::string contentType;
    std::string content;  // bytes
    std::string summary;
    bool isInline = false;
};

struct NewSuggestion {
    std::string kind;  // task, deal, booking
    json data;
};

struct NewEmail {
    std::optional<std::int64_t> integrationId;
    std::string provider = "outlook";
    std::string sourceEmail;           // the mailbox's own address
    std::string threadKey;             // conversation id; empty: a thread of its own
    std::string messageId;             // unique within the mailbox
    std::optional<std::string> inReplyTo;
    std::string folder = "inbox";
    std::optional<std::int64_t> folderId;
    std::string direction = "incoming";
    std::string subject;
    std::string fromEmail;
    std::string fromName;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string bodyHtml;
    std::string bodyText;
    std::int64_t receivedAt = 0;
    bool isRead = false;
    bool isStarred = false;
    bool isReplied = false;
    bool requiresResponse = false;
    bool hasDraft = false;
    std::string priorityLevel = "medium";
    double priorityScore = 0.5;
    std::optional<std::string> category;
    std::optional<std::string> summary;
    std::optional<std::string> language;
    std::string messageType = "email";
    std::optional<std::string> meetingEventId;
    std::optional<std::int64_t> meetingStart;
    std::optional<std::int64_t> meetingEnd;
    std::optional<std::string> meetingLocation;
    std::optional<std::string> meetingResponseStatus;
    std::vector<std::string> labels;
    std::vector<std::string> tags;
    std::vector<NewAttachment> attachments;
    // Tasks come from `suggestions` of kind "task"; with this set (imported mail) an
    // incoming mail's text is read for one too. Either only while the user's task
    // extraction is on.
    std::vector<NewSuggestion> suggestions;
    bool readForTasks = false;
};

// System folders of a mailbox by type (inbox, sent, drafts, archive, trash, junk),
// created when missing.
std::map<std::string, std::int64_t> ensureSystemFolders(Connection &db, Owner owner, std::int64_t integrationId,
                                                        const std::string &provider);
std::int64_t ensureCustomFolder(Connection &db, Owner owner, std::int64_t integrationId, const std::string &provider,
                                const std::string &name);

// Stores the mail unless the mailbox already has its message id; the new row's id.
std::optional<std::int64_t> insert(Connection &db, Owner owner, const NewEmail &email, std::int64_t now);

// The first words of a body, quoted replies and signatures left out.
std::string snippetOf(std::string_view text, std::size_t maxLength = 160);
// Tags dropped, entities decoded, whitespace collapsed.
std::string htmlToText(std::string_view html);

// The columns listItem() and detail() read, in order; select them with this text.
extern const char *const kEmailColumns;
// One mail as the inbox list reads it. `includeSnippet` adds the preview line.
json listItem(Connection &db, const Statement &row, bool includeSnippet);
// The whole mail as the reading pane reads it.
json detail(Connection &db, const Statement &row);

// 404 unless the mail belongs to the caller; answers the id.
std::int64_t requireOwned(Connection &db, Owner owner, std::int64_t emailId);

// A mail the user sends from one of their connected mailboxes.
struct Outgoing {
    std::optional<std::string> fromEmail;  // the mailbox to send from; empty: the first one
    std::vector<std::string> to;           // normalised addresses, at least one
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string text;
    bool isHtml = false;
    std::string threadKey;                 // the conversation a reply belongs to
    std::optional<std::string> inReplyTo;  // the message id answered
    std::string uniqueTag;                 // tells apart equal mails sent in the same second
    std::vector<NewAttachment> attachments;
};

struct SentMail {
    std::int64_t id = 0;
    std::string messageId;
    std::size_t recipients = 0;
};

// Files the mail in the mailbox's sent folder and queues it in the outbox, inside
// the caller's transaction. 409 without a (matching) mailbox, or when the same mail
// was just sent.
SentMail sendFromMailbox(Connection &db, Owner owner, const Outgoing &mail, std::int64_t now);

} // namespace velko::mail
