#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace velko {

class LocalStore;

// The board's settings kept on this machine: the view ("simple" or "advanced"), the
// advanced view's stages, and the board settings (the stage probability table, the two
// automation switches, the currency). Read once, written whenever they change.
class DealBoardSettings
{
public:
    explicit DealBoardSettings(LocalStore *store = nullptr) : m_store(store) {}

    void read();

    [[nodiscard]] bool simple() const { return m_simple; }
    void setSimple(bool simple);
    [[nodiscard]] const QStringList &visibleStages() const { return m_visible; }
    // "kontakt" stays on.
    void setStageVisible(const QString &stage, bool visible);

    [[nodiscard]] int stageProbability(const QString &stage) const;
    [[nodiscard]] bool hasStageProbability(const QString &stage) const { return m_probabilities.contains(stage); }
    void setStageProbability(const QString &stage, const QString &text);
    [[nodiscard]] bool aiAutomation() const { return m_automation; }
    void setAiAutomation(bool on);
    [[nodiscard]] bool aiAutoUpdate() const { return m_autoUpdate; }
    void setAiAutoUpdate(bool on);
    [[nodiscard]] QString currency() const { return m_currency; }
    void setCurrency(const QString &currency);
    // Whether a drop also sends the stage table's probability.
    [[nodiscard]] bool followsTable(const QString &stage) const;

    [[nodiscard]] static bool isCurrency(const QString &code);
    [[nodiscard]] static QJsonObject readBoardSettings(const QString &stored);

private:
    void writeBoard();

    LocalStore *m_store;
    bool m_simple = false;
    QStringList m_visible;
    QHash<QString, int> m_probabilities;
    bool m_automation = true;
    bool m_autoUpdate = true;
    QString m_currency = QStringLiteral("DKK");
};

} // namespace velko
