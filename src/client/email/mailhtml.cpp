/*
 * Turns an untrusted mail body into markup that fits the frame's address budget. sanitize cuts
 * overlong input and wraps plain text as a pre-wrapped block. It parses the body into a flat node
 * vector with the root at index 0, gives every node a text prefix, and marks quoted content and
 * the one place for the toggle. Writer then serializes the tree within MaxFrameBytes.
 * buildMailDocument puts that markup inside a head with a content policy and a style sheet, where
 * a hidden checkbox and sibling selectors collapse quotes without scripts.
 */
#include "mailhtml.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <vector>

#include "mailhtmltree.h"
#include "mailtext.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::mail {

namespace {

using html::Attribute;
using html::Node;
using html::TextPrefix;
using html::attribute;
using html::isVoid;
using html::oneOf;

// Each node's text start, bottom-up (children are appended after their parents).
void computePrefixes(std::vector<Node> &nodes)
{
    // Runs from the last index down, so every child, which has a higher index, has its prefix
    // before its parent reads it.
    for (size_t k = nodes.size(); k-- > 0;) {
        Node &node = nodes[k];
        if (!node.element) {
            // Only four times TextPrefix raw characters are decoded: entities shrink when decoded,
            // and the rest of a long text is never needed.
            node.prefix = htmlToText(QStringView(node.text).left(TextPrefix * 4)).left(TextPrefix);
            continue;
        }
        // A style sheet's text gets an empty prefix, so CSS never counts toward quote detection or
        // the 30-character minimum.
        if (node.tag == u"style"_s) {
            node.prefix.clear();
            continue;
        }
        QString prefix;
        for (const int child : node.children) {
            const QString &part = nodes[size_t(child)].prefix;
            if (part.isEmpty())
                continue;
            if (!prefix.isEmpty())
                prefix += u' ';
            prefix += part;
            // Stops joining children once the prefix is long enough; it is cut to exactly
            // TextPrefix below.
            if (prefix.size() >= TextPrefix)
                break;
        }
        node.prefix = prefix.left(TextPrefix);
    }
}

// Besides the listed names, any class string that holds "quote" anywhere matches, because the
// whole attribute is searched as one string.
bool matchesQuoteSelector(const Node &node)
{
    if (node.tag == u"blockquote"_s)
        return true;
    const QString classes = attribute(node, u"class");
    const QStringList list = classes.split(u' ', Qt::SkipEmptyParts);
    for (const QString &c : list) {
        if (oneOf(c, {u"gmail_quote", u"gmail_extra", u"yahoo_quoted", u"moz-cite-prefix"}))
            return true;
    }
    const QString id = attribute(node, u"id");
    if (id == u"divRplyFwdMsg"_s || id == u"appendonsend"_s)
        return true;
    if (attribute(node, u"name") == u"quote"_s)
        return true;
    return classes.contains(u"quote"_s);
}

// The text forms that start a quoted mail when no element says so.
bool startsQuoteText(const QString &text)
{
    // Compiled once and anchored at the start of the prefix; the bounded lazy gaps keep a header
    // line such as "On … wrote:" from matching across an arbitrarily long text.
    static const QRegularExpression forms(
        uR"(^(?:On [\s\S]{0,300}?wrote:|Den [0-9]+\.[\s\S]{0,300}?skrev[\s\S]{0,300}?:|Fra: \S|From: \S|Am [\s\S]{0,300}?schrieb[\s\S]{0,300}?:|-{5,}\s*(?:Videresendt|Forwarded|Weitergeleitet)))"_s);
    return forms.match(text).hasMatch();
}

void markQuotes(std::vector<Node> &nodes, int index, bool *found)
{
    Node &node = nodes[size_t(index)];
    // The root is never marked, and an element needs more than 30 characters of prefix, so empty
    // or tiny quote-styled wrappers stay visible. Descent stops at a marked element, so only the
    // outermost is marked.
    if (node.element && index != 0 && matchesQuoteSelector(node) && node.prefix.size() > 30) {
        node.quoted = true;
        *found = true;
        return;
    }
    for (const int child : node.children) {
        if (nodes[size_t(child)].element)
            markQuotes(nodes, child, found);
    }
}

// Depth-first in document order; answers the first div, p or span whose trimmed prefix begins a
// quote form, or -1.
int firstQuoteTextBlock(const std::vector<Node> &nodes, int index)
{
    const Node &node = nodes[size_t(index)];
    if (index != 0 && oneOf(node.tag, {u"div", u"p", u"span"}) && startsQuoteText(node.prefix.trimmed()))
        return index;
    for (const int child : node.children) {
        if (nodes[size_t(child)].element) {
            if (const int hit = firstQuoteTextBlock(nodes, child); hit >= 0)
                return hit;
        }
    }
    return -1;
}

// Marks quoted content; answers whether any was found.
bool collapseQuotes(std::vector<Node> &nodes)
{
    bool found = false;
    markQuotes(nodes, 0, &found);
    if (!found) {
        const int start = firstQuoteTextBlock(nodes, 0);
        if (start < 0)
            return false;
        // Fallback: the matching block and every later sibling under the same parent are quoted.
        // For children [a,b,c,d] with the match at c, c and d are hidden.
        Node &parent = nodes[size_t(nodes[size_t(start)].parent)];
        bool after = false;
        for (const int sibling : parent.children) {
            after = after || sibling == start;
            if (after)
                nodes[size_t(sibling)].quoted = true;
        }
        found = true;
    }
    // The toggle goes before the first hidden node in document order.
    std::vector<int> pending{0};
    // Children are pushed in reverse, so nodes pop in document order. The first quoted node popped
    // gets the toggle, and the break keeps it to one toggle.
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        Node &node = nodes[size_t(index)];
        if (node.quoted) {
            node.toggleBefore = true;
            break;
        }
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            pending.push_back(*it);
    }
    return found;
}

