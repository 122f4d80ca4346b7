/*
 * Converts crawled HTML into Markdown with one forward scan over text runs and tags, without
 * building a tree. htmlToMarkdown decodes entities in each text run and gathers inline text for
 * the current block. That text is written out when a heading, list item, line break or block-level
 * tag arrives. Anchors pass through resolveLink, which makes them absolute against the page's
 * WebAddress, folds dot segments and returns empty for other schemes, so only resolvable http(s)
 * targets become Markdown links and enter the deduplicated link list. Script-like elements and the
 * head are skipped whole; only the title is read from the head.
 */
#include "websites/markdown.h"

#include "knowledge/text.h"

#include <algorithm>
#include <map>

namespace velko::websites {

namespace {

// Lowercases byte by byte through unsigned char, so bytes above 127 never reach tolower as
// negative values. The result has the input's length, which lets callers use positions found in it
// on the original text.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Replaces named and numeric references with UTF-8. Anything it cannot read keeps a literal
// ampersand, and the rest passes on unchanged: "&#x41;" gives "A", "&amp;" gives "&", and
// "&bogus;" stays "&bogus;".
std::string decodeEntities(std::string_view text)
{
    // Lookups use the name exactly as written between & and ;, so lower and capitalised letters
    // each need their own entry.
    static const std::map<std::string, unsigned long> kNamed = {
        {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
        {"nbsp", 0xA0},    {"aelig", 0xE6},   {"AElig", 0xC6},   {"oslash", 0xF8},  {"Oslash", 0xD8},
        {"aring", 0xE5},   {"Aring", 0xC5},   {"auml", 0xE4},    {"ouml", 0xF6},    {"uuml", 0xFC},
        {"Auml", 0xC4},    {"Ouml", 0xD6},    {"Uuml", 0xDC},    {"szlig", 0xDF},   {"eacute", 0xE9},
        {"copy", 0xA9},    {"reg", 0xAE},     {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026},
        {"euro", 0x20AC},  {"laquo", 0xAB},   {"raquo", 0xBB},   {"rsquo", 0x2019}, {"lsquo", 0x2018},
        {"rdquo", 0x201D}, {"ldquo", 0x201C}, {"middot", 0xB7},  {"sup2", 0xB2},    {"times", 0xD7}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const auto end = text.find(';', i);
        // A reference may span at most 12 bytes from & to ;. In "Fish & chips;" the ; is 7 bytes
        // on, so " chips" is looked up, is not a name, and the & is kept literally.
        if (end == std::string_view::npos || end - i > 12) {
            out += '&';
            continue;
        }
        const std::string name(text.substr(i + 1, end - i - 1));
        unsigned long code = 0;
        // stoul throws on an empty or non-numeric number (as in "&#;" or "&#xZZ;") and on values
        // too large for unsigned long; the catch turns both into code 0.
        try {
            if (name.size() > 1 && name[0] == '#')
                code = name[1] == 'x' || name[1] == 'X' ? std::stoul(name.substr(2), nullptr, 16)
                                                        : std::stoul(name.substr(1));
            else if (auto it = kNamed.find(name); it != kNamed.end())
                code = it->second;
        } catch (const std::exception &) {
            code = 0;
        }
        // Code 0 covers every failure, including an explicit "&#0;". Only the & is emitted, and
        // scanning resumes right after it, so the name is copied as ordinary text.
        if (code == 0) {
            out += '&';
            continue;
        }
        // A no-break space becomes a plain space so collapse later treats it as whitespace. i
        // moves to the ;, and the loop's ++i steps past it.
        knowledge::appendUtf8(out, code == 0xA0 ? ' ' : code);
        i = end;
    }
    return out;
}

// The value of one attribute of a start tag's text (`a href="x" class=y`).
std::string attribute(std::string_view tag, std::string_view name)
{
    // Matching runs on a lowercased copy so HREF or Href are found, while values are cut from the
    // original tag and keep their case; lower preserves length, so positions line up.
    const std::string lowered = lower(tag);
    std::size_t at = 0;
    while ((at = lowered.find(name, at)) != std::string::npos) {
        // A match counts only after a space, tab or newline, so "href" inside "data-href" is
        // skipped, and position 0 (the tag name) never matches. Around '=' only plain spaces are
        // skipped.
        const bool startsWord = at > 0 && (lowered[at - 1] == ' ' || lowered[at - 1] == '\t' || lowered[at - 1] == '\n');
        std::size_t i = at + name.size();
        while (i < tag.size() && tag[i] == ' ')
            ++i;
        if (!startsWord || i >= tag.size() || tag[i] != '=') {
            at += name.size();
            continue;
        }
        ++i;
        while (i < tag.size() && tag[i] == ' ')
            ++i;
        // A quoted value runs to the matching quote, or to the tag's end if unclosed. An unquoted
        // value stops at whitespace or '>'. Example: `a href = 'x y'` gives "x y", and `a href=x
        // y` gives "x".
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
            const char quote = tag[i];
            const auto end = tag.find(quote, i + 1);
            return decodeEntities(tag.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
        }
        const auto end = tag.find_first_of(" \t\n>", i);
        return decodeEntities(tag.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
    }
    // Empty both when the attribute is absent and when it has no '=', so callers cannot tell a
    // missing value from an empty one.
    return {};
}

// Backslash-escapes brackets so link text such as "[1]" cannot end the Markdown label early.
std::string escapeLinkText(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '[' || c == ']')
            out += '\\';
        out += c;
    }
    return out;
}

// Percent-encodes space and parentheses, which would end or split a Markdown link target: "/a (b)"
// becomes "/a%20%28b%29".
std::string escapeLinkTarget(const std::string &url)
{
    std::string out;
    for (char c : url) {
        if (c == ' ')
            out += "%20";
        else if (c == '(')
            out += "%28";
        else if (c == ')')
            out += "%29";
        else
            out += c;
    }
    return out;
}

// Squeezes each run of ASCII whitespace to one space and drops leading and trailing runs. A space
// is written only before the next visible byte and only once out has content, so "  a \n\t b  "
// becomes "a b".
std::string collapse(const std::string &text)
{
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = true;
            continue;
        }
        if (space && !out.empty())
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

} // namespace

std::string resolveLink(std::string_view href, const WebAddress &page)
{
    std::string link(href);
    link.erase(0, link.find_first_not_of(" \t\n"));
    link.erase(link.find_last_not_of(" \t\n") + 1);
    // Empty links and same-page fragments give no address.
    if (link.empty() || link.front() == '#')
        return {};
    std::string absolute;
    const std::string start = lower(link.substr(0, 8));
    if (start.starts_with("http://") || start.starts_with("https://"))
        absolute = link;
    else if (link.starts_with("//"))
        absolute = page.scheme + ":" + link;
    else if (link.front() == '/')
        absolute = page.origin() + link;
    else if (link.find(':') != std::string::npos && link.find(':') < link.find_first_of("/?#"))
        return {};  // another scheme: mailto:, javascript:, data:, tel:
    else {
        // Relative links resolve against the page path with query or fragment cut off and
        // everything after the last '/' dropped. On page path "/docs/guide.html?x=1", "img/a.png"
        // becomes origin + "/docs/img/a.png".
        std::string directory = page.path.substr(0, page.path.find_first_of("?#"));
        directory = directory.substr(0, directory.rfind('/') + 1);
        absolute = page.origin() + directory + link;
    }
    std::string reason;
    // Anything the address parser rejects gives empty; its reason text is not used.
    const auto parsed = parseWebAddress(absolute, reason);
    if (!parsed)
        return {};
    // "a/../b" and "./" parts folded so one page has one address.
    std::vector<std::string> parts;
    // Only the part before '?' is folded; the query is appended unchanged afterwards.
    const auto queryAt = parsed->path.find('?');
    const std::string path = parsed->path.substr(0, queryAt);
    // Segments are read from after the leading '/'. Because the test is at <= size, a trailing '/'
    // yields a final empty segment, which is kept, so "/a/" stays "/a/".
    std::size_t at = 1;
    while (at <= path.size()) {
        auto end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(at, end - at);
        // '..' drops the previous segment and is ignored at the root; '.' and empty inner segments
        // are dropped. "/a/./b/../c//d" folds to "/a/c/d", and "/../x" to "/x".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (part != "." && !(part.empty() && end != path.size())) {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string folded;
    for (const auto &p : parts)
        folded += "/" + p;
    // A path that folds to nothing becomes the root.
    if (folded.empty())
        folded = "/";
    WebAddress out = *parsed;
    out.path = folded + (queryAt == std::string::npos ? "" : parsed->path.substr(queryAt));
    return out.text();
}

// i always points at the next unread byte. Each text run goes to the title or to inline text, and
// each tag toggles a state flag, ends a block or adds inline markup.
PageText htmlToMarkdown(std::string_view html, const WebAddress &page)
{
    PageText out;
    std::string md;
    std::string text;            // inline text of the current block
    std::string linkHref;        // inside <a>: its resolved target
    std::string linkText;
    // While set, text is diverted to linkText so the whole anchor can be wrapped as one Markdown
    // link at </a>.
    bool inLink = false;
    // Nesting depth of ul/ol, clamped at zero so stray closing tags cannot make it negative; it
    // sets the item indent.
    int listDepth = 0;
    std::string heading;         // "#", "##" ... while inside a heading
    std::string firstHeading;
    bool inTitle = false;
    bool inPre = false;

    auto emitText = [&](const std::string &piece) {
        if (inLink)
            linkText += piece;
        else
            text += piece;
    };
    // Writes the gathered inline text as one block with the given prefix, then clears it. Blocks
    // are joined by a blank line, but list items (prefix "- " or indented) by one newline so lists
    // stay tight. Empty blocks write nothing, so repeated block tags add no blank lines. Inside
    // pre, whitespace is kept.
    auto flushBlock = [&](const std::string &prefix = std::string()) {
        const std::string line = inPre ? text : collapse(text);
        text.clear();
        if (line.empty())
            return;
        if (!md.empty())
            md += prefix.starts_with("- ") || prefix.starts_with("  ") ? "\n" : "\n\n";
        md += prefix + line;
    };
    // The marker set by <li>, used at the next flush, so it lands on the text that follows the
    // item's start tag.
    std::string pendingPrefix;

    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            const auto next = html.find('<', i);
            // A text run reaches to the next '<' or the end of input, and is decoded before it
            // joins the title or the block.
            const std::string raw(html.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i));
            const std::string decoded = decodeEntities(raw);
            if (inTitle)
                out.title += decoded;
            else
                emitText(decoded);
            i = next == std::string_view::npos ? html.size() : next;
            continue;
        }
        // Comments are skipped whole; an unclosed one swallows the rest of the input.
        if (html.substr(i, 4) == "<!--") {
            const auto end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const auto end = html.find('>', i);
        // A '<' with no later '>' ends the scan. Its trailing bytes are dropped, but text already
        // gathered is still flushed after the loop.
        if (end == std::string_view::npos)
            break;
        std::string_view tag = html.substr(i + 1, end - i - 1);
        i = end + 1;
        const bool closing = tag.starts_with('/');
        if (closing)
            tag.remove_prefix(1);
        // The name ends at whitespace or '/', so "<br/>" gives "br".
        const auto nameEnd = tag.find_first_of(" \t\n/");
        const std::string name = lower(tag.substr(0, nameEnd));
        // Opening tags of these elements jump ahead to their closing tag, so their content never
        // reaches the Markdown.
        if (!closing && (name == "script" || name == "style" || name == "noscript" || name == "template"
                         || name == "svg" || name == "iframe" || name == "object" || name == "head")) {
            if (name == "head") {
                // The title is the only thing read from the head.
                const auto headEnd = lower(html.substr(i)).find("</head>");
                const std::string_view head = html.substr(i, headEnd);
                const auto t = lower(head).find("<title");
                if (t != std::string::npos) {
                    const auto open = head.find('>', t);
                    const auto close = lower(head).find("</title>", t);
                    if (open != std::string_view::npos && close != std::string::npos && close > open)
                        out.title = collapse(decodeEntities(head.substr(open + 1, close - open - 1)));
                }
                // Resumes after "</head>" (7 bytes), or stops if the head never closes.
                i = headEnd == std::string::npos ? html.size() : i + headEnd + 7;
                continue;
            }
            // Jumps to the start of "</name", not past it. That closing tag is read on the next
            // pass and matches no branch, so it has no effect.
            const auto close = lower(html.substr(i)).find("</" + name);
            i = close == std::string::npos ? html.size() : i + close;
            continue;
        }
        if (name == "title") {
            inTitle = !closing;
            continue;
        }
        // h1 to h6: the digit gives the number of '#' marks, so <h3> sets "### ". Opening a
        // heading first flushes earlier text with any pending list marker.
        if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
            if (!closing) {
                flushBlock(pendingPrefix);
                pendingPrefix.clear();
                heading = std::string(std::size_t(name[1] - '0'), '#') + " ";
            } else {
                // The heading text is collapsed here only to remember the first one, which becomes
                // the title when the page has none.
                const std::string line = collapse(text);
                if (firstHeading.empty())
                    firstHeading = line;
                flushBlock(heading);
                heading.clear();
            }
            continue;
        }
        // Opening or closing any of these ends the current block and drops the pending marker, so
        // a <p> inside an <li> leaves its text unmarked.
        if (name == "p" || name == "div" || name == "section" || name == "article" || name == "header"
            || name == "footer" || name == "main" || name == "table" || name == "tr" || name == "blockquote"
            || name == "figure" || name == "figcaption" || name == "form" || name == "dl" || name == "dd"
            || name == "dt") {
            flushBlock(pendingPrefix);
            pendingPrefix.clear();
            continue;
        }
        if (name == "ul" || name == "ol") {
            flushBlock(pendingPrefix);
            pendingPrefix.clear();
            listDepth = std::max(0, listDepth + (closing ? -1 : 1));
            continue;
        }
        if (name == "li") {
            flushBlock(pendingPrefix);
            // Indent is two spaces per level past the first: depth 1 gives "- ", and depth 2 gives
            // "  - ". </li> flushes with the marker still pending and leaves none.
            pendingPrefix = closing ? std::string() : std::string(std::size_t(std::max(0, listDepth - 1) * 2), ' ') + "- ";
            continue;
        }
        // Outside pre a <br> ends the block, and collapse removes the "\n" just added. Inside pre
        // the newline stays as a line break.
        if (name == "br") {
            emitText("\n");
            if (!inPre)
                flushBlock(pendingPrefix), pendingPrefix.clear();
            continue;
        }
        if (name == "td" || name == "th") {
            // Each closing cell appends " | ". Since tr is a block tag, each row becomes its own
            // paragraph of pipe-separated cells.
            if (closing)
                emitText(" | ");
            continue;
        }
        if (name == "pre") {
            flushBlock(pendingPrefix);
            pendingPrefix.clear();
            // Both pre tags flush, so its text forms one block written with its whitespace intact
            // while inPre is set.
            inPre = !closing;
            continue;
        }
        // Opening and closing tags emit the same marker, so balanced HTML gives balanced Markdown.
        if (name == "strong" || name == "b") {
            emitText("**");
            continue;
        }
        if (name == "em" || name == "i") {
            emitText("*");
            continue;
        }
        if (name == "img") {
            // Remote images are not loaded: the alt text says what was there.
            const std::string alt = collapse(attribute(tag, "alt"));
            if (!alt.empty())
                emitText("[Billede: " + alt + "]");
            continue;
        }
        // The href is resolved at the opening tag, and a nested <a> restarts the link. A </a> with
        // no open link is ignored. An empty resolved target keeps only the text.
        if (name == "a") {
            if (!closing) {
                inLink = true;
                linkText.clear();
                linkHref = resolveLink(attribute(tag, "href"), page);
            } else if (inLink) {
                inLink = false;
                const std::string shown = collapse(linkText);
                if (!linkHref.empty()) {
                    // A linear search keeps first-seen order without repeats. The address is
                    // recorded even when the link text is empty, though the Markdown then shows
                    // nothing for it.
                    if (std::find(out.links.begin(), out.links.end(), linkHref) == out.links.end())
                        out.links.push_back(linkHref);
                    text += shown.empty() ? "" : "[" + escapeLinkText(shown) + "](" + escapeLinkTarget(linkHref) + ")";
                } else {
                    text += shown;
                }
            }
            continue;
        }
    }
    // An anchor still open at the end of input contributes its text without a link.
    if (inLink)
        text += collapse(linkText);
    flushBlock(pendingPrefix);
    out.markdown = md;
    // Title text gathered from <title> tags outside the head arrives in raw pieces and is
    // collapsed only here.
    out.title = collapse(out.title);
    if (out.title.empty())
        out.title = firstHeading;
    return out;
}

} // namespace velko::websites
