/*
 * Splits a draft into sections at blank-line gaps and rebuilds it, so a section can be replaced,
 * deleted or sent with its neighbours as context. Each operation splits afresh and rejoins with
 * one blank line, so a gap of three or more line breaks comes back as exactly two.
 */
#include "draftsections.h"

#include <QRegularExpression>

#include "textcleanup.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::draft {

QStringList splitSections(const QString &text)
{
    static const QRegularExpression separator(u"\\n{2,}"_s);
    QStringList sections;
    // A line holding spaces does not separate, as the breaks must be adjacent: "A\n\n\nB" gives
    // two sections, "A\n \nB" only one.
    const QStringList pieces = normalizeLineEnds(trimmedText(text)).split(separator, Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        if (!trimmedText(piece).isEmpty())
            sections.append(piece);
    }
    return sections;
}

QString joinSections(const QStringList &sections)
{
    return sections.join(u"\n\n"_s);
}

QString replaceSection(const QString &text, int index, const QString &replacement)
{
    QStringList sections = splitSections(text);
    if (index < 0 || index >= sections.size())
        return text;
    sections[index] = trimmedText(replacement);
    return joinSections(sections);
}

bool canDeleteSection(const QString &text)
{
    return splitSections(text).size() >= 2;
}

QString deleteSection(const QString &text, int index)
{
    QStringList sections = splitSections(text);
    if (sections.size() < 2 || index < 0 || index >= sections.size())
        return text;
    sections.removeAt(index);
    return joinSections(sections);
}

SectionContext sectionContext(const QString &text, int index)
{
    const QStringList sections = splitSections(text);
    SectionContext context;
    if (index < 0 || index >= sections.size())
        return context;
    context.before = trimmedText(joinSections(sections.mid(0, index)));
    // For section 1 of three, before is section 0 and after is section 2; an edge section gets an
    // empty side.
    context.after = trimmedText(joinSections(sections.mid(index + 1)));
    context.oldSection = sections.at(index);
    context.valid = true;
    return context;
}

QString collapseBlankLines(const QString &text)
{
    static const QRegularExpression blankRun(u"\\n(?:[ \\t]*\\n)+"_s);
    QString result = normalizeLineEnds(text);
    result.replace(blankRun, u"\n"_s);
    return result;
}

} // namespace velko::draft
