#pragma once

// The test-only fault switch: makes the next N requests to a path pattern misbehave
// so the client's failure handling can be exercised against a real service.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velko {

struct FaultRule {
    std::int64_t id = 0;
    std::string method;        // empty: any method
    std::string pathPattern;   // full path; '*' matches any run of characters
    int remaining = 1;
    std::optional<int> status; // answer this status with {"detail": ...} instead of the route
    std::string detail = "Injected fault";
    std::chrono::milliseconds stall{0};  // wait this long before answering
    std::optional<int> cutAfterLines;    // an event stream stops after this many data lines
    std::optional<int> errorAfterLines;  // an event stream fails with {"error": detail} after this many
    bool malformed = false;              // the body is cut short so it is not valid JSON

    [[nodiscard]] nlohmann::json toJson() const;
};

// Parses the body of POST /api/__admin/faults; throws HttpError(422) when invalid.
FaultRule parseFaultRule(const nlohmann::json &body);

bool pathMatches(std::string_view pattern, std::string_view path);

class FaultSwitch {
public:
    std::int64_t add(FaultRule rule);
    void clear();
    [[nodiscard]] std::vector<FaultRule> list() const;
    // The first armed rule for this request, counted as used.
    std::optional<FaultRule> take(std::string_view method, std::string_view path);

private:
    mutable std::mutex m_mutex;
    std::vector<FaultRule> m_rules;
    std::int64_t m_nextId = 1;
};

// "{"a": 1, "b"..." → a prefix that no JSON parser accepts.
std::string malform(std::string_view body);

} // namespace velko
