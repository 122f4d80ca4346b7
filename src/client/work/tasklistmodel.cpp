/*
 * Turns a laid-out task view into flat list rows and serves them to QML through roles. show()
 * builds the new rows from the view's sections and diffs them against the current rows. Only the
 * differing middle span is signalled, as a removal and then an insertion, and the kept rows are
 * repainted when their texts may have moved. data() reads section fields for every row, but entry
 * fields only for entry rows, through the entries pointer that show() stored. rowOf, idAt and
 * nextEntryRow map between entry ids and rows and step over header and empty rows.
 */
#include "tasklistmodel.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> TaskListModel::roleNames() const
{
    return {{KindRole, "kind"},
            {SectionRole, "section"},
            {SectionTitleRole, "sectionTitle"},
            {SectionCountRole, "sectionCount"},
            {EmptyTextRole, "emptyText"},
            {EntryIdRole, "entryId"},
            {TitleRole, "title"},
            {StatusRole, "status"},
            {CompletedRole, "completed"},
            {PriorityRole, "priority"},
            {PriorityLabelRole, "priorityLabel"},
            {DueTextRole, "dueText"},
            {DueOverdueRole, "dueOverdue"},
            {IsActivityRole, "isActivity"},
            {ActivityTypeRole, "activityType"},
            {DealTitleRole, "dealTitle"},
            {CategoryRole, "category"},
            {FromEmailRole, "fromEmail"},
            {SourceEmailIdRole, "sourceEmailId"}};
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or a row past the end, answers an empty variant.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    // Header, empty and entry rows all carry a section index, so the section is looked up before
    // the role is known.
    const tasks::Section &section = m_view.sections.at(row.section);
    switch (role) {
    case KindRole:
        return row.kind == Row::Header ? u"header"_s : row.kind == Row::Entry ? u"entry"_s : u"empty"_s;
    case SectionRole:
        return section.id;
    case SectionTitleRole:
        // The action-required list reads like today's.
        return tasks::text(u"section."_s + (section.id == "action_required"_L1 ? u"today"_s : section.id), m_language);
    case SectionCountRole:
        return int(section.rows.size());
    case EmptyTextRole:
        // As with the title, "action_required" borrows the today text, so its empty line reads
        // "empty.today"; every other section uses its own id, e.g. "empty.overdue".
        return tasks::text(u"empty."_s + (section.id == "action_required"_L1 ? u"today"_s : section.id), m_language);
    default:
        break;
    }
    // Entry roles asked of a header or empty row, or before show() has given an entries list,
    // answer an empty variant.
    if (row.kind != Row::Entry || !m_entries)
        return {};
    const tasks::TaskEntry &entry = m_entries->at(row.entry);
    switch (role) {
    case EntryIdRole:
        return entry.id;
    case TitleRole:
        return entry.title;
    case StatusRole:
        return entry.status;
    case CompletedRole:
        return entry.completed();
    case PriorityRole:
        return entry.priority;
    case PriorityLabelRole:
        return tasks::priorityLabel(entry.priority, m_language);
    case DueTextRole:
        return tasks::dueBadge(entry.dueDate, m_today, m_language).text;
    case DueOverdueRole:
        return tasks::dueBadge(entry.dueDate, m_today, m_language).overdue;
    case IsActivityRole:
        return entry.activity;
    case ActivityTypeRole:
        return entry.activityType;
    case DealTitleRole:
        return entry.dealTitle;
    case CategoryRole:
        // Activities get their activity type copied into category by entryFromActivity, so it is
        // blanked here to show no category.
        return entry.activity ? QString() : entry.category;
    case FromEmailRole:
        // The link shows only on entries that are not completed and have a source email id.
        return !entry.completed() && !entry.sourceEmailId.isEmpty();
    case SourceEmailIdRole:
        return entry.sourceEmailId;
    default:
        return {};
    }
}

