/*
 * Seeds task-extraction rules, tasks and deals from `seed/tasks.json`, plus generated tasks for
 * load runs. Listed tasks and deals link to the newest incoming email from a given address. For
 * that reason `seedDemoTasks` must run after the mail has been synchronised. Deals are kept in a
 * map from their key to their row id, so that activities can name their deal. The generated tasks
 * spread status, priority, category and due date deterministically over `n`.
 */
#include "options.h"
#include "seed/seed.h"
#include "tasks/rules.h"
#include "tasks/store.h"

#include <array>
#include <map>

namespace velko {

namespace {

constexpr std::int64_t kDay = 24 * 3600;

// Pads to two digits: 7 gives "07" and 12 gives "12".
std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A due date `days` from now: a plain date, or that date at an hour (UTC, or the
// wall-clock hour with the given offset). The date part is always the intended day.
std::optional<std::string> dueFrom(const json &due, std::int64_t now)
{
    // A missing or non-object `due` means no due date, which is stored as NULL.
    if (!due.is_object())
        return std::nullopt;
    // The date is the first ten characters of the ISO timestamp `days` days from now. A missing
    // `days` means today.
    const std::string date = isoTime(now + due.value("days", 0) * kDay).substr(0, 10);
    if (!due.contains("hour"))
        return date;
    const std::string time = twoDigits(due.value("hour", 0)) + ":" + twoDigits(due.value("minute", 0)) + ":00";
    // For example, {"days": 2, "hour": 9} gives "<date>T09:00:00Z", and adding "offset": "+01:00"
    // gives "<date>T09:00:00+01:00". A missing minute is 00.
    return date + "T" + time + (due.contains("offset") ? due.value("offset", "") : std::string("Z"));
}

// The newest incoming mail from that address.
std::optional<std::int64_t> mailFrom(Connection &db, const SeedContext &c, const std::string &address)
{
    auto st = db.query("SELECT id FROM emails WHERE user_id = ? AND from_email = ? AND direction = 'incoming'"
                       " ORDER BY received_at DESC LIMIT 1",
                       c.userId, address);
    // No incoming mail from that address yields no id, and the caller then treats the task or deal
    // as not linked to mail.
    if (!st.step())
        return std::nullopt;
    return st.int64(0);
}

void insertTask(SeedContext &c, const json &item, std::int64_t createdAt)
{
    Connection &db = c.db;
    std::optional<std::int64_t> emailId;
    std::optional<std::string> subject, from;
    // Subject and sender are copied from the email only when an email was actually found.
    // Otherwise both stay NULL.
    if (item.contains("from")) {
        emailId = mailFrom(db, c, item["from"].get<std::string>());
        if (emailId) {
            auto st = db.query("SELECT subject, from_name FROM emails WHERE id = ?", *emailId);
            st.step();
            subject = st.text(0);
            from = st.text(1);
        }
    }
    const std::string description = item.at("description").get<std::string>();
    const std::string status = item.value("status", "pending");
    std::optional<std::int64_t> completedAt;
    // A completed task defaults to one day ago and is placed one hour before that day boundary.
    // `completed_days_ago` = 3 gives `now - 3 days - 1 hour`.
    if (status == "completed")
        completedAt = c.now - item.value("completed_days_ago", 1) * kDay - 3600;
    // `emailId` is bound twice: once as the task's email, and once in the subquery that takes the
    // integration from that email. When there is no email, both become NULL. `updated_at` is the
    // completion time for completed tasks and the creation time otherwise.
    db.exec("INSERT INTO tasks (tenant_id, user_id, email_id, integration_id, title, description, due_date, priority,"
            " status, source, category, tags, source_email_subject, source_email_from, created_at, updated_at,"
            " completed_at) SELECT ?, ?, ?, (SELECT integration_id FROM emails WHERE id = ?), ?, ?, ?, ?, ?, ?, ?, ?,"
            " ?, ?, ?, ?, ?",
            c.tenantId, c.userId, emailId, emailId, tasks::deriveTitle(description), description,
            dueFrom(item.value("due", json()), c.now), item.value("priority", "medium"), status,
            emailId ? "email" : "manual", item.value("category", "other"), item.value("tags", json::array()).dump(),
            subject, from, createdAt, completedAt.value_or(createdAt), completedAt);
}

// Thousands of tasks for the benchmarks: every status, priority and category, due
// dates from a month ago to two months ahead, a tenth without a date.
void insertGenerated(SeedContext &c)
{
    static const std::array<const char *, 5> priorities = {"urgent", "high", "medium", "low", "normal"};
    static const std::array<const char *, 8> verbs = {"Send tilbud til", "Ring til", "Følg op hos", "Bestil materialer til",
                                                      "Book besigtigelse hos", "Svar", "Betal faktura fra",
                                                      "Gennemgå tegninger for"};
    static const std::array<const char *, 8> whom = {"familien Jensen", "Aarhus Boligselskab", "Nordisk Trælast",
                                                     "Lene Bach", "Tilst Skole", "Hansen Byg", "Karin Poulsen",
                                                     "Jysk Tagteknik"};
    // The case number is `1000 + n`. All generated tasks are created 40 days back.
    for (int n = 1; n <= c.options.seedSize; ++n) {
        // `k` mixes `n` so that neighbouring tasks differ. For n = 1, k = 7919: verbs[7919 % 8 =
        // 7], whom[989 % 8 = 5], due 7919 % 90 - 30 = 59 days ahead, and completion 7919 % 12 = 11
        // days ago.
        const int k = n * 7919;
        // Per ten tasks, the last digit of n decides the status. 0 gives suggested, 1 to 3 give
        // completed, and 4 to 9 give pending. Tasks ending in 5 also get no due date.
        const std::string status = n % 10 == 0 ? "suggested" : n % 10 < 4 ? "completed" : "pending";
        const bool undated = n % 10 == 5;
        // `k % 90 - 30` lies in -30..59, so due dates run from 30 days ago to 59 days ahead.
        const std::string due = isoTime(c.now + std::int64_t(k % 90 - 30) * kDay).substr(0, 10);
        const std::string description = std::string(verbs[std::size_t(k) % verbs.size()]) + " "
            + whom[std::size_t(k / 8) % whom.size()] + " (sag " + std::to_string(1000 + n) + ")";
        const auto completedAt = status == "completed" ? std::optional<std::int64_t>(c.now - (k % 12) * kDay)
                                                       : std::nullopt;
        // Priority cycles with n over the five values, so n = 1 is "high". Every sixth task
        // carries the "vigtigt" tag.
        c.db.exec("INSERT INTO tasks (tenant_id, user_id, title, description, due_date, priority, status, source,"
                  " category, tags, created_at, updated_at, completed_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'manual', ?, ?,"
                  " ?, ?, ?)",
                  c.tenantId, c.userId, description, description,
                  undated ? std::nullopt : std::optional<std::string>(due), priorities[std::size_t(n) % priorities.size()],
                  status, tasks::kCategories[std::size_t(k) % tasks::kCategories.size()],
                  n % 6 == 0 ? "[\"vigtigt\"]" : "[]", c.now - 40 * kDay, c.now - 40 * kDay, completedAt);
    }
}

} // namespace

// Rule bodies pass through the same parser as API requests. Each rule is stored with its name,
// type, config, priority override, tag and enabled flag, dated 20 days back.
void seedDemoTaskRules(SeedContext &c)
{
    const json data = seedFile("seed/tasks.json");
    for (const auto &item : data.at("rules")) {
        const auto rule = tasks::ruleFromBody(item);
        c.db.exec("INSERT INTO task_extraction_rules (tenant_id, user_id, rule_name, rule_type, rule_config,"
                  " priority_override, auto_tag, enabled, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  c.tenantId, c.userId, rule.name, rule.type, rule.config.dump(), rule.priorityOverride, rule.autoTag,
                  rule.enabled, c.now - 20 * kDay, c.now - 20 * kDay);
    }
}

void seedDemoTasks(SeedContext &c)
{
    const json data = seedFile("seed/tasks.json");
    // The increment happens before each insert, so the first task is dated 14 days minus one hour
    // ago, and each later task is one hour newer.
    std::int64_t createdAt = c.now - 14 * kDay;
    for (const auto &item : data.at("tasks"))
        insertTask(c, item, createdAt += 3600);

    // Plain deal rows the activities hang on; the mail's suggestion of the same deal
    // counts as accepted, so accepting it cannot make a second one.
    std::map<std::string, std::int64_t> deals;
    for (const auto &deal : data.at("deals")) {
        const std::string title = deal.at("title").get<std::string>();
        const std::string address = deal.at("customer_email").get<std::string>();
        const auto emailId = mailFrom(c.db, c, address);
        c.db.exec("INSERT INTO deals (tenant_id, user_id, email_id, title, value, currency, stage, customer_name,"
                  " customer_email, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'DKK', ?, ?, ?, ?, ?)",
                  c.tenantId, c.userId, emailId, title, deal.at("value").get<double>(),
                  deal.at("stage").get<std::string>(), deal.at("customer_name").get<std::string>(), address,
                  c.now - 21 * kDay, c.now - 2 * kDay);
        // Keyed by the JSON `key`. A later deal with the same key replaces the earlier id in the
        // map.
        deals[deal.at("key").get<std::string>()] = c.db.lastInsertId();
        // Only pending deal suggestions of this user whose data title equals the deal title are
        // affected.
        c.db.exec("UPDATE email_suggestions SET status = 'accepted', resolved_at = ? WHERE user_id = ? AND kind = 'deal'"
                  " AND status = 'pending' AND json_extract(data, '$.title') = ?",
                  c.now - 21 * kDay, c.userId, title);
    }
    for (const auto &item : data.at("activities")) {
        const std::string status = item.value("status", "pending");
        const auto completedAt = status == "completed"
            ? std::optional<std::int64_t>(c.now - item.value("completed_days_ago", 1) * kDay)
            : std::nullopt;
        c.db.exec("INSERT INTO deal_activities (tenant_id, user_id, deal_id, title, description, activity_type,"
                  " due_date, status, completed_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  c.tenantId, c.userId, deals.at(item.at("deal").get<std::string>()), item.at("title").get<std::string>(),
                  item.value("description", ""), item.at("type").get<std::string>(),
                  dueFrom(item.value("due", json()), c.now), status, completedAt, c.now - 20 * kDay,
                  completedAt.value_or(c.now - 20 * kDay));
    }
    insertGenerated(c);
}

} // namespace velko
