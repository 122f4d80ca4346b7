/*
 * Turns mail bodies into plain text and holds the small text helpers the mail views share.
 * htmlToText strips tags and comments, drops script, style, head and title contents, turns
 * line-ending tags into newlines and decodes a few entities, then normalise applies the chosen
 * TextForm's whitespace rules; bodyText picks that path or normalise alone by looksLikeHtml.
 * splitQuotedParts cuts a body's Lines form at reply headers and reads sender and date from each
 * part. The rest formats day labels, forwards, sizes and pager entries, checks addresses and
 * attachment names, and finds a date in a mail.
 */
#include "mailtext.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

#include "i18n/dictionaries.h"
#include "i18n/locales.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::mail {

namespace {

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    // '-' and ':' count as name characters so names such as "o:p" and "h1" are read whole.
    return isAsciiLetter(c) || (u >= u'0' && u <= u'9') || u == u'-' || u == u':';
}

// The elements whose contents never read as text.
bool dropsContents(QStringView name)
{
    return name.compare(u"script", Qt::CaseInsensitive) == 0 || name.compare(u"style", Qt::CaseInsensitive) == 0
           || name.compare(u"head", Qt::CaseInsensitive) == 0 || name.compare(u"title", Qt::CaseInsensitive) == 0;
}

// Block ends that end a line of text: without them two lines written as two <div>s
// (how webmail writes every line) would read as one.
bool endsLine(QStringView name)
{
    static const char16_t *const names[] = {u"div", u"li", u"tr", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6",
                                            u"blockquote", u"table", u"ul", u"ol", u"pre"};
    for (const char16_t *candidate : names) {
        if (name.compare(QStringView(candidate), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The index just past the '>' that ends a tag starting at `from`, honouring quoted
// attribute values; the end of the text when the tag never closes.
qsizetype tagEnd(QStringView html, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from; i < html.size(); ++i) {
        const QChar c = html[i];
        // Inside a quoted value every character, '>' included, is skipped until the same quote
        // closes it, so alt="a>b" does not end the tag.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            // A quote only opens a value right after '=' (possibly with blanks between).
            qsizetype k = i - 1;
            while (k >= from && html[k].isSpace())
                --k;
            if (k >= from && html[k] == u'=')
                quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return html.size();
}

// Decodes the entity at `at` (html[at] == '&'); returns the characters and how many
// input characters it used, or 0 when it is not one we read.
qsizetype decodeEntity(QStringView html, qsizetype at, QString &out)
{
    // The ';' must come within 11 characters after '&'; a longer run, such as a lone '&' in prose,
    // is not read as an entity.
    const qsizetype limit = std::min<qsizetype>(html.size(), at + 12);
    qsizetype semi = -1;
    for (qsizetype i = at + 1; i < limit; ++i) {
        if (html[i] == u';') {
            semi = i;
            break;
        }
    }
    // Returning 0 makes the caller copy the '&' as text and carry on from the next character.
    if (semi < 0)
        return 0;
    const QStringView name = html.mid(at + 1, semi - at - 1);
    struct Named
    {
        const char16_t *name;
        char16_t value;
    };
    // Only these six named entities are read; any other name, e.g. "&copy;", stays in the text as
    // written.
    static const Named named[] = {{u"nbsp", u' '}, {u"amp", u'&'},  {u"lt", u'<'},
                                  {u"gt", u'>'},   {u"quot", u'"'}, {u"apos", u'\''}};
    for (const Named &entry : named) {
        if (name == QStringView(entry.name)) {
            out.append(QChar(entry.value));
            // The count includes '&' and ';', e.g. 5 for "&amp;".
            return semi - at + 1;
        }
    }
    if (name.size() >= 2 && name[0] == u'#') {
        bool ok = false;
        uint code = 0;
        // "&#x41;" is read in base 16 and "&#65;" in base 10; both give 'A'.
        if (name[1] == u'x' || name[1] == u'X')
            code = name.mid(2).toUInt(&ok, 16);
        else
            code = name.mid(1).toUInt(&ok, 10);
        // Zero, values past the last code point and lone surrogate halves are not characters, so
        // the entity stays as written.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        // A numeric non-breaking space becomes a plain space, like "&nbsp;" above.
        if (code == 0xA0)
            out.append(u' ');
        else
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1));
        return semi - at + 1;
    }
    return 0;
}

bool isLineEnd(QChar c)
{
    // Besides CR and LF, the Unicode line and paragraph separators end a line.
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// The whitespace rules of each form over the raw text.
QString normalise(QStringView raw, TextForm form)
{
    QString out;
    out.reserve(raw.size());
    // Whitespace is only remembered and written once before the next visible character, so leading
    // and trailing whitespace never reach the output.
    bool pendingBlank = false;
    int pendingLines = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // In Flat form line ends fall through to the blank test below, since isJsSpace accepts
        // them, and become a single space.
        if (form != TextForm::Flat && isLineEnd(c)) {
            // CR LF counts as one line end.
            if (c == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n')
                ++i;
            // A line end wins over blanks around it, so "a \n b" becomes "a\nb".
            pendingBlank = false;
            ++pendingLines;
            continue;
        }
        if (isJsSpace(c)) {
            pendingBlank = true;
            continue;
        }
        if (!out.isEmpty()) {
            if (pendingLines > 0) {
                // Paragraphs keeps at most one empty line while Lines keeps every one: three line
                // ends give "\n\n" or "\n\n\n".
                const int lines = form == TextForm::Paragraphs ? std::min(pendingLines, 2) : pendingLines;
                out.append(QString(lines, u'\n'));
            } else if (pendingBlank) {
                out.append(u' ');
            }
        }
        pendingBlank = false;
        pendingLines = 0;
        out.append(c);
    }
    return out;
}

} // namespace

// The characters JavaScript treats as whitespace: the usual blanks, the no-break space, the
// Unicode space separators, the line terminators and U+FEFF.
bool isJsSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == 0x0B || u == u'\f' || u == u'\r' || u == 0xA0 || u == 0x1680
           || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F
           || u == 0x3000 || u == 0xFEFF;
}

QString htmlToText(QStringView html, TextForm form)
{
    QString raw;
    raw.reserve(html.size());
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = html[i];
        if (c == u'<') {
            // A comment reads as a blank; an unclosed one swallows the rest of the body.
            if (html.mid(i, 4) == u"<!--") {
                const qsizetype close = html.indexOf(u"-->", i + 4);
                i = close < 0 ? n : close + 3;
                raw.append(u' ');
                continue;
            }
            const QChar next = i + 1 < n ? html[i + 1] : QChar();
            const bool closing = next == u'/';
            // Only '<' followed by a letter, '!', '?' or '/' and a letter opens a tag; otherwise
            // it is text, so "a < b" keeps its '<'.
            if (isAsciiLetter(next) || next == u'!' || next == u'?' || (closing && i + 2 < n && isAsciiLetter(html[i + 2]))) {
                qsizetype nameEnd = i + (closing ? 2 : 1);
                const qsizetype nameStart = nameEnd;
                while (nameEnd < n && isNameChar(html[nameEnd]))
                    ++nameEnd;
                const QStringView name = html.mid(nameStart, nameEnd - nameStart);
                i = tagEnd(html, nameEnd);
                // The end tag is searched case-insensitively; when none follows, the rest of the
                // body goes.
                if (!closing && dropsContents(name)) {
                    // Everything up to the matching end tag goes, the end tag included.
                    const QString endTag = u"</"_s + name.toString();
                    const qsizetype close = html.indexOf(endTag, i, Qt::CaseInsensitive);
                    i = close < 0 ? n : tagEnd(html, close + endTag.size());
                    raw.append(u' ');
                } else if (name.compare(u"br", Qt::CaseInsensitive) == 0) {
                    // Any br tag, opening or closing, gives one line end.
                    raw.append(u'\n');
                } else if (closing && name.compare(u"p", Qt::CaseInsensitive) == 0) {
                    // A closing p leaves an empty line, so paragraphs stay apart in the Paragraphs
                    // form.
                    raw.append(u"\n\n");
                } else if (closing && endsLine(name)) {
                    raw.append(u'\n');
                } else {
                    // Other tags, including the opening tags of block elements, read as a single
                    // blank.
                    raw.append(u' ');
                }
                continue;
            }
        } else if (c == u'&') {
            // The entity's characters go straight into raw; when nothing is decoded, the '&' falls
            // through and is copied as itself.
            const qsizetype used = decodeEntity(html, i, raw);
            if (used > 0) {
                i += used;
                continue;
            }
        }
        raw.append(c);
        ++i;
    }
    return normalise(raw, form);
}