// Only angle brackets are escaped: text nodes hold the raw body, so entities such as &amp; stay as
// written and still decode in the view.
QString escapeText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'<')
            out += u"&lt;"_s;
        else if (c == u'>')
            out += u"&gt;"_s;
        else
            out += c;
    }
    return out;
}

class Writer
{
public:
    Writer(const std::vector<Node> &nodes, const FrameStyle *style) : m_nodes(nodes), m_style(style) {}

    // Starts from the root's children; the root itself is never written. removedImages is added
    // to, so it keeps the count the parser stored.
    QString write(bool *shortened, int *removedImages)
    {
        for (const int child : m_nodes[0].children)
            node(child);
        *shortened = m_shortened;
        *removedImages += m_removedImages;
        return std::move(m_out);
    }

private:
    void toggle()
    {
        // With no style, as sanitizeMailHtml calls it, both tooltips are empty.
        const QString more = m_style ? m_style->showQuoted.toHtmlEscaped() : QString();
        const QString less = m_style ? m_style->hideQuoted.toHtmlEscaped() : QString();
        // The label toggles the checkbox written by buildMailDocument. Both spans are always
        // written, and the style sheet hides the one that does not apply.
        put(u"<label for=\"velko-quotes\" class=\"velko-toggle\"><span class=\"velko-more\" title=\""_s + more
            + u"\">...</span><span class=\"velko-less\" title=\""_s + less + u"\">\u25B2</span></label>"_s);
    }

    void put(const QString &markup)
    {
        m_out += markup;
        m_size += frameBytes(markup);
    }

    // Text is cut where the frame's room ends: one long paragraph must not take the whole
    // mail past what the view can load.
    void putText(QString text)
    {
        const qint64 room = MaxFrameBytes - m_size;
        if (frameBytes(text) > room) {
            qint64 used = 0;
            qsizetype keep = 0;
            while (keep < text.size()) {
                // Steps over a surrogate pair as one unit, so the cut never splits it. With room 7
                // and text "ab é", a, b and the space cost 5 and é costs 6, so "ab " is kept.
                const qsizetype step = text[keep].isHighSurrogate() && keep + 1 < text.size() ? 2 : 1;
                const qint64 cost = frameBytes(QStringView(text).mid(keep, step));
                if (used + cost > room)
                    break;
                used += cost;
                keep += step;
            }
            text.truncate(keep);
            m_shortened = true;
        }
        put(text);
    }

