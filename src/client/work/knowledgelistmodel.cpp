/*
 * Serves the filtered knowledge lists: m_rows holds ascending indexes into data the owner keeps,
 * and data asks the Entry and Key callbacks for each row only when the view needs it. setRows
 * either resets the model or, for the same data, announces only the runs of rows removed and
 * inserted.
 */
#include "knowledgelistmodel.h"

namespace velko {

KnowledgeListModel::KnowledgeListModel(Entry entry, Key key, QObject *parent)
    : QAbstractListModel(parent)
    , m_entry(std::move(entry))
    , m_key(std::move(key))
{
}

void KnowledgeListModel::setRows(QList<int> rows, bool sameData)
{
    // Measured before rows is moved from, so countChanged fires only when the size differs.
    const bool countChanges = rows.size() != m_rows.size();
    if (!sameData) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    } else {
        // Both lists ascend: one walk removes what went and inserts what came, in runs.
        int at = 0;          // position in the shown list as it is being changed
        qsizetype next = 0;  // position in `rows`
        while (at < m_rows.size() || next < rows.size()) {
            // For example, shown [1,3,5,7] and new [3,4,7]: 1 is removed, 3 is kept, 4 is inserted
            // before 5, 5 is removed and 7 is kept, ending at [3,4,7].
            if (next < rows.size() && at < m_rows.size() && m_rows.at(at) == rows.at(next)) {
                ++at;
                ++next;
            } else if (next >= rows.size() || (at < m_rows.size() && m_rows.at(at) < rows.at(next))) {
                int end = at;
                // Extends the removal over every shown row below the next wanted one, so a single
                // signal covers the whole run.
                while (end + 1 < m_rows.size() && (next >= rows.size() || m_rows.at(end + 1) < rows.at(next)))
                    ++end;
                beginRemoveRows({}, at, end);
                m_rows.remove(at, end - at + 1);
                endRemoveRows();
            } else {
                qsizetype end = next;
                while (end + 1 < rows.size() && (at >= m_rows.size() || rows.at(end + 1) < m_rows.at(at)))
                    ++end;
                beginInsertRows({}, at, at + int(end - next));
                for (qsizetype i = next; i <= end; ++i)
                    m_rows.insert(at + int(i - next), rows.at(i));
                endInsertRows();
                // The inserted rows now equal rows[next..end], so both positions skip past them.
                at += int(end - next + 1);
                next = end + 1;
            }
        }
    }
    if (countChanges)
        Q_EMIT countChanged();
}

int KnowledgeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KnowledgeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == EntryRole)
        return m_entry(m_rows.at(index.row()));
    if (role == KeyRole)
        return m_key(m_rows.at(index.row()));
    return {};
}

QHash<int, QByteArray> KnowledgeListModel::roleNames() const
{
    return {{EntryRole, "entry"}, {KeyRole, "key"}};
}

} // namespace velko
