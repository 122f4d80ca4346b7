/*
 * Decides what the crawler may fetch. parseWebAddress turns user input into a WebAddress with a
 * lower-case host and a default port, and refuses anything it cannot read with a readable reason.
 * resolvePublic then looks the host up and accepts it only when every resolved IPv4 or IPv6
 * address passes isPublicAddress. That check parses the text and tests it against a table of
 * refused IPv4 ranges and a list of IPv6 forms. IPv6 forms that carry an IPv4 address are
 * unwrapped and judged by the IPv4 table.
 */
#include "websites/address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace velko::websites {

namespace {

// Casting each byte to unsigned char keeps tolower's argument in range for bytes above 0x7f.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool publicV4(const std::array<std::uint8_t, 4> &a)
{
    const std::uint32_t v = std::uint32_t(a[0]) << 24 | std::uint32_t(a[1]) << 16 | std::uint32_t(a[2]) << 8 | a[3];
    struct Range {
        std::uint32_t base;
        int bits;
    };
    static constexpr Range kRefused[] = {
        {0x00000000, 8},   // "this" network, unspecified
        {0x0A000000, 8},   // private
        {0x64400000, 10},  // shared address space (carrier NAT)
        {0x7F000000, 8},   // loopback
        {0xA9FE0000, 16},  // link-local (cloud metadata lives here)
        {0xAC100000, 12},  // private
        {0xC0000000, 24},  // protocol assignments
        {0xC0000200, 24},  // documentation
        {0xC0586300, 24},  // 6to4 relay anycast
        {0xC0A80000, 16},  // private
        {0xC6120000, 15},  // benchmarking
        {0xC6336400, 24},  // documentation
        {0xCB007100, 24},  // documentation
        {0xE0000000, 4},   // multicast
        {0xF0000000, 4},   // reserved and broadcast
    };
    for (const auto &r : kRefused) {
        // A /0 mask would need a shift by 32, which is undefined for a 32-bit value, so it is
        // written as mask 0.
        const std::uint32_t mask = r.bits == 0 ? 0 : ~std::uint32_t(0) << (32 - r.bits);
        if ((v & mask) == r.base)
            return false;
    }
    return true;
}

bool publicV6(const std::array<std::uint8_t, 16> &a)
{
    auto zeros = [&](int from, int to) {
        return std::all_of(a.begin() + from, a.begin() + to, [](std::uint8_t b) { return b == 0; });
    };
    auto v4At = [&](int at) { return std::array<std::uint8_t, 4>{a[at], a[at + 1], a[at + 2], a[at + 3]}; };
    if (zeros(0, 16))
        return false;  // unspecified
    if (zeros(0, 15) && a[15] == 1)
        return false;  // loopback
    if (zeros(0, 10) && a[10] == 0xff && a[11] == 0xff)
        return publicV4(v4At(12));  // IPv4-mapped
    if (zeros(0, 12))
        return publicV4(v4At(12));  // IPv4-compatible (deprecated)
    if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b)
        return publicV4(v4At(12));  // NAT64 64:ff9b::/96 and the local-use /48
    if (a[0] == 0x20 && a[1] == 0x02)
        return publicV4(v4At(2));  // 6to4 wraps an IPv4 address
    if ((a[0] & 0xfe) == 0xfc)
        return false;  // unique local fc00::/7
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80)
        return false;  // link-local fe80::/10
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0)
        return false;  // site-local fec0::/10 (deprecated)
    if (a[0] == 0xff)
        return false;  // multicast
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0d && a[3] == 0xb8)
        return false;  // documentation
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x00 && a[3] == 0x00)
        return false;  // Teredo wraps a hidden address
    if (a[0] == 0x01 && zeros(1, 8))
        return false;  // discard-only 100::/64
    return true;
}

} // namespace

std::string WebAddress::origin() const
{
    const bool standard = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return scheme + "://" + shownHost + (standard ? "" : ":" + std::to_string(port));
}

std::string WebAddress::text() const { return origin() + path; }

