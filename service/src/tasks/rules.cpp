/*
 * Checks user task-extraction rules from request bodies, loads a user's enabled rules from the
 * database and applies them to facts about a mail. ruleFromBody() normalises a body into a Rule,
 * and ruleJson() writes back the same nine fields. Subject patterns are compiled once per Rule
 * with PCRE2, both when a body is read and when stored rules are loaded. Each match runs under
 * fixed match, depth and heap limits. applyRules() walks the rules in order, asking ruleMatches()
 * for each one, and merges the priority and tags of those that match.
 */
#include "tasks/rules.h"

// Must precede the include so the 8-bit, UTF-8 code-unit variants of the PCRE2 functions are the
// ones declared.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace velko::tasks {

namespace {

// Enough for any sensible subject pattern on a subject of a few hundred characters;
// a catastrophic one such as (a+)+$ stops here within milliseconds.
constexpr std::uint32_t kMatchLimit = 100000;
constexpr std::uint32_t kDepthLimit = 2000;
// PCRE2 takes the heap limit in kibibytes, so this allows 1 MiB of backtracking memory per match.
constexpr PCRE2_SIZE kHeapLimitKib = 1024;

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is two bytes but counts
// once.
std::size_t characters(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Strips spaces, tabs and line breaks at both ends, so "  a b \n" gives "a b"; text that is all
// whitespace gives an empty string.
std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Only these values are accepted for rule_type and priority_override.
const char *const kTypes[] = {"sender", "keyword", "category", "subject_pattern"};
const char *const kPriorities[] = {"urgent", "high", "medium", "low"};

} // namespace

const std::vector<std::string> kCategories = {"follow-up", "reply",   "schedule", "review",  "approve",
                                              "meeting",   "payment", "document", "support", "other"};

bool isCategory(std::string_view text)
{
    return std::find(kCategories.begin(), kCategories.end(), text) != kCategories.end();
}

// ---- Subject patterns -------------------------------------------------------------------

struct SubjectPattern::Code {
    // Owns the compiled code and frees it once; SubjectPattern holds it through a shared_ptr, so
    // copies of a Rule share one compilation.
    pcre2_code *code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

SubjectPattern SubjectPattern::compile(const std::string &pattern)
{
    if (pattern.empty())
        throw HttpError(422, "The subject pattern is empty");
    // The limit is in characters, not bytes, so a 200-character pattern in a multi-byte script
    // still passes.
    if (characters(pattern) > kMaxPatternLength)
        throw HttpError(422, "The subject pattern is longer than " + std::to_string(kMaxPatternLength)
                                 + " characters");
    int error = 0;
    PCRE2_SIZE offset = 0;
    // \C could split a character in two; the pattern may not raise the limits.
    pcre2_compile_context *context = pcre2_compile_context_create(nullptr);
    // Four bytes per character is the UTF-8 maximum, so 800 code units covers any pattern that
    // passed the character check.
    pcre2_set_max_pattern_length(context, 4 * kMaxPatternLength);
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C | PCRE2_MATCH_INVALID_UTF, &error,
                                     &offset, context);
    pcre2_compile_context_free(context);
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        // PCRE2 reports the error offset in bytes; counting the characters of the prefix before it
        // gives the position the user sees.
        throw HttpError(422, "The subject pattern is not a valid regular expression: "
                                 + std::string(reinterpret_cast<const char *>(message)) + " (at character "
                                 + std::to_string(characters(std::string_view(pattern).substr(0, offset))) + ")");
    }
    SubjectPattern out;
    out.m_code = std::make_shared<Code>();
    out.m_code->code = code;
    return out;
}

bool SubjectPattern::matches(std::string_view subject) const
{
    if (!m_code) {
        m_lastOutcome = "nomatch";
        return false;
    }
    // A fresh match context per call applies the fixed limits to this match; the match data is
    // sized from the pattern and freed right after.
    pcre2_match_context *context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
    pcre2_set_heap_limit(context, kHeapLimitKib);
    pcre2_match_data *data = pcre2_match_data_create_from_pattern(m_code->code, nullptr);
    const int rc = pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                               data, context);
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    if (rc >= 0) {
        m_lastOutcome = "match";
        return true;
    }
    // Any other negative return code is recorded as "error" and is treated as no match.
    m_lastOutcome = rc == PCRE2_ERROR_NOMATCH ? "nomatch"
        : (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
        ? "limit"
        : "error";
    return false;
}

