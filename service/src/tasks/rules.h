#pragma once

// The user's task-extraction rules: reading them from a request, and deciding what
// they do to a task read out of a mail. Subject patterns are the user's own regular
// expressions, so they run under PCRE2 with match and depth limits: a pattern that
// backtracks without end gives up (and does not match) instead of hanging a worker.

#include "http.h"
#include "textcase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velko::tasks {

// The categories an extracted task carries and a category rule names.
extern const std::vector<std::string> kCategories;
bool isCategory(std::string_view text);

// Longest subject pattern, in characters.
constexpr std::size_t kMaxPatternLength = 200;

// A compiled subject pattern. Empty (no-match) when the text does not compile.
class SubjectPattern {
public:
    // Throws HttpError 422 with the compiler's message when the pattern is longer
    // than kMaxPatternLength characters or is not a valid expression.
    static SubjectPattern compile(const std::string &pattern);
    // True when it matches somewhere in `subject`; false too when the match gave up
    // at its limits or the subject is not UTF-8.
    [[nodiscard]] bool matches(std::string_view subject) const;
    // What the last matches() call ran into, for tests: "match", "nomatch", "limit".
    [[nodiscard]] const std::string &lastOutcome() const { return m_lastOutcome; }

private:
    struct Code;
    std::shared_ptr<Code> m_code;
    mutable std::string m_lastOutcome;
};

struct Rule {
    std::int64_t id = 0;
    std::string name;
    std::string type;  // sender, keyword, category, subject_pattern
    json config;       // only the field of its type
    std::optional<std::string> priorityOverride;
    std::optional<std::string> autoTag;
    bool enabled = true;
    std::optional<SubjectPattern> pattern;  // compiled, for subject_pattern rules
};

// What a rule is matched against: the mail a task came from and the task.
struct MailFacts {
    std::string fromEmail;
    std::string fromName;
    std::string subject;
    std::string text;      // body text (the start is enough)
    std::string category;  // the task's category
    std::string taskText;  // the task's description
};

// Reads and checks a rule body (create and replace): 422 naming the field at fault.
Rule ruleFromBody(const json &body);
json ruleJson(const Rule &rule, std::int64_t createdAt, std::int64_t updatedAt);

// The enabled rules of a user, in the order they were made.
std::vector<Rule> enabledRules(Connection &db, std::int64_t userId, std::int64_t tenantId);
bool ruleMatches(const Rule &rule, const MailFacts &facts);

struct RuleEffect {
    std::optional<std::string> priority;  // from the first matching rule that sets one
    std::vector<std::string> tags;        // every matching rule's tag, once each
};
RuleEffect applyRules(const std::vector<Rule> &rules, const MailFacts &facts);

// "HASTER" and "Haster" find "haster".
using velko::foldCase;

} // namespace velko::tasks
