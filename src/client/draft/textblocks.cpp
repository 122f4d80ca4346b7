/*
 * List model of a text's sections, one row each from splitSections, exposed to views under the
 * role name "paragraph". setText compares against the current rows and signals only the rows that
 * changed.
 */
#include "textblocks.h"

#include "draftsections.h"

namespace velko::draft {

int TextBlocks::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_blocks.size());
}

QVariant TextBlocks::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_blocks.size() || role != TextRole)
        return {};
    return m_blocks.at(index.row());
}

QHash<int, QByteArray> TextBlocks::roleNames() const
{
    return {{TextRole, "paragraph"}};
}

void TextBlocks::setText(const QString &text)
{
    const QStringList next = splitSections(text);
    const qsizetype common = std::min(m_blocks.size(), next.size());
    qsizetype first = 0;
    // Skips the common prefix; the changed range spans from the first difference to the end of the
    // shared length.
    while (first < common && m_blocks.at(first) == next.at(first))
        ++first;
    // Rows both lists have from the first difference on change in place.
    for (qsizetype row = first; row < common; ++row)
        m_blocks[row] = next.at(row);
    if (first < common)
        Q_EMIT dataChanged(index(int(first)), index(int(common - 1)), {TextRole});
    // Example: old [A, B] and new [A, B', C] signal row 1 as changed and insert row 2.
    if (next.size() > m_blocks.size()) {
        beginInsertRows({}, int(m_blocks.size()), int(next.size() - 1));
        for (qsizetype row = m_blocks.size(); row < next.size(); ++row)
            m_blocks.append(next.at(row));
        endInsertRows();
    } else if (next.size() < m_blocks.size()) {
        beginRemoveRows({}, int(next.size()), int(m_blocks.size() - 1));
        m_blocks.resize(next.size());
        endRemoveRows();
    }
}

} // namespace velko::draft