// ---- Reading rules ------------------------------------------------------------------------

Rule ruleFromBody(const json &body)
{
    // The id and timestamp fields are accepted and ignored, so a body returned by ruleJson() can
    // be sent back unchanged.
    rejectUnknownFields(body, {"id", "rule_name", "rule_type", "rule_config", "priority_override", "auto_tag",
                               "enabled", "created_at", "updated_at"});
    Rule rule;
    rule.name = trimmed(requireString(body, "rule_name", 200));
    if (rule.name.empty())
        throw HttpError(422, "Field 'rule_name' is required");
    rule.type = requireString(body, "rule_type", 40);
    if (std::none_of(std::begin(kTypes), std::end(kTypes), [&](const char *t) { return rule.type == t; }))
        throw HttpError(422, "Field 'rule_type' must be sender, keyword, category or subject_pattern");
    auto it = body.find("rule_config");
    if (it == body.end() || !it->is_object())
        throw HttpError(422, "Field 'rule_config' must be an object");
    const json &config = *it;
    // The config may name any of the four keys, but only the one for the rule's type is read and
    // kept in rule.config.
    rejectUnknownFields(config, {"condition", "keywords", "category", "pattern"});
    if (rule.type == "sender") {
        const auto condition = trimmed(requireString(config, "condition", 320));
        if (condition.empty())
            throw HttpError(422, "Field 'condition' is required for a sender rule");
        rule.config = {{"condition", condition}};
    } else if (rule.type == "keyword") {
        auto list = config.find("keywords");
        if (list == config.end() || !list->is_array())
            throw HttpError(422, "Field 'keywords' must be a list of words");
        json keywords = json::array();
        for (const auto &word : *list) {
            // The 100-character check is made on the raw string before trimming. Blank words are
            // then dropped, and the 1 to 50 count applies to what remains.
            if (!word.is_string() || word.get_ref<const std::string &>().size() > 100)
                throw HttpError(422, "Field 'keywords' must hold words of at most 100 characters");
            auto text = trimmed(word.get<std::string>());
            if (!text.empty())
                keywords.push_back(text);
        }
        if (keywords.empty())
            throw HttpError(422, "A keyword rule needs at least one keyword");
        if (keywords.size() > 50)
            throw HttpError(422, "A keyword rule takes at most 50 keywords");
        rule.config = {{"keywords", keywords}};
    } else if (rule.type == "category") {
        const auto category = requireString(config, "category", 40);
        if (!isCategory(category))
            throw HttpError(422, "Field 'category' must be one of follow-up, reply, schedule, review, approve,"
                                 " meeting, payment, document, support, other");
        rule.config = {{"category", category}};
    } else {
        // The text may be up to four bytes per character here; compile() then enforces the real
        // 200-character limit and checks the syntax.
        const auto pattern = requireString(config, "pattern", 4 * kMaxPatternLength);
        rule.pattern = SubjectPattern::compile(pattern);
        rule.config = {{"pattern", pattern}};
    }
    if (auto priority = optionalString(body, "priority_override", 20)) {
        // An empty string is treated like null and leaves no override, instead of being rejected.
        if (priority->empty())
            priority.reset();
        else if (std::none_of(std::begin(kPriorities), std::end(kPriorities),
                              [&](const char *p) { return *priority == p; }))
            throw HttpError(422, "Field 'priority_override' must be high, medium, low or null");
        rule.priorityOverride = priority;
    }
    if (auto tag = optionalString(body, "auto_tag", 200)) {
        auto text = trimmed(*tag);
        // A single leading '#' is dropped and the rest trimmed again: " # urgent " becomes
        // "urgent". A tag that ends up empty sets nothing.
        if (!text.empty() && text.front() == '#')
            text = trimmed(text.substr(1));
        if (characters(text) > 50)
            throw HttpError(422, "Field 'auto_tag' is longer than 50 characters");
        if (!text.empty())
            rule.autoTag = text;
    }
    rule.enabled = optionalBool(body, "enabled").value_or(true);
    return rule;
}

