/*
 * Request accessors, Response builders and the helpers that routes share for validating JSON
 * fields, formatting times and encoding text. A Request parses its JSON body lazily and caches it.
 * It leases a database connection on the first db() call and keeps it. Bad path ids become 404 and
 * bad query values become 422, both by throwing HttpError. The field helpers follow one pattern:
 * missing or null means absent, a wrong type or length means 422, and each required variant wraps
 * its optional one.
 */
#include "http.h"

#include "server.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace velko {

const std::string Request::kEmpty;

Request::Request(Server &server, std::string method, std::string path)
    : m_server(server), m_method(std::move(method)), m_path(std::move(path))
{
}

// An index past the route's placeholders throws logic_error, not HttpError, because it is a
// mismatch between route and handler rather than a client error.
const std::string &Request::param(std::size_t index) const
{
    if (index >= params.size())
        throw std::logic_error("route has no placeholder " + std::to_string(index));
    return params[index];
}

// The whole text must parse as a positive int64. "12abc", "0", "-3" and an overflowing number all
// give 404, the same answer as a missing record.
std::int64_t Request::idParam(std::size_t index) const
{
    const std::string &text = param(index);
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size() || id <= 0)
        throw HttpError(404, "Not found");
    return id;
}

std::optional<std::string> Request::query(std::string_view name) const
{
    auto it = queryItems.find(std::string(name));
    if (it == queryItems.end())
        return std::nullopt;
    return it->second;
}

// Absent or empty gives the fallback. Only "true", "1", "false" and "0" are accepted, so "yes"
// gives 422.
bool Request::queryFlag(std::string_view name, bool fallback) const
{
    const auto value = query(name);
    if (!value || value->empty())
        return fallback;
    if (*value == "true" || *value == "1")
        return true;
    if (*value == "false" || *value == "0")
        return false;
    throw HttpError(422, "Query parameter '" + std::string(name) + "' must be true or false");
}

// Absent gives the fallback unchecked. A present value must parse completely and lie in [min,
// max]: "10x", or 0 with min 1, gives 422.
std::int64_t Request::queryInt(std::string_view name, std::int64_t fallback, std::int64_t min,
                               std::int64_t max) const
{
    auto text = query(name);
    if (!text)
        return fallback;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size() || value < min || value > max)
        throw HttpError(422, "Query parameter '" + std::string(name) + "' must be a whole number from "
                                 + std::to_string(min) + " to " + std::to_string(max));
    return value;
}

