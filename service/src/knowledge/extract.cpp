/*
 * Turns uploaded files into plain text for the knowledge area. extractFiles hands each upload to
 * an Extractor. The Extractor's file method picks a type by extension or by sniffing the bytes,
 * then sends the content to a reader: Poppler for PDF, document.xml for docx, the CSV parser, the
 * mail parser for single mails and mbox files, or plain text decoding. Each file ends as either an
 * ExtractedText or an error entry, and a failing file never stops the rest. Zip archives are
 * unpacked recursively through archive, which shares one expanded-byte budget across all nesting
 * levels and refuses to go past a depth limit.
 */
#include "knowledge/extract.h"

#include "knowledge/text.h"

#include "http.h"
#include "mail/import.h"
#include "mail/store.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace velko::knowledge {

namespace {

std::string lower(std::string text)
{
    // The unsigned char cast keeps bytes above 0x7f from reaching tolower as negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Checks only the lead and continuation byte pattern of UTF-8. A NUL byte anywhere counts as not
// text.
bool isUtf8Text(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0)
            return false;
        // The lead byte fixes the number of continuation bytes: 110xxxxx gives 1, 1110xxxx gives 2
        // and 11110xxx gives 3. A stray continuation byte or 0xF8 and above gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A multibyte sequence must end inside the data; the +1 for extra == 0 makes the test
        // always pass for ASCII. For example, "a\xC3" fails at i = 1 because 1 + 1 >= 2.
        if (extra < 0 || i + extra >= bytes.size() + (extra == 0 ? 1 : 0))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2)
                return false;
        i += extra + 1;
    }
    return true;
}

