#include "textcleanup.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace velko::draft {

namespace {

// The patterns are written for JavaScript semantics: `\s` there includes the no-break and
// other Unicode spaces that PCRE2's `\s` lacks, and `\b` is ASCII-only. Line ends are
// normalised before matching, so "\n" is the only line break left.
const QString Ws = uR"([\t\n\x0B\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}])"_s;
// The same without line breaks: rules that concern one line must not reach into the next.
const QString Hs = uR"([\t\x0B\f \x{A0}\x{1680}\x{2000}-\x{200A}\x{202F}\x{205F}\x{3000}\x{FEFF}])"_s;
const QString AsciiWordEnd = uR"((?![A-Za-z0-9_]))"_s;
// "Søgeordsoptimering" is ordinary text: a keyword heading ends at a non-letter.
const QString LetterEnd = uR"((?![\p{L}\p{N}_]))"_s;
// Rules that are about the model's opening apply to the first non-blank line only. Whole
// blank lines are skipped possessively: a long blank start is read once, not once per rule
// and backtracking step.
const QString FirstLine = u"\\A(?:"_s + Hs + u"*+\\n)*+"_s;

QString expand(QString pattern)
{
    pattern.replace(u"\\s"_s, Ws);
    pattern.replace(u"\\h"_s, Hs);
    pattern.replace(u"\\B"_s, AsciiWordEnd);
    pattern.replace(u"\\L"_s, LetterEnd);
    pattern.replace(u"\\F"_s, FirstLine);
    return pattern;
}

QRegularExpression compile(const QString &pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression expression(expand(pattern), options);
    Q_ASSERT_X(expression.isValid(), "cleanDraftText", qPrintable(expression.errorString()));
    expression.optimize();
    return expression;
}

const QString KeywordHeading =
    uR"((?:\*\*)?(?:Søgeord(?:\h+til\h+hjemmeside)?|Website\h+search\h+keywords|Search\h+keywords(?:\h+for\h+website)?)\L(?:\*\*|:\*\*|\*\*:)?)"_s;

// A line start that lets the search skip ahead to the rule's first character instead of
// trying the rule at every line of a long run of short lines.
const QString LineStart = uR"((?<![^\n]))"_s;

const QString DraftNouns = uR"((?:version|mail|tekst|afsnit|udkast))"_s;
const QString DanishAdjectives = uR"((?:ønskede|omskrevne|omformulerede|reviderede|opdaterede|nye))"_s;

struct Rule
{
    QRegularExpression expression;
    bool once = false;
    bool tailOnly = false;
};

const std::array<Rule, 10> &rules()
{
    using O = QRegularExpression;
    const auto i = O::CaseInsensitiveOption;
    const auto im = O::CaseInsensitiveOption | O::MultilineOption;
    static const std::array<Rule, 10> table{{
        // 1. Parenthesised notes, on one line, of bounded length and without a parenthesis
        // inside: across lines the lazy form ate from "(NB: …" to a ")" paragraphs later, and
        // overlapping candidates made a long run of "(NB:" slow.
        {compile(uR"(\((?:Note|Bemærk|NB|Obs|Anmærkning|Translation note|Translator'?s? note|Editor'?s? note)\s*:[^()\n]{0,300}\))"_s, i)},
        // 2. Parenthesised remarks about the rewriting: the innermost parenthesis on one
        // line; an unclosed "(" no longer rescans the rest of the text from every "(".
        {compile(uR"(\((?=[^()\n]{20})(?>[^()\n]{0,300}?(?:rephras|rewritten|rewrit|paraphras|omformulere|omskrev|maintains?\h+the|preserv|original\h+(?:version|text|paragraph|wording)|same\h+(?:polite|tone|meaning|core|message)|no\h+facts?\h+(?:are|were)\h+(?:invented|added)|scope\h+and\h+length|bevare|den\h+originale|samme\h+(?:tone|budskab|mening)|I\h+(?:have|'ve)\h+(?:kept|maintained|preserved|rephrased|rewritten)|this\h+version|the\h+rephrased))[^()\n]{0,300}+\))"_s, i)},
        // 3. Note lines: "NB:", "Obs:" and "Bemærk:" are ordinary words in a mail, so only
        // the model's trailing note goes — a paragraph of its own at the very end.
        {compile(uR"((?:\A|\n\h*\n|\n(?=---\h*\n))(?:---\h*\n)?(?:Note|Bemærk|NB|Obs|Anmærkning)\h*:[^\n]*(?=\s*\z))"_s, i), false, true},
        // 4. Lead-in lines, first line only, and the trailing punctuation stays on that line.
        {compile(u"\\F(?:(?:Here(?:'s| is)|Below is|Below you'll find)\\h+(?:the|a|my|your)\\h+(?:rephrased|rewritten|revised|updated|paraphrased|new)\\h+(?:version|paragraph|text|section|draft)"
                 "|Her er(?:\\h+(?:den|din|min))?\\h+"_s + DanishAdjectives + u"?\\h*"_s + DraftNouns
                     + u"(?:\\h+af\\h+din\\h+mail)?(?:\\h+med\\h+de\\h+ønskede\\h+ændringer)?"
                       "|Nedenfor finder du(?:\\h+(?:den|din|min))?\\h+"_s
                     + DanishAdjectives + u"?\\h*"_s + DraftNouns
                     + u"(?:\\h+af\\h+din\\h+mail)?(?:\\h+med\\h+de\\h+ønskede\\h+ændringer)?"
                       "|Her er(?:\\h+(?:den|din|min))?\\h+"_s
                     + DraftNouns + u"(?:\\h+af\\h+din\\h+mail)?)[ \\t:.-]*(?=\\n|\\z)"_s,
                 i)},
        // 5. Eager openers, first line only, with a word end after "I", "her" and "jeg" (with
        // ignore-case "I" matched the "i" of "i morgen"); one pass over the line.
        {compile(u"\\F(?:(?:Sure|Of course|Certainly|Selvfølgelig|Naturligvis|Klart)[!,.]?\\h*(?:Here|I|her)"
                 "|(?:Selvfølgelig|Naturligvis|Klart)[!,.]?\\h*(?:her|jeg))\\B"
                 "[^\\n]*?(?:rephras|rewritten|rewrit|version|paragraph|ønskede|omskrevne|omformulerede|mail|tekst|afsnit|udkast)[^\\n]*"_s,
                 i)},
        // 6. Keyword blocks with a list.
        {compile(LineStart + KeywordHeading + uR"(\h*:?\h*\n(?:\s*(?:[>*\-•]|["“”*]).+\n){1,10}(?:\s*---\s*\n+)?)"_s, im)},
        // 7. Keyword lines with text on the same line; the line after (a greeting) stays.
        {compile(LineStart + KeywordHeading + uR"(\h*:?\h*[^\n]+(?:\n\s*---\s*)?(?:\n+|$))"_s, im)},
        // 8. Any remaining keyword heading line.
        {compile(LineStart + KeywordHeading + uR"(\h*:?\h*[^\n]*?(?:\n\s*---\s*)?(?:\n+|$))"_s, im)},
        // 9. Tool markers: from the line's own start (not across blank lines) and within one line.
        {compile(LineStart + uR"(\h*\*?\[(?:search_website|search_knowledge|search_faq|check_calendar|get_customer_info|get_deal_context|get_relationship_context)\h+tool\B[^\]\n]*\]\*?\s*$)"_s, im)},
        // 10. A subject line at the start; the blanks after the colon stay on that line.
        {compile(uR"(\F(?:EMNE|SUBJECT|Emne)\h*:\h*[^\n]*\n+)"_s, i), true},
    }};
    return table;
}

