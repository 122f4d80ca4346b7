// The user's calendar as the client's day views read it. The service holds no provider
// calendar of its own: each connected mailbox stands for its account's primary calendar,
// and its events are the meeting invitations that arrived there (unless declined) and
// the bookings the user accepted from suggestions.

#include "http.h"
#include "mail/store.h"
#include "routes/routes.h"
#include "server.h"

#include <set>

namespace velko {

namespace {

mail::Owner ownerOf(Request &req) { return {req.user().tenantId, req.user().userId}; }

struct Calendar {
    std::int64_t integrationId = 0;
    std::string provider;
    std::string id;  // the account's address, as providers name a primary calendar
    std::string name;
};

std::vector<Calendar> calendarsOf(Connection &db, const mail::Owner &me)
{
    std::vector<Calendar> out;
    auto st = db.query("SELECT id, integration_type, email, COALESCE(NULLIF(display_name, ''), email) FROM integrations"
                       " WHERE user_id = ? AND tenant_id = ? AND integration_type IN ('outlook', 'gmail')"
                       " ORDER BY id",
                       me.userId, me.tenantId);
    while (st.step())
        out.push_back({st.int64(0), st.text(1), st.text(2), st.text(3)});
    return out;
}

std::set<std::string> commaList(const std::optional<std::string> &text)
{
    std::set<std::string> out;
    if (!text)
        return out;
    std::size_t start = 0;
    while (start <= text->size()) {
        const auto end = std::min(text->find(',', start), text->size());
        if (end > start)
            out.insert(text->substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::int64_t timeQuery(Request &req, const char *name)
{
    const auto text = req.query(name);
    if (!text)
        throw HttpError(422, std::string("Query '") + name + "' is required");
    const auto time = parseIsoTime(*text);
    if (!time)
        throw HttpError(422, std::string("Query '") + name + "' must be an ISO date-time");
    return *time;
}

Response connected(Request &req)
{
    json out = json::array();
    for (const Calendar &c : calendarsOf(req.db(), ownerOf(req)))
        out.push_back({{"id", c.id}, {"provider", c.provider}, {"name", c.name}, {"isPrimary", true}});
    return Response::json(out);
}

Response events(Request &req)
{
    const auto me = ownerOf(req);
    const std::int64_t from = timeQuery(req, "start");
    const std::int64_t to = timeQuery(req, "end");
    if (to < from)
        throw HttpError(422, "Query 'end' must not be before 'start'");
    const auto providers = commaList(req.query("providers"));
    const auto calendarIds = commaList(req.query("calendar_ids"));
    Connection &db = req.db();
    const std::vector<Calendar> calendars = calendarsOf(db, me);
    if (calendars.empty())
        return Response::json(json::array());
    // Bookings and mail whose account is gone land in the first calendar.
    const auto calendarOf = [&](std::optional<std::int64_t> integrationId) -> const Calendar & {
        for (const Calendar &c : calendars)
            if (integrationId && c.integrationId == *integrationId)
                return c;
        return calendars.front();
    };
    const auto wanted = [&](const Calendar &c) {
        return (providers.empty() || providers.count(c.provider)) && (calendarIds.empty() || calendarIds.count(c.id));
    };
    std::vector<std::pair<std::int64_t, json>> found;
    const auto add = [&](const Calendar &c, std::string id, std::string title, std::int64_t start, std::int64_t end,
                         std::string location, json attendees, std::string description) {
        if (!wanted(c))
            return;
        found.emplace_back(start, json{{"id", std::move(id)},
                                       {"title", std::move(title)},
                                       {"start", isoTime(start)},
                                       {"end", isoTime(end)},
                                       {"allDay", false},
                                       {"provider", c.provider},
                                       {"calendarId", c.id},
                                       {"location", std::move(location)},
                                       {"attendees", std::move(attendees)},
                                       {"description", std::move(description)},
                                       {"htmlLink", ""}});
    };
    // An event on the day: it starts by the day's end and ends after its start (one
    // without length counts when it starts within the day).
    {
        auto st = db.query("SELECT id, integration_id, subject, meeting_start, COALESCE(meeting_end, meeting_start),"
                           " COALESCE(meeting_location, ''), from_email, to_emails, snippet FROM emails"
                           " WHERE user_id = ? AND tenant_id = ? AND message_type = 'meetingRequest'"
                           " AND folder <> 'trash' AND meeting_start IS NOT NULL"
                           " AND COALESCE(meeting_response_status, '') <> 'declined'"
                           " AND meeting_start <= ? AND (COALESCE(meeting_end, meeting_start) > ? OR meeting_start >= ?)",
                           me.userId, me.tenantId, to, from, from);
        while (st.step()) {
            json attendees = json::array({st.text(6)});
            const json recipients = json::parse(st.text(7), nullptr, false);
            if (recipients.is_array())
                for (const auto &address : recipients)
                    attendees.push_back(address);
            add(calendarOf(st.optInt64(1)), "meeting-" + idText(st.int64(0)), st.text(2), st.int64(3), st.int64(4),
                st.text(5), attendees, st.text(8));
        }
    }
    {
        auto st = db.query("SELECT b.id, e.integration_id, b.title, b.start_time, b.end_time, COALESCE(b.location, ''),"
                           " b.attendees FROM calendar_bookings b LEFT JOIN emails e ON e.id = b.email_id"
                           " WHERE b.user_id = ? AND b.tenant_id = ?"
                           " AND b.start_time <= ? AND (b.end_time > ? OR b.start_time >= ?)",
                           me.userId, me.tenantId, to, from, from);
        while (st.step()) {
            json attendees = json::parse(st.text(6), nullptr, false);
            add(calendarOf(st.optInt64(1)), "booking-" + idText(st.int64(0)), st.text(2), st.int64(3), st.int64(4),
                st.text(5), attendees.is_array() ? attendees : json::array(), "");
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    json out = json::array();
    for (auto &[start, event] : found)
        out.push_back(std::move(event));
    return Response::json(out);
}

} // namespace

void registerCalendarRoutes(Server &server)
{
    server.route(Method::Get, "/calendar/connected", Access::User, connected);
    server.route(Method::Get, "/calendar/events", Access::User, events);
}

} // namespace velko
