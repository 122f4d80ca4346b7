#pragma once

// The demo firm's mailbox, written from templates: customers asking for quotes,
// site visits, suppliers' invoices and order confirmations, newsletters, meeting
// invitations, colleagues, and a little spam. The same input always gives the same
// mail; times are counted back from `now` so the mailbox always looks current.

#include "mail/store.h"

#include <cstdint>
#include <string>

namespace velko::mail {

struct MailboxSpec {
    Owner owner;
    std::int64_t integrationId = 0;
    std::string provider = "outlook";
    std::string address;    // the mailbox's own address
    std::string ownerName;  // whose mailbox it is
    int extra = 0;          // further generated, older mails (benchmarks)
};

struct FillResult {
    int inserted = 0;  // new mails
    int total = 0;     // mails the template set holds for this mailbox
};

FillResult fillDemoMailbox(Connection &db, const MailboxSpec &spec, std::int64_t now);

// The people of the demo mailbox as contacts of the owner (relationship records).
void addDemoContacts(Connection &db, Owner owner, std::int64_t now);

} // namespace velko::mail
