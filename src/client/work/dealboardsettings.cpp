/*
 * Loads and saves the deal board's settings through a LocalStore: the view mode, the visible stage
 * list and a JSON board object. read pulls all three synchronously and normalises the board object
 * through readBoardSettings, so the probability table then holds one entry per known stage. Each
 * setter updates its member and writes straight back, and writeBoard rewrites the whole board
 * object on any change. Without a store the settings live in memory only.
 */
#include "dealboardsettings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

#include "dealrules.h"
#include "storage/localstore.h"
#include "storage/storagekeys.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

bool DealBoardSettings::isCurrency(const QString &code)
{
    return code == "DKK"_L1 || code == "EUR"_L1 || code == "NOK"_L1 || code == "SEK"_L1 || code == "USD"_L1;
}

QJsonObject DealBoardSettings::readBoardSettings(const QString &stored)
{
    // Empty or unparseable text gives an empty object, so every field falls back to its default.
    const QJsonObject object = QJsonDocument::fromJson(stored.toUtf8()).object();
    QJsonObject probabilities;
    const QJsonObject storedTable = object.value("stageProbabilities"_L1).toObject();
    for (QStringView stage : deals::kStages) {
        const QJsonValue value = storedTable.value(stage.toString());
        // Stored probabilities are rounded and clamped: 62.6 gives 63, 140 gives 100, -5 gives 0;
        // a non-number, NaN or infinity takes the stage's default.
        const int number = value.isDouble() && std::isfinite(value.toDouble())
                               ? int(std::clamp(std::lround(value.toDouble()), 0L, 100L))
                               : deals::defaultProbability(stage);
        probabilities.insert(stage.toString(), number);
    }
    const QString currency = object.value("currency"_L1).toString();
    // A missing or non-boolean switch reads as on, and an unknown currency code becomes DKK.
    return {{u"stageProbabilities"_s, probabilities},
            {u"aiAutomation"_s, object.value("aiAutomation"_L1).toBool(true)},
            {u"aiAutoUpdate"_s, object.value("aiAutoUpdate"_L1).toBool(true)},
            {u"currency"_s, isCurrency(currency) ? currency : u"DKK"_s}};
}

void DealBoardSettings::read()
{
    const auto stored = [this](QLatin1String key) {
        // A missing key and a missing store both read as an empty string.
        return m_store ? m_store->getItemSync(key).value_or(QString()) : QString();
    };
    // Any stored value other than "simple" means the advanced view.
    m_simple = stored(StorageKeys::DEALS_VIEW_MODE) == "simple"_L1;
    m_visible = deals::readVisibleStages(stored(StorageKeys::VISIBLE_STAGES));
    const QJsonObject board = readBoardSettings(stored(StorageKeys::DEALS_BOARD_SETTINGS));
    m_probabilities.clear();
    const QJsonObject table = board.value("stageProbabilities"_L1).toObject();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        m_probabilities.insert(it.key(), it.value().toInt());
    m_automation = board.value("aiAutomation"_L1).toBool();
    m_autoUpdate = board.value("aiAutoUpdate"_L1).toBool();
    m_currency = board.value("currency"_L1).toString();
}

void DealBoardSettings::setSimple(bool simple)
{
    m_simple = simple;
    if (m_store)
        m_store->setItemSync(StorageKeys::DEALS_VIEW_MODE, simple ? u"simple"_s : u"advanced"_s);
}

void DealBoardSettings::setStageVisible(const QString &stage, bool visible)
{
    // Unknown stages are ignored and "kontakt" cannot be hidden.
    if (!deals::isStage(stage) || (stage == "kontakt"_L1 && !visible))
        return;
    QStringList next;
    // The list is rebuilt in kStages order, so the stored list keeps board order whatever order
    // the toggles came in, and unknown or repeated entries drop out.
    for (QStringView known : deals::kStages) {
        const QString key = known.toString();
        if (key == stage ? visible : m_visible.contains(key))
            next.append(key);
    }
    m_visible = next;
    if (m_store)
        m_store->setItemSync(StorageKeys::VISIBLE_STAGES,
                             QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(next)).toJson(QJsonDocument::Compact)));
}

int DealBoardSettings::stageProbability(const QString &stage) const
{
    // Before read, or for a stage without an entry, the stage's default probability is used.
    return m_probabilities.value(stage, deals::defaultProbability(stage));
}

void DealBoardSettings::setStageProbability(const QString &stage, const QString &text)
{
    if (!deals::isStage(stage))
        return;
    // The text is turned into a number by deals::clampProbability before the whole board object is
    // rewritten.
    m_probabilities.insert(stage, deals::clampProbability(text));
    writeBoard();
}

void DealBoardSettings::setAiAutomation(bool on)
{
    m_automation = on;
    writeBoard();
}

void DealBoardSettings::setAiAutoUpdate(bool on)
{
    m_autoUpdate = on;
    writeBoard();
}

void DealBoardSettings::setCurrency(const QString &currency)
{
    if (!isCurrency(currency))
        return;
    m_currency = currency;
    writeBoard();
}

bool DealBoardSettings::followsTable(const QString &stage) const
{
    // Both switches must be on and the stage must have a table entry; after read every known stage
    // has one.
    return m_automation && m_autoUpdate && m_probabilities.contains(stage);
}

void DealBoardSettings::writeBoard()
{
    if (!m_store)
        return;
    QJsonObject table;
    for (auto it = m_probabilities.constBegin(); it != m_probabilities.constEnd(); ++it)
        table.insert(it.key(), it.value());
    // The full table, both switches and the currency are written together, so a change to one
    // value rewrites the whole stored object.
    const QJsonObject board{{u"stageProbabilities"_s, table},
                            {u"aiAutomation"_s, m_automation},
                            {u"aiAutoUpdate"_s, m_autoUpdate},
                            {u"currency"_s, m_currency}};
    m_store->setItemSync(StorageKeys::DEALS_BOARD_SETTINGS,
                         QString::fromUtf8(QJsonDocument(board).toJson(QJsonDocument::Compact)));
}

} // namespace velko
