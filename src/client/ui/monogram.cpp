#include "monogram.h"

#include <QRegularExpression>
#include <QStringList>

namespace velko::ui {

namespace {
// The first letter or digit of a word, whole even when it lies outside the basic plane.
QString firstMark(QStringView word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        if (c.isHighSurrogate() && i + 1 < word.size()) {
            const char32_t code = QChar::surrogateToUcs4(c, word.at(i + 1));
            if (QChar::isLetterOrNumber(code))
                return word.mid(i, 2).toString();
            ++i;
            continue;
        }
        if (c.isLetterOrNumber())
            return QString(c);
    }
    return {};
}
} // namespace

QString Monogram::initials(const QString &name)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList marks;
    for (const QString &word : name.split(space, Qt::SkipEmptyParts)) {
        const QString mark = firstMark(word);
        if (!mark.isEmpty())
            marks.append(mark);
    }
    if (marks.isEmpty())
        return {};
    const QString first = marks.first();
    return (marks.size() > 1 ? first + marks.last() : first).toUpper();
}

int Monogram::colorIndex(const QString &name, int count)
{
    if (count < 1)
        return 0;
    // FNV-1a over the UTF-16 units: qHash is seeded per process and would change colours
    // between runs.
    quint32 hash = 2166136261u;
    for (const QChar c : name) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return int(hash % quint32(count));
}

} // namespace velko::ui
