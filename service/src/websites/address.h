#pragma once

// What the website crawler may fetch: absolute http(s) addresses without user info,
// on hosts whose every resolved address is public. The crawler connects to the
// address checked here (never resolving again), and checks each redirect the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velko::websites {

struct WebAddress {
    std::string scheme;  // http or https
    std::string host;    // lower case, without brackets
    int port = 0;
    std::string path;    // starts with '/', query included, fragment dropped

    [[nodiscard]] std::string origin() const;  // scheme://host[:port]
    [[nodiscard]] std::string text() const;    // origin + path
};

// The address, or none with `reason` for anything else: other schemes, user info,
// no host, a bad port, spaces or control characters.
std::optional<WebAddress> parseWebAddress(std::string_view text, std::string &reason);

// True for an IPv4 or IPv6 address (text) that is reachable on the public internet:
// not loopback, private, shared (CGNAT), link-local, unspecified, multicast,
// broadcast, reserved, documentation or benchmarking ranges, nor an IPv6 form that
// wraps such an IPv4 address (mapped, compatible, NAT64, 6to4).
bool isPublicAddress(std::string_view ip);

// Resolves the host; answers its addresses when every one is public, else none with
// `reason` (a host that names an internal address anywhere is refused whole, so a
// second lookup cannot switch it).
std::optional<std::vector<std::string>> resolvePublic(const std::string &host, std::string &reason);

} // namespace velko::websites
