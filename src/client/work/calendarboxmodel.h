#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqml.h>

#include <vector>

namespace velko {

// The timed events of the shown day or week as boxes placed in their day column and lane.
// A new period reuses the rows it already has (and so the views' delegates): a week step
// repaints a few hundred boxes instead of building them anew. Rows past the shown boxes
// are blanks (empty id) that the view hides; with no box at all (count 0) the rows keep
// old content and the view hides them all.
class CalendarBoxModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Box
    {
        QString id;
        QString title;
        QString time;
        QString color;
        bool google = false;
        int column = 0;
        int lane = 0;
        int lanes = 1;
        double top = 0;    // share of the day
        double extent = 0; // share of the day
        bool operator==(const Box &other) const = default;
    };

    enum Role {
        EventIdRole = Qt::UserRole + 1,
        TitleRole,
        TimeRole,
        TintRole,
        GoogleRole,
        ColumnRole,
        LaneRole,
        LanesRole,
        TopRole,
        ExtentRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // Takes the new boxes: rows that differ are changed in place, more rows are added at
    // the end, fewer leave blanks.
    void show(std::vector<Box> boxes);
    // Drops every row (the account is gone, the screen is left).
    void clear();
    // The shown boxes; the rows after them are blanks.
    [[nodiscard]] int count() const { return m_shown; }
    [[nodiscard]] const std::vector<Box> &boxes() const { return m_boxes; }

Q_SIGNALS:
    void countChanged();

private:
    std::vector<Box> m_boxes;
    int m_shown = 0;
};

} // namespace velko
