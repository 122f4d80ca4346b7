// The user's calendar: the connected accounts stand for its calendars, and its events
// are those written here (by the user, by guests through booking links, by the seed),
// the meeting invitations that arrived by mail (unless declined) and the bookings the
// user accepted from suggestions in mail. Only events written here can be changed.

#include "calendar/store.h"
#include "http.h"
#include "routes/routes.h"
#include "server.h"

#include <set>

namespace velko {

namespace {

using calendar::Calendar;

// Every query and store call in this file is scoped by both the tenant and the user taken from the
// request.
calendar::Owner ownerOf(Request &req) { return {req.user().tenantId, req.user().userId}; }

// Splits a comma-separated query value into a set, dropping empty pieces and duplicates, so
// "a,,b,a," gives {a, b}. A missing value gives an empty set, which the event listing treats as no
// filter at all.
std::set<std::string> commaList(const std::optional<std::string> &text)
{
    std::set<std::string> out;
    if (!text)
        return out;
    std::size_t start = 0;
    // The bound is "<=" so the piece after the last comma is still read: find returns npos there,
    // end clamps to the size, and start then becomes size + 1, which ends the loop.
    while (start <= text->size()) {
        const auto end = std::min(text->find(',', start), text->size());
        if (end > start)
            out.insert(text->substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Reads a required ISO date-time query parameter and answers 422 if it is absent or cannot be
// parsed.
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

std::int64_t timeField(const json &body, const char *field)
{
    // The raw string is capped at 64 characters before it is parsed.
    const auto time = parseIsoTime(requireString(body, field, 64));
    if (!time)
        throw HttpError(422, std::string("Field '") + field + "' must be an ISO date-time");
    return *time;
}

// Attendees as addresses: plain strings or {"email": ...} records.
std::vector<std::string> attendeesOf(const json &body)
{
    // A missing or null "attendees" gives an empty list, so on update a null value clears the
    // attendees rather than keeping them.
    std::vector<std::string> out;
    if (!body.contains("attendees") || body["attendees"].is_null())
        return out;
    const json &list = body["attendees"];
    if (!list.is_array() || list.size() > 100)
        throw HttpError(422, "Field 'attendees' must be a list of at most 100 addresses");
    for (const auto &entry : list) {
        // A record without "email" yields null, which fails the string check below. Duplicate
        // addresses are kept.
        const json address = entry.is_object() ? entry.value("email", json()) : entry;
        if (!address.is_string() || address.get<std::string>().empty() || address.get<std::string>().size() > 320
            || address.get<std::string>().find('@') == std::string::npos)
            throw HttpError(422, "Field 'attendees' holds an entry that is not an e-mail address");
        out.push_back(address.get<std::string>());
    }
    return out;
}

// Turns an "evt-<n>" id into its row number. Ids from other sources get 409, while a malformed
// number gets 404 as if the event did not exist.
std::int64_t storedId(const std::string &id)
{
    // Only events written here ("evt-<n>") can be changed; invitations belong to their
    // organiser and accepted bookings to the mail they came from.
    if (id.rfind("evt-", 0) != 0)
        throw HttpError(409, "Denne begivenhed kan ikke ændres her");
    const std::string digits = id.substr(4);
    // At most 18 digits always fits in a signed 64-bit value, so stoll cannot overflow. "evt-"
    // with nothing after it is rejected here.
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
        throw HttpError(404, "Event not found");
    return std::stoll(digits);
}

// The one event shape shared by stored events, invitations and bookings. Provider and calendarId
// come from the calendar the row was mapped to, not from the row itself.
json eventJson(const Calendar &c, std::string id, const std::string &title, std::int64_t start, std::int64_t end,
               bool allDay, const std::string &location, json attendees, const std::string &description,
               std::string htmlLink)
{
    return json{{"id", std::move(id)},
                {"title", title},
                {"start", isoTime(start)},
                {"end", isoTime(end)},
                {"allDay", allDay},
                {"provider", c.provider},
                {"calendarId", c.id},
                {"location", location},
                {"attendees", std::move(attendees)},
                {"description", description},
                {"htmlLink", std::move(htmlLink)}};
}

// Lists the user's calendars. Color is left out entirely when it is empty.
Response connected(Request &req)
{
    json out = json::array();
    for (const Calendar &c : calendar::calendarsOf(req.db(), ownerOf(req))) {
        json entry{{"id", c.id}, {"provider", c.provider}, {"name", c.name}, {"isPrimary", c.primary}};
        if (!c.color.empty())
            entry["color"] = c.color;
        out.push_back(std::move(entry));
    }
    return Response::json(out);
}

// Gives one entry per primary calendar, meaning one per connected account. The label says "Google"
// when the provider is "gmail" and "Outlook" for any other provider, followed by the calendar id.
Response integrations(Request &req)
{
    json out = json::array();
    for (const Calendar &c : calendar::calendarsOf(req.db(), ownerOf(req)))
        if (c.primary)
            out.push_back({{"id", idText(c.integrationId)},
                           {"label", std::string(c.provider == "gmail" ? "Google" : "Outlook") + " – " + c.id}});
    return Response::json(out);
}

// Collects events from three tables, each limited to the owner and the requested range. It maps
// every row to a calendar, drops rows outside the provider and calendar filters, and returns the
// merged result ordered by start.
Response events(Request &req)
{
    const auto me = ownerOf(req);
    const std::int64_t from = timeQuery(req, "start");
    const std::int64_t to = timeQuery(req, "end");
    // A range where end equals start is allowed.
    if (to < from)
        throw HttpError(422, "Query 'end' must not be before 'start'");
    const auto providers = commaList(req.query("providers"));
    const auto calendarIds = commaList(req.query("calendar_ids"));
    Connection &db = req.db();
    const std::vector<Calendar> calendars = calendar::calendarsOf(db, me);
    // Returning here also protects calendarOf, which falls back to calendars.front() and needs at
    // least one calendar.
    if (calendars.empty())
        return Response::json(json::array());
    const std::string base = req.publicBaseUrl();
    // Mail whose account is gone lands in the first calendar.
    const auto calendarOf = [&](std::optional<std::int64_t> integrationId,
                                const std::string &calendarId = {}) -> const Calendar & {
        for (const Calendar &c : calendars)
            if (integrationId && c.integrationId == *integrationId && (calendarId.empty() ? c.primary : c.id == calendarId))
                return c;
        return calendars.front();
    };
    // An empty filter set lets every calendar through, and the two filters must both pass.
    const auto wanted = [&](const Calendar &c) {
        return (providers.empty() || providers.count(c.provider)) && (calendarIds.empty() || calendarIds.count(c.id));
    };
    // Each event is paired with its start time so the merged list can be sorted.
    std::vector<std::pair<std::int64_t, json>> found;
    // An event in the range: it starts by the range's end and ends after its start (one
    // without length counts when it starts within the range).
    {
        // For the range 10:00–11:00, an event from 9:00 to 10:00 ends exactly at the range start,
        // so it fails both "end_time > from" and "start_time >= from" and is left out. A
        // zero-length event at 11:00 is kept.
        auto st = db.query("SELECT id, integration_id, calendar_id, title, start_time, end_time, all_day, location,"
                           " attendees, description, public_token FROM calendar_events"
                           " WHERE user_id = ? AND tenant_id = ? AND start_time <= ? AND (end_time > ? OR start_time >= ?)",
                           me.userId, me.tenantId, to, from, from);
        while (st.step()) {
            const Calendar &c = calendarOf(st.int64(1), st.text(2));
            if (!wanted(c))
                continue;
            // With exceptions off, a bad attendees text parses to a non-array value, and that is
            // replaced by an empty list.
            json attendees = json::parse(st.text(8), nullptr, false);
            found.emplace_back(st.int64(4),
                               eventJson(c, "evt-" + idText(st.int64(0)), st.text(3), st.int64(4), st.int64(5),
                                         st.int64(6) != 0, st.text(7), attendees.is_array() ? attendees : json::array(),
                                         st.text(9), base + "/event/" + st.text(10)));
        }
    }
    {
        // Meeting invitations from mail. A missing meeting_end is treated as meeting_start, so
        // such an invitation is a zero-length event.
        auto st = db.query("SELECT id, integration_id, subject, meeting_start, COALESCE(meeting_end, meeting_start),"
                           " COALESCE(meeting_location, ''), from_email, to_emails, snippet FROM emails"
                           " WHERE user_id = ? AND tenant_id = ? AND message_type = 'meetingRequest'"
                           " AND folder <> 'trash' AND meeting_start IS NOT NULL"
                           " AND COALESCE(meeting_response_status, '') <> 'declined'"
                           " AND meeting_start <= ? AND (COALESCE(meeting_end, meeting_start) > ? OR meeting_start >= ?)",
                           me.userId, me.tenantId, to, from, from);
        while (st.step()) {
            // Only the integration id is known for mail, so the invitation goes to that account's
            // primary calendar.
            const Calendar &c = calendarOf(st.optInt64(1));
            if (!wanted(c))
                continue;
            // The sender is listed first, followed by the recipients from the stored JSON list.
            // The mail snippet becomes the description.
            json attendees = json::array({st.text(6)});
            const json recipients = json::parse(st.text(7), nullptr, false);
            if (recipients.is_array())
                for (const auto &address : recipients)
                    attendees.push_back(address);
            found.emplace_back(st.int64(3), eventJson(c, "meeting-" + idText(st.int64(0)), st.text(2), st.int64(3),
                                                      st.int64(4), false, st.text(5), attendees, st.text(8), ""));
        }
    }
    {
        // The LEFT JOIN keeps a booking whose mail no longer exists; its integration id is then
        // null and it lands in the first calendar.
        auto st = db.query("SELECT b.id, e.integration_id, b.title, b.start_time, b.end_time, COALESCE(b.location, ''),"
                           " b.attendees FROM calendar_bookings b LEFT JOIN emails e ON e.id = b.email_id"
                           " WHERE b.user_id = ? AND b.tenant_id = ?"
                           " AND b.start_time <= ? AND (b.end_time > ? OR b.start_time >= ?)",
                           me.userId, me.tenantId, to, from, from);
        while (st.step()) {
            const Calendar &c = calendarOf(st.optInt64(1));
            if (!wanted(c))
                continue;
            json attendees = json::parse(st.text(6), nullptr, false);
            found.emplace_back(st.int64(3), eventJson(c, "booking-" + idText(st.int64(0)), st.text(2), st.int64(3),
                                                      st.int64(4), false, st.text(5),
                                                      attendees.is_array() ? attendees : json::array(), "", ""));
        }
    }
    // The sort is stable, so events with the same start keep their gathering order: stored events,
    // then invitations, then bookings.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    json out = json::array();
    for (auto &[start, event] : found)
        out.push_back(std::move(event));
    return Response::json(out);
}

// Example: a start of 0 and an end of 5,184,000 seconds (60 days) passes, while one second more is
// rejected. An end equal to the start is rejected too.
void checkTimes(const calendar::EventInput &input)
{
    if (input.end <= input.start)
        throw HttpError(422, "Sluttidspunkt skal være efter starttidspunkt");
    if (input.end - input.start > 60LL * 86400)
        throw HttpError(422, "An event lasts at most 60 days");
}

// Creates a stored event. The insert and the attendee notification share one transaction, so if an
// exception is thrown before commit, nothing is stored. Notification is on unless
// send_notifications is false.
Response createEvent(Request &req)
{
    const json &body = req.json();
    rejectUnknownFields(body, {"title", "start", "end", "provider", "calendar_id", "description", "location",
                               "attendees", "all_day", "send_notifications"});
    const auto me = ownerOf(req);
    calendar::EventInput input;
    input.title = requireString(body, "title", 500);
    // A title made only of spaces, tabs or line breaks counts as missing.
    if (input.title.find_first_not_of(" \t\r\n") == std::string::npos)
        throw HttpError(422, "Tilføj en titel til begivenheden");
    input.start = timeField(body, "start");
    input.end = timeField(body, "end");
    input.description = optionalString(body, "description", 10000).value_or("");
    input.location = optionalString(body, "location", 500).value_or("");
    input.attendees = attendeesOf(body);
    input.allDay = optionalBool(body, "all_day").value_or(false);
    checkTimes(input);
    const std::string provider = optionalString(body, "provider", 40).value_or("");
    // When no calendar_id is given, "primary" is what gets passed to resolveCalendar. A failed
    // resolution answers 422.
    const std::string calendarId = optionalString(body, "calendar_id", 320).value_or("primary");
    Connection &db = req.db();
    const auto calendar = calendar::resolveCalendar(calendar::calendarsOf(db, me), provider, calendarId);
    if (!calendar)
        throw HttpError(422, "Ingen kalender forbundet");
    const std::int64_t now = req.server().clock().now();
    Transaction tx(db);
    const std::int64_t id = calendar::createEvent(db, me, *calendar, input, now);
    if (optionalBool(body, "send_notifications").value_or(true))
        calendar::notifyAttendees(db, me, *calendar::findEvent(db, me, id), "REQUEST", now);
    tx.commit();
    return Response::json({{"success", true}, {"id", "evt-" + idText(id)}}, 201);
}

// Partial update: fields absent from the body keep their stored values. all_day cannot be changed
// here, because rejectUnknownFields does not list it.
Response updateEvent(Request &req)
{
    const json &body = req.json();
    rejectUnknownFields(body, {"title", "start", "end", "provider", "calendar_id", "description", "location",
                               "attendees", "send_notifications"});
    const auto me = ownerOf(req);
    const std::int64_t id = storedId(req.param(0));
    Connection &db = req.db();
    Transaction tx(db);
    // The event is read inside the transaction, and its owner is checked there, before anything is
    // written.
    auto event = calendar::findEvent(db, me, id);
    if (!event)
        throw HttpError(404, "Event not found");
    calendar::EventInput &f = event->fields;
    if (body.contains("title")) {
        f.title = requireString(body, "title", 500);
        if (f.title.find_first_not_of(" \t\r\n") == std::string::npos)
            throw HttpError(422, "Tilføj en titel til begivenheden");
    }
    if (body.contains("start"))
        f.start = timeField(body, "start");
    if (body.contains("end"))
        f.end = timeField(body, "end");
    if (auto v = optionalString(body, "description", 10000))
        f.description = *v;
    if (auto v = optionalString(body, "location", 500))
        f.location = *v;
    if (body.contains("attendees"))
        f.attendees = attendeesOf(body);
    // Times are checked after merging. For example, with a stored event at 10:00–11:00, a body
    // holding only start 11:30 is rejected against the stored end.
    checkTimes(f);
    // The calendar the caller names must be the event's own: moving between calendars is
    // not something this call does.
    const std::string calendarId = optionalString(body, "calendar_id", 320).value_or("primary");
    // A mismatched calendar gets the same 404 as an unknown event, so it does not reveal which
    // calendar the event is in.
    if (calendarId != "primary" && calendarId != event->calendarId)
        throw HttpError(404, "Event not found");
    // Every update raises the sequence. The new value is written to the row and carried into the
    // notification through the event.
    ++event->sequence;
    json attendees = json::array();
    for (const auto &a : f.attendees)
        attendees.push_back(a);
    const std::int64_t now = req.server().clock().now();
    db.exec("UPDATE calendar_events SET title = ?, description = ?, location = ?, attendees = ?, start_time = ?,"
            " end_time = ?, sequence = ?, updated_at = ? WHERE id = ?",
            f.title, f.description, f.location, attendees.dump(), f.start, f.end, event->sequence, now, id);
    // Bookings tied to this event take its new times so they stay in step with it.
    db.exec("UPDATE bookings SET scheduled_start = ?, scheduled_end = ? WHERE event_id = ?", f.start, f.end, id);
    if (optionalBool(body, "send_notifications").value_or(true))
        calendar::notifyAttendees(db, me, *event, "REQUEST", now);
    tx.commit();
    return Response::json({{"success", true}});
}

// Deletes a stored event. Notification is skipped only when the query value is exactly "false".
Response deleteEvent(Request &req)
{
    const auto me = ownerOf(req);
    const std::int64_t id = storedId(req.param(0));
    const std::string calendarId = req.query("calendar_id").value_or("primary");
    const bool notify = req.query("send_notifications").value_or("true") != "false";
    Connection &db = req.db();
    Transaction tx(db);
    auto event = calendar::findEvent(db, me, id);
    if (!event || (calendarId != "primary" && calendarId != event->calendarId))
        throw HttpError(404, "Event not found");
    const std::int64_t now = req.server().clock().now();
    // The sequence is raised only when a cancellation is sent. The notice goes out before the row
    // is deleted because it is built from the loaded event.
    if (notify) {
        ++event->sequence;
        calendar::notifyAttendees(db, me, *event, "CANCEL", now);
    }
    // Linked bookings are marked cancelled rather than removed.
    db.exec("UPDATE bookings SET status = 'cancelled' WHERE event_id = ?", id);
    db.exec("DELETE FROM calendar_events WHERE id = ?", id);
    tx.commit();
    return Response::json({{"success", true}});
}

Response suggestTimes(Request &req)
{
    const json &body = req.jsonOrEmpty();
    // An absent or null field gives the fallback. Anything else must be an integer within [min,
    // max]. It is checked as 64-bit first, so a huge value is rejected before it is narrowed to
    // int.
    const auto number = [&](const char *field, int fallback, int min, int max) {
        if (!body.contains(field) || body[field].is_null())
            return fallback;
        if (!body[field].is_number_integer() || body[field].get<std::int64_t>() < min
            || body[field].get<std::int64_t>() > max)
            throw HttpError(422, std::string("Field '") + field + "' is out of range");
        return body[field].get<int>();
    };
    const int duration = number("duration_minutes", 30, 5, 8 * 60);
    const int count = number("num_suggestions", 5, 1, 20);
    const int daysAhead = number("days_ahead", 14, 1, 60);
    const std::int64_t now = req.server().clock().now();
    // Busy time is read for one day beyond the horizon. With 14 days that is 15 × 86400 =
    // 1,296,000 seconds after now.
    const auto busy = calendar::busyBetween(req.db(), ownerOf(req), now, now + std::int64_t(daysAhead + 1) * 86400);
    json out = json::array();
    for (const auto &s : calendar::suggestTimes(busy, now, duration, count, daysAhead, calendar::accountZone()))
        out.push_back({{"start", isoTime(s.start)}, {"end", isoTime(s.end)}, {"reasons", json::array({s.reason})}});
    return Response::json({{"suggestions", out}});
}

// Formats a time in the account's zone as "day/month year kl. HH:MM". For example, a local minute
// of 545 gives "09:05".
std::string localText(std::int64_t utc)
{
    const auto &zone = calendar::accountZone();
    const int minute = zone.localMinute(utc);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", minute / 60, minute % 60);
    const auto day = zone::civilFromDays(zone.localDays(utc));
    return std::to_string(day.day) + "/" + std::to_string(day.month) + " " + std::to_string(day.year) + " kl. " + time;
}

// The read-only page an event's htmlLink opens: what the event is and when, nothing
// about who else takes part.
Response eventPage(Request &req)
{
    // An unknown token gets a small 404 page instead of an error response.
    const auto event = calendar::findEventByToken(req.db(), req.param(0));
    if (!event)
        return Response::html("<!doctype html><meta charset=utf-8><title>Ikke fundet</title><p>Begivenheden findes ikke.</p>",
                              404);
    const auto &f = event->fields;
    // Every value taken from the event is HTML-escaped before it goes into the page.
    std::string page = "<!doctype html><html lang=da><meta charset=utf-8><meta name=viewport content=\"width=device-width\">"
                       "<title>" + htmlEscape(f.title) + "</title><body style=\"font-family:sans-serif;max-width:40em;margin:2em auto\">"
                       "<h1>" + htmlEscape(f.title) + "</h1><p>" + htmlEscape(localText(f.start)) + " – "
                       + htmlEscape(localText(f.end)) + "</p>";
    if (!f.location.empty())
        page += "<p>Lokation: " + htmlEscape(f.location) + "</p>";
    if (!f.description.empty())
        page += "<p style=\"white-space:pre-wrap\">" + htmlEscape(f.description) + "</p>";
    page += "</body></html>";
    Response res = Response::html(std::move(page));
    // The policy blocks every resource except inline style, which is the only thing the page uses.
    res.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    return res;
}

} // namespace

// Every route requires a signed-in user except the event page, which is public and reached only
// through its token.
void registerCalendarRoutes(Server &server)
{
    server.route(Method::Get, "/calendar/connected", Access::User, connected);
    server.route(Method::Get, "/calendar/integrations", Access::User, integrations);
    server.route(Method::Get, "/calendar/events", Access::User, events);
    server.route(Method::Post, "/calendar/events", Access::User, createEvent);
    server.route(Method::Put, "/calendar/events/{id}", Access::User, updateEvent);
    server.route(Method::Delete, "/calendar/events/{id}", Access::User, deleteEvent);
    server.route(Method::Post, "/calendar/suggest-times", Access::User, suggestTimes);
    server.route(Method::Get, "/page/event/{token}", Access::Public, eventPage);
}

} // namespace velko
