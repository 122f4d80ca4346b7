/*
 * Keeps the inbox's rows and gives them to a view through item roles. apply() turns each new full
 * list into remove, move, change and insert notifications rather than a reset. It first drops
 * duplicate keys from the new list, then removes old rows whose keys are gone, then walks the new
 * list position by position, moving, updating or inserting rows until the model matches. Selection
 * is held as a mail id and the keyboard cursor as a row key, so both follow their rows through
 * reordering, and their setters signal only the rows whose flag flips.
 */
#include "inboxmodel.h"

#include <QSet>

namespace velko {

namespace {

// Decides whether a row needs a dataChanged signal: true only when every field compared here is
// equal. Fields left out of this comparison can differ without any signal being sent.
bool sameDisplay(const InboxRow &a, const InboxRow &b)
{
    const mail::ListEmail &x = a.email;
    const mail::ListEmail &y = b.email;
    return x.id == y.id && x.isRead == y.isRead && x.hasDraft == y.hasDraft && x.isReplied == y.isReplied
           && x.subject == y.subject && x.preview == y.preview && x.fromName == y.fromName && x.fromEmail == y.fromEmail
           && x.priorityLevel == y.priorityLevel && x.messageType == y.messageType
           && a.meetingBadge == b.meetingBadge && a.dateLabel == b.dateLabel && a.emailCount == b.emailCount
           && a.expanded == b.expanded && a.member == b.member && x.threadId == y.threadId;
}

} // namespace

int InboxModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children, so any valid parent reports zero rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InboxModel::data(const QModelIndex &index, int role) const
{
    // A row past the end yields an empty QVariant instead of reading outside m_rows.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const InboxRow &row = m_rows.at(index.row());
    const mail::ListEmail &e = row.email;
    switch (role) {
    case KeyRole: return row.key;
    case EmailIdRole: return e.id;
    case ThreadIdRole: return e.threadId;
    case IsMemberRole: return row.member;
    case SenderRole: return e.sender();
    case SubjectRole: return e.subject;
    case PreviewRole: return e.preview;
    case DateLabelRole: return row.dateLabel;
    case IsReadRole: return e.isRead;
    // The draft marker shows only until the mail is replied to. After that the sent marker takes
    // over, except for meeting requests and cancellations, which carry a meeting badge instead.
    case ShowDraftRole: return e.hasDraft && !e.isReplied;
    case ShowSentRole:
        return e.isReplied && e.messageType != QLatin1String("meetingRequest")
               && e.messageType != QLatin1String("meetingCancelled");
    case MeetingBadgeRole: return row.meetingBadge;
    case MeetingToneRole: return row.meetingTone;
    case MeetingTooltipRole: return row.meetingTooltip;
    case HighPriorityRole: return e.priorityLevel == QLatin1String("high");
    case EmailCountRole: return row.emailCount;
    case ExpandableRole: return row.expandable();
    case ExpandedRole: return row.expanded;
    // An empty id or key never matches, so a row whose id is empty is not reported as selected
    // when nothing is selected.
    case SelectedRole: return !m_selectedId.isEmpty() && e.id == m_selectedId;
    case CurrentRole: return !m_currentKey.isEmpty() && row.key == m_currentKey;
    default: return {};
    }
}

QHash<int, QByteArray> InboxModel::roleNames() const
{
    return {{KeyRole, "key"},
            {EmailIdRole, "emailId"},
            {ThreadIdRole, "threadId"},
            {IsMemberRole, "isMember"},
            {SenderRole, "sender"},
            {SubjectRole, "subject"},
            {PreviewRole, "preview"},
            {DateLabelRole, "dateLabel"},
            {IsReadRole, "isRead"},
            {ShowDraftRole, "showDraft"},
            {ShowSentRole, "showSent"},
            {MeetingBadgeRole, "meetingBadge"},
            {MeetingToneRole, "meetingTone"},
            {MeetingTooltipRole, "meetingTooltip"},
            {HighPriorityRole, "highPriority"},
            {EmailCountRole, "emailCount"},
            {ExpandableRole, "expandable"},
            {ExpandedRole, "expanded"},
            {SelectedRole, "selected"},
            {CurrentRole, "current"}};
}

void InboxModel::apply(QList<InboxRow> rows)
{
    // Counts start from zero on each call; resets is not raised anywhere in this method.
    m_changes = {};
    const qsizetype before = m_rows.size();
    // A key shown twice would make the difference ambiguous: the first one stays.
    QSet<QString> wanted;
    wanted.reserve(rows.size());
    // Example: keys [a, b, a, c] become [a, b, c]. After a removal i stays put, so the element
    // that shifted into place is checked next.
    for (qsizetype i = 0; i < rows.size();) {
        if (wanted.contains(rows[i].key)) {
            rows.removeAt(i);
            continue;
        }
        wanted.insert(rows[i].key);
        ++i;
    }
    // Walks backwards so that removing a run does not shift the indexes still to visit, and each
    // run of unwanted rows goes out in one removal. Example: for old keys [a, x, y, b] with x and
    // y unwanted, at i=2 the run extends to i=1, rows 1..2 are removed, and i becomes 0.
    for (qsizetype i = m_rows.size() - 1; i >= 0;) {
        if (wanted.contains(m_rows[i].key)) {
            --i;
            continue;
        }
        const qsizetype last = i;
        while (i - 1 >= 0 && !wanted.contains(m_rows[i - 1].key))
            --i;
        beginRemoveRows({}, int(i), int(last));
        m_rows.remove(i, last - i + 1);
        endRemoveRows();
        m_changes.removed += int(last - i + 1);
        --i;
    }
    // After the removals every remaining old key is wanted. present records which keys m_rows
    // holds, so the walk can tell a move from an insert.
    QSet<QString> present;
    present.reserve(m_rows.size());
    for (const InboxRow &row : std::as_const(m_rows))
        present.insert(row.key);
    // At the start of each step, m_rows[0..i) matches rows[0..i) key by key.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString &key = rows[i].key;
        if (i < m_rows.size() && m_rows[i].key == key) {
            if (!sameDisplay(m_rows[i], rows[i])) {
                m_rows[i] = rows[i];
                changedRow(int(i));
                ++m_changes.changed;
            } else {
                // The display is unchanged, so no signal is sent, but the stored mail is still
                // replaced so later reads see the new data.
                m_rows[i].email = rows[i].email; // fields the row does not show
            }
            continue;
        }
        if (present.contains(key)) {
            // The key cannot sit before i, because those positions already match unique new keys,
            // and it is not at i. So the search starts at i + 1 and ends on the key.
            qsizetype j = i + 1;
            while (m_rows[j].key != key)
                ++j;
            // The destination i lies before the source j, so the view's move notification and
            // m_rows.move(j, i) describe the same reorder.
            beginMoveRows({}, int(j), int(j), {}, int(i));
            m_rows.move(j, i);
            endMoveRows();
            ++m_changes.moved;
            if (!sameDisplay(m_rows[i], rows[i])) {
                m_rows[i] = rows[i];
                changedRow(int(i));
                ++m_changes.changed;
            }
            continue;
        }
        // Groups consecutive new keys into one insertion. Example: with present {a} and new keys
        // [n1, n2, a], at i=0 last grows to 1, rows 0..1 go in together, and i jumps to 1 so the
        // loop resumes at 2.
        qsizetype last = i;
        while (last + 1 < rows.size() && !present.contains(rows[last + 1].key))
            ++last;
        beginInsertRows({}, int(i), int(last));
        for (qsizetype k = i; k <= last; ++k) {
            m_rows.insert(k, rows[k]);
            present.insert(rows[k].key);
        }
        endInsertRows();
        m_changes.inserted += int(last - i + 1);
        i = last;
    }
    // Moves and in-place changes keep the size, so countChanged fires only when the final size
    // differs from the size at entry.
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}

