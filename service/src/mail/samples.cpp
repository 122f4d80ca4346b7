/*
 * Builds small attachment files in memory as byte strings: a one-page PDF, a gradient PNG and a
 * one-event iCalendar object. Each public builder composes private helpers. pdf converts text to
 * Latin-1 and escapes it for PDF literal strings. png wraps raw scanlines in a zlib stream of
 * stored blocks and frames it in CRC-checked chunks. ics escapes text values and folds every line,
 * and the only state kept between calls is the CRC table, built on first use.
 */
#include "mail/samples.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace velko::mail::samples {

namespace {

// The PDF's standard fonts read WinAnsi; Danish letters all sit in its Latin-1 part.
std::string latin1(const std::string &utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(char(c));
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
            out.push_back(code < 0x100 ? char(code) : '?');
        } else {
            // Longer sequences, stray continuation bytes and a lead byte at the very end skip any
            // following continuation bytes and become a single character.
            while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80)
                ++i;
            out.push_back(c == 0xE2 ? '-' : '?');  // dashes and the like
        }
    }
    return out;
}

std::string pdfString(const std::string &text)
{
    // Parentheses and backslashes delimit and escape a PDF literal string, so they get a
    // backslash: "a(b)" becomes "(a\(b\))".
    std::string out = "(";
    for (char c : latin1(text)) {
        if (c == '(' || c == ')' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + ")";
}

std::uint32_t crc32(const std::string &data)
{
    // A static local is initialised once and thread-safely, so the table is built on the first
    // call and only read afterwards.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(std::string &out, std::uint32_t v)
{
    // Big-endian, as PNG chunks and the zlib trailer store multi-byte numbers.
    out.push_back(char(v >> 24));
    out.push_back(char(v >> 16));
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}

void chunk(std::string &png, const char *type, const std::string &data)
{
    // The length counts only the data, while the CRC covers the type bytes plus the data, hence
    // the concatenation before hashing; an empty IEND chunk is a zero length, its type and its
    // CRC.
    put32(png, std::uint32_t(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    put32(png, crc32(typed));
}

// zlib stream of stored (uncompressed) blocks: valid for every inflater, and the
// images are small.
std::string zlibStored(const std::string &raw)
{
    std::string out = "\x78\x01";
    std::size_t at = 0;
    // A do-while, so empty input still yields one final empty block; 70000 bytes give a block of
    // 65535, the most a stored block's 16-bit length holds, and a final one of 4465.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        // Each block is a header byte whose low bit marks the last block, then its length and that
        // length's one's complement, both little-endian, then the bytes unchanged.
        out.push_back(last ? 1 : 0);
        out.push_back(char(n & 0xFF));
        out.push_back(char(n >> 8));
        out.push_back(char(~n & 0xFF));
        out.push_back(char((~n >> 8) & 0xFF));
        out.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes, appended big-endian as the zlib trailer.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
}

std::string icsTime(std::int64_t unixSeconds)
{
    // Always UTC with a trailing Z: 0 gives 19700101T000000Z.
    const std::time_t t = std::time_t(unixSeconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

std::string icsText(const std::string &text)
{
    std::string out;
    // Backslash, semicolon and comma get a backslash in front, and a newline becomes the two
    // characters \n, as iCalendar TEXT values require.
    for (char c : text) {
        if (c == '\\' || c == ';' || c == ',')
            out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Lines longer than 75 octets continue on the next line after a blank, without
// splitting a UTF-8 sequence.
std::string folded(const std::string &line)
{
    std::string out;
    std::size_t width = 0;
    // A break goes only before a byte that starts a character, once 74 octets are on the line; the
    // continuation line's leading blank counts as its first octet.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80;
        if (width >= 74 && !continuation) {
            out += "\r\n ";
            width = 1;
        }
        out.push_back(line[i]);
        ++width;
    }
    return out + "\r\n";
}

} // namespace

std::string pdf(const std::string &title, const std::vector<std::string> &lines)
{
    // Text starts 56 points from the left and 780 up on the 595×842 page, then each line sits 16
    // points below the one before; nothing wraps or starts a second page.
    std::string content = "BT\n/F2 18 Tf\n56 780 Td\n" + pdfString(title) + " Tj\n/F1 11 Tf\n0 -32 Td\n";
    for (const auto &line : lines)
        content += pdfString(line) + " Tj\n0 -16 Td\n";
    content += "ET\n";

    // Objects are numbered by position from 1, so the references inside them (2 0 R, 5 0 R and so
    // on) depend on this order.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
    };
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Entry 0 is the free-list head, hence one entry more than objects, matched by the trailer's
    // /Size.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char entry[32];
        // Each entry is exactly 20 bytes: ten-digit offset, space, generation, space, n, space,
        // newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string png(int width, int height, std::uint32_t fromRgb, std::uint32_t toRgb)
{
    std::string raw;
    raw.reserve(std::size_t(height) * (std::size_t(width) * 3 + 1));
    auto channel = [](std::uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); };
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            // t runs from 0 at the top-left to 255 at the bottom-right; for 3×2, width+height-2 is
            // 3, so pixel (2,1) gets 3*255/3 = 255, and max keeps a 1×1 image from dividing by
            // zero.
            const int t = (x + y) * 255 / std::max(1, width + height - 2);
            for (int shift : {16, 8, 0}) {
                const int a = channel(fromRgb, shift), b = channel(toRgb, shift);
                // Each channel is interpolated on its own: from 0 to 200 at t = 128 gives
                // 200*128/255 = 100.
                raw.push_back(char(a + (b - a) * t / 255));
            }
        }
    }
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, std::uint32_t(width));
    put32(header, std::uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", zlibStored(raw));
    chunk(out, "IEND", "");
    return out;
}

std::string ics(const Invitation &inv)
{
    std::string out;
    // Every property goes through folded, so each ends in CRLF and long ones are split.
    auto line = [&](const std::string &text) { out += folded(text); };
    line("BEGIN:VCALENDAR");
    line("PRODID:-//Velko//Demo mailbox//DA");
    line("VERSION:2.0");
    line("METHOD:" + inv.method);
    line("BEGIN:VEVENT");
    line("UID:" + inv.uid);
    line("DTSTAMP:" + icsTime(inv.stamp));
    line("DTSTART:" + icsTime(inv.start));
    line("DTEND:" + icsTime(inv.end));
    line("SUMMARY:" + icsText(inv.summary));
    if (!inv.location.empty())
        line("LOCATION:" + icsText(inv.location));
    if (!inv.description.empty())
        line("DESCRIPTION:" + icsText(inv.description));
    line("ORGANIZER;CN=" + icsText(inv.organizerName) + ":mailto:" + inv.organizerEmail);
    line("ATTENDEE;CN=" + icsText(inv.attendeeName) + ";ROLE=REQ-PARTICIPANT;PARTSTAT=" + inv.partstat
         + ";RSVP=TRUE:mailto:" + inv.attendeeEmail);
    line("SEQUENCE:" + std::to_string(inv.sequence));
    // CANCEL gives CANCELLED; any other method gives CONFIRMED.
    line(std::string("STATUS:") + (inv.method == "CANCEL" ? "CANCELLED" : "CONFIRMED"));
    line("END:VEVENT");
    line("END:VCALENDAR");
    return out;
}

} // namespace velko::mail::samples
