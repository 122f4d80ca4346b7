#include "calendarboxmodel.h"

namespace velko {

int CalendarBoxModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_boxes.size());
}

QVariant CalendarBoxModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_boxes.size()))
        return {};
    const Box &b = m_boxes[std::size_t(index.row())];
    switch (role) {
    case EventIdRole:
        return b.id;
    case TitleRole:
        return b.title;
    case TimeRole:
        return b.time;
    case TintRole:
        return b.color;
    case GoogleRole:
        return b.google;
    case ColumnRole:
        return b.column;
    case LaneRole:
        return b.lane;
    case LanesRole:
        return b.lanes;
    case TopRole:
        return b.top;
    case ExtentRole:
        return b.extent;
    default:
        return {};
    }
}

QHash<int, QByteArray> CalendarBoxModel::roleNames() const
{
    return {{EventIdRole, "eventId"}, {TitleRole, "title"},   {TimeRole, "time"},   {TintRole, "tint"},
            {GoogleRole, "google"},   {ColumnRole, "column"}, {LaneRole, "lane"},   {LanesRole, "lanes"},
            {TopRole, "begin"},         {ExtentRole, "extent"}};
}

void CalendarBoxModel::show(std::vector<Box> boxes)
{
    m_shown = int(boxes.size());
    // Nothing to show (a step before its events arrive): the view hides the layer and the
    // rows keep their content for the answer to overwrite.
    if (boxes.empty()) {
        Q_EMIT countChanged();
        return;
    }
    // Fewer boxes than rows: the surplus rows stay as hidden blanks, so a week that
    // empties the grid for a moment (the step before its events arrive) does not throw
    // away the delegates the next answer needs again.
    if (boxes.size() < m_boxes.size())
        boxes.resize(m_boxes.size());
    const std::size_t common = m_boxes.size();
    // Changed rows in place, told in runs so an unchanged stretch costs nothing.
    std::size_t i = 0;
    while (i < common) {
        if (boxes[i] == m_boxes[i]) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        while (i < common && !(boxes[i] == m_boxes[i])) {
            m_boxes[i] = std::move(boxes[i]);
            ++i;
        }
        Q_EMIT dataChanged(index(int(first)), index(int(i - 1)));
    }
    if (boxes.size() > m_boxes.size()) {
        beginInsertRows({}, int(m_boxes.size()), int(boxes.size()) - 1);
        for (std::size_t j = m_boxes.size(); j < boxes.size(); ++j)
            m_boxes.push_back(std::move(boxes[j]));
        endInsertRows();
    }
    Q_EMIT countChanged();
}

void CalendarBoxModel::clear()
{
    if (m_boxes.empty())
        return;
    beginResetModel();
    m_boxes.clear();
    m_shown = 0;
    endResetModel();
    Q_EMIT countChanged();
}

} // namespace velko