QString bodyText(QStringView body, TextForm form)
{
    // Plain text only gets the whitespace rules; its '<' and '&' are kept as written.
    return looksLikeHtml(body) ? htmlToText(body, form) : normalise(body, form);
}

bool looksLikeHtml(QStringView body)
{
    static const char16_t *const tags[] = {
        u"html", u"head", u"body", u"div", u"p", u"br", u"span", u"a", u"img", u"b", u"i", u"u", u"s", u"em",
        u"strong", u"font", u"style", u"meta", u"link", u"base", u"title", u"script", u"noscript", u"!doctype",
        u"table", u"thead", u"tbody", u"tfoot", u"tr", u"td", u"th", u"caption", u"col", u"colgroup", u"ul", u"ol",
        u"li", u"dl", u"dt", u"dd", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"hr", u"pre", u"code", u"blockquote",
        u"center", u"small", u"big", u"sup", u"sub", u"abbr", u"section", u"article", u"header", u"footer", u"nav",
        u"main", u"iframe", u"frame", u"frameset", u"object", u"embed", u"applet", u"form", u"input", u"button",
        u"select", u"textarea", u"label", u"svg", u"math", u"video", u"audio", u"source", u"area", u"map",
        u"template", u"o:p"};
    // Only the first 200000 characters are searched, bounding the cost for very long bodies.
    const QStringView head = body.left(200000);
    for (qsizetype at = head.indexOf(u'<'); at >= 0 && at + 1 < head.size(); at = head.indexOf(u'<', at + 1)) {
        qsizetype start = at + 1;
        if (head[start] == u'/')
            ++start;
        qsizetype end = start;
        while (end < head.size() && (isNameChar(head[end]) || head[end] == u'!'))
            ++end;
        if (end >= head.size() || end == start)
            continue;
        const QChar after = head[end];
        // A name counts only when '>', whitespace or '/' follows it, so "<br>" and "<div class"
        // count while "<bring" does not.
        if (after != u'>' && !after.isSpace() && after != u'/')
            continue;
        const QStringView name = head.mid(start, end - start);
        for (const char16_t *tag : tags) {
            // Names compare case-insensitively, so "<DIV>" counts.
            if (name.compare(QStringView(tag), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// ---- Quoted parts -------------------------------------------------------------------

namespace {

// Every expression reads text with '\n' line ends only. JavaScript's \d and \w are ASCII;
// the middles are bounded so that a long line cannot make a search quadratic.
const QRegularExpression &danishSplit()
{
    static const QRegularExpression re(uR"(Den [0-9]+\. [A-Za-z0-9_]+\.? [0-9]{4} kl\. [0-9]+[.:][0-9]+ skrev)"_s,
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
// At a line start only: unanchored, "as John wrote:" in prose would split a mail.
const QRegularExpression &englishSplit()
{
    static const QRegularExpression re(uR"(^On [^\n]{1,300}? wrote:)"_s, QRegularExpression::CaseInsensitiveOption
                                                                             | QRegularExpression::MultilineOption);
    return re;
}
const QRegularExpression &outlookSplit()
{
    static const QRegularExpression re(uR"(^Fra: [^\n]{1,1000}\nSendt:)"_s, QRegularExpression::CaseInsensitiveOption
                                                                              | QRegularExpression::MultilineOption);
    return re;
}
const QRegularExpression &danishHeader()
{
    static const QRegularExpression re(
        uR"(Den ([0-9]+\. [A-Za-z0-9_]+\.? [0-9]{4}) kl\. ([0-9]+[.:][0-9]+) skrev ([^<]{1,300})<([^>]{1,300})>:)"_s,
        QRegularExpression::CaseInsensitiveOption);
    return re;
}
// "On <date> wrote <name> <address>:", at a line start: unanchored, every "on" of a long
// one-line body would start a bounded but costly search.
const QRegularExpression &englishHeader()
{
    static const QRegularExpression re(uR"(^On ([^\n]{1,300}?) wrote ([^<\n]{1,300})<([^>\n]{1,300})>:)"_s,
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    return re;
}
// The common form: "On <date>, <name> <address> wrote:"
const QRegularExpression &englishCommonHeader()
{
    static const QRegularExpression re(uR"(^On ([^\n]{1,300}), ([^,<\n]{1,200}?) ?<([^>\n]{1,300})>[ \n]?wrote:)"_s,
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    return re;
}
// Outlook's block: "Fra:" and "Sendt:" lines, then "Til:", "Cc:" and "Emne:" lines.
const QRegularExpression &outlookHeader()
{
    static const QRegularExpression re(
        uR"(^Fra: ([^\n]{1,1000})\nSendt: ?([^\n]{0,300})(?:\n(?:Til|Cc|Emne):[^\n]{0,2000})*)"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    return re;
}
const QRegularExpression &iphoneLine()
{
    // The phrase goes together with the whitespace after it, using the same set as isJsSpace.
    static const QRegularExpression re(
        uR"(Sendt fra min iPhone[\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}]*)"_s);
    return re;
}
const QRegularExpression &nameAndAddress()
{
    // Reads a name, then an address in angle or square brackets with an optional mailto: before
    // it; the name may be empty.
    static const QRegularExpression re(uR"(^([^<\[]*?)\s*[<\[](?:mailto:)?([^>\]\s]+)[>\]]\s*$)"_s);
    return re;
}

// Start offsets of every non-overlapping match, in text order.
QList<qsizetype> starts(const QString &text, const QRegularExpression &re)
{
    QList<qsizetype> out;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext())
        out.append(it.next().capturedStart());
    return out;
}

QString trimmedJs(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // Trims the same characters isJsSpace accepts, at both ends.
    while (from < to && isJsSpace(text[from]))
        ++from;
    while (to > from && isJsSpace(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

QuotedPart readPart(QString content)
{
    QuotedPart part;
    // Header forms are tried in this order and the first match wins; its text is removed so the
    // part's content holds only the quoted message.
    if (const auto m = danishHeader().match(content); m.hasMatch()) {
        part.date = m.captured(1) + u' ' + m.captured(2);
        part.senderName = m.captured(3).trimmed();
        part.senderEmail = m.captured(4).trimmed();
        content.remove(m.capturedStart(), m.capturedLength());
    } else if (const auto e = englishHeader().match(content); e.hasMatch()) {
        part.date = e.captured(1).trimmed();
        part.senderName = e.captured(2).trimmed();
        part.senderEmail = e.captured(3).trimmed();
        content.remove(e.capturedStart(), e.capturedLength());
    } else if (const auto c = englishCommonHeader().match(content); c.hasMatch()) {
        part.date = c.captured(1).trimmed();
        part.senderName = c.captured(2).trimmed();
        part.senderEmail = c.captured(3).trimmed();
        content.remove(c.capturedStart(), c.capturedLength());
    } else if (const auto o = outlookHeader().match(content); o.hasMatch()) {
        const QString from = o.captured(1).trimmed();
        // The Outlook sender line is split into name and address when it has brackets; otherwise
        // text with an '@' counts as the address and anything else as the name.
        if (const auto who = nameAndAddress().match(from); who.hasMatch()) {
            part.senderName = who.captured(1).trimmed();
            part.senderEmail = who.captured(2);
        } else if (from.contains(u'@')) {
            part.senderEmail = from;
        } else {
            part.senderName = from;
        }
        part.date = o.captured(2).trimmed();
        content.remove(o.capturedStart(), o.capturedLength());
    }
    // The iPhone signature is removed wherever it appears in the part.
    content.remove(iphoneLine());
    part.content = trimmedJs(content);
    return part;
}

} // namespace

QList<QuotedPart> splitQuotedParts(QStringView body)
{
    // Lines form keeps every line end, which the ^ anchors of the English and Outlook patterns
    // need.
    const QString text = bodyText(body, TextForm::Lines);
    QList<qsizetype> cuts = starts(text, danishSplit());
    // A pattern found nowhere, or only at the very start, splits nothing, so the next one is
    // tried; a body that is one Danish reply block gives cuts {0} and falls to English.
    if (cuts.isEmpty() || (cuts.size() == 1 && cuts.first() == 0))
        cuts = starts(text, englishSplit());
    if (cuts.isEmpty() || (cuts.size() == 1 && cuts.first() == 0))
        cuts = starts(text, outlookSplit());
    // The first part always starts at 0, so text before the first header is kept as its own part.
    if (cuts.isEmpty() || cuts.first() != 0)
        cuts.prepend(0);
    QList<QuotedPart> parts;
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const qsizetype end = i + 1 < cuts.size() ? cuts[i + 1] : text.size();
        QuotedPart part = readPart(text.mid(cuts[i], end - cuts[i]));
        // Parts that are empty once header and signature are gone are left out.
        if (!part.content.isEmpty())
            parts.append(std::move(part));
    }
    return parts;
}

// ---- Dates ----------------------------------------------------------------------------

qint64 calendarDaysBetween(const QDateTime &then, const QDateTime &now)
{
    // Counts calendar days in local time, not 24-hour spans: 23:50 one day to 00:10 the next is 1.
    return then.toLocalTime().date().daysTo(now.toLocalTime().date());
}

QString dayLabel(const QDateTime &received, const QDateTime &now, QStringView language)
{
    if (!received.isValid())
        return {};
    const QLocale locale = i18n::locale(language);
    const qint64 days = calendarDaysBetween(received, now);
    const QDateTime local = received.toLocalTime();
    // A count of zero or less, a mail from today or later, shows the time only.
    if (days <= 0)
        return locale.toString(local.time(), u"HH:mm"_s);
    if (days == 1)
        return i18n::DictionarySet::builtIn().text(u"inbox"_s, u"yesterday"_s, language);
    // Two to six days back show the short weekday name; older mails show day and month, English
    // and Swedish without the dot after the day.
    if (days < 7)
        return locale.dayName(local.date().dayOfWeek(), QLocale::ShortFormat);
    const QString lang = i18n::resolveLanguage(language);
    const QString pattern = lang == u"en"_s || lang == u"sv"_s ? u"d MMM"_s : u"d. MMM"_s;
    return locale.toString(local.date(), pattern);
}

// ---- Forwarding -------------------------------------------------------------------------

QString forwardSubject(const QString &subject, QStringView language)
{
    for (const QStringView prefix : {QStringView(u"vs:"), QStringView(u"fwd:"), QStringView(u"fw:")}) {
        // An existing prefix in either language, compared case-insensitively, leaves the subject
        // as is, e.g. "FWD: x".
        if (subject.startsWith(prefix, Qt::CaseInsensitive))
            return subject;
    }
    return (i18n::danishOrEnglish(language) == u"da"_s ? u"Vs: "_s : u"Fwd: "_s) + subject;
}

QString forwardBody(const QString &message, const ForwardSource &source, QStringView language)
{
    const bool danish = i18n::danishOrEnglish(language) == u"da"_s;
    const QString dashes(10, u'-');
    QString out;
    // A blank message is left out, so the forward starts with the dashed header line.
    if (!message.trimmed().isEmpty())
        out += message + u"\n\n"_s;
    out += u'\n' + dashes + u' ' + (danish ? u"Oprindelig besked"_s : u"Original message"_s) + u' ' + dashes + u'\n';
    out += (danish ? u"Fra"_s : u"From"_s) + u": "_s + source.from + u'\n';
    out += (danish ? u"Dato"_s : u"Date"_s) + u": "_s + source.date + u'\n';
    out += (danish ? u"Emne"_s : u"Subject"_s) + u": "_s + source.subject + u"\n\n"_s;
    // The forwarded body keeps at most one empty line between paragraphs.
    out += bodyText(source.body, TextForm::Paragraphs);
    return out;
}

bool isValidAddress(const QString &text)
{
    const QString address = trimmedJs(text);
    const qsizetype at = address.indexOf(u'@');
    // Exactly one '@', and not at the start.
    if (at <= 0 || address.indexOf(u'@', at + 1) >= 0)
        return false;
    for (const QChar c : address) {
        if (isJsSpace(c))
            return false;
    }
    const QStringView domain = QStringView(address).mid(at + 1);
    // Some dot with text on both sides.
    for (qsizetype dot = domain.indexOf(u'.'); dot >= 0; dot = domain.indexOf(u'.', dot + 1)) {
        if (dot > 0 && dot + 1 < domain.size())
            return true;
    }
    return false;
}

// ---- Attachments ------------------------------------------------------------------------

namespace {
bool isBidiControl(char16_t u)
{
    return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}
} // namespace

QString withoutBidiControls(QString text)
{
    text.removeIf([](QChar c) { return isBidiControl(c.unicode()); });
    return text;
}

QString safeAttachmentName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // C0 controls, DEL and C1 controls are dropped along with bidi controls, and path
        // separators become '_', so "../x" becomes ".._x".
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        if (control || isBidiControl(u))
            continue;
        out.append(c == u'/' || c == u'\\' ? QChar(u'_') : c);
    }
    out = trimmedJs(out);
    // A name left empty, or only "." or "..", falls back to "attachment".
    if (out.isEmpty() || out == u"."_s || out == u".."_s)
        return u"attachment"_s;
    return out;
}

QString sizeText(qint64 bytes, QStringView language)
{
    QLocale locale = i18n::locale(language);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Under 1024 bytes the count stays whole; above, one decimal in 1024-based units with the
    // locale's decimal mark, e.g. 1536 gives "1.5 KB" in English.
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    if (bytes < 1024 * 1024)
        return locale.toString(double(bytes) / 1024.0, 'f', 1) + u" KB"_s;
    return locale.toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + u" MB"_s;
}

QList<int> navigatorEntries(int count, int current)
{
    QList<int> out;
    if (count <= 0)
        return out;
    // Nine or fewer items are all listed.
    if (count <= 9) {
        for (int i = 0; i < count; ++i)
            out.append(i);
        return out;
    }
    current = std::clamp(current, 0, count - 1);
    // The window is current ± 2 kept within 1..count-2, with -1 marking each gap: count 20 and
    // current 10 give 0, -1, 8, 9, 10, 11, 12, -1, 19, and current 0 gives 0, 1, 2, -1, 19.
    const int from = std::max(1, current - 2);
    const int to = std::min(count - 2, current + 2);
    out.append(0);
    if (from > 1)
        out.append(-1);
    for (int i = from; i <= to; ++i)
        out.append(i);
    if (to < count - 2)
        out.append(-1);
    out.append(count - 1);
    return out;
}

namespace {

int monthOf(QStringView name, const char *const (&names)[12])
{
    for (int i = 0; i < 12; ++i) {
        if (name.compare(QLatin1StringView(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    // 0 for an unknown name, which makes the QDate built from it invalid.
    return 0;
}

} // namespace

QDate dayInMail(QStringView subject, QStringView body, QDate today)
{
    static const char *const danish[12] = {"januar", "februar", "marts",     "april",   "maj",      "juni",
                                           "juli",   "august",  "september", "oktober", "november", "december"};
    static const char *const english[12] = {"january", "february", "march",     "april",   "may",      "june",
                                            "july",    "august",   "september", "october", "november", "december"};
    constexpr auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression danishDate(
        u"\\b(\\d{1,2})\\.?\\s*(januar|februar|marts|april|maj|juni|juli|august|september|oktober|november|december)"
        u"(?: (\\d{4}))?\\b"_s,
        options);
    static const QRegularExpression englishDate(
        u"\\b(january|february|march|april|may|june|july|august|september|october|november|december)\\s+(\\d{1,2})"
        u"(?:,\\s*(\\d{4}))?\\b"_s,
        options);
    static const QRegularExpression dayFirst(u"\\b(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{4})\\b"_s, options);
    static const QRegularExpression yearFirst(u"\\b(\\d{4})[/.-](\\d{1,2})[/.-](\\d{1,2})\\b"_s, options);

    // Dates before the first day of the year two years back are rejected.
    const QDate earliest(today.year() - 2, 1, 1);
    const auto accept = [&](int year, int month, int day) {
        const QDate date(year, month, day);
        return date.isValid() && date >= earliest ? date : QDate();
    };
    const auto yearOr = [&](const QRegularExpressionMatch &m, int group) {
        // A missing year means today's year.
        return m.capturedView(group).isEmpty() ? today.year() : m.capturedView(group).toInt();
    };
    // The subject comes first, so within each rule a date in it wins over one in the body.
    const QString text = subject + u'\n' + body;
    using Reader = std::function<QDate(const QRegularExpressionMatch &)>;
    const std::pair<const QRegularExpression *, Reader> rules[] = {
        {&danishDate, [&](const auto &m) { return accept(yearOr(m, 3), monthOf(m.capturedView(2), danish), m.capturedView(1).toInt()); }},
        {&englishDate, [&](const auto &m) { return accept(yearOr(m, 3), monthOf(m.capturedView(1), english), m.capturedView(2).toInt()); }},
        {&dayFirst, [&](const auto &m) { return accept(m.capturedView(3).toInt(), m.capturedView(2).toInt(), m.capturedView(1).toInt()); }},
        {&yearFirst, [&](const auto &m) { return accept(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt()); }},
    };
    // Rules go in order (Danish month names, English month names, day first, year first) and each
    // rule's matches in text order; the first valid date is returned, and today when none is.
    for (const auto &[pattern, read] : rules) {
        QRegularExpressionMatchIterator it = pattern->globalMatch(text);
        while (it.hasNext()) {
            const QDate date = read(it.next());
            if (date.isValid())
                return date;
        }
    }
    return today;
}

QString cut(const QString &text, qsizetype limit, QStringView ellipsis)
{
    // The result can exceed limit by the ellipsis's length; text at or under limit is returned
    // unchanged.
    return text.size() > limit ? text.left(limit) + ellipsis : text;
}

} // namespace velko::mail