// A case-insensitive linear scan that returns the first match. An absent header and an empty one
// both come back as "".
std::string Request::header(std::string_view name) const
{
    for (const auto &[key, value] : headers) {
        if (key.size() == name.size()
            && std::equal(key.begin(), key.end(), name.begin(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return value;
    }
    return {};
}

// The body is parsed without exceptions and cached in m_json only on success, so later calls reuse
// it. A failed parse is redone, and throws again, on each call. A blank body and broken JSON give
// 400. Valid JSON that is not an object gives 422.
const json &Request::json() const
{
    if (!m_json) {
        if (m_body->find_first_not_of(" \t\r\n") == std::string::npos)
            throw HttpError(400, "Request body must be a JSON object");
        auto parsed = nlohmann::json::parse(*m_body, nullptr, false);
        if (parsed.is_discarded())
            throw HttpError(400, "Malformed JSON in request body");
        if (!parsed.is_object())
            throw HttpError(422, "Request body must be a JSON object");
        m_json = std::move(parsed);
    }
    return *m_json;
}

// A blank body is cached as {} before json() runs, so json() returns that cache, and later json()
// calls return {} as well.
const nlohmann::json &Request::jsonOrEmpty() const
{
    if (!m_json && m_body->find_first_not_of(" \t\r\n") == std::string::npos)
        m_json = nlohmann::json::object();
    return json();
}

const Identity &Request::user() const
{
    if (!m_identity)
        throw HttpError(401, "Unauthorized");
    return *m_identity;
}

// The lease is taken on the first call and held in m_lease for as long as the Request lives, so
// every db() call in one request uses the same connection.
Connection &Request::db()
{
    if (!m_lease)
        m_lease.emplace(m_server.database().lease());
    return **m_lease;
}

std::string Request::publicBaseUrl() const
{
    // The Host header names the address the caller used; take it only when it is a
    // plain host[:port] so nothing else can be smuggled into addresses we hand out.
    const std::string host = header("Host");
    // Only the character set and the length are checked, and the scheme is always http.
    // "localhost:8080" passes; "a/b" or "a b" falls back to the server's configured base URL.
    const bool plain = !host.empty() && host.size() < 256
        && host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]")
            == std::string::npos;
    if (plain)
        return "http://" + host;
    return m_server.baseUrl();
}

Response Response::json(const nlohmann::json &value, int status)
{
    Response r;
    r.status = status;
    // The replace handler puts a replacement character in place of invalid UTF-8 in strings, where
    // the default handler would throw.
    r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

Response Response::error(int status, std::string_view detail)
{
    return json({{"detail", detail}}, status);
}

Response Response::html(std::string page, int status)
{
    Response r;
    r.status = status;
    r.body = std::move(page);
    r.contentType = "text/html; charset=utf-8";
    return r;
}

Response Response::redirect(std::string location, int status)
{
    Response r;
    r.status = status;
    // Redirects and 204 answers carry no body, so the default content type is dropped.
    r.contentType.clear();
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

Response Response::noContent()
{
    Response r;
    r.status = 204;
    r.contentType.clear();
    return r;
}

Response Response::eventStream(std::function<void(EventSink &)> producer)
{
    Response r;
    r.contentType = "text/event-stream";
    // The producer is stored, not run. The body stays empty and the producer writes the events to
    // a sink later.
    r.stream = std::move(producer);
    return r;
}

std::string requireString(const json &body, const char *field, std::size_t maxLength)
{
    auto value = optionalString(body, field, maxLength);
    if (!value)
        throw HttpError(422, std::string("Field '") + field + "' is required");
    return *value;
}

// maxLength counts bytes (std::string::size), not characters, so multi-byte UTF-8 text hits the
// limit sooner.
std::optional<std::string> optionalString(const json &body, const char *field, std::size_t maxLength)
{
    auto it = body.find(field);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw HttpError(422, std::string("Field '") + field + "' must be a string");
    const auto &text = it->get_ref<const std::string &>();
    if (text.size() > maxLength)
        throw HttpError(422, std::string("Field '") + field + "' is too long");
    return text;
}

std::optional<bool> optionalBool(const json &body, const char *field)
{
    auto it = body.find(field);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        throw HttpError(422, std::string("Field '") + field + "' must be true or false");
    return it->get<bool>();
}

bool requireBool(const json &body, const char *field)
{
    auto value = optionalBool(body, field);
    if (!value)
        throw HttpError(422, std::string("Field '") + field + "' is required");
    return *value;
}

// An integer passes as is, zero and negatives included. A string passes only as 1 to 18 ASCII
// digits, so stoll cannot overflow: 19 digits could exceed the int64 maximum. For example, "007"
// gives 7.
std::optional<std::int64_t> idFrom(const json &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (!value.is_string())
        return std::nullopt;
    const auto &text = value.get_ref<const std::string &>();
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(text);
}

// The first key not in allowed, in the object's iteration order, is named in the 422.
void rejectUnknownFields(const json &body, std::initializer_list<std::string_view> allowed)
{
    for (const auto &[key, value] : body.items()) {
        bool known = false;
        for (auto name : allowed)
            known = known || key == name;
        if (!known)
            throw HttpError(422, "Unknown field '" + key + "'");
    }
}

// Whole seconds in UTC with a Z suffix: 0 gives "1970-01-01T00:00:00Z".
std::string isoTime(std::int64_t unixSeconds)
{
    const std::time_t t = std::time_t(unixSeconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

json isoTimeOrNull(const std::optional<std::int64_t> &unixSeconds)
{
    return unixSeconds ? json(isoTime(*unixSeconds)) : json(nullptr);
}

// Accepts a date, optionally followed by 'T' or a space and hh:mm, then optional :ss, optional
// fractional digits, and an optional Z or ±hh:mm. Returns Unix seconds. The offset is subtracted,
// so 12:00 with "+02:00" (offset 7200) becomes 10:00 UTC.
std::optional<std::int64_t> parseIsoTime(std::string_view text)
{
    auto number = [&](std::size_t at, std::size_t length, int &out) {
        if (at + length > text.size())
            return false;
        out = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int year, month, day, hour = 0, minute = 0, second = 0;
    if (!number(0, 4, year) || text.size() < 10 || text[4] != '-' || !number(5, 2, month) || text[7] != '-'
        || !number(8, 2, day) || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    std::size_t at = 10;
    std::int64_t offset = 0;
    if (at < text.size()) {
        if ((text[at] != 'T' && text[at] != ' ') || !number(at + 1, 2, hour) || text.size() < at + 6
            || text[at + 3] != ':' || !number(at + 4, 2, minute) || hour > 23 || minute > 59)
            return std::nullopt;
        // Skips 'T' or the space, hh, ':' and mm.
        at += 6;
        if (at < text.size() && text[at] == ':') {
            if (!number(at + 1, 2, second) || second > 60)
                return std::nullopt;
            at += 3;
        }
        // Fractional digits are skipped, not rounded, so ".999" adds nothing.
        if (at < text.size() && text[at] == '.') {
            ++at;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
                ++at;
        }
        if (at < text.size()) {
            if (text[at] == 'Z' && at + 1 == text.size()) {
                ++at;
            } else if ((text[at] == '+' || text[at] == '-') && text.size() == at + 6 && text[at + 3] == ':') {
                int oh, om;
                if (!number(at + 1, 2, oh) || !number(at + 4, 2, om))
                    return std::nullopt;
                offset = (text[at] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
                at = text.size();
            } else {
                return std::nullopt;
            }
        }
    }
    // Any leftover characters, such as a second offset, reject the whole text.
    if (at != text.size())
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return std::int64_t(timegm(&tm)) - offset;
}

// Keeps letters, digits and "-_.~", and writes every other byte as upper-case %XX: "a b/é" becomes
// "a%20b%2F%C3%A9".
std::string urlEncode(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// All five characters that are special in element text or quoted attribute values are replaced.
std::string htmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

namespace {
// '+' becomes a space. A '%' is decoded only when two hex digits follow it; otherwise it is kept
// as a literal character.
std::string urlDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
                   && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}
} // namespace

// Splits on '&' and skips empty pieces. A key without '=' maps to "", and a repeated key keeps its
// last value: "a=1&&b&a=2" gives {a: "2", b: ""}.
std::map<std::string, std::string> parseFormBody(std::string_view body)
{
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        const auto amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (pair.empty())
            continue;
        const auto eq = pair.find('=');
        fields[urlDecode(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : urlDecode(pair.substr(eq + 1));
    }
    return fields;
}

} // namespace velko

