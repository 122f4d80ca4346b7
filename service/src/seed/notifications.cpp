/*
 * Adds the demo user's notifications. First come the listed entries from the `notifications`
 * section, each dated from its `minutes_ago`. Then `seedSize` generated reminders follow, built
 * from one template whose `{n}` placeholders get a running number.
 */
#include "options.h"
#include "routes/notifications.h"
#include "seed/seed.h"

namespace velko {

namespace {

// Replaces every `{n}` in the text with `n`. The search resumes just past the inserted number. For
// example, "Reminder {n} of {n}" with n = 12 gives "Reminder 12 of 12". Text without the
// placeholder comes back unchanged.
std::string fill(std::string text, int n)
{
    const std::string number = std::to_string(n);
    for (auto at = text.find("{n}"); at != std::string::npos; at = text.find("{n}", at + number.size()))
        text.replace(at, 3, number);
    return text;
}

} // namespace

void seedDemoNotifications(SeedContext &context)
{
    for (const auto &item : context.data.at("notifications")) {
        // The optional fields default to an empty body, empty data and unread. The timestamp is
        // `now - minutes_ago * 60`.
        notifications::add(context.db, context.tenantId, context.userId, item.at("notification_type").get<std::string>(),
                           item.at("title").get<std::string>(), item.value("body", ""),
                           item.value("data", json::object()), context.now - item.at("minutes_ago").get<int>() * 60,
                           item.value("read", false));
    }
    // Older, read reminders for paging and load runs (--seed-size).
    const json &generated = context.data.at("generated_notification");
    // With `seedSize` 0 nothing is generated. Each reminder is ten minutes older than the one
    // before, starting a week back: n = 1 lands 7 days and 10 minutes ago, n = 2 lands 7 days and
    // 20 minutes ago. All of them are marked read.
    for (int n = 1; n <= context.options.seedSize; ++n) {
        notifications::add(context.db, context.tenantId, context.userId,
                           generated.at("notification_type").get<std::string>(),
                           fill(generated.at("title").get<std::string>(), n),
                           fill(generated.at("body").get<std::string>(), n), json::object(),
                           context.now - 7 * 24 * 3600 - n * 600, true);
    }
}

} // namespace velko