// Text files from Windows programs: UTF-8 when they are, else windows-1252 (Latin-1
// with the 0x80-0x9f block read as Latin-1 is close enough for Danish letters).
std::string textOf(std::string_view bytes)
{
    // A UTF-8 byte order mark is dropped before the check, so it never reaches the text.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    if (isUtf8Text(bytes))
        return std::string(bytes);
    // NUL already failed the UTF-8 check, so it is caught here and treated as binary, not as
    // windows-1252.
    if (bytes.find('\0') != std::string_view::npos)
        throw std::runtime_error("The file is not text");
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    // Each high byte becomes its Latin-1 code point in two UTF-8 bytes. For example, 0xE6 gives
    // 0xC3 0xA6 ("æ"). Since c >> 6 is 2 or 3, the lead byte is always 0xC2 or 0xC3.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Both CR LF and a lone CR become LF, so "a\r\nb\rc" turns into "a\nb\nc".
std::string normaliseLines(std::string text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Handles the five named XML entities and numeric references, decimal or hex. Unknown names, and
// numbers stoul cannot parse, add nothing.
void appendEntity(std::string &out, std::string_view entity)
{
    if (entity == "amp") out += '&';
    else if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (!entity.empty() && entity[0] == '#') {
        unsigned long code = 0;
        try {
            code = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X')
                ? std::stoul(std::string(entity.substr(2)), nullptr, 16)
                : std::stoul(std::string(entity.substr(1)));
        } catch (const std::exception &) {
            return;
        }
        appendUtf8(out, code);
    }
}

// The text runs of WordprocessingML: <w:t> text, <w:tab/>, <w:br/>, one line per
// <w:p>. Read by scanning tags, so no entity or external reference is ever resolved.
std::string wordXmlText(std::string_view xml)
{
    std::string out;
    bool inText = false;
    std::size_t i = 0;
    while (i < xml.size()) {
        if (xml[i] == '<') {
            const auto end = xml.find('>', i);
            if (end == std::string_view::npos)
                break;
            std::string_view tag = xml.substr(i + 1, end - i - 1);
            const bool closing = tag.starts_with('/');
            if (closing)
                tag.remove_prefix(1);
            const auto nameEnd = tag.find_first_of(" \t\r\n/");
            const std::string_view name = tag.substr(0, nameEnd);
            // The name is compared exactly, so "w:tab" or "w:tc" never toggles the text state. A
            // self-closing <w:t/> leaves the state off.
            if (name == "w:t")
                inText = !closing && !tag.ends_with('/');
            else if (name == "w:tab" && !closing)
                out += '\t';
            else if ((name == "w:br" || name == "w:cr") && !closing)
                out += '\n';
            else if (name == "w:p" && closing)
                out += '\n';
            i = end + 1;
        } else if (xml[i] == '&' && inText) {
            const auto end = xml.find(';', i);
            // An ampersand without a semicolon within 10 characters is kept as a literal "&".
            if (end == std::string_view::npos || end - i > 10) {
                out += '&';
                ++i;
                continue;
            }
            appendEntity(out, xml.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            // Characters outside <w:t> runs, such as whitespace between elements, are dropped.
            if (inText)
                out += xml[i];
            ++i;
        }
    }
    return out;
}

// One CSV record per line, with quoted fields that may hold commas, quotes and line ends.
std::vector<std::vector<std::string>> parseCsv(const std::string &text)
{
    std::vector<std::vector<std::string>> rows;
    // Danish spreadsheets write semicolons.
    const auto firstLine = text.substr(0, text.find('\n'));
    // The separator is whichever of ; and , occurs more often in the first line, with ties going
    // to comma. "spm;svar" gives ";".
    const char separator = std::count(firstLine.begin(), firstLine.end(), ';')
            > std::count(firstLine.begin(), firstLine.end(), ',')
        ? ';'
        : ',';
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote yields one quote and a single quote closes the
            // quoting. A quote met outside quotes starts quoting, even mid-field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else {
            field += c;
        }
    }
    // This keeps a last record that has no final newline. A trailing newline leaves both field and
    // row empty, so no blank record is added.
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string trimmed(std::string text)
{
    // Only spaces, tabs and newlines are trimmed.
    const auto start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t\n") - start + 1);
}

void readCsv(ExtractedText &out, const std::string &text)
{
    const auto rows = parseCsv(text);
    // Headings are looked for in the first row only, and the first matching column wins for each
    // role.
    int question = -1, answer = -1;
    if (!rows.empty()) {
        for (std::size_t c = 0; c < rows[0].size(); ++c) {
            const std::string head = lower(trimmed(rows[0][c]));
            if (question < 0 && (head == "question" || head == "spørgsmål" || head == "q" || head == "spm"))
                question = int(c);
            else if (answer < 0 && (head == "answer" || head == "svar" || head == "a"))
                answer = int(c);
        }
    }
    std::string plain;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Pairs are taken only when both headings were found. The heading row, rows too short to
        // reach both columns, and rows with an empty question or answer are all skipped.
        if (question >= 0 && answer >= 0 && r > 0) {
            if (int(rows[r].size()) > std::max(question, answer)) {
                auto q = trimmed(rows[r][question]);
                auto a = trimmed(rows[r][answer]);
                if (!q.empty() && !a.empty())
                    out.csvPairs.emplace_back(std::move(q), std::move(a));
            }
        }
        // Every row, the heading row included, also goes into the plain text as its cells joined
        // by " | ".
        std::string line;
        for (const auto &cell : rows[r]) {
            if (!line.empty())
                line += " | ";
            line += trimmed(cell);
        }
        plain += line + "\n";
    }
    out.text = plain;
}

std::string mailText(const mail::NewEmail &mail)
{
    // The plain body is used when present; the HTML body is converted only when there is no plain
    // one.
    std::string body = mail.bodyText.empty() ? mail::htmlToText(mail.bodyHtml) : mail.bodyText;
    std::string text = "Fra: " + (mail.fromName.empty() ? mail.fromEmail : mail.fromName + " <" + mail.fromEmail + ">")
        + "\nEmne: " + mail.subject + "\n";
    // Only the date part of isoTime is kept, e.g. "2026-03-14"; a zero receivedAt adds no date
    // line.
    if (mail.receivedAt > 0)
        text += "Dato: " + isoTime(mail.receivedAt).substr(0, 10) + "\n";
    return text + "\n" + normaliseLines(body);
}

// Splits an mbox file at its "From " separator lines (at the start or after a blank line).
std::vector<std::string> mboxMessages(const std::string &text)
{
    std::vector<std::string> messages;
    std::size_t start = std::string::npos;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lineEnd = std::min(text.find('\n', at), text.size());
        // At a line start, text[at - 2] == '\n' means the line before is empty. start skips past
        // the separator line itself, and anything before the first separator is discarded.
        const bool separator = text.compare(at, 5, "From ") == 0 && (at == 0 || (at >= 2 && text[at - 2] == '\n'));
        if (separator) {
            if (start != std::string::npos)
                messages.push_back(text.substr(start, at - start));
            start = lineEnd + 1;
        }
        at = lineEnd + 1;
    }
    if (start != std::string::npos && start < text.size())
        messages.push_back(text.substr(start));
    // mboxrd quoting: ">From " at a line start was a "From " line in the mail.
    for (auto &m : messages) {
        std::string out;
        std::size_t i = 0;
        while (i < m.size()) {
            const auto end = std::min(m.find('\n', i), m.size());
            std::string_view line(m.data() + i, end - i);
            // One '>' is removed from lines whose run of '>' is followed by "From ", so ">>From x"
            // becomes ">From x". A line made only of '>' is left alone.
            if (line.starts_with(">") && line.find_first_not_of('>') != std::string_view::npos
                && line.substr(line.find_first_not_of('>')).starts_with("From "))
                line.remove_prefix(1);
            out.append(line);
            // A newline is written only where one was read, so a message keeps or lacks its
            // trailing newline as it came.
            if (end < m.size())
                out.push_back('\n');
            i = end + 1;
        }
        m = std::move(out);
    }
    return messages;
}