void TaskListModel::show(const QList<tasks::TaskEntry> *entries, const tasks::TaskView &view, QDate today,
                         const QString &language)
{
    QList<Row> rows;
    // Each section adds one header, at most one empty line and its entries, so listed plus two per
    // section is an upper bound.
    rows.reserve(view.listed + 2 * view.sections.size());
    for (int s = 0; s < view.sections.size(); ++s) {
        rows.append(Row{Row::Header, s, -1});
        const QList<int> &members = view.sections.at(s).rows;
        if (members.isEmpty())
            rows.append(Row{Row::Empty, s, -1});
        for (int entry : members)
            rows.append(Row{Row::Entry, s, entry});
    }
    // Compared before the fields are overwritten; a new day or language changes due badges and
    // labels on rows that are otherwise kept.
    const bool textsChanged = today != m_today || language != m_language;
    m_entries = entries;
    m_view = view;
    m_today = today;
    m_language = language;

    // Keep what did not change: the rows before the first and after the last difference.
    const qsizetype oldSize = m_rows.size();
    const qsizetype newSize = rows.size();
    qsizetype head = 0;
    // Example: old [H0, E0:1, E0:2, H1, Empty1] and new [H0, E0:1, H1, E1:2] give head 2 and tail
    // 0. Old rows 2..4 are removed and new rows 2..3 inserted.
    while (head < oldSize && head < newSize && m_rows.at(head) == rows.at(head))
        ++head;
    qsizetype tail = 0;
    // Tail stops before the matched head, so the kept prefix and suffix never overlap, even when
    // one list is a prefix of the other.
    while (tail < oldSize - head && tail < newSize - head && m_rows.at(oldSize - 1 - tail) == rows.at(newSize - 1 - tail))
        ++tail;
    if (head < oldSize - tail) {
        beginRemoveRows({}, int(head), int(oldSize - tail - 1));
        m_rows.remove(head, oldSize - tail - head);
        endRemoveRows();
    }
    if (head < newSize - tail) {
        beginInsertRows({}, int(head), int(newSize - tail - 1));
        // Placeholders are inserted and then overwritten, so m_rows equals the new rows before
        // endInsertRows lets views read them.
        m_rows.insert(head, newSize - tail - head, Row{Row::Header, 0, -1});
        for (qsizetype i = head; i < newSize - tail; ++i)
            m_rows[i] = rows.at(i);
        endInsertRows();
    }
    m_rows = std::move(rows);
    // Rebuilt in full because any insertion or removal shifts later row numbers; if an id appears
    // in two rows, the later row wins.
    m_rowOfId.clear();
    m_rowOfId.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).kind == Row::Entry)
            m_rowOfId.insert(m_entries->at(m_rows.at(i).entry).id, i);
    }
    // Kept rows may show new counts, statuses or texts.
    if (!m_rows.isEmpty()) {
        // Kept rows can show stale section counts or texts, so all rows repaint when any row was
        // kept or the texts changed; a list that is entirely new is covered by the insert signal
        // alone.
        if (textsChanged || head > 0 || tail > 0)
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    }
    if (oldSize != newSize)
        Q_EMIT countChanged();
}

void TaskListModel::entryChanged(int entryIndex)
{
    // Scans every row, since entries have no reverse map; an entry filtered out of the view has no
    // row and emits nothing.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).kind == Row::Entry && m_rows.at(i).entry == entryIndex)
            Q_EMIT dataChanged(index(i), index(i));
    }
}

int TaskListModel::rowOf(const QString &id) const
{
    return m_rowOfId.value(id, -1);
}

QString TaskListModel::idAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).kind != Row::Entry || !m_entries)
        return {};
    return m_entries->at(m_rows.at(row).entry).id;
}

int TaskListModel::nextEntryRow(int row, int step) const
{
    // Header and empty rows are skipped. Stepping off either end answers `row` itself, e.g.
    // stepping -1 from the first entry row.
    for (int i = row + step; i >= 0 && i < m_rows.size(); i += step) {
        if (m_rows.at(i).kind == Row::Entry)
            return i;
    }
    return row;
}

} // namespace velko