std::optional<WebAddress> parseWebAddress(std::string_view text, std::string &reason)
{
    // Only spaces and tabs are trimmed, and the 2000-byte limit applies to the trimmed text.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.size() > 2000) {
        reason = "The address is too long";
        return std::nullopt;
    }
    // Every byte up to and including space is refused, as are DEL and backslash. Bytes above 0x7f
    // pass, so UTF-8 text reaches the host and path as it is.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f || c == '\\') {
            reason = "The address contains spaces or characters an address cannot hold";
            return std::nullopt;
        }
    }
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) {
        reason = "The address must start with http:// or https://";
        return std::nullopt;
    }
    WebAddress out;
    out.scheme = lower(text.substr(0, schemeEnd));
    if (out.scheme != "http" && out.scheme != "https") {
        reason = "Only http and https addresses can be crawled";
        return std::nullopt;
    }
    std::string_view rest = text.substr(schemeEnd + 3);
    const auto authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos) {
        reason = "Addresses with a user name or password are not crawled";
        return std::nullopt;
    }
    std::string_view hostPart = authority;
    std::string_view portPart;
    // A bracketed host is taken from between the brackets and may be followed only by :port.
    // Otherwise the last colon splits off the port, so "host:" leaves an empty port and the
    // default applies.
    if (authority.starts_with("[")) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            reason = "The address has a broken host";
            return std::nullopt;
        }
        hostPart = authority.substr(1, close - 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(":")) {
                reason = "The address has a broken host";
                return std::nullopt;
            }
            portPart = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        hostPart = authority.substr(0, colon);
        portPart = authority.substr(colon + 1);
    }
    out.host = lower(hostPart);
    // Trailing dots are dropped, so "Example.COM." becomes example.com; a host made only of dots
    // ends up empty and is refused.
    while (!out.host.empty() && out.host.back() == '.')
        out.host.pop_back();
    if (out.host.empty()) {
        reason = "The address has no host";
        return std::nullopt;
    }
    out.port = out.scheme == "https" ? 443 : 80;
    if (!portPart.empty()) {
        // At most five decimal digits, so stoi cannot overflow or see a sign; the value must then
        // lie in 1..65535.
        if (portPart.size() > 5 || !std::all_of(portPart.begin(), portPart.end(), [](char c) { return c >= '0' && c <= '9'; })
            || std::stoi(std::string(portPart)) < 1 || std::stoi(std::string(portPart)) > 65535) {
            reason = "The address has a bad port";
            return std::nullopt;
        }
        out.port = std::stoi(std::string(portPart));
    }
    const auto fragment = tail.find('#');
    if (fragment != std::string_view::npos)
        tail = tail.substr(0, fragment);
    // The fragment is dropped. A tail that does not start with '/' gets one, so "?q=1" becomes
    // "/?q=1" and no tail becomes "/".
    out.path = tail.empty() || tail.front() != '/' ? "/" + std::string(tail) : std::string(tail);
    return out;
}

bool isPublicAddress(std::string_view ip)
{
    // inet_pton needs a terminated string, hence the copy. Text that is neither IPv4 nor IPv6, a
    // host name included, is not public.
    const std::string text(ip);
    std::array<std::uint8_t, 4> v4{};
    if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1)
        return publicV4(v4);
    std::array<std::uint8_t, 16> v6{};
    if (inet_pton(AF_INET6, text.c_str(), v6.data()) == 1)
        return publicV6(v6);
    return false;
}

std::optional<std::vector<std::string>> resolvePublic(const std::string &host, std::string &reason)
{
    // AF_UNSPEC asks for both IPv4 and IPv6. The stream socket type keeps getaddrinfo from listing
    // each address once per socket type, and the find below drops any remaining duplicates.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        reason = "The host " + host + " could not be found";
        return std::nullopt;
    }
    std::vector<std::string> addresses;
    bool refused = false;
    for (addrinfo *at = found; at; at = at->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        if (at->ai_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(at->ai_addr)->sin_addr, text, sizeof text);
        else if (at->ai_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6 *>(at->ai_addr)->sin6_addr, text, sizeof text);
        else
            continue;
        // One non-public address marks the whole host as refused, but the loop still runs to the
        // end, so freeaddrinfo is reached after every successful lookup.
        if (!isPublicAddress(text))
            refused = true;
        else if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back(text);
    }
    freeaddrinfo(found);
    // A lookup that gave no IPv4 or IPv6 entries is refused with the same message.
    if (refused || addresses.empty()) {
        reason = "The host " + host + " points to an internal address and is not crawled";
        return std::nullopt;
    }
    return addresses;
}

} // namespace velko::websites
