#pragma once

// Knowledge from the user's own mailbox: the customers' questions the user answered
// in sent mail become FAQ entries, and the conversations a searchable "Mailbox …"
// document.

#include "knowledge/store.h"

#include <optional>
#include <string>
#include <vector>

namespace velko::knowledge {

struct Mailbox {
    std::int64_t integrationId = 0;
    std::string provider;  // gmail, outlook, imap
    std::string address;
};

// The caller's connected mailbox of that provider; none when not connected.
std::optional<Mailbox> connectedMailbox(Connection &db, Owner owner, const std::string &provider);

struct AnsweredQuestion {
    std::int64_t incomingId = 0;
    std::string subject;
    std::string question;  // the customer's question sentence
    std::string answer;    // the user's reply, without greeting, quote and sign-off
};

struct MailboxScan {
    int emailsScanned = 0;   // sent mails looked at
    int threadsFound = 0;    // of those, replies to a customer's mail
    std::vector<AnsweredQuestion> answered;
};

// Looks at the newest `numEmails` sent mails of the mailbox.
MailboxScan scanMailbox(Connection &db, Owner owner, const Mailbox &mailbox, int numEmails);

struct MailboxDocument {
    std::int64_t documentId = 0;
    int emailsIncluded = 0;
    int chunks = 0;
};

// Makes the newest `numEmails` mails of the mailbox (junk and trash aside) one
// searchable "Mailbox – <address>" document, replacing the one an earlier run made.
// Call inside a transaction.
MailboxDocument storeMailboxDocument(Connection &db, Owner owner, const Mailbox &mailbox, int numEmails,
                                     std::int64_t now);

// The user's own words of a reply: greeting, quoted mail and sign-off left out.
std::string ownReplyText(const std::string &body);
// The first question the text asks ("...?"), quoted lines left out; empty when none.
std::string firstQuestion(const std::string &body);

} // namespace velko::knowledge
