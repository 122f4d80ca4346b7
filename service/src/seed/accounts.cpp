/*
 * Creates the demo account from the seed data's "account" object and the configured demo e-mail
 * and password, and stores the new tenant and user ids in the context. It then fills in the
 * tenant's company fields and copies each entry of the optional "settings" object into
 * user_settings.
 */
#include "auth/accounts.h"
#include "auth/crypto.h"
#include "options.h"
#include "seed/seed.h"

namespace velko {

void seedDemoAccount(SeedContext &context)
{
    const json &account = context.data.at("account");
    const json &tenant = account.at("tenant");
    accounts::NewAccount demo;
    demo.email = accounts::normaliseEmail(context.options.demoEmail);
    demo.name = account.at("name").get<std::string>();
    demo.tenantName = tenant.at("name").get<std::string>();
    demo.language = account.value("language", "da");
    demo.termsVersion = account.value("terms_version", "1.0");
    // Only the hash, made with the configured cost, goes into the new account.
    demo.passwordHash = crypto::hashPassword(context.options.demoPassword, context.options.passwordCost);
    // Created a month ago, as an account that has been in use for a while.
    const auto ids = accounts::create(context.db, context.now - 30 * 24 * 3600, demo);
    // The calendar, deals, drafts and knowledge seeders below use these two ids as the owner of
    // everything they insert.
    context.tenantId = ids.tenantId;
    context.userId = ids.userId;

    // company_name falls back to the tenant name when the seed data gives none.
    context.db.exec("UPDATE tenants SET company_name = ?, industry_category = ?, industry_detection_source = ?"
                    " WHERE id = ?",
                    tenant.value("company_name", demo.tenantName), optionalString(tenant, "industry_category"),
                    optionalString(tenant, "industry_detection_source"), ids.tenantId);
    const json settings = account.value("settings", json::object());
    // Each setting is stored under its key as its JSON text, so object and array values keep their
    // structure; a missing "settings" object inserts no rows.
    for (const auto &[kind, value] : settings.items()) {
        context.db.exec("INSERT INTO user_settings (tenant_id, user_id, kind, value, updated_at) VALUES (?, ?, ?, ?, ?)",
                        ids.tenantId, ids.userId, kind, value.dump(), context.now);
    }
}

} // namespace velko
