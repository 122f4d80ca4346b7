#pragma once

// Tasks as stored and as the client reads them, the tasks the service reads out of
// mail, and the e-mail assistant's extraction switch.

#include "http.h"
#include "mail/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velko::tasks {

using mail::Owner;

// A completed task leaves the list (counts as archived) this long after completion.
constexpr std::int64_t kArchiveAfterSeconds = 14 * 24 * 3600;

// The columns taskJson() reads, in order, from a query on `tasks t`.
extern const char *const kTaskColumns;
json taskJson(const Statement &row, std::int64_t now);
// The same record written straight onto `out` as JSON text: the list of thousands of
// tasks skips building a JSON tree per row.
void appendTaskJson(std::string &out, const Statement &row, std::int64_t now);

// A title from free text: its first sentence, at most 80 characters, cut at a word
// (then ending in "…").
std::string deriveTitle(std::string_view text);

// One of the ten categories for a task text (payment for an invoice, meeting for a
// meeting, ...); "other" when nothing fits.
std::string categorise(std::string_view text);

// The e-mail assistant's task_extraction.enabled (its older `tasks` object when that
// is absent); on until the user turns it off.
bool extractionEnabled(Connection &db, Owner owner);
void setExtractionEnabled(Connection &db, Owner owner, bool enabled, std::int64_t now);

// A task read out of a mail, before the user's rules.
struct Extracted {
    std::string description;
    std::optional<std::string> dueDate;
    std::string priority = "medium";
    std::optional<std::string> category;  // categorise() when absent
};

// Reads a task out of a mail's text when it asks for something (a question, "kan
// du", "please", a deadline ...); none otherwise.
std::optional<Extracted> readTask(std::string_view subject, std::string_view text, std::int64_t receivedAt);

// Stores tasks read out of a stored mail as "suggested", with the user's rules
// applied (the first matching rule with a priority sets it; every matching rule adds
// its tag). Answers the new task ids.
std::vector<std::int64_t> addExtracted(Connection &db, Owner owner, std::int64_t emailId,
                                       const std::vector<Extracted> &found, std::int64_t now);

} // namespace velko::tasks
