#pragma once

#include <QtQml/qqml.h>
#include <QAbstractListModel>
#include <QVariantMap>

#include <functional>

namespace velko {

// A list of shown rows over data held elsewhere: the rows are indexes into it (ascending)
// and each delegate's `entry` is made when the view asks for it, so narrowing a long list
// costs only the indexes.
class KnowledgeListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the knowledge screen")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Roles { EntryRole = Qt::UserRole + 1, KeyRole };
    using Entry = std::function<QVariantMap(int index)>;
    using Key = std::function<QString(int index)>;

    KnowledgeListModel(Entry entry, Key key, QObject *parent = nullptr);

    // The rows to show. Over the same data (a narrower or wider filter) only the rows that
    // come and go are announced, so the rows that stay keep their delegates; new data
    // resets the list.
    void setRows(QList<int> rows, bool sameData = false);
    [[nodiscard]] const QList<int> &rows() const { return m_rows; }
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    Entry m_entry;
    Key m_key;
    QList<int> m_rows;
};

} // namespace velko
