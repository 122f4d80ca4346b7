#pragma once

// Small but real files for the demo mailbox's attachments: they open in a PDF
// reader, an image viewer or a calendar.

#include <cstdint>
#include <string>
#include <vector>

namespace velko::mail::samples {

// A one-page PDF with a title and lines of text (UTF-8 in, Latin-1 in the file).
std::string pdf(const std::string &title, const std::vector<std::string> &lines);

// A PNG photo stand-in: a `width`×`height` gradient from one colour to another.
std::string png(int width, int height, std::uint32_t fromRgb, std::uint32_t toRgb);

struct Invitation {
    std::string method = "REQUEST";  // REQUEST, CANCEL, REPLY
    std::string uid;
    std::string summary;
    std::string location;
    std::string description;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t stamp = 0;
    std::string organizerName;
    std::string organizerEmail;
    std::string attendeeName;
    std::string attendeeEmail;
    std::string partstat = "NEEDS-ACTION";
    int sequence = 0;
};

// An iCalendar object with one event, lines folded and ended as RFC 5545 asks.
std::string ics(const Invitation &invitation);

} // namespace velko::mail::samples