    void node(int index)
    {
        const Node &n = m_nodes[size_t(index)];
        // Once anything is cut, every later node is skipped, so the mail ends at the cut point
        // instead of continuing after a gap.
        if (m_shortened || m_size > MaxFrameBytes) {
            m_shortened = true;
            return;
        }
        if (n.toggleBefore)
            toggle();
        if (!n.element) {
            // A text node cannot carry a class, so quoted text is wrapped in a span that the
            // collapse rule can hide.
            if (n.quoted) {
                put(u"<span class=\"velko-quoted\">"_s);
                putText(escapeText(n.text));
                put(u"</span>"_s);
            } else if (m_nodes[size_t(n.parent)].tag == u"style"_s) {
                // A style sheet is kept whole or not at all.
                if (frameBytes(n.text) <= MaxFrameBytes - m_size)
                    put(n.text);
            } else {
                putText(escapeText(n.text));
            }
            return;
        }
        QString open = u'<' + n.tag;
        bool classWritten = false;
        for (const Attribute &a : n.attributes) {
            QString value = a.value;
            // The quoted class is appended to an existing class value, so the element never gets
            // two class attributes.
            if (a.name == u"class"_s && n.quoted) {
                value += u" velko-quoted"_s;
                classWritten = true;
            }
            open += u' ' + a.name + u"=\""_s + value.replace(u'"', u"&quot;"_s).replace(u'<', u"&lt;"_s) + u'"';
        }
        if (n.quoted && !classWritten)
            open += u" class=\"velko-quoted\""_s;
        open += u'>';
        // An element that alone would not fit (an inline picture of megabytes) is left out;
        // a picture counts as removed.
        if (frameBytes(open) > std::min<qint64>(MaxInlineElementBytes, MaxFrameBytes - m_size)) {
            // The element is skipped together with its children, because the return comes before
            // they are visited.
            if (n.tag == u"img"_s)
                ++m_removedImages;
            return;
        }
        put(open);
        // Void elements get neither children nor a closing tag.
        if (isVoid(n.tag))
            return;
        for (const int child : n.children)
            node(child);
        // Closing tags are put even after a cut, so elements opened before it still close.
        put(u"</"_s + n.tag + u'>');
    }

    const std::vector<Node> &m_nodes;
    const FrameStyle *m_style;
    QString m_out;
    qint64 m_size = 0;
    bool m_shortened = false;
    int m_removedImages = 0;
};

// The frame holds under 2 MB, so markup far beyond that would never be written: it is not
// read either. Without the cut a mail of many megabytes was parsed whole, for seconds.
constexpr qsizetype MaxParsedChars = 8 * 1024 * 1024;

MailDocument sanitize(QStringView body, const FrameStyle *style)
{
    MailDocument out;
    if (body.size() > MaxParsedChars) {
        // Cut before a tag, so none is left half-read; in plain text, never inside a pair.
        qsizetype cut = body.lastIndexOf(u'<', MaxParsedChars);
        if (cut < MaxParsedChars / 2)
            cut = body[MaxParsedChars - 1].isHighSurrogate() ? MaxParsedChars - 1 : MaxParsedChars;
        body = body.left(cut);
        out.shortened = true;
    }
    // A plain-text body keeps its lines.
    QString markup;
    // Plain text is escaped so the parser reads it as text. CRLF becomes LF so pre-wrap shows one
    // line break.
    if (!looksLikeHtml(body)) {
        markup = body.toString().toHtmlEscaped();
        markup.replace(u"\r\n"_s, u"\n"_s);
        markup = u"<div style=\"white-space: pre-wrap\">"_s + markup + u"</div>"_s;
        // body now views markup, which is declared outside the branch so it lives through parse.
        body = markup;
    }
    // parse assigns removedImages and the writer adds to it, so this order keeps both counts.
    std::vector<Node> nodes = html::parse(body, &out.removedImages);
    computePrefixes(nodes);
    out.hasQuotes = collapseQuotes(nodes);
    Writer writer(nodes, style);
    bool cutWhileWriting = false;
    out.html = writer.write(&cutWhileWriting, &out.removedImages);
    out.shortened = out.shortened || cutWhileWriting;
    return out;
}

} // namespace

// Costs each UTF-16 unit as its percent-encoded form: unreserved ASCII 1, other ASCII 3, two UTF-8
// bytes 6, three 9, each surrogate half 6. For "a<é€" that is 1+3+6+9 = 19.
qint64 frameBytes(QStringView text)
{
    qint64 bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool unreserved = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                                || u == u'-' || u == u'.' || u == u'_' || u == u'~';
        if (u < 0x80)
            bytes += unreserved ? 1 : 3;
        else if (u < 0x800 || c.isSurrogate()) // a pair is four bytes, six per half
            bytes += 6;
        else
            bytes += 9;
    }
    return bytes;
}