// Linear scan by mail id; returns -1 when no row holds the id.
int InboxModel::indexOfEmail(const QString &id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].email.id == id)
            return int(i);
    }
    return -1;
}

void InboxModel::setSelectedId(const QString &id)
{
    if (id == m_selectedId)
        return;
    // The old position is looked up before the id changes, so both the row losing the selection
    // and the row gaining it are signalled.
    const int old = indexOfEmail(m_selectedId);
    m_selectedId = id;
    if (old >= 0)
        changedRow(old, {SelectedRole});
    if (const int now = indexOfEmail(id); now >= 0)
        changedRow(now, {SelectedRole});
}

int InboxModel::currentRow() const
{
    if (m_currentKey.isEmpty())
        return -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].key == m_currentKey)
            return int(i);
    }
    return -1;
}

void InboxModel::setCurrentRow(int row)
{
    const int old = currentRow();
    // The key is stored even when the index is unchanged, so it always names the row now at that
    // position. A row out of range clears it.
    m_currentKey = row >= 0 && row < m_rows.size() ? m_rows[row].key : QString();
    if (old == row)
        return;
    if (old >= 0)
        changedRow(old, {CurrentRole});
    if (row >= 0 && row < m_rows.size())
        changedRow(row, {CurrentRole});
}

// An empty roles list tells the view that any role of the row may have changed.
void InboxModel::changedRow(int row, const QList<int> &roles)
{
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, roles);
}

} // namespace velko
