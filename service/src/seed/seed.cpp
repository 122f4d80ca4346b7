/*
 * Fills an empty database with the demo account and its data. Seed JSON files are compiled in and
 * looked up by name. `seedDemo` does nothing when an account already exists for the demo address.
 * Otherwise it runs every area seeder in a fixed order inside one transaction, with one shared
 * `SeedContext`.
 */
#include "seed/seed.h"

#include "auth/accounts.h"
#include "embedded.h"
#include "log.h"
#include "options.h"

#include <stdexcept>

namespace velko {

// The lookup is a linear scan of the embedded files, comparing full names. Parsing does not throw.
// A parse failure yields a discarded value, which is turned into a `runtime_error` naming the
// file.
json seedFile(std::string_view name)
{
    for (const auto &file : embeddedFiles()) {
        if (file.name == name) {
            auto value = json::parse(file.content, nullptr, false);
            if (value.is_discarded())
                throw std::runtime_error(std::string(name) + " is not valid JSON");
            return value;
        }
    }
    throw std::runtime_error(std::string(name) + " is not bundled");
}

void seedDemo(Database &database, const Options &options, std::int64_t now)
{
    const json data = seedFile("seed/demo.json");
    auto db = database.lease();
    // The address is normalised the same way account creation does it, so a second start finds the
    // existing account and does not seed again.
    if (accounts::findByEmail(*db, accounts::normaliseEmail(options.demoEmail))) {
        log::info("demo data already present");
        return;
    }
    // Tenant and user ids start at 0. `seedDemoAccount` must run first, because every later seeder
    // writes rows under those ids.
    SeedContext context{*db, options, now, 0, 0, data};
    // The commit happens only after the last seeder, so an exception from any area never reaches
    // `commit`.
    Transaction tx(*db);
    seedDemoAccount(context);
    seedDemoNotifications(context);
    seedDemoTaskRules(context);
    // Mail is seeded before drafts, tasks and deals, because those seeders look up the
    // synchronised emails by sender.
    seedDemoMail(context);
    seedDemoDrafts(context);
    seedDemoTasks(context);
    seedDemoDeals(context);
    seedDemoCalendar(context);
    seedDemoOrganization(context);
    seedDemoKnowledge(context);
    tx.commit();
    log::info("demo data loaded for tenant " + idText(context.tenantId));
}

} // namespace velko