bool isOpenableLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // An http or https link without a host, such as "http:foo", is refused.
    if (scheme == u"http"_s || scheme == u"https"_s)
        return !url.host().isEmpty();
    if (scheme != u"mailto"_s)
        return false;
    // Mail programs decode and trim a key before they read it ("%20attach", "Attach+"):
    // so does this check, and it refuses every attachment spelling.
    const QUrlQuery query(url);
    for (const auto &item : query.queryItems(QUrl::FullyEncoded)) {
        // Keys are taken fully encoded and then decoded here, so "ATTACH%4dENT" becomes
        // "attachment" and is refused.
        QString key = QUrl::fromPercentEncoding(item.first.toUtf8()).replace(u'+', u' ');
        key = key.trimmed().toLower();
        if (key.startsWith(u"attach"_s))
            return false;
    }
    return true;
}

bool isAllowedImageSource(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http"_s || scheme == u"https"_s)
        return !url.host().isEmpty();
    // Only data addresses whose media type starts with image/ pass, in any case:
    // "data:image/png;base64,…" is allowed, "data:text/html,…" is not.
    if (scheme == u"data"_s)
        return url.path().startsWith(u"image/"_s, Qt::CaseInsensitive);
    return scheme == u"blob"_s;
}

MailDocument sanitizeMailHtml(QStringView body)
{
    return sanitize(body, nullptr);
}

MailDocument buildMailDocument(QStringView body, const FrameStyle &style)
{
    MailDocument doc = sanitize(body, &style);
    // Placeholders are font %1, text %2, link %3, border %4 and muted %5; border and muted are
    // each used twice. The quote rules show quoted content only while the checkbox is checked, and
    // swap "..." for the up arrow.
    QString css = uR"(
html, body { margin: 0; padding: 0; background: transparent; }
body { font-family: "%1", system-ui, -apple-system, "Segoe UI", sans-serif; font-size: 14px; line-height: 1.7;
       color: %2; word-wrap: break-word; overflow-wrap: anywhere; }
a { color: %3; text-decoration: none; }
img { max-width: 100%; height: auto; }
table { max-width: 100% !important; }
blockquote { margin: 8px 0; padding-left: 12px; border-left: 3px solid %4; color: %5; }
pre, code { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 13px; white-space: pre-wrap; }
img[width="0"], img[width="1"], img[height="0"], img[height="1"] { display: none !important; }
#velko-quotes { display: none; }
#velko-quotes:not(:checked) ~ .velko-body .velko-quoted { display: none !important; }
.velko-toggle { display: inline-block; margin: 8px 0; padding: 0 8px; border-radius: 6px; border: 1px solid %4;
                color: %5; cursor: pointer; font-size: 12px; line-height: 18px; user-select: none; }
#velko-quotes:checked ~ .velko-body .velko-more { display: none; }
#velko-quotes:not(:checked) ~ .velko-body .velko-less { display: none; }
)"_s.arg(style.fontFamily, style.text, style.link, style.border, style.muted);
    // In dark mode, the mail's own text, background and border colours are overridden, so markup
    // written for light pages stays readable.
    if (style.dark) {
        css += uR"(
.velko-body, .velko-body * { color: %1 !important; background-color: transparent !important;
                             border-color: %2 !important; }
.velko-body a, .velko-body a * { color: %3 !important; }
)"_s.arg(style.text, style.border, style.link);
    }
    // Matches isAllowedImageSource for images and allows only inline styles; fonts, frames, form
    // targets and base addresses get nothing.
    const QString policy = u"default-src 'none'; img-src https: http: data: blob:; style-src 'unsafe-inline'; "
                           "font-src 'none'; frame-src 'none'; form-action 'none'; base-uri 'none'"_s;
    // The checkbox comes right before the body div as its sibling: the "~" selectors in the style
    // sheet only match in that order.
    doc.html = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\""_s
               + policy + u"\"><meta name=\"color-scheme\" content=\""_s + (style.dark ? u"dark"_s : u"light"_s)
               + u"\"><style>"_s + css + u"</style></head><body><input type=\"checkbox\" id=\"velko-quotes\">"
               "<div class=\"velko-body\">"_s
               + doc.html + u"</div></body></html>"_s;
    return doc;
}

} // namespace velko::mail