// Holds a reference to the limits, which must outlive it. out collects the texts and errors of
// every file, nested ones included.
struct Extractor {
    const ExtractLimits &limits;
    Extraction out;
    std::uint64_t expanded = 0;  // bytes taken out of archives, nested ones included

    // `displayName` names the file in errors ("archive.zip: folder/a.txt"); `name` is
    // its own name, which the document keeps.
    void file(const std::string &displayName, const std::string &name, const std::string &content, int depth)
    {
        const std::string type = fileTypeOf(name, content);
        try {
            if (content.empty())
                throw std::runtime_error("The file is empty");
            // An archive's own failures, such as depth or zip errors, are thrown inside this try
            // and recorded under the archive's display name.
            if (type == "zip") {
                archive(displayName, content, depth);
                return;
            }
            ExtractedText text;
            text.filename = baseName(name);
            text.fileType = type;
            text.sizeBytes = content.size();
            if (type == "pdf") {
                text.text = pdfText(content);
            } else if (type == "docx") {
                text.text = docxText(content);
            } else if (type == "doc") {
                throw std::runtime_error("Old Word files (.doc) cannot be read; save the file as .docx and upload it again");
            } else if (type == "csv") {
                readCsv(text, normaliseLines(textOf(content)));
            } else if (type == "eml") {
                std::string reason;
                const auto mail = mail::parseMailFile(content, 0, reason);
                if (!mail)
                    throw std::runtime_error("The mail cannot be read: " + reason);
                text.text = mailText(*mail);
            } else if (type == "mbox") {
                // An mbox is normalised before splitting, unlike .eml, which goes to the parser
                // raw. Each message is parsed on its own, and unreadable ones are only counted.
                const auto messages = mboxMessages(normaliseLines(content));
                int unreadable = 0;
                for (const auto &message : messages) {
                    std::string reason;
                    if (const auto mail = mail::parseMailFile(message, 0, reason))
                        text.text += mailText(*mail) + "\n\n";
                    else
                        ++unreadable;
                }
                if (text.text.empty())
                    throw std::runtime_error("The mailbox file holds no readable mail");
                // A partly readable mailbox gives both a text and an error entry for the same
                // file.
                if (unreadable > 0)
                    out.errors.push_back({displayName, std::to_string(unreadable) + " mail(s) could not be read"});
            } else if (type == "txt" || type == "md") {
                text.text = normaliseLines(textOf(content));
            } else {
                throw std::runtime_error("This file type cannot be read");
            }
            // A file is refused as empty when its text is only spaces, tabs and newlines and it
            // gave no question/answer pairs.
            if (trimmed(text.text).empty() && text.csvPairs.empty())
                throw std::runtime_error(type == "pdf" ? "The PDF holds no text (a scanned image?)" : "The file holds no text");
            out.texts.push_back(std::move(text));
        } catch (const ZipError &e) {
            out.errors.push_back({displayName, e.what()});
        } catch (const std::exception &e) {
            out.errors.push_back({displayName, e.what()});
        }
    }

    void archive(const std::string &displayName, const std::string &content, int depth)
    {
        // Top-level uploads are at depth 0, so a zip's entries are read at depth 1. With
        // maxArchiveDepth 2, a zip inside a zip is read, but a third level throws.
        if (depth >= limits.maxArchiveDepth)
            throw std::runtime_error("Archives nested more than " + std::to_string(limits.maxArchiveDepth)
                                     + " levels deep are not read");
        ZipLimits zipLimits = limits.zip;
        // The budget is what is left of the shared total, floored at 0 to avoid unsigned wrap.
        // With a 100 MB total and 70 MB already expanded, this zip may yield 30 MB.
        zipLimits.maxTotalBytes = limits.zip.maxTotalBytes > expanded ? limits.zip.maxTotalBytes - expanded : 0;
        const ZipContents contents = readZip(content, zipLimits);
        for (const auto &[name, reason] : contents.skipped)
            out.errors.push_back({displayName + ": " + name, reason});
        // All entries count toward the budget before any is read or skipped. Nested archives
        // therefore see a budget already reduced by their siblings.
        for (const auto &entry : contents.files)
            expanded += entry.data.size();
        for (const auto &entry : contents.files) {
            // Files a system writes beside the real ones.
            const std::string base = baseName(entry.name);
            if (entry.name.starts_with("__MACOSX/") || base.starts_with("._") || base == ".DS_Store"
                || base == "Thumbs.db")
                continue;
            file(displayName + ": " + entry.name, entry.name, entry.data, depth + 1);
        }
    }
};

} // namespace

