#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace velko::draft {

// A growing text as its paragraphs, for showing a reply while it streams in: each update
// changes only the rows that differ (in practice the last paragraph, or one more), so the
// view lays out one paragraph per token instead of the whole draft.
class TextBlocks : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { TextRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] const QStringList &blocks() const { return m_blocks; }

    void setText(const QString &text);
    void clear() { setText(QString()); }

private:
    QStringList m_blocks;
};

} // namespace velko::draft
