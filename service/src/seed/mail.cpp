/*
 * Records a connected mailbox for the demo user, dated thirty days before `now`, and then runs one
 * mail synchronisation for it right away, so its mail is in the database when seeding ends.
 */
#include "mail/sync.h"
#include "options.h"
#include "seed/seed.h"

namespace velko {

void seedDemoMail(SeedContext &context)
{
    const json &mailbox = context.data.at("mailbox");
    const std::int64_t connectedAt = context.now - 30 * 24 * 3600;
    context.db.exec("INSERT INTO integrations (tenant_id, user_id, integration_type, email, display_name, created_at)"
                    " VALUES (?, ?, 'outlook', ?, ?, ?)",
                    context.tenantId, context.userId, mailbox.at("address").get<std::string>(),
                    mailbox.at("display_name").get<std::string>(), connectedAt);
    // Read straight after the insert, because the synchronisation needs this row's id.
    const auto integrationId = context.db.lastInsertId();
    // The first synchronisation already ran: the inbox has mail from the first start.
    mail::sync::runNow(context.db, context.options, {context.tenantId, context.userId}, integrationId, context.now);
}

} // namespace velko