std::string baseName(std::string_view name)
{
    const auto slash = name.find_last_of("/\\");
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    std::string out;
    for (unsigned char c : base)
        if (c >= 0x20 && c != 0x7f)
            out.push_back(char(c));
    if (out.empty() || out == "." || out == "..")
        out = "file";
    return out.substr(0, 255);
}

std::string fileTypeOf(const std::string &filename, std::string_view content)
{
    const std::string name = lower(baseName(filename));
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // A known extension wins over the content, so a .txt holding PDF bytes is read as text.
    if (ext == "pdf" || ext == "docx" || ext == "doc" || ext == "csv" || ext == "eml" || ext == "mbox" || ext == "zip"
        || ext == "txt" || ext == "md")
        return ext;
    if (ext == "markdown")
        return "md";
    if (ext == "text")
        return "txt";
    // Unknown or missing extension: what the bytes say.
    if (content.starts_with("%PDF-"))
        return "pdf";
    // Zip headers store entry names uncompressed, which makes a raw search for "word/document.xml"
    // enough to tell a docx from a plain zip.
    if (looksLikeZip(content))
        return content.find("word/document.xml") != std::string_view::npos ? "docx" : "zip";
    if (content.starts_with("From ") && content.find("\nFrom:") != std::string_view::npos)
        return "mbox";
    // Only the first 64 KiB is checked. These text-like extensions are read as plain text only
    // when that part is UTF-8.
    if (isUtf8Text(content.substr(0, std::min<std::size_t>(content.size(), 64 * 1024))) && !ext.empty()
        && (ext == "log" || ext == "html" || ext == "htm" || ext == "json" || ext == "xml" || ext == "rtf"))
        return "txt";
    if (ext.empty() && isUtf8Text(content.substr(0, std::min<std::size_t>(content.size(), 64 * 1024))))
        return "txt";
    // Any other extension is answered as itself, and Extractor::file then refuses it as
    // unreadable.
    return ext.empty() ? std::string("unknown") : ext;
}

std::string pdfText(std::string_view bytes)
{
    // Poppler reports through its own hook; the service has its own log.
    static const bool quiet = [] {
        // The static initialiser runs once per process, so Poppler's debug and error output is
        // silenced before the first document loads.
        poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);
        return true;
    }();
    (void)quiet;
    std::vector<char> data(bytes.begin(), bytes.end());
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(data.data(), int(data.size())));
    if (!document)
        throw std::runtime_error("The PDF cannot be read (damaged or not a PDF)");
    if (document->is_locked())
        throw std::runtime_error("The PDF is protected by a password");
    std::string text;
    const int pages = document->pages();
    // At most 2000 pages are read. Pages Poppler cannot create are skipped, and pages are
    // separated by a blank line.
    for (int i = 0; i < pages && i < 2000; ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page)
            continue;
        const auto utf8 = page->text().to_utf8();
        text.append(utf8.begin(), utf8.end());
        text += "\n\n";
    }
    return normaliseLines(text);
}

std::string docxText(std::string_view bytes)
{
    ZipContents contents;
    try {
        // readZip gets no limits here, so its defaults apply rather than the archive budget.
        contents = readZip(bytes);
    } catch (const ZipError &e) {
        throw std::runtime_error(std::string("The Word file cannot be read: ") + e.what());
    }
    // Only the main document part is read; other parts of the package, such as headers or
    // footnotes, are ignored.
    for (const auto &entry : contents.files)
        if (entry.name == "word/document.xml")
            return wordXmlText(entry.data);
    throw std::runtime_error("The Word file has no document text");
}

Extraction extractFiles(const std::vector<UploadedFile> &files, const ExtractLimits &limits)
{
    // Each upload starts at depth 0, and one without a filename is named "file" in both its errors
    // and its text.
    Extractor extractor{limits, {}};
    for (const auto &f : files) {
        const std::string name = f.filename.empty() ? std::string("file") : f.filename;
        extractor.file(name, name, f.content, 0);
    }
    return std::move(extractor.out);
}

} // namespace velko::knowledge
