/*
 * Parses, stores and hands out test fault rules. parseFaultRule turns a JSON body into a FaultRule
 * or throws HttpError(422). FaultSwitch keeps the rules in one vector behind one mutex. For each
 * request, take matches the method and path against the rules with the glob in pathMatches, counts
 * the first match as used, and drops it when its count runs out. toJson renders a rule for
 * listing, and malform cuts a body short for rules that ask for invalid JSON.
 */
#include "faults.h"

#include "http.h"

namespace velko {

nlohmann::json FaultRule::toJson() const
{
    nlohmann::json j = {{"id", idText(id)}, {"path", pathPattern}, {"remaining", remaining}};
    if (!method.empty())
        j["method"] = method;
    // detail is listed only when a status or a stream error would send it; otherwise it is never
    // shown to anyone.
    if (status || errorAfterLines)
        j["detail"] = detail;
    if (status)
        j["status"] = *status;
    if (errorAfterLines)
        j["error_after_lines"] = *errorAfterLines;
    if (stall.count() > 0)
        j["stall_ms"] = stall.count();
    if (cutAfterLines)
        j["cut_after_lines"] = *cutAfterLines;
    if (malformed)
        j["malformed"] = true;
    return j;
}

FaultRule parseFaultRule(const nlohmann::json &body)
{
    rejectUnknownFields(body, {"path", "method", "count", "status", "detail", "stall_ms", "cut_after_lines",
                               "error_after_lines", "malformed"});
    FaultRule rule;
    rule.pathPattern = requireString(body, "path", 500);
    if (!rule.pathPattern.starts_with("/"))
        throw HttpError(422, "Field 'path' must start with '/'");
    // Patterns may be written relative to the API base like the client's paths.
    if (rule.pathPattern != "/api" && !rule.pathPattern.starts_with("/api/"))
        rule.pathPattern = "/api" + rule.pathPattern;
    if (auto method = optionalString(body, "method", 10)) {
        rule.method = *method;
        // take compares methods exactly, so "post" is stored as "POST" here.
        for (auto &c : rule.method)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    // Missing or null gives nullopt. A non-integer, or a value outside [min, max], gives 422. The
    // range is checked on the 64-bit value before narrowing to int, so a huge number cannot wrap
    // into range.
    auto integer = [&](const char *field, int min, int max) -> std::optional<int> {
        auto it = body.find(field);
        if (it == body.end() || it->is_null())
            return std::nullopt;
        if (!it->is_number_integer() || it->get<std::int64_t>() < min || it->get<std::int64_t>() > max)
            throw HttpError(422, std::string("Field '") + field + "' must be a whole number from "
                                     + std::to_string(min) + " to " + std::to_string(max));
        return it->get<int>();
    };
    // Without a count, a rule fires once. A count of 0 is rejected rather than read as "never".
    rule.remaining = integer("count", 1, 1'000'000).value_or(1);
    rule.status = integer("status", 100, 599);
    if (auto detail = optionalString(body, "detail", 2000))
        rule.detail = *detail;
    rule.stall = std::chrono::milliseconds(integer("stall_ms", 0, 600'000).value_or(0));
    rule.cutAfterLines = integer("cut_after_lines", 0, 1'000'000);
    rule.errorAfterLines = integer("error_after_lines", 0, 1'000'000);
    rule.malformed = optionalBool(body, "malformed").value_or(false);
    // A rule has to do something. {"path": "/x", "stall_ms": 0} alone is rejected.
    if (!rule.status && rule.stall.count() == 0 && !rule.cutAfterLines && !rule.errorAfterLines && !rule.malformed)
        throw HttpError(422, "A fault needs one of 'status', 'stall_ms', 'cut_after_lines', 'error_after_lines'"
                             " or 'malformed'");
    return rule;
}

bool pathMatches(std::string_view pattern, std::string_view path)
{
    // Iterative glob with backtracking to the last '*'.
    std::size_t p = 0, s = 0, star = std::string_view::npos, mark = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = s;
        } else if (p < pattern.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::int64_t FaultSwitch::add(FaultRule rule)
{
    std::lock_guard lock(m_mutex);
    // Ids come from a counter that clear does not reset, so an id is never handed out twice.
    rule.id = m_nextId++;
    m_rules.push_back(std::move(rule));
    return m_rules.back().id;
}

void FaultSwitch::clear()
{
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

std::vector<FaultRule> FaultSwitch::list() const
{
    std::lock_guard lock(m_mutex);
    return m_rules;
}

// Rules are tried in the order they were added, and the first match wins. The copy is taken before
// the decrement, so the caller sees the count before this use. Erasing and then returning at once
// keeps the invalidated iterator unused.
std::optional<FaultRule> FaultSwitch::take(std::string_view method, std::string_view path)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if ((!it->method.empty() && it->method != method) || !pathMatches(it->pathPattern, path))
            continue;
        FaultRule hit = *it;
        if (--it->remaining <= 0)
            m_rules.erase(it);
        return hit;
    }
    return std::nullopt;
}

// A body under two bytes gets a fixed unterminated prefix. Otherwise the first half is returned: a
// 10-byte body yields its first 5 bytes.
std::string malform(std::string_view body)
{
    if (body.size() < 2)
        return "{\"detail\": ";
    return std::string(body.substr(0, body.size() / 2));
}

} // namespace velko
