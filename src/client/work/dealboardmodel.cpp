/*
 * Turns raw deal records into the board's models: a list of columns, each with its own model of
 * cards. show drops archived deals and those that miss the search, maps each stage to a column key
 * (the simple view folds stages through simpleColumn), builds formatted cards and per-column value
 * sums, then hands each column's cards to that column's sync and diffs the column list itself.
 * Both diffs emit remove, move, insert and dataChanged signals rather than a reset, so views keep
 * the delegates of rows that stay. Column models are kept by key across calls and reused when the
 * view switches.
 */
#include "dealboardmodel.h"

#include <QJsonValue>
#include <QQmlEngine>

#include <algorithm>

#include "dealrules.h"
#include "i18n/locales.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

namespace {

// Ids may arrive as JSON numbers or strings; a number is printed as an integer, so 42 gives "42".
QString idText(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

DealCard cardOf(const QJsonObject &deal, const QJsonObject &suggestion, const QDateTime &now, const QString &language)
{
    DealCard card;
    card.id = deal.value("id"_L1).toString();
    card.stage = deal.value("stage"_L1).toString();
    card.title = deal.value("title"_L1).toString();
    const QJsonObject customer = deal.value("customer"_L1).toObject();
    card.customer = customer.value("name"_L1).toString();
    // The first non-empty of the nested customer name, the flat customer_name, the nested email
    // and the flat customer_email wins.
    if (card.customer.isEmpty())
        card.customer = deal.value("customer_name"_L1).toString();
    if (card.customer.isEmpty())
        card.customer = customer.value("email"_L1).toString();
    if (card.customer.isEmpty())
        card.customer = deal.value("customer_email"_L1).toString();
    const QJsonValue value = deal.value("value"_L1);
    // A missing or non-numeric value is shown as zero.
    card.valueText = i18n::formatCurrency(value.isDouble() ? value.toDouble() : 0.0, u"DKK", language);
    card.probability = deals::shownProbability(deal, now);
    card.high = deal.value("priority"_L1).toString() == "high"_L1;
    const QJsonValue health = deal.value("health_score"_L1);
    // Health is clamped to 0..100 and truncated, so 104.7 gives 100 and 55.9 gives 55; -1 marks a
    // deal without a numeric score.
    card.health = health.isDouble() ? int(std::clamp(health.toDouble(), 0.0, 100.0)) : -1;
    if (!suggestion.isEmpty()) {
        card.suggestionId = idText(suggestion.value("id"_L1));
        card.suggestionStage = suggestion.value("suggested_stage"_L1).toString();
    }
    return card;
}

// A case-insensitive substring test over the title and four customer fields; an empty needle
// matches every deal.
bool matches(const QJsonObject &deal, const QString &needle)
{
    if (needle.isEmpty())
        return true;
    const QJsonObject customer = deal.value("customer"_L1).toObject();
    for (const QString &text : {deal.value("title"_L1).toString(), customer.value("name"_L1).toString(),
                                customer.value("email"_L1).toString(), deal.value("customer_name"_L1).toString(),
                                deal.value("customer_email"_L1).toString()}) {
        if (text.contains(needle, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

// ---- DealColumnModel ---------------------------------------------------------------

int DealColumnModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant DealColumnModel::data(const QModelIndex &index, int role) const
{
    // A row past the end answers with an empty variant rather than reading out of range.
    if (!index.isValid() || index.row() >= int(m_cards.size()))
        return {};
    const DealCard &card = m_cards[size_t(index.row())];
    switch (role) {
    case IdRole: return card.id;
    case StageRole: return card.stage;
    case TitleRole: return card.title;
    case CustomerRole: return card.customer;
    case ValueTextRole: return card.valueText;
    case ProbabilityRole: return card.probability;
    case HighRole: return card.high;
    case HealthRole: return card.health;
    case SuggestionIdRole: return card.suggestionId;
    case SuggestionStageRole: return card.suggestionStage;
    default: return {};
    }
}

QHash<int, QByteArray> DealColumnModel::roleNames() const
{
    return {{IdRole, "dealId"},
            {StageRole, "stage"},
            {TitleRole, "title"},
            {CustomerRole, "customer"},
            {ValueTextRole, "valueText"},
            {ProbabilityRole, "probability"},
            {HighRole, "high"},
            {HealthRole, "health"},
            {SuggestionIdRole, "suggestionId"},
            {SuggestionStageRole, "suggestionStage"}};
}

int DealColumnModel::indexOf(const QString &id) const
{
    for (size_t i = 0; i < m_cards.size(); ++i) {
        if (m_cards[i].id == id)
            return int(i);
    }
    return -1;
}

void DealColumnModel::sync(std::vector<DealCard> cards)
{
    // Cards that left go first, then the new order is walked: a card in place is updated
    // only when it changed, one further down is moved up, a new one inserted.
    QSet<QString> wanted;
    wanted.reserve(qsizetype(cards.size()));
    for (const DealCard &card : cards)
        wanted.insert(card.id);
    // Walks from the bottom, grows each gone row upward into a run of gone rows and removes the
    // run in one step. With old [A,B,C,D] and wanted {A,D}: C at row 2 extends to B at row 1, rows
    // 1..2 go, row becomes 1 and the loop continues at A.
    for (int row = int(m_cards.size()) - 1; row >= 0; --row) {
        if (wanted.contains(m_cards[size_t(row)].id))
            continue;
        int first = row;
        while (first > 0 && !wanted.contains(m_cards[size_t(first - 1)].id))
            --first;
        beginRemoveRows({}, first, row);
        m_cards.erase(m_cards.begin() + first, m_cards.begin() + row + 1);
        endRemoveRows();
        row = first;
    }
    // After removal m_cards holds only wanted ids in their old relative order. Rows before `row`
    // are final, so a card not in place is searched for only further down.
    for (int row = 0; row < int(cards.size()); ++row) {
        DealCard &next = cards[size_t(row)];
        if (row < int(m_cards.size()) && m_cards[size_t(row)].id == next.id) {
            // The defaulted == compares every field, so dataChanged fires only when something
            // shown differs.
            if (!(m_cards[size_t(row)] == next)) {
                m_cards[size_t(row)] = std::move(next);
                Q_EMIT dataChanged(index(row), index(row));
            }
            continue;
        }
        int from = -1;
        for (int later = row + 1; later < int(m_cards.size()); ++later) {
            if (m_cards[size_t(later)].id == next.id) {
                from = later;
                break;
            }
        }
        if (from >= 0) {
            // The source lies below the destination, so the card moves up and ends exactly at
            // `row` after the erase and insert.
            beginMoveRows({}, from, from, {}, row);
            DealCard moved = std::move(m_cards[size_t(from)]);
            m_cards.erase(m_cards.begin() + from);
            m_cards.insert(m_cards.begin() + row, std::move(moved));
            endMoveRows();
            if (!(m_cards[size_t(row)] == next)) {
                m_cards[size_t(row)] = std::move(next);
                Q_EMIT dataChanged(index(row), index(row));
            }
        } else {
            beginInsertRows({}, row, row);
            m_cards.insert(m_cards.begin() + row, std::move(next));
            endInsertRows();
        }
    }
}

// ---- DealBoardModel ----------------------------------------------------------------

int DealBoardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DealBoardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_columns.size()))
        return {};
    const Column &column = m_columns[size_t(index.row())];
    switch (role) {
    case KeyRole: return column.key;
    case LabelRole: return column.label;
    case ColorRole: return column.color;
    case CountRole: return column.count;
    case SumTextRole: return column.sumText;
    // The column's card model is handed to QML as a QObject; m_cards owns it.
    case CardsRole: return QVariant::fromValue(static_cast<QObject *>(cards(column.key)));
    default: return {};
    }
}

QHash<int, QByteArray> DealBoardModel::roleNames() const
{
    return {{KeyRole, "columnKey"}, {LabelRole, "label"},  {ColorRole, "columnColor"},
            {CountRole, "count"},   {SumTextRole, "sumText"}, {CardsRole, "cards"}};
}

QString DealBoardModel::stageColor(const QString &key)
{
    return deals::stageColor(key);
}

QStringList DealBoardModel::columnKeys() const
{
    QStringList keys;
    for (const Column &column : m_columns)
        keys.append(column.key);
    return keys;
}

DealColumnModel *DealBoardModel::cards(const QString &columnKey) const
{
    const auto found = m_cards.constFind(columnKey);
    return found == m_cards.constEnd() ? nullptr : found->get();
}

QString DealBoardModel::columnOf(const QString &stage) const
{
    // In the simple view a stage maps to its folded column; the result is empty when that column
    // is not on the board.
    const QString key = m_simple ? deals::simpleColumn(stage) : stage;
    for (const Column &column : m_columns) {
        if (column.key == key)
            return key;
    }
    return {};
}

void DealBoardModel::show(const Input &input)
{
    QStringList keys;
    // The simple view always has the same three columns; the advanced view follows visibleStages
    // in its order.
    if (input.simple)
        keys = {u"kontakt"_s, deals::kInProcess.toString(), u"afsluttet"_s};
    else
        keys = input.visibleStages;

    QHash<QString, std::vector<DealCard>> lists;
    QHash<QString, double> sums;
    // Pre-inserting every key means each shown column exists even with no cards, and deals whose
    // column is not shown are dropped by the find below.
    for (const QString &key : keys)
        lists.insert(key, {});
    int shown = 0;
    if (input.deals) {
        for (const QJsonObject &deal : *input.deals) {
            const QJsonValue archived = deal.value("archived_at"_L1);
            // A deal counts as archived only when archived_at is a non-empty string; null, absent
            // or non-string values leave it on the board.
            if (!archived.isNull() && !archived.isUndefined() && !archived.toString().isEmpty())
                continue;
            const QString stage = deal.value("stage"_L1).toString();
            const QString key = input.simple ? deals::simpleColumn(stage) : stage;
            const auto list = lists.find(key);
            if (list == lists.end() || !matches(deal, input.search))
                continue;
            const QString id = deal.value("id"_L1).toString();
            // A deal without a suggestion gets an empty object, so its card has no suggestion
            // fields.
            list->push_back(cardOf(deal, input.suggestions ? input.suggestions->value(id) : QJsonObject(), input.now,
                                   input.language));
            const QJsonValue value = deal.value("value"_L1);
            // A non-numeric value still counts toward the card count but adds nothing to the sum.
            if (value.isDouble())
                sums[key] += value.toDouble();
            ++shown;
        }
    }
    m_shown = shown;

    std::vector<Column> columns;
    for (const QString &key : keys) {
        Column column;
        column.key = key;
        column.label = deals::stageLabel(key, input.language);
        column.color = deals::stageColor(key);
        column.count = int(lists.value(key).size());
        const double sum = sums.value(key);
        // A column whose sum is zero or negative shows no sum text.
        column.sumText = sum > 0 ? i18n::formatCurrency(sum, u"DKK", input.language) : QString();
        columns.push_back(std::move(column));
        // operator[] creates the entry on first use; the model is made once per key, and
        // CppOwnership keeps QML's garbage collector from deleting an object the hash still owns.
        auto &model = m_cards[key];
        if (!model) {
            model = std::make_shared<DealColumnModel>();
            QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
        }
        model->sync(std::move(lists[key]));
    }

    // Stored here so columnOf maps stages with the mode of the board last shown.
    m_simple = input.simple;
    // Columns that go are removed and new ones inserted in place (both views keep board
    // order), so the columns that stay keep their delegates and scroll positions.
    for (int row = int(m_columns.size()) - 1; row >= 0; --row) {
        // Removing one row at a time from the bottom keeps the indices of rows still to be checked
        // valid.
        if (keys.contains(m_columns[size_t(row)].key))
            continue;
        beginRemoveRows({}, row, row);
        m_columns.erase(m_columns.begin() + row);
        endRemoveRows();
    }
    for (int row = 0; row < int(columns.size()); ++row) {
        Column &next = columns[size_t(row)];
        // A column already in place is updated only when a shown field changed; otherwise a new
        // row is inserted before whatever sits there, never moved.
        if (row < int(m_columns.size()) && m_columns[size_t(row)].key == next.key) {
            Column &now = m_columns[size_t(row)];
            if (next.label != now.label || next.count != now.count || next.sumText != now.sumText || next.color != now.color) {
                now = std::move(next);
                Q_EMIT dataChanged(index(row), index(row));
            }
            continue;
        }
        beginInsertRows({}, row, row);
        m_columns.insert(m_columns.begin() + row, std::move(next));
        endInsertRows();
    }
    // Any rows still past the new column count are dropped in a single removal so the model ends
    // with exactly the new columns.
    if (m_columns.size() > columns.size()) { // only when a key came twice; never in practice
        beginRemoveRows({}, int(columns.size()), int(m_columns.size()) - 1);
        m_columns.resize(columns.size());
        endRemoveRows();
    }
}

} // namespace velko