json ruleJson(const Rule &rule, std::int64_t createdAt, std::int64_t updatedAt)
{
    return {{"id", idText(rule.id)},
            {"rule_name", rule.name},
            {"rule_type", rule.type},
            {"rule_config", rule.config},
            {"priority_override", rule.priorityOverride ? json(*rule.priorityOverride) : json(nullptr)},
            {"auto_tag", rule.autoTag ? json(*rule.autoTag) : json(nullptr)},
            {"enabled", rule.enabled},
            {"created_at", isoTime(createdAt)},
            {"updated_at", isoTime(updatedAt)}};
}

std::vector<Rule> enabledRules(Connection &db, std::int64_t userId, std::int64_t tenantId)
{
    std::vector<Rule> rules;
    auto st = db.query("SELECT id, rule_name, rule_type, rule_config, priority_override, auto_tag FROM"
                       " task_extraction_rules WHERE user_id = ? AND tenant_id = ? AND enabled = 1 ORDER BY id",
                       userId, tenantId);
    while (st.step()) {
        Rule rule;
        rule.id = st.int64(0);
        rule.name = st.text(1);
        rule.type = st.text(2);
        // Parsing without exceptions yields a discarded value for bad JSON, which fails the object
        // check, so that row is skipped.
        rule.config = json::parse(st.text(3), nullptr, false);
        if (!rule.config.is_object())
            continue;
        rule.priorityOverride = st.optText(4);
        rule.autoTag = st.optText(5);
        // A stored pattern that no longer compiles leaves the rule out of the result instead of
        // failing the whole load.
        if (rule.type == "subject_pattern") {
            try {
                rule.pattern = SubjectPattern::compile(rule.config.value("pattern", ""));
            } catch (const HttpError &) {
                continue;  // stored before the checks existed; matches nothing
            }
        }
        // enabled keeps its default of true, which agrees with the query's enabled = 1 filter.
        rules.push_back(std::move(rule));
    }
    return rules;
}

// ---- Matching -----------------------------------------------------------------------------

bool ruleMatches(const Rule &rule, const MailFacts &facts)
{
    if (!rule.enabled)
        return false;
    if (rule.type == "sender") {
        const auto condition = foldCase(rule.config.value("condition", ""));
        const auto address = foldCase(facts.fromEmail);
        if (condition.empty())
            return false;
        // "kp@firm.dk" is that address, "@firm.dk" the whole domain, anything else a
        // part of the address or the name.
        if (condition.front() == '@')
            return address.size() >= condition.size()
                && address.compare(address.size() - condition.size(), condition.size(), condition) == 0;
        if (condition.find('@') != std::string::npos)
            return address == condition;
        return address.find(condition) != std::string::npos
            || foldCase(facts.fromName).find(condition) != std::string::npos;
    }
    if (rule.type == "keyword") {
        // The newline separators keep the end of one field and the start of the next from joining
        // into a false hit.
        const auto haystack = foldCase(facts.subject + "\n" + facts.taskText + "\n" + facts.text);
        for (const auto &word : rule.config.value("keywords", json::array())) {
            if (word.is_string() && !word.get_ref<const std::string &>().empty()
                && haystack.find(foldCase(word.get<std::string>())) != std::string::npos)
                return true;
        }
        return false;
    }
    if (rule.type == "category")
        return !facts.category.empty() && rule.config.value("category", "") == facts.category;
    // A subject_pattern rule without a compiled pattern never matches.
    if (rule.type == "subject_pattern")
        return rule.pattern && rule.pattern->matches(facts.subject);
    return false;
}

// Rules A (no override, tag "x"), B ("high", tag "x") and C ("low", tag "y"), all matching, give
// priority "high" and tags ["x", "y"]. The first override found wins, and tags keep the order they
// were first seen in.
RuleEffect applyRules(const std::vector<Rule> &rules, const MailFacts &facts)
{
    RuleEffect effect;
    for (const auto &rule : rules) {
        if (!ruleMatches(rule, facts))
            continue;
        // A rule without an override leaves the priority to the next one that has one.
        if (!effect.priority && rule.priorityOverride)
            effect.priority = rule.priorityOverride;
        if (rule.autoTag
            && std::find(effect.tags.begin(), effect.tags.end(), *rule.autoTag) == effect.tags.end())
            effect.tags.push_back(*rule.autoTag);
    }
    return effect;
}

} // namespace velko::tasks
