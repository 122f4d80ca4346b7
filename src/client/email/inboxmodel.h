#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtQml/qqml.h>

#include "listemail.h"

namespace velko {

// One line of the list: a thread's row (its latest mail) or, under an expanded thread, one
// of its other members.
struct InboxRow
{
    QString key; // stable across reloads: the thread, else the mail
    mail::ListEmail email;
    bool member = false;
    int emailCount = 1;
    bool expanded = false;
    QString dateLabel;
    QString meetingBadge; // the meeting badge's text, empty for none
    QString meetingTone;
    QString meetingTooltip;

    [[nodiscard]] bool expandable() const { return !member && emailCount > 1 && !email.threadId.isEmpty(); }
};

// The inbox list as the view sees it. It is fed whole lists of rows but changes itself by
// the difference only (rows inserted, removed, moved or changed in place), so paging, the
// silent refresh and optimistic removals never reset the view, its scroll position or
// its current item.
class InboxModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        EmailIdRole,
        ThreadIdRole,
        IsMemberRole,
        SenderRole,
        SubjectRole,
        PreviewRole,
        DateLabelRole,
        IsReadRole,
        ShowDraftRole,
        ShowSentRole,
        MeetingBadgeRole,
        MeetingToneRole,
        MeetingTooltipRole,
        HighPriorityRole,
        EmailCountRole,
        ExpandableRole,
        ExpandedRole,
        SelectedRole,
        CurrentRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // Brings the model to `rows` by inserting, removing, moving and changing rows.
    void apply(QList<InboxRow> rows);
    [[nodiscard]] const QList<InboxRow> &rows() const { return m_rows; }
    [[nodiscard]] int indexOfEmail(const QString &id) const;

    void setSelectedId(const QString &id);
    // The keyboard cursor follows its row (by key) through every change.
    void setCurrentRow(int row);
    [[nodiscard]] int currentRow() const;

    // How many structural changes the last apply() made (for the tests of incrementality).
    struct Changes
    {
        int inserted = 0;
        int removed = 0;
        int moved = 0;
        int changed = 0;
        int resets = 0;
    };
    [[nodiscard]] Changes lastChanges() const { return m_changes; }

Q_SIGNALS:
    void countChanged();

private:
    void changedRow(int row, const QList<int> &roles = {});

    QList<InboxRow> m_rows;
    QString m_selectedId;
    QString m_currentKey;
    Changes m_changes;
};

} // namespace velko
