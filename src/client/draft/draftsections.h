#pragma once

#include <QString>
#include <QStringList>

namespace velko::draft {

// A draft's sections: the pieces of the trimmed text between runs of two or more line
// breaks. Pieces holding only blanks are dropped with the empty ones (they would show as
// sections with nothing to regenerate).
[[nodiscard]] QStringList splitSections(const QString &text);
[[nodiscard]] QString joinSections(const QStringList &sections);
// The text with section `index` replaced by `replacement`, trimmed; the text itself when
// there is no such section.
[[nodiscard]] QString replaceSection(const QString &text, int index, const QString &replacement);
// The text without section `index`; the text itself when it has fewer than two sections.
[[nodiscard]] QString deleteSection(const QString &text, int index);
[[nodiscard]] bool canDeleteSection(const QString &text);

// What a section operation sends along with its request.
struct SectionContext
{
    QString before;
    QString after;
    QString oldSection;
    bool valid = false;
};
[[nodiscard]] SectionContext sectionContext(const QString &text, int index);

// Text streaming into one section must stay one section: every run of blank lines becomes
// a single line break.
[[nodiscard]] QString collapseBlankLines(const QString &text);

} // namespace velko::draft
