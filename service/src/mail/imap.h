#pragma once

// Checks that an IMAP or SMTP server accepts a login, over TLS only: implicit TLS
// on 993 and 465, STARTTLS on any other port, with the server's certificate and
// name checked. Servers on loopback, private, link-local and other internal
// addresses are refused unless the service runs with --imap-allow-local, so a
// user cannot make the service probe its own network. Passwords never reach a log
// or an error text.

#include "options.h"

#include <string>

namespace velko::mail::imap {

struct Endpoint {
    std::string host;
    int port = 0;
};

struct Result {
    bool ok = false;
    std::string error;  // Danish, for the user
};

Result login(const Options &options, const Endpoint &server, const std::string &user, const std::string &password);
Result smtpLogin(const Options &options, const Endpoint &server, const std::string &user,
                 const std::string &password);

// Whether an address literal (IPv4 or IPv6) lies in a range the service refuses.
bool isInternalAddress(const std::string &address);

} // namespace velko::mail::imap