bool isJsSpace(QChar c);

// Where a match of a trailing-paragraph rule can start: three line breaks before the last
// non-blank line (the blank line and a "---" line before it), or the start of the text.
qsizetype tailStart(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && isJsSpace(text.at(end - 1)))
        --end;
    qsizetype from = end;
    for (int breaks = 0; breaks < 4 && from > 0; ++breaks)
        from = text.lastIndexOf(u'\n', from - 1);
    return std::max<qsizetype>(from, 0);
}

bool isJsSpace(QChar c)
{
    switch (c.unicode()) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
    }
}

} // namespace

QString normalizeLineEnds(QString text)
{
    if (text.contains(u'\r')) {
        text.replace(u"\r\n"_s, u"\n"_s);
        text.replace(u'\r', u'\n');
    }
    text.replace(QChar(0x2028), u'\n');
    text.replace(QChar(0x2029), u'\n');
    return text;
}

QString trimmedText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isJsSpace(text.at(begin)))
        ++begin;
    while (end > begin && isJsSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString cleanDraftText(const QString &text)
{
    QString result = normalizeLineEnds(text);
    for (const Rule &rule : rules()) {
        if (rule.tailOnly) {
            const QRegularExpressionMatch match = rule.expression.match(result, tailStart(result));
            if (match.hasMatch())
                result.remove(match.capturedStart(), match.capturedLength());
        } else if (rule.once) {
            const QRegularExpressionMatch match = rule.expression.match(result);
            if (match.hasMatch())
                result.remove(match.capturedStart(), match.capturedLength());
        } else {
            result.remove(rule.expression);
        }
    }
    static const QRegularExpression blankRuns(u"\\n{3,}"_s);
    result.replace(blankRuns, u"\n\n"_s);
    return trimmedText(result);
}

} // namespace velko::draft
