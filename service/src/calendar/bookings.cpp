/*
 * Handles booking links: weekly availability rules, link rows, the user's public handle, and the
 * start times a guest may book. Availability is stored per link as clock strings for each weekday
 * and laid over a default week. offeredStarts combines one day's rule with the owner's busy
 * intervals from the calendar store, and leaves the slot arithmetic to calendar::openSlots.
 */
#include "calendar/bookings.h"

#include <cctype>
#include <cstdio>

namespace velko::bookings {

Week defaultWeek()
{
    Week week;
    for (int d = 0; d < 7; ++d)
        week[d] = {d, 9 * 60, 17 * 60, d >= 1 && d <= 5};
    return week;
}

std::optional<int> parseClock(std::string_view text)
{
    // Only the exact form HH:MM with ASCII digits passes.
    if (text.size() != 5 || text[2] != ':' || !std::isdigit((unsigned char)text[0]) || !std::isdigit((unsigned char)text[1])
        || !std::isdigit((unsigned char)text[3]) || !std::isdigit((unsigned char)text[4]))
        return std::nullopt;
    const int h = (text[0] - '0') * 10 + (text[1] - '0');
    const int m = (text[3] - '0') * 10 + (text[4] - '0');
    // 24:00 is accepted as 1440 to close a day; 24:01 and minutes above 59 are refused.
    if (h > 24 || m > 59 || (h == 24 && m != 0))
        return std::nullopt;
    return h * 60 + m;
}

std::string clockText(int minutes)
{
    char text[16];
    // 1440 prints as 24:00, matching what parseClock accepts.
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return text;
}

Week weekOf(Connection &db, std::int64_t linkId)
{
    Week week = defaultWeek();
    auto st = db.query("SELECT day_of_week, start_time, end_time, is_enabled FROM booking_availability WHERE link_id = ?",
                       linkId);
    while (st.step()) {
        const int d = int(st.int64(0));
        const auto start = parseClock(st.text(1));
        const auto end = parseClock(st.text(2));
        // A row with a weekday outside 0 to 6 or an unreadable time is skipped and leaves that
        // day's default; a later row for the same day overwrites an earlier one.
        if (d < 0 || d > 6 || !start || !end)
            continue;
        week[d] = {d, *start, *end, st.int64(3) != 0};
    }
    return week;
}

json weekJson(const Week &week)
{
    json out = json::array();
    for (const Day &d : week)
        out.push_back({{"day_of_week", d.dayOfWeek},
                       {"start_time", clockText(d.start)},
                       {"end_time", clockText(d.end)},
                       {"is_enabled", d.enabled}});
    return out;
}

namespace {

// readLink reads these columns by index, so the two must change together.
constexpr const char *kLinkColumns =
    "SELECT id, tenant_id, user_id, handle, slug, name, description, duration_minutes, location, is_active,"
    " calendar_integration_id, created_at FROM booking_links ";

Link readLink(Statement &st)
{
    Link l;
    l.id = st.int64(0);
    l.owner = {st.int64(1), st.int64(2)};
    l.handle = st.text(3);
    l.slug = st.text(4);
    l.name = st.text(5);
    l.description = st.text(6);
    l.durationMinutes = int(st.int64(7));
    l.location = st.text(8);
    l.active = st.int64(9) != 0;
    l.calendarIntegrationId = st.optInt64(10);
    l.createdAt = st.int64(11);
    return l;
}

std::string nameSlug(const std::string &name)
{
    std::string slug;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u))
            slug.push_back(char(std::tolower(u)));
        else if (u >= 0x80)
            continue;  // æ, ø, å and the like have no plain spelling in an address
        else if (!slug.empty() && slug.back() != '-')
            slug.push_back('-');
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}

} // namespace

std::optional<Link> findLink(Connection &db, const Owner &me, std::int64_t id)
{
    // Matching on user and tenant as well as id keeps another user's link from being found.
    auto st = db.query(std::string(kLinkColumns) + "WHERE id = ? AND user_id = ? AND tenant_id = ?", id, me.userId,
                       me.tenantId);
    if (!st.step())
        return std::nullopt;
    return readLink(st);
}

std::optional<Link> findPublicLink(Connection &db, std::string_view handle, std::string_view slug)
{
    // The public lookup needs no owner, but it only finds active links.
    auto st = db.query(std::string(kLinkColumns) + "WHERE handle = ? AND slug = ? AND is_active = 1", handle, slug);
    if (!st.step())
        return std::nullopt;
    return readLink(st);
}

std::vector<Link> linksOf(Connection &db, const Owner &me)
{
    std::vector<Link> out;
    auto st = db.query(std::string(kLinkColumns) + "WHERE user_id = ? AND tenant_id = ? ORDER BY created_at, id",
                       me.userId, me.tenantId);
    while (st.step())
        out.push_back(readLink(st));
    return out;
}

std::string linkUrl(const std::string &base, const Link &link)
{
    return base + "/book/" + link.handle + "/" + link.slug;
}

std::string handleFor(Connection &db, const Owner &me)
{
    {
        // A user who already has links keeps the handle of the oldest one by id.
        auto st = db.query("SELECT handle FROM booking_links WHERE user_id = ? ORDER BY id LIMIT 1", me.userId);
        if (st.step())
            return st.text(0);
    }
    std::string name;
    {
        auto st = db.query("SELECT name FROM users WHERE id = ?", me.userId);
        if (st.step())
            name = st.text(0);
    }
    std::string base = nameSlug(name);
    // An empty slug, as from an empty name, falls back to "user-" followed by the id.
    if (base.empty())
        base = "user-" + idText(me.userId);
    std::string handle = base;
    // Tries base, then base-2, base-3 and so on, until no other user's link carries the handle;
    // the user's own links do not count as a clash.
    for (int n = 2;; ++n) {
        auto st = db.query("SELECT 1 FROM booking_links WHERE handle = ? AND user_id <> ? LIMIT 1", handle, me.userId);
        if (!st.step())
            return handle;
        handle = base + "-" + std::to_string(n);
    }
}

std::string bookingPageFor(Connection &db, const Owner &me, const std::string &base)
{
    for (const Link &link : linksOf(db, me))
        if (link.active)
            return linkUrl(base, link);
    return base + "/book/" + handleFor(db, me);
}

std::vector<std::int64_t> offeredStarts(Connection &db, const Link &link, std::int64_t day, std::int64_t notBefore)
{
    const Week week = weekOf(db, link.id);
    // A disabled day, or one whose end is not after its start, offers nothing.
    const Day &rule = week[zone::weekday(day)];
    if (!rule.enabled || rule.end <= rule.start)
        return {};
    const auto &zone = calendar::accountZone();
    const std::int64_t from = zone.toUtc(day, rule.start);
    // The busy query reaches one booking length past the window's end.
    const std::int64_t to = zone.toUtc(day, rule.end) + std::int64_t(link.durationMinutes) * 60;
    const auto busy = calendar::busyBetween(db, link.owner, from, to);
    // Links shorter than 30 minutes are offered every 15 minutes, all others every 30.
    const int step = link.durationMinutes < 30 ? 15 : 30;
    return calendar::openSlots(busy, day, rule.start, rule.end, link.durationMinutes, step, zone, notBefore);
}

} // namespace velko::bookings
