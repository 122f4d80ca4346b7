/*
 * Puts the demo user into an organization and adds a second account as a member of it, using
 * `seed/knowledge.json` rather than the demo data in the context. If the demo user already belongs
 * to an organization, that one is reused. Otherwise an organization is created with knowledge, FAQ
 * and website sharing enabled, and the demo user is made its owner. The colleague account is then
 * created through the normal account code and joins as a plain member.
 */
#include "auth/accounts.h"
#include "seed/seed.h"

#include <optional>

namespace velko {

void seedDemoOrganization(SeedContext &context)
{
    const json data = seedFile("seed/knowledge.json");
    const json &colleague = data.at("colleague");
    // All rows here are dated thirty days back. The colleague joins one hour after that.
    const std::int64_t since = context.now - 30 * 24 * 3600;
    // The firm's organization when another area made it already, else a new one the
    // demo account owns.
    std::optional<std::int64_t> organizationId;
    {
        auto st = context.db.query("SELECT organization_id FROM organization_members WHERE user_id = ?", context.userId);
        // Only the first membership row returned is used.
        if (st.step())
            organizationId = st.int64(0);
    }
    if (!organizationId) {
        context.db.exec("INSERT INTO organizations (name, settings, created_at) VALUES (?, ?, ?)",
                        data.at("organization").at("name").get<std::string>(),
                        json({{"sharing", {{"knowledge", {{"enabled", true}}}, {"faq", {{"enabled", true}}},
                                           {"website", {{"enabled", true}}}}}})
                            .dump(),
                        since);
        // Read straight after the organization insert, so the owner row points at the new
        // organization.
        organizationId = context.db.lastInsertId();
        context.db.exec("INSERT INTO organization_members (organization_id, tenant_id, user_id, role, joined_at)"
                        " VALUES (?, ?, ?, 'owner', ?)",
                        *organizationId, context.tenantId, context.userId, since);
    }
    // The colleague is an account of its own (its own tenant) that cannot sign in.
    accounts::NewAccount lars;
    lars.email = accounts::normaliseEmail(colleague.at("email").get<std::string>());
    lars.name = colleague.at("name").get<std::string>();
    lars.tenantName = colleague.at("tenant").get<std::string>();
    // The returned ids belong to the colleague's own new tenant and user, not to the demo tenant.
    const auto ids = accounts::create(context.db, since, lars);
    context.db.exec("INSERT INTO organization_members (organization_id, tenant_id, user_id, role, joined_at)"
                    " VALUES (?, ?, ?, 'member', ?)",
                    *organizationId, ids.tenantId, ids.userId, since + 3600);
}

} // namespace velko
