#include "mailhtml.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <vector>

#include "mailtext.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::mail {

namespace {

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return isLetter(c) || (u >= u'0' && u <= u'9') || u == u'-' || u == u':' || u == u'_';
}

bool oneOf(QStringView name, std::initializer_list<QStringView> names)
{
    for (const QStringView candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

bool isVoid(QStringView tag)
{
    return oneOf(tag, {u"area", u"br", u"col", u"embed", u"hr", u"img", u"input", u"link", u"meta", u"param",
                       u"source", u"track", u"wbr", u"base", u"keygen"});
}

// Elements whose contents the parser reads as plain text up to their end tag.
bool isRawText(QStringView tag)
{
    return oneOf(tag, {u"script", u"style", u"textarea", u"title", u"xmp", u"iframe", u"noembed", u"noframes",
                       u"noscript", u"plaintext"});
}

// Elements that leave with everything inside them: active content, frames, embedded
// objects, form controls, media that would be fetched, and the head's machinery.
bool isDropped(QStringView tag)
{
    return oneOf(tag, {u"script", u"iframe", u"frame", u"frameset", u"object", u"embed", u"applet", u"noscript",
                       u"template", u"svg", u"math", u"select", u"textarea", u"button", u"input", u"audio", u"video",
                       u"canvas", u"title", u"noembed", u"noframes", u"portal", u"base", u"link", u"meta", u"param",
                       u"source", u"track", u"xmp", u"plaintext", u"dialog", u"keygen", u"slot"});
}

// Elements whose own tag goes but whose contents stay.
bool isUnwrapped(QStringView tag)
{
    return oneOf(tag, {u"html", u"head", u"body", u"form", u"fieldset", u"label"});
}

constexpr int MaxDepth = 256;
constexpr qsizetype TextPrefix = 400;

struct Attribute
{
    QString name;
    QString value;
};

struct Node
{
    bool element = false;
    QString tag;
    QList<Attribute> attributes;
    QString text; // a text node's characters as written (entities left encoded)
    std::vector<int> children;
    int parent = -1;
    bool quoted = false;
    bool toggleBefore = false;
    // The start of the node's text and its length up to the quote threshold; worked out
    // once, bottom-up.
    QString prefix;

    static Node makeElement(QString tag)
    {
        Node node;
        node.element = true;
        node.tag = std::move(tag);
        return node;
    }
    static Node makeText(QString text)
    {
        Node node;
        node.text = std::move(text);
        return node;
    }
};

QString attribute(const Node &node, QStringView name)
{
    for (const Attribute &a : node.attributes) {
        if (a.name == name)
            return a.value;
    }
    return {};
}

bool hasAttribute(const Node &node, QStringView name)
{
    for (const Attribute &a : node.attributes) {
        if (a.name == name)
            return true;
    }
    return false;
}

// Attribute values with their entities decoded, for checking addresses.
QString decodedValue(const QString &value)
{
    return htmlToText(value, TextForm::Flat);
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// CSS escapes ("\75 rl(", "\000075") and comments ("u/**/rl(") would let an address past
// the checks below: the checks read the style as the engine will, and the engine is given
// that same text.
QString plainCss(const QString &css)
{
    QString out;
    out.reserve(css.size());
    const qsizetype n = css.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = css[i];
        if (c == u'/' && i + 1 < n && css[i + 1] == u'*') {
            const qsizetype close = css.indexOf(u"*/"_s, i + 2);
            // Dropped outright: what they split is read as one word, and any address it
            // makes is checked below like every other.
            i = close < 0 ? n : close + 1;
            continue;
        }
        if (c != u'\\' || i + 1 >= n) {
            out += c;
            continue;
        }
        qsizetype at = i + 1;
        qsizetype digits = 0;
        uint code = 0;
        while (at < n && digits < 6 && hexValue(css[at]) >= 0) {
            code = code * 16 + uint(hexValue(css[at]));
            ++at;
            ++digits;
        }
        if (digits > 0) {
            if (at < n && css[at].isSpace())
                ++at;
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                code = 0xFFFD;
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            i = at - 1;
        } else if (css[at] != u'\n') {
            out += css[at];
            i = at;
        } else {
            i = at;
        }
    }
    return out;
}

// The image functions that name addresses without url(): "image-set("https://…" 1x)".
const QRegularExpression &cssImageFunction()
{
    static const QRegularExpression re(uR"((?:-webkit-)?(?:image-set|image|cross-fade)\s*\()"_s,
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Inline style and style elements: no imports, no scripted values, and no image fetched
// by the style itself: a remote url() would reach the sender past the tracking-pixel rule,
// so only inline data images stay; pictures of a mail are <img> elements.
QString cleanCss(const QString &raw)
{
    static const QRegularExpression imports(uR"(@import[^;]*;?)"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scripted(uR"(expression\s*\(|javascript:|vbscript:|behavior\s*:|-moz-binding)"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fontFaces(uR"(@font-face\s*\{[^}]*\})"_s, QRegularExpression::CaseInsensitiveOption);
    QString css = plainCss(raw);
    css.remove(imports);
    css.remove(fontFaces);
    css.replace(scripted, u"blocked("_s);
    // Image functions go with their arguments (up to the matching parenthesis).
    for (QRegularExpressionMatch m = cssImageFunction().match(css); m.hasMatch(); m = cssImageFunction().match(css)) {
        qsizetype depth = 1;
        qsizetype at = m.capturedEnd();
        while (at < css.size() && depth > 0) {
            if (css[at] == u'(')
                ++depth;
            else if (css[at] == u')')
                --depth;
            ++at;
        }
        css.replace(m.capturedStart(), at - m.capturedStart(), u"none"_s);
    }
    // Every url(…), quoted, unquoted or broken, is read to its end and kept only when it
    // is an inline image.
    static const QRegularExpression urlStart(uR"(url\s*\(\s*)"_s, QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (QRegularExpressionMatch m = urlStart.match(css); m.hasMatch(); m = urlStart.match(css, last)) {
        out += QStringView(css).mid(last, m.capturedStart() - last);
        qsizetype at = m.capturedEnd();
        QString value;
        if (at < css.size() && (css[at] == u'"' || css[at] == u'\'')) {
            const QChar quote = css[at];
            const qsizetype close = css.indexOf(quote, at + 1);
            value = css.mid(at + 1, (close < 0 ? css.size() : close) - at - 1);
            at = close < 0 ? css.size() : close + 1;
        }
        const qsizetype close = css.indexOf(u')', at);
        if (value.isEmpty())
            value = css.mid(at, (close < 0 ? css.size() : close) - at);
        const qsizetype end = close < 0 ? css.size() : close + 1;
        const QUrl url(value.trimmed());
        const bool inlineImage = url.scheme().compare(u"data"_s, Qt::CaseInsensitive) == 0 && isAllowedImageSource(url)
                                 && !value.contains(u'<') && !value.contains(u'>');
        out += inlineImage ? QStringView(css).mid(m.capturedStart(), end - m.capturedStart()) : u"none"_s;
        last = end;
    }
    out += QStringView(css).mid(last);
    // Decoded escapes must not close the style element.
    out.replace(u'<', u"\\3c "_s);
    return out;
}

bool isPixelSize(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return v == u"0"_s || v == u"1"_s || v == u"0px"_s || v == u"1px"_s;
}

// An address that holds markup or line breaks is the rest of a mail caught in an open
// quote, not a picture.
bool isCleanImageAddress(const QString &raw)
{
    static const QRegularExpression markup(uR"([<>\r\n])"_s);
    const QString decoded = decodedValue(raw);
    if (raw.contains(markup) || decoded.contains(markup))
        return false;
    return isAllowedImageSource(QUrl(decoded.trimmed()));
}

// Width or height of 0 or 1, or an image hidden by its style: a tracking pixel, which the
// mail's sender would learn of even when it is never shown.
bool isTrackingPixel(const Node &img)
{
    if (isPixelSize(attribute(img, u"width")) || isPixelSize(attribute(img, u"height")))
        return true;
    static const QRegularExpression hiddenStyle(
        uR"((?:^|;)\s*(?:(?:max-)?(?:width|height)\s*:\s*[01](?:px)?\s*(?:!important)?\s*(?:;|$)|display\s*:\s*none|visibility\s*:\s*hidden))"_s,
        QRegularExpression::CaseInsensitiveOption);
    return hiddenStyle.match(attribute(img, u"style")).hasMatch();
}

class Parser
{
public:
    explicit Parser(QStringView html) : m_html(html)
    {
        m_nodes.push_back(Node::makeElement(u"#root"_s));
        m_stack.push_back(0);
    }

    std::vector<Node> parse(int *removedImages)
    {
        const qsizetype n = m_html.size();
        qsizetype i = 0;
        qsizetype textStart = 0;
        while (i < n) {
            if (m_html[i] != u'<') {
                ++i;
                continue;
            }
            const qsizetype tagStart = i;
            if (m_html.mid(i, 4) == u"<!--") {
                flushText(textStart, tagStart);
                const qsizetype close = m_html.indexOf(u"-->", i + 4);
                i = textStart = close < 0 ? n : close + 3;
                continue;
            }
            const QChar next = i + 1 < n ? m_html[i + 1] : QChar();
            const bool closing = next == u'/';
            if (next == u'!' || next == u'?') {
                flushText(textStart, tagStart);
                i = textStart = tagEnd(i + 2);
                continue;
            }
            if (!(isLetter(next) || (closing && i + 2 < n && isLetter(m_html[i + 2])))) {
                ++i;
                continue;
            }
            flushText(textStart, tagStart);
            qsizetype at = i + (closing ? 2 : 1);
            const qsizetype nameStart = at;
            while (at < n && isNameChar(m_html[at]))
                ++at;
            const QString tag = m_html.mid(nameStart, at - nameStart).toString().toLower();
            QList<Attribute> attributes;
            bool finished = false;
            i = readAttributes(at, attributes, &finished);
            // A tag that never ends (an attribute quote left open) is dropped with the rest
            // of the mail it swallowed, as a browser's parser does: written back complete,
            // it would carry that text off in an address.
            if (!finished) {
                textStart = n;
                break;
            }
            if (closing)
                endTag(tag);
            else
                i = startTag(tag, std::move(attributes), i);
            textStart = i;
        }
        flushText(textStart, n);
        *removedImages = m_removedImages;
        return std::move(m_nodes);
    }

private:
    qsizetype tagEnd(qsizetype from) const
    {
        const qsizetype close = m_html.indexOf(u'>', from);
        return close < 0 ? m_html.size() : close + 1;
    }

    // Reads attributes up to the tag's '>' and answers the index after it.
    qsizetype readAttributes(qsizetype at, QList<Attribute> &out, bool *finished) const
    {
        const qsizetype n = m_html.size();
        while (at < n) {
            while (at < n && (m_html[at].isSpace() || m_html[at] == u'/'))
                ++at;
            if (at >= n)
                return n;
            if (m_html[at] == u'>') {
                *finished = true;
                return at + 1;
            }
            const qsizetype nameStart = at;
            while (at < n && !m_html[at].isSpace() && m_html[at] != u'>' && m_html[at] != u'=' && m_html[at] != u'/')
                ++at;
            Attribute attribute{m_html.mid(nameStart, at - nameStart).toString().toLower(), {}};
            while (at < n && m_html[at].isSpace())
                ++at;
            if (at < n && m_html[at] == u'=') {
                ++at;
                while (at < n && m_html[at].isSpace())
                    ++at;
                if (at < n && (m_html[at] == u'"' || m_html[at] == u'\'')) {
                    const QChar quote = m_html[at];
                    const qsizetype close = m_html.indexOf(quote, at + 1);
                    const qsizetype end = close < 0 ? n : close;
                    attribute.value = m_html.mid(at + 1, end - at - 1).toString();
                    at = close < 0 ? n : close + 1;
                } else {
                    const qsizetype valueStart = at;
                    while (at < n && !m_html[at].isSpace() && m_html[at] != u'>')
                        ++at;
                    attribute.value = m_html.mid(valueStart, at - valueStart).toString();
                }
            }
            if (!attribute.name.isEmpty() && out.size() < 64)
                out.append(std::move(attribute));
        }
        return n;
    }

    void flushText(qsizetype from, qsizetype to)
    {
        if (to <= from || m_dropping > 0)
            return;
        append(Node::makeText(m_html.mid(from, to - from).toString()));
    }

    int append(Node node)
    {
        node.parent = m_stack.back();
        m_nodes.push_back(std::move(node));
        const int index = int(m_nodes.size() - 1);
        m_nodes[size_t(node.parent)].children.push_back(index);
        return index;
    }

    // Handles a start tag whose attributes end at `after`; answers where reading goes on.
    qsizetype startTag(const QString &tag, QList<Attribute> attributes, qsizetype after)
    {
        if (isRawText(tag)) {
            const QString endTag = u"</"_s + tag;
            const qsizetype close = m_html.indexOf(endTag, after, Qt::CaseInsensitive);
            const qsizetype contentEnd = close < 0 ? m_html.size() : close;
            const qsizetype next = close < 0 ? m_html.size() : tagEnd(close + endTag.size());
            if (tag == u"style"_s && m_dropping == 0 && int(m_stack.size()) < MaxDepth) {
                const int style = append(Node::makeElement(tag));
                Node text = Node::makeText(cleanCss(m_html.mid(after, contentEnd - after).toString()));
                text.parent = style;
                m_nodes.push_back(std::move(text));
                m_nodes[size_t(style)].children.push_back(int(m_nodes.size() - 1));
            }
            return next;
        }
        if (m_dropping > 0) {
            if (tag == m_droppedTag && !isVoid(tag))
                ++m_dropping;
            return after;
        }
        if (isDropped(tag)) {
            if (!isVoid(tag)) {
                m_droppedTag = tag;
                m_dropping = 1;
            }
            return after;
        }
        if (isUnwrapped(tag) || int(m_stack.size()) >= MaxDepth)
            return after;
        Node node = Node::makeElement(tag);
        node.attributes = cleanAttributes(tag, std::move(attributes));
        if (tag == u"img"_s && (!hasAttribute(node, u"src") || isTrackingPixel(node))) {
            ++m_removedImages;
            return after;
        }
        const int index = append(std::move(node));
        if (!isVoid(tag))
            m_stack.push_back(index);
        return after;
    }

    void endTag(const QString &tag)
    {
        if (m_dropping > 0) {
            if (tag == m_droppedTag && --m_dropping == 0)
                m_droppedTag.clear();
            return;
        }
        for (size_t k = m_stack.size(); k-- > 1;) {
            if (m_nodes[size_t(m_stack[k])].tag == tag) {
                m_stack.resize(k);
                return;
            }
        }
    }

    QList<Attribute> cleanAttributes(const QString &tag, QList<Attribute> attributes)
    {
        QList<Attribute> out;
        for (Attribute &a : attributes) {
            const QString &name = a.name;
            if (name.startsWith(u"on"_s) || name.contains(u':')
                || oneOf(name, {u"srcdoc", u"formaction", u"action", u"ping", u"http-equiv", u"srcset", u"dynsrc",
                                u"lowsrc", u"poster", u"data", u"target", u"form", u"autofocus", u"contenteditable",
                                u"codebase", u"manifest", u"integrity", u"nonce", u"is"}))
                continue;
            if (name == u"href"_s) {
                if (tag != u"a"_s && tag != u"area"_s)
                    continue;
                if (!isOpenableLink(QUrl(decodedValue(a.value).trimmed())))
                    continue;
            } else if (name == u"src"_s) {
                if (tag != u"img"_s || !isCleanImageAddress(a.value))
                    continue;
            } else if (name == u"background"_s) {
                // A background is a picture the pixel rule never sees: inline ones only.
                if (!isCleanImageAddress(a.value)
                    || !decodedValue(a.value).trimmed().startsWith(u"data:"_s, Qt::CaseInsensitive))
                    continue;
            } else if (name == u"style"_s) {
                a.value = cleanCss(a.value);
            }
            out.append(std::move(a));
        }
        return out;
    }

    QStringView m_html;
    std::vector<Node> m_nodes;
    std::vector<int> m_stack;
    int m_dropping = 0;
    QString m_droppedTag;
    int m_removedImages = 0;
};

// Each node's text start, bottom-up (children are appended after their parents).
void computePrefixes(std::vector<Node> &nodes)
{
    for (size_t k = nodes.size(); k-- > 0;) {
        Node &node = nodes[k];
        if (!node.element) {
            node.prefix = htmlToText(QStringView(node.text).left(TextPrefix * 4)).left(TextPrefix);
            continue;
        }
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
            if (prefix.size() >= TextPrefix)
                break;
        }
        node.prefix = prefix.left(TextPrefix);
    }
}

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
    static const QRegularExpression forms(
        uR"(^(?:On [\s\S]{0,300}?wrote:|Den [0-9]+\.[\s\S]{0,300}?skrev[\s\S]{0,300}?:|Fra: \S|From: \S|Am [\s\S]{0,300}?schrieb[\s\S]{0,300}?:|-{5,}\s*(?:Videresendt|Forwarded|Weitergeleitet)))"_s);
    return forms.match(text).hasMatch();
}

void markQuotes(std::vector<Node> &nodes, int index, bool *found)
{
    Node &node = nodes[size_t(index)];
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
        const QString more = m_style ? m_style->showQuoted.toHtmlEscaped() : QString();
        const QString less = m_style ? m_style->hideQuoted.toHtmlEscaped() : QString();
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
        if (m_shortened || m_size > MaxFrameBytes) {
            m_shortened = true;
            return;
        }
        if (n.toggleBefore)
            toggle();
        if (!n.element) {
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
            if (n.tag == u"img"_s)
                ++m_removedImages;
            return;
        }
        put(open);
        if (isVoid(n.tag))
            return;
        for (const int child : n.children)
            node(child);
        put(u"</"_s + n.tag + u'>');
    }

    const std::vector<Node> &m_nodes;
    const FrameStyle *m_style;
    QString m_out;
    qint64 m_size = 0;
    bool m_shortened = false;
    int m_removedImages = 0;
};

MailDocument sanitize(QStringView body, const FrameStyle *style)
{
    MailDocument out;
    // A plain-text body keeps its lines.
    QString markup;
    if (!looksLikeHtml(body)) {
        markup = body.toString().toHtmlEscaped();
        markup.replace(u"\r\n"_s, u"\n"_s);
        markup = u"<div style=\"white-space: pre-wrap\">"_s + markup + u"</div>"_s;
        body = markup;
    }
    Parser parser(body);
    std::vector<Node> nodes = parser.parse(&out.removedImages);
    computePrefixes(nodes);
    out.hasQuotes = collapseQuotes(nodes);
    Writer writer(nodes, style);
    out.html = writer.write(&out.shortened, &out.removedImages);
    return out;
}

} // namespace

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
    if (scheme == u"http"_s || scheme == u"https"_s)
        return !url.host().isEmpty();
    if (scheme != u"mailto"_s)
        return false;
    // Mail programs decode and trim a key before they read it ("%20attach", "Attach+"):
    // so does this check, and it refuses every attachment spelling.
    const QUrlQuery query(url);
    for (const auto &item : query.queryItems(QUrl::FullyEncoded)) {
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
    if (style.dark) {
        css += uR"(
.velko-body, .velko-body * { color: %1 !important; background-color: transparent !important;
                             border-color: %2 !important; }
.velko-body a, .velko-body a * { color: %3 !important; }
)"_s.arg(style.text, style.border, style.link);
    }
    const QString policy = u"default-src 'none'; img-src https: http: data: blob:; style-src 'unsafe-inline'; "
                           "font-src 'none'; frame-src 'none'; form-action 'none'; base-uri 'none'"_s;
    doc.html = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\""_s
               + policy + u"\"><meta name=\"color-scheme\" content=\""_s + (style.dark ? u"dark"_s : u"light"_s)
               + u"\"><style>"_s + css + u"</style></head><body><input type=\"checkbox\" id=\"velko-quotes\">"
               "<div class=\"velko-body\">"_s
               + doc.html + u"</div></body></html>"_s;
    return doc;
}

} // namespace velko::mail
