#pragma once

// Booking links: public pages at /book/<handle>/<slug> that offer the free time of the
// user's calendar within a weekly availability, and the bookings made through them.

#include "calendar/store.h"

#include <array>
#include <optional>
#include <string>

namespace velko::bookings {

using Owner = calendar::Owner;

struct Day {
    int dayOfWeek = 0;  // 0 Sunday .. 6 Saturday
    int start = 9 * 60;  // minutes of the day
    int end = 17 * 60;
    bool enabled = false;
};
using Week = std::array<Day, 7>;

// 09:00-17:00, Monday to Friday.
Week defaultWeek();
Week weekOf(Connection &db, std::int64_t linkId);
json weekJson(const Week &week);
// "07:30" → 450; nothing for anything else.
std::optional<int> parseClock(std::string_view text);
std::string clockText(int minutes);

struct Link {
    std::int64_t id = 0;
    Owner owner;
    std::string handle;
    std::string slug;
    std::string name;
    std::string description;
    int durationMinutes = 30;
    std::string location;
    bool active = true;
    std::optional<std::int64_t> calendarIntegrationId;
    std::int64_t createdAt = 0;
};

std::optional<Link> findLink(Connection &db, const Owner &me, std::int64_t id);
std::optional<Link> findPublicLink(Connection &db, std::string_view handle, std::string_view slug);
std::vector<Link> linksOf(Connection &db, const Owner &me);
std::string linkUrl(const std::string &base, const Link &link);

// The user's handle: the one their links carry, else their name as a slug
// ("Mette Holm" → "mette-holm") made unique among other users' handles.
std::string handleFor(Connection &db, const Owner &me);
// The public page the draft writer offers: the first active link, else the handle's page.
std::string bookingPageFor(Connection &db, const Owner &me, const std::string &base);

// The starts a guest may book on the host's local day `day`, `notBefore` on.
std::vector<std::int64_t> offeredStarts(Connection &db, const Link &link, std::int64_t day, std::int64_t notBefore);

} // namespace velko::bookings
