// The mail sanitizer's parser: reads markup as a browser would (unfinished tags dropped),
// keeps only inert elements and attributes, and cleans styles and image addresses.
#include "mailhtmltree.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "mailhtml.h"
#include "mailtext.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::mail::html {

namespace {

constexpr int MaxDepth = 256;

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

} // namespace

std::vector<Node> parse(QStringView html, int *removedImages)
{
    Parser parser(html);
    return parser.parse(removedImages);
}

} // namespace velko::mail::html
