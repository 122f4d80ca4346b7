#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <QtQml/qqml.h>

#include <memory>
#include <vector>

namespace velko {

// What one card shows, already formatted.
struct DealCard
{
    QString id;
    QString stage;
    QString title;
    QString customer;
    QString valueText;
    int probability = 0;
    bool high = false;
    int health = -1; // none
    QString suggestionId;
    QString suggestionStage;

    bool operator==(const DealCard &) const = default;
};

// The cards of one column. A new list is applied as the rows that changed: unchanged
// cards keep their delegates.
class DealColumnModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the board")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        StageRole,
        TitleRole,
        CustomerRole,
        ValueTextRole,
        ProbabilityRole,
        HighRole,
        HealthRole,
        SuggestionIdRole,
        SuggestionStageRole,
    };
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] const std::vector<DealCard> &cards() const { return m_cards; }
    Q_INVOKABLE [[nodiscard]] int indexOf(const QString &id) const;

    void sync(std::vector<DealCard> cards);

private:
    std::vector<DealCard> m_cards;
};

// The board's columns in order, each with its header figures and its cards.
class DealBoardModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the deals screen")

public:
    enum Role { KeyRole = Qt::UserRole + 1, LabelRole, ColorRole, CountRole, SumTextRole, CardsRole };

    struct Column
    {
        QString key;
        QString label;
        QString color;
        QString sumText;
        int count = 0;
    };
    struct Input
    {
        const QList<QJsonObject> *deals = nullptr;
        const QHash<QString, QJsonObject> *suggestions = nullptr;
        bool simple = false;
        QStringList visibleStages;
        QString search; // lower case, trimmed
        QDateTime now;
        QString language;
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void show(const Input &input);
    [[nodiscard]] QStringList columnKeys() const;
    [[nodiscard]] DealColumnModel *cards(const QString &columnKey) const;
    // The column that shows a stage in the current view (empty when none).
    [[nodiscard]] QString columnOf(const QString &stage) const;
    [[nodiscard]] int shownDeals() const { return m_shown; }

    [[nodiscard]] static QString stageColor(const QString &key);

private:
    std::vector<Column> m_columns;
    QHash<QString, std::shared_ptr<DealColumnModel>> m_cards; // kept across view changes
    bool m_simple = false;
    int m_shown = 0;
};

} // namespace velko
