#pragma once

#include "http.h"

#include <cstdint>

namespace velko {

class Database;
struct Options;

// What every area's seeder gets: the connection (inside the seed transaction),
// the demo account, the area's section of seed/demo.json and the size option.
struct SeedContext {
    Connection &db;
    const Options &options;
    std::int64_t now = 0;
    std::int64_t tenantId = 0;
    std::int64_t userId = 0;
    const json &data;  // the whole demo.json
};

// Loads the demo account and its data unless the demo address already has an
// account. All areas land in one transaction.
void seedDemo(Database &database, const Options &options, std::int64_t now);

// Area seeders, called in this order by seedDemo.
void seedDemoAccount(SeedContext &context);  // sets tenantId and userId
void seedDemoNotifications(SeedContext &context);
void seedDemoTaskRules(SeedContext &context);  // the task-extraction rules, applied when the mail comes in
void seedDemoMail(SeedContext &context);  // the connected mailbox, its mail and first synchronisation
void seedDemoDrafts(SeedContext &context);  // the trained writing style and the FAQ entries
void seedDemoTasks(SeedContext &context);  // tasks from the demo mail, deals and their activities
void seedDemoDeals(SeedContext &context);  // the pipeline: organization, deals in every stage, mail that moves them
void seedDemoCalendar(SeedContext &context);  // events around now, a second calendar, booking links and bookings
void seedDemoOrganization(SeedContext &context);  // a colleague in the firm's organization (made unless there)
void seedDemoKnowledge(SeedContext &context);  // FAQ entries, documents, shared entries, answered mails

// A compiled-in seed file (seed/<name>.json) as JSON.
json seedFile(std::string_view name);

} // namespace velko
