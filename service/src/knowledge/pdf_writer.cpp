#include "knowledge/pdf_writer.h"

#include <cstdio>

namespace velko::knowledge {

namespace {

// UTF-8 to the PDF string of WinAnsiEncoding (Latin-1 for the letters we write).
std::string pdfString(const std::string &utf8)
{
    // Two- and three-byte UTF-8 sequences are decoded. Four-byte ones and stray bytes skip their
    // continuation bytes and become '?'. Example: "é" (C3 A9) decodes to 0xE9 and is written as
    // the octal escape \351. "€" decodes to 0x20AC, maps to 0x80 and is written as \200.
    std::string out = "(";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned code = static_cast<unsigned char>(utf8[i]);
        if (code >= 0x80) {
            if ((code & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
                code = ((code & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
            } else if ((code & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
                code = ((code & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6)
                    | (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
                i += 2;
            } else {
                while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80)
                    ++i;
                code = '?';
            }
            // WinAnsiEncoding keeps a few typographic marks below 0xA0.
            switch (code) {
            case 0x2013: code = 0x96; break;  // en dash
            case 0x2014: code = 0x97; break;  // em dash
            case 0x2018: code = 0x91; break;
            case 0x2019: code = 0x92; break;
            case 0x201C: code = 0x93; break;
            case 0x201D: code = 0x94; break;
            case 0x2022: code = 0x95; break;  // bullet
            case 0x2026: code = 0x85; break;  // ellipsis
            case 0x20AC: code = 0x80; break;  // euro
            default: break;
            }
            if (code > 0xFF)
                code = '?';
        }
        // A bare parenthesis or backslash would end or escape the literal, so each gets a
        // backslash first.
        if (code == '(' || code == ')' || code == '\\')
            out += '\\';
        if (code >= 0x80) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", code);
            out += octal;
        } else {
            out += char(code);
        }
    }
    return out + ")";
}

} // namespace

std::string simplePdf(const std::vector<std::string> &lines)
{
    constexpr std::size_t kLinesPerPage = 52;
    std::vector<std::string> pages;
    // The pages.empty() test and the break below give empty input exactly one blank page instead
    // of none.
    for (std::size_t start = 0; start < lines.size() || pages.empty(); start += kLinesPerPage) {
        // 11-point Helvetica with 14-point leading, starting at y 790. The 52nd line sits at 790 −
        // 51×14 = 76, still inside the 842-point A4 page.
        std::string stream = "BT /F1 11 Tf 14 TL 56 790 Td\n";
        for (std::size_t i = start; i < lines.size() && i < start + kLinesPerPage; ++i)
            stream += pdfString(lines[i]) + " Tj T*\n";
        stream += "ET\n";
        pages.push_back(std::move(stream));
        if (lines.empty())
            break;
    }
    // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content per page.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t p = 0; p < pages.size(); ++p)
        kids += std::to_string(4 + 2 * p) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t p = 0; p < pages.size(); ++p) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >>"
                          " /Contents " + std::to_string(5 + 2 * p) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(pages[p].size()) + " >>\nstream\n" + pages[p] + "endstream");
    }
    // The high bytes in the comment line mark the file as binary, per PDF convention.
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char line[24];
        // Each xref entry is exactly 20 bytes: a ten-digit offset, generation 00000, the n flag
        // and a two-character line end.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace velko::knowledge
