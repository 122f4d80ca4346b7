#pragma once

// What route handlers see: a request, a response to build, and errors to throw.
// Deliberately free of the HTTP library so route files compile quickly.

#include "db/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velko {

using json = nlohmann::json;

class Server;
class EventSink;

// One part of a multipart/form-data body.
struct FormPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

// Thrown anywhere inside a handler; answered as {"detail": message} with `status`.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, std::string detail) : std::runtime_error(std::move(detail)), m_status(status) {}
    [[nodiscard]] int status() const { return m_status; }

private:
    int m_status;
};

// Whom an access token belongs to. Every query a handler runs for a signed-in
// caller is limited to this tenant (and usually this user).
struct Identity {
    std::int64_t tenantId = 0;
    std::int64_t userId = 0;
    std::int64_t sessionId = 0;
    std::int64_t familyId = 0;
};

class Request {
public:
    Request(Server &server, std::string method, std::string path);

    [[nodiscard]] const std::string &method() const { return m_method; }
    [[nodiscard]] const std::string &path() const { return m_path; }

    // Value of the i-th {placeholder} of the route pattern.
    [[nodiscard]] const std::string &param(std::size_t index) const;
    // The i-th placeholder as a row id; anything that is not one cannot name a row,
    // so it is answered 404.
    [[nodiscard]] std::int64_t idParam(std::size_t index) const;

    [[nodiscard]] std::optional<std::string> query(std::string_view name) const;
    // An integer query parameter within [min, max]; absent gives `fallback`.
    [[nodiscard]] std::int64_t queryInt(std::string_view name, std::int64_t fallback, std::int64_t min,
                                        std::int64_t max) const;
    // A true/false (or 1/0) query parameter; absent or empty gives `fallback`, anything else
    // is a 422 naming it.
    [[nodiscard]] bool queryFlag(std::string_view name, bool fallback = false) const;
    // Case-insensitive; empty when absent.
    [[nodiscard]] std::string header(std::string_view name) const;

    [[nodiscard]] const std::string &body() const { return *m_body; }
    // The body as a JSON object: 400 when it is not JSON, 422 when not an object.
    [[nodiscard]] const nlohmann::json &json() const;
    // Same, but an empty body reads as {}.
    [[nodiscard]] const nlohmann::json &jsonOrEmpty() const;

    // The signed-in caller (set by the server before a user route runs).
    [[nodiscard]] const Identity &user() const;
    [[nodiscard]] bool signedIn() const { return m_identity.has_value(); }

    Connection &db();
    Server &server() const { return m_server; }

    // Address of this service as the caller reached it, e.g. "http://127.0.0.1:8000".
    [[nodiscard]] std::string publicBaseUrl() const;

    // Filled by the server.
    std::vector<std::string> params;
    std::multimap<std::string, std::string> queryItems;
    std::vector<std::pair<std::string, std::string>> headers;
    const std::string *m_body = &kEmpty;
    std::vector<FormPart> form;  // the parts of a multipart/form-data body (then body() is empty)
    std::optional<Identity> m_identity;

private:
    static const std::string kEmpty;
    Server &m_server;
    std::string m_method;
    std::string m_path;
    mutable std::optional<nlohmann::json> m_json;
    std::optional<DbLease> m_lease;
};

struct Response {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // When set, the answer is an event stream produced by this function (see sse.h).
    std::function<void(EventSink &)> stream;

    static Response json(const nlohmann::json &value, int status = 200);
    static Response error(int status, std::string_view detail);
    static Response html(std::string page, int status = 200);
    static Response redirect(std::string location, int status = 302);
    static Response noContent();
    static Response eventStream(std::function<void(EventSink &)> producer);
};

using Handler = std::function<Response(Request &)>;

// ---- Reading fields of a JSON body; every failure is a 422 naming the field. ----

std::string requireString(const json &body, const char *field, std::size_t maxLength = 1000);
std::optional<std::string> optionalString(const json &body, const char *field, std::size_t maxLength = 1000);
std::optional<bool> optionalBool(const json &body, const char *field);
bool requireBool(const json &body, const char *field);
// An id as a client sends it: a string of digits or a whole number; empty otherwise.
std::optional<std::int64_t> idFrom(const json &value);
// Refuses fields not in `allowed`, so a misspelt field is reported instead of ignored.
void rejectUnknownFields(const json &body, std::initializer_list<std::string_view> allowed);

// Unix seconds as "2026-03-14T09:30:00Z".
std::string isoTime(std::int64_t unixSeconds);
json isoTimeOrNull(const std::optional<std::int64_t> &unixSeconds);
// "2026-03-14T09:30:00Z", with optional fraction and a Z or ±HH:MM offset (none: UTC),
// or a bare date; empty when it is none of these.
std::optional<std::int64_t> parseIsoTime(std::string_view text);
// Row ids travel as strings, as the client stores and echoes them.
inline std::string idText(std::int64_t id) { return std::to_string(id); }

std::string urlEncode(std::string_view text);
std::string htmlEscape(std::string_view text);
// Parses "a=1&b=two" (form bodies); later keys win.
std::map<std::string, std::string> parseFormBody(std::string_view body);

} // namespace velko
