// Booking links, their weekly availability and the bookings made through them; and the
// public side a guest sees: the page at /book/<handle>/<slug> and its API. The public
// side shows only free times of active links (never what fills the rest of the
// calendar), checks every booked time again inside the write transaction, and caps
// what a guest may send.

#include "calendar/bookings.h"
#include "http.h"
#include "routes/routes.h"
#include "server.h"

#include <algorithm>

namespace velko {

namespace {

using bookings::Link;

// Owner key for the signed-in side; the public side uses the link's own owner instead.
bookings::Owner ownerOf(Request &req) { return {req.user().tenantId, req.user().userId}; }

// booking_url is built from the request's public base URL; calendar_integration_id is text, or
// null when unset.
json linkJson(const Link &l, const std::string &base)
{
    return {{"id", idText(l.id)},
            {"name", l.name},
            {"slug", l.slug},
            {"description", l.description},
            {"duration_minutes", l.durationMinutes},
            {"location", l.location},
            {"is_active", l.active},
            {"booking_url", bookings::linkUrl(base, l)},
            {"created_at", isoTime(l.createdAt)},
            {"calendar_integration_id", l.calendarIntegrationId ? json(idText(*l.calendarIntegrationId)) : json()}};
}

// Reads path parameter 0 scoped to the caller, so another account's link gives 404.
Link ownLink(Request &req)
{
    auto link = bookings::findLink(req.db(), ownerOf(req), req.idParam(0));
    if (!link)
        throw HttpError(404, "Booking link not found");
    return *link;
}

// A slug as the client writes it: lower-case a-z, 0-9 and "-", with a letter or digit.
std::string checkedSlug(const json &body)
{
    const std::string slug = requireString(body, "slug", 80);
    // The first check allows only the permitted characters, the second needs at least one letter
    // or digit: "my-call" passes, "---" and "Call" fail.
    const bool plain = !slug.empty() && slug.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
    if (!plain || slug.find_first_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos)
        throw HttpError(422, "URL-slug må kun indeholde a-z, 0-9 og bindestreger");
    return slug;
}

// Absent or null keeps the fallback (30 on create, the current value on update); otherwise an
// integer from 5 to 480 inclusive, so 4.5 or "30" are refused.
int checkedDuration(const json &body, int fallback)
{
    if (!body.contains("duration_minutes") || body["duration_minutes"].is_null())
        return fallback;
    const json &v = body["duration_minutes"];
    if (!v.is_number_integer() || v.get<std::int64_t>() < 5 || v.get<std::int64_t>() > 480)
        throw HttpError(422, "Field 'duration_minutes' must be between 5 and 480");
    return v.get<int>();
}

// Absent keeps the fallback, null or "" clears it. A string or integer of at most 18 digits stays
// within the int64 range, and must then name one of the caller's primary calendars; malformed and
// unknown ids get the same 422.
std::optional<std::int64_t> checkedIntegration(Connection &db, const bookings::Owner &me, const json &body,
                                               std::optional<std::int64_t> fallback)
{
    if (!body.contains("calendar_integration_id"))
        return fallback;
    const json &v = body["calendar_integration_id"];
    if (v.is_null() || (v.is_string() && v.get<std::string>().empty()))
        return std::nullopt;
    const std::string text = v.is_string() ? v.get<std::string>() : v.is_number_integer() ? v.dump() : std::string();
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw HttpError(422, "Field 'calendar_integration_id' names no calendar");
    for (const auto &c : calendar::calendarsOf(db, me))
        if (c.primary && idText(c.integrationId) == text)
            return c.integrationId;
    throw HttpError(422, "Field 'calendar_integration_id' names no calendar");
}

Response listLinks(Request &req)
{
    json out = json::array();
    for (const Link &l : bookings::linksOf(req.db(), ownerOf(req)))
        out.push_back(linkJson(l, req.publicBaseUrl()));
    return Response::json(out);
}

Response getLink(Request &req) { return Response::json(linkJson(ownLink(req), req.publicBaseUrl())); }

Response createLink(Request &req)
{
    const json &body = req.json();
    rejectUnknownFields(body, {"name", "slug", "description", "duration_minutes", "location", "calendar_integration_id",
                               "is_active"});
    const auto me = ownerOf(req);
    Connection &db = req.db();
    const std::string name = requireString(body, "name", 200);
    if (name.find_first_not_of(" \t") == std::string::npos)
        throw HttpError(422, "Field 'name' is required");
    const std::string slug = checkedSlug(body);
    Transaction tx(db);
    // Handle lookup, duplicate check and insert share one transaction, so the check sees the state
    // the insert writes into.
    const std::string handle = bookings::handleFor(db, me);
    if (db.query("SELECT 1 FROM booking_links WHERE handle = ? AND slug = ?", handle, slug).step())
        throw HttpError(409, "URL-slug er allerede i brug");
    db.exec("INSERT INTO booking_links (tenant_id, user_id, handle, slug, name, description, duration_minutes, location,"
            " is_active, calendar_integration_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            me.tenantId, me.userId, handle, slug, name, optionalString(body, "description", 2000).value_or(""),
            checkedDuration(body, 30), optionalString(body, "location", 500).value_or(""),
            optionalBool(body, "is_active").value_or(true), checkedIntegration(db, me, body, std::nullopt),
            req.server().clock().now());
    const std::int64_t id = db.lastInsertId();
    tx.commit();
    return Response::json(linkJson(*bookings::findLink(db, me, id), req.publicBaseUrl()), 201);
}

// The link is read inside the transaction. The slug is checked for collisions only when it
// changes; absent fields keep their stored values. The UPDATE is by id alone because ownLink
// already proved ownership; the handle never changes here.
Response updateLink(Request &req)
{
    const json &body = req.json();
    rejectUnknownFields(body, {"name", "slug", "description", "duration_minutes", "location", "calendar_integration_id",
                               "is_active"});
    const auto me = ownerOf(req);
    Connection &db = req.db();
    Transaction tx(db);
    Link l = ownLink(req);
    if (body.contains("name")) {
        l.name = requireString(body, "name", 200);
        if (l.name.find_first_not_of(" \t") == std::string::npos)
            throw HttpError(422, "Field 'name' is required");
    }
    if (body.contains("slug")) {
        const std::string slug = checkedSlug(body);
        if (slug != l.slug && db.query("SELECT 1 FROM booking_links WHERE handle = ? AND slug = ?", l.handle, slug).step())
            throw HttpError(409, "URL-slug er allerede i brug");
        l.slug = slug;
    }
    if (auto v = optionalString(body, "description", 2000))
        l.description = *v;
    if (auto v = optionalString(body, "location", 500))
        l.location = *v;
    if (auto v = optionalBool(body, "is_active"))
        l.active = *v;
    l.durationMinutes = checkedDuration(body, l.durationMinutes);
    l.calendarIntegrationId = checkedIntegration(db, me, body, l.calendarIntegrationId);
    db.exec("UPDATE booking_links SET name = ?, slug = ?, description = ?, location = ?, is_active = ?,"
            " duration_minutes = ?, calendar_integration_id = ? WHERE id = ?",
            l.name, l.slug, l.description, l.location, l.active, l.durationMinutes, l.calendarIntegrationId, l.id);
    tx.commit();
    return Response::json(linkJson(l, req.publicBaseUrl()));
}

// ownLink runs first, so a foreign link gives 404 before the delete by id.
Response deleteLink(Request &req)
{
    const Link l = ownLink(req);
    req.db().exec("DELETE FROM booking_links WHERE id = ?", l.id);
    return Response::json({{"success", true}});
}

Response getAvailability(Request &req)
{
    const Link l = ownLink(req);
    return Response::json({{"settings", bookings::weekJson(bookings::weekOf(req.db(), l.id))}});
}

Response putAvailability(Request &req)
{
    const Link l = ownLink(req);
    // The week itself is the body; a {"settings": [...]} wrapper is read the same way.
    json body = json::parse(req.body(), nullptr, false);
    if (body.is_object() && body.contains("settings"))
        body = body["settings"];
    if (!body.is_array() || body.empty() || body.size() > 7)
        throw HttpError(422, "The body must be a list of up to seven day entries");
    // Days absent from the body keep their stored setting; every given entry is checked before the
    // transaction opens, so one bad entry writes nothing.
    bookings::Week week = bookings::weekOf(req.db(), l.id);
    std::array<bool, 7> seen{};
    for (const json &entry : body) {
        if (!entry.is_object() || !entry.contains("day_of_week") || !entry["day_of_week"].is_number_integer())
            throw HttpError(422, "Each entry needs 'day_of_week'");
        const int d = entry["day_of_week"].get<int>();
        if (d < 0 || d > 6 || seen[d])
            throw HttpError(422, "'day_of_week' must be 0 to 6, each day once");
        seen[d] = true;
        const auto start = bookings::parseClock(entry.value("start_time", std::string()));
        const auto end = bookings::parseClock(entry.value("end_time", std::string()));
        // Times must parse and end must be later than start: 09:00 to 09:00 is refused.
        if (!start || !end || *end <= *start)
            throw HttpError(422, "Each day needs 'start_time' before 'end_time' (HH:MM)");
        if (!entry.contains("is_enabled") || !entry["is_enabled"].is_boolean())
            throw HttpError(422, "Each entry needs 'is_enabled'");
        week[d] = {d, *start, *end, entry["is_enabled"].get<bool>()};
    }
    Connection &db = req.db();
    Transaction tx(db);
    // All entries of the merged week are upserted, not just the days sent.
    for (const auto &d : week)
        db.exec("INSERT INTO booking_availability (link_id, day_of_week, start_time, end_time, is_enabled)"
                " VALUES (?, ?, ?, ?, ?) ON CONFLICT (link_id, day_of_week) DO UPDATE SET start_time = excluded.start_time,"
                " end_time = excluded.end_time, is_enabled = excluded.is_enabled",
                l.id, d.dayOfWeek, bookings::clockText(d.start), bookings::clockText(d.end), d.enabled);
    tx.commit();
    return Response::json({{"success", true}, {"settings", bookings::weekJson(week)}});
}

Response linkBookings(Request &req)
{
    const Link l = ownLink(req);
    // Defaults to confirmed; "all" works by binding status twice, once for the `? = 'all'` test
    // and once for the equality.
    const std::string status = req.query("status").value_or("confirmed");
    if (status != "confirmed" && status != "all" && status != "cancelled")
        throw HttpError(422, "Query 'status' must be confirmed, cancelled or all");
    auto st = req.db().query("SELECT id, scheduled_start, scheduled_end, guest_name, guest_email, status, notes FROM bookings"
                             " WHERE link_id = ? AND (? = 'all' OR status = ?) ORDER BY scheduled_start",
                             l.id, status, status);
    json out = json::array();
    while (st.step())
        out.push_back({{"id", idText(st.int64(0))},
                       {"scheduled_start", isoTime(st.int64(1))},
                       {"scheduled_end", isoTime(st.int64(2))},
                       {"guest_name", st.text(3)},
                       {"guest_email", st.text(4)},
                       {"status", st.text(5)},
                       {"notes", st.text(6)}});
    return Response::json(out);
}

// The user's assistants, as the bookings screen reads the e-mail assistant's booking switch.
Response listAgents(Request &req)
{
    const auto me = ownerOf(req);
    auto st = req.db().query("SELECT id, name, agent_type, config, created_at, updated_at FROM agents"
                             " WHERE user_id = ? AND tenant_id = ? ORDER BY id",
                             me.userId, me.tenantId);
    json out = json::array();
    while (st.step()) {
        // The stored config is parsed leniently; anything that is not an object is sent as {}.
        json config = json::parse(st.text(3), nullptr, false);
        out.push_back({{"id", idText(st.int64(0))},
                       {"name", st.text(1)},
                       {"agent_type", st.text(2)},
                       {"config", config.is_object() ? config : json::object()},
                       {"created_at", isoTime(st.int64(4))},
                       {"updated_at", isoTime(st.int64(5))}});
    }
    return Response::json(out);
}

// ---- The public side ------------------------------------------------------------------

Link publicLink(Request &req)
{
    // Over-long handle or slug gets the same 404 as an unknown link, before any query.
    const std::string &handle = req.param(0);
    const std::string &slug = req.param(1);
    if (handle.size() > 80 || slug.size() > 80)
        throw HttpError(404, "Booking link ikke fundet");
    auto link = bookings::findPublicLink(req.db(), handle, slug);
    if (!link)
        throw HttpError(404, "Booking link ikke fundet");
    return *link;
}

std::string hostName(Connection &db, const Link &l)
{
    auto st = db.query("SELECT name FROM users WHERE id = ?", l.owner.userId);
    // Empty when the owner row is missing.
    return st.step() ? st.text(0) : std::string();
}

Response publicInfo(Request &req)
{
    const Link l = publicLink(req);
    return Response::json({{"name", l.name},
                           {"description", l.description},
                           {"duration_minutes", l.durationMinutes},
                           {"location", l.location},
                           {"host_name", hostName(req.db(), l)}});
}

// Defaults to the account zone; the name is cut to 64 characters and an unknown zone is 422. The
// returned reference points at a per-thread variable that the next call on the same thread
// overwrites.
const zone::Zone &guestZone(Request &req)
{
    static thread_local zone::Zone chosen = calendar::accountZone();
    const std::string name = req.query("timezone").value_or(calendar::accountZone().name());
    const auto zone = zone::Zone::named(name.substr(0, 64));
    if (!zone)
        throw HttpError(422, "Unknown time zone");
    chosen = *zone;
    return chosen;
}

// The free starts within one day of the guest's calendar.
std::vector<std::int64_t> startsOnGuestDay(Request &req, const Link &l, std::int64_t guestDay, const zone::Zone &guest)
{
    const std::int64_t now = req.server().clock().now();
    const std::int64_t today = calendar::accountZone().localDays(now);
    if (guestDay < today - 1 || guestDay > today + 120)
        throw HttpError(422, "Choose a date within the next 120 days");
    const std::int64_t from = guest.toUtc(guestDay, 0);
    const std::int64_t to = guest.toUtc(guestDay + 1, 0);
    const auto &host = calendar::accountZone();
    std::vector<std::int64_t> out;
    for (std::int64_t day = host.localDays(from); day <= host.localDays(to - 1); ++day)
        for (std::int64_t start : bookings::offeredStarts(req.db(), l, day, now + 3600))
            if (start >= from && start < to)
                out.push_back(start);
    return out;
}

Response publicAvailability(Request &req)
{
    const Link l = publicLink(req);
    const auto day = zone::parseDate(req.query("date").value_or(""));
    if (!day)
        throw HttpError(422, "Query 'date' must be a date (YYYY-MM-DD)");
    const zone::Zone &guest = guestZone(req);
    json slots = json::array();
    for (std::int64_t start : startsOnGuestDay(req, l, *day, guest))
        slots.push_back({{"start", isoTime(start)}, {"end", isoTime(start + std::int64_t(l.durationMinutes) * 60)}});
    return Response::json({{"date", zone::dateText(*day)}, {"timezone", guest.name()}, {"slots", slots}});
}

struct Booked {
    std::int64_t id = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
};

bool plainAddress(const std::string &email)
{
    const auto at = email.find('@');
    return at != std::string::npos && at > 0 && at + 1 < email.size() && email.find('@', at + 1) == std::string::npos
        && email.find_first_of(" \t\r\n<>,;\"") == std::string::npos && email.find('.', at) != std::string::npos;
}

// The guest's fields are checked before the transaction. Inside it the start must still be among
// the offered starts for its host-local day, so a time taken since the page was shown gets 409.
// The event goes to the first primary calendar, limited to the link's chosen integration when one
// is set.
Booked book(Request &req, const Link &l, const std::string &name, const std::string &email, std::int64_t start,
            const std::string &notes)
{
    if (name.find_first_not_of(" \t") == std::string::npos || name.size() > 200
        || name.find_first_of("\r\n") != std::string::npos)
        throw HttpError(422, "Skriv dit navn");
    if (email.size() > 320 || !plainAddress(email))
        throw HttpError(422, "Skriv en gyldig e-mailadresse");
    if (notes.size() > 2000)
        throw HttpError(422, "Beskeden er for lang");
    Connection &db = req.db();
    const std::int64_t now = req.server().clock().now();
    const auto &host = calendar::accountZone();
    // The write lock is taken at once: two guests asking for one time are served one
    // after the other, and the second finds it taken.
    Transaction tx(db);
    const auto offered = bookings::offeredStarts(db, l, host.localDays(start), now + 3600);
    if (std::find(offered.begin(), offered.end(), start) == offered.end())
        throw HttpError(409, "Tidspunktet er ikke længere ledigt");
    const auto calendars = calendar::calendarsOf(db, l.owner);
    std::optional<calendar::Calendar> target;
    for (const auto &c : calendars)
        if (c.primary && (!l.calendarIntegrationId || c.integrationId == *l.calendarIntegrationId)) {
            target = c;
            break;
        }
    if (!target)
        throw HttpError(409, "Kunne ikke oprette booking");
    calendar::EventInput input;
    input.title = l.name + ": " + name;
    input.description = notes;
    input.location = l.location;
    input.attendees = {email};
    input.start = start;
    input.end = start + std::int64_t(l.durationMinutes) * 60;
    const std::int64_t eventId = calendar::createEvent(db, l.owner, *target, input, now);
    db.exec("INSERT INTO bookings (tenant_id, user_id, link_id, event_id, guest_name, guest_email, notes, scheduled_start,"
            " scheduled_end, status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'confirmed', ?)",
            l.owner.tenantId, l.owner.userId, l.id, eventId, name, email, notes, input.start, input.end, now);
    const std::int64_t bookingId = db.lastInsertId();
    // The guest's confirmation carries the meeting as an invitation.
    calendar::notifyAttendees(db, l.owner, *calendar::findEvent(db, l.owner, eventId), "REQUEST", now);
    // lastInsertId is read right after notifyAttendees, so this retitles the row that call
    // inserted last; any insert placed between the two would retitle the wrong row.
    db.exec("UPDATE outbox SET kind = 'booking_confirmation', subject = ? WHERE id = ?", "Bekræftet: " + l.name,
            db.lastInsertId());
    tx.commit();
    return {bookingId, input.start, input.end};
}

Response publicBook(Request &req)
{
    const Link l = publicLink(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"name", "email", "start", "notes", "timezone", "guest_name", "guest_email"});
    // Accepts name/email or guest_name/guest_email; the short names win when both are sent, and
    // missing values become "" for book to refuse.
    const std::string name = optionalString(body, "name", 200).value_or(optionalString(body, "guest_name", 200).value_or(""));
    const std::string email =
        optionalString(body, "email", 320).value_or(optionalString(body, "guest_email", 320).value_or(""));
    const auto start = parseIsoTime(requireString(body, "start", 64));
    if (!start)
        throw HttpError(422, "Field 'start' must be an ISO date-time");
    const Booked b = book(req, l, name, email, *start, optionalString(body, "notes", 2000).value_or(""));
    return Response::json({{"success", true},
                           {"booking_id", idText(b.id)},
                           {"scheduled_start", isoTime(b.start)},
                           {"scheduled_end", isoTime(b.end)}},
                          201);
}

std::string localTime(std::int64_t utc)
{
    const auto &zone = calendar::accountZone();
    // Shown in the host's zone, as HH:MM.
    return bookings::clockText(zone.localMinute(utc));
}

// Only the title is escaped here; content goes in raw, so every caller must escape what it puts
// into it.
std::string pageOf(const std::string &title, const std::string &content)
{
    return "<!doctype html><html lang=da><meta charset=utf-8><meta name=viewport content=\"width=device-width\"><title>"
        + htmlEscape(title) + "</title><body style=\"font-family:sans-serif;max-width:40em;margin:2em auto;padding:0 1em\">"
        + content + "</body></html>";
}

Response htmlAnswer(std::string page, int status = 200)
{
    Response res = Response::html(std::move(page), status);
    // Blocks scripts and outside resources, allows the inline style attributes these pages use,
    // and lets forms post only to the same origin.
    res.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    return res;
}

// The guest's page: the link and its free times over the next week, and a form that
// books one of them. Rendered here, every text escaped.
Response publicPage(Request &req)
{
    std::optional<Link> link;
    try {
        link = publicLink(req);
    } catch (const HttpError &) {
        return htmlAnswer(pageOf("Ikke fundet", "<h1>Booking link ikke fundet</h1>"), 404);
    }
    const Link &l = *link;
    // Starts with Sunday, so zone::weekday must give 0 for Sunday.
    static const char *kDays[] = {"søndag", "mandag", "tirsdag", "onsdag", "torsdag", "fredag", "lørdag"};
    const auto &host = calendar::accountZone();
    const std::int64_t now = req.server().clock().now();
    std::string options;
    int offered = 0;
    // Seven host days from today; days without free starts get no option group.
    for (std::int64_t day = host.localDays(now); day < host.localDays(now) + 7; ++day) {
        const auto starts = bookings::offeredStarts(req.db(), l, day, now + 3600);
        if (starts.empty())
            continue;
        const auto civil = zone::civilFromDays(day);
        options += "<optgroup label=\"" + htmlEscape(std::string(kDays[zone::weekday(day)]) + " " + std::to_string(civil.day)
                                                    + "/" + std::to_string(civil.month)) + "\">";
        for (std::int64_t s : starts) {
            // The value is the UTC ISO time that publicPageBook parses back; the visible text is
            // host-local.
            options += "<option value=\"" + htmlEscape(isoTime(s)) + "\">" + htmlEscape(localTime(s)) + "</option>";
            ++offered;
        }
        options += "</optgroup>";
    }
    std::string content = "<h1>" + htmlEscape(l.name) + "</h1><p>" + htmlEscape(hostName(req.db(), l)) + " · "
        + std::to_string(l.durationMinutes) + " min" + (l.location.empty() ? "" : " · " + htmlEscape(l.location)) + "</p>";
    if (!l.description.empty())
        content += "<p style=\"white-space:pre-wrap\">" + htmlEscape(l.description) + "</p>";
    // With no options at all the form is left out, so a guest cannot submit an empty choice.
    if (offered == 0) {
        content += "<p>Der er ingen ledige tider den næste uge.</p>";
    } else {
        content += "<form method=post><p><label>Tidspunkt <select name=start required>" + options
            + "</select></label></p><p><label>Navn <input name=name maxlength=200 required></label></p>"
              "<p><label>E-mail <input name=email type=email maxlength=320 required></label></p>"
              "<p><label>Besked <textarea name=notes maxlength=2000></textarea></label></p>"
              "<p><button>Book tid</button></p></form>";
    }
    return htmlAnswer(pageOf(l.name, content));
}

Response publicPageBook(Request &req)
{
    std::optional<Link> link;
    try {
        link = publicLink(req);
    } catch (const HttpError &) {
        return htmlAnswer(pageOf("Ikke fundet", "<h1>Booking link ikke fundet</h1>"), 404);
    }
    // Missing form fields read as "", which book then refuses with its own message.
    const auto form = parseFormBody(req.body());
    const auto field = [&](const char *name) {
        const auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    // Cut to 64 characters, the same limit publicBook sets for start.
    const auto start = parseIsoTime(field("start").substr(0, 64));
    try {
        if (!start)
            throw HttpError(422, "Vælg et tidspunkt");
        const Booked b = book(req, *link, field("name"), field("email"), *start, field("notes"));
        const auto civil = zone::civilFromDays(calendar::accountZone().localDays(b.start));
        return htmlAnswer(pageOf("Booking bekræftet",
                                 "<h1>Tak, din tid er booket</h1><p>" + htmlEscape(link->name) + ", "
                                     + std::to_string(civil.day) + "/" + std::to_string(civil.month) + " kl. "
                                     + htmlEscape(localTime(b.start)) + ". En bekræftelse er sendt til "
                                     + htmlEscape(field("email")) + ".</p>"));
    } catch (const HttpError &e) {
        return htmlAnswer(pageOf("Booking", "<h1>" + htmlEscape(link->name) + "</h1><p>" + htmlEscape(e.what())
                                                + "</p><p><a href=\"\">Tilbage</a></p>"),
                          e.status());
    }
}

} // namespace

void registerBookingRoutes(Server &server)
{
    server.route(Method::Get, "/booking-links", Access::User, listLinks);
    server.route(Method::Post, "/booking-links", Access::User, createLink);
    server.route(Method::Get, "/booking-links/{id}", Access::User, getLink);
    server.route(Method::Put, "/booking-links/{id}", Access::User, updateLink);
    server.route(Method::Delete, "/booking-links/{id}", Access::User, deleteLink);
    server.route(Method::Get, "/booking-links/{id}/availability", Access::User, getAvailability);
    server.route(Method::Put, "/booking-links/{id}/availability", Access::User, putAvailability);
    server.route(Method::Get, "/booking-links/{id}/bookings", Access::User, linkBookings);
    server.route(Method::Get, "/agents", Access::User, listAgents);
    server.route(Method::Get, "/book/{handle}/{slug}", Access::Public, publicInfo);
    server.route(Method::Get, "/book/{handle}/{slug}/availability", Access::Public, publicAvailability);
    server.route(Method::Post, "/book/{handle}/{slug}", Access::Public, publicBook);
    server.route(Method::Get, "/page/book/{handle}/{slug}", Access::Public, publicPage);
    server.route(Method::Post, "/page/book/{handle}/{slug}", Access::Public, publicPageBook);
}

} // namespace velko
