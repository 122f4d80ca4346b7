#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QtQml/qqml.h>

#include "taskrules.h"

namespace velko {

// The rows the tasks list shows: for each section its header, then its entries or, when it
// has none, its empty line. Rebuilt from the entries and the view the filters laid out;
// a change keeps the rows before and after it, so the list does not jump.
class TaskListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "header", "entry" or "empty"
        SectionRole,
        SectionTitleRole,
        SectionCountRole,
        EmptyTextRole,
        EntryIdRole,
        TitleRole,
        StatusRole,
        CompletedRole,
        PriorityRole,
        PriorityLabelRole,
        DueTextRole,
        DueOverdueRole,
        IsActivityRole,
        ActivityTypeRole,
        DealTitleRole,
        CategoryRole,
        FromEmailRole, // shows the "from email" link
        SourceEmailIdRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // `entries` must stay alive until the next call.
    void show(const QList<tasks::TaskEntry> *entries, const tasks::TaskView &view, QDate today, const QString &language);
    // One entry changed without moving (the title was edited): its row repaints.
    void entryChanged(int entryIndex);

    // The row of an entry, or -1; the entry id of a row, or empty.
    Q_INVOKABLE int rowOf(const QString &id) const;
    Q_INVOKABLE QString idAt(int row) const;
    // The next entry row from `row` in `step` direction (±1), or `row` when there is none.
    Q_INVOKABLE int nextEntryRow(int row, int step) const;

Q_SIGNALS:
    void countChanged();

private:
    struct Row
    {
        enum Kind : quint8 { Header, Entry, Empty } kind;
        int section; // index into the view's sections
        int entry;   // index into the entries, for entry rows
        bool operator==(const Row &other) const = default;
    };

    const QList<tasks::TaskEntry> *m_entries = nullptr;
    tasks::TaskView m_view;
    QList<Row> m_rows;
    QHash<QString, int> m_rowOfId;
    QDate m_today;
    QString m_language;
};

} // namespace velko
