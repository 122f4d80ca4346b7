#include "knowledgelistmodel.h"

namespace velko {

KnowledgeListModel::KnowledgeListModel(Entry entry, Key key, QObject *parent)
    : QAbstractListModel(parent)
    , m_entry(std::move(entry))
    , m_key(std::move(key))
{
}

void KnowledgeListModel::setRows(QList<int> rows)
{
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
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
