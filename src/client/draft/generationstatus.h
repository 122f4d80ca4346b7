#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velko::draft {

// The progress (percent) a generation step stands for; nothing for an unknown status.
[[nodiscard]] std::optional<int> statusProgress(const QString &status);
// The step's label in an interface language; an unknown status reads as its own code.
[[nodiscard]] QString statusLabel(const QString &status, QStringView language);
// The tool behind a sub-step of "applying_knowledge" ("faq", "knowledge", "calendar",
// "customer", "deal", "website", "relationship"); empty for any other status.
[[nodiscard]] QString subStepTool(const QString &status);

// Which of the service's tools a draft used. Missing flags read as false.
struct ToolUsage
{
    static const QStringList &tools(); // in badge order
    [[nodiscard]] static QString flagName(const QString &tool); // "faq" -> "faq_tool_used"
    [[nodiscard]] static ToolUsage fromJson(const QJsonObject &object);
    [[nodiscard]] QJsonObject toJson() const; // all seven flags, for a saved draft
    [[nodiscard]] QStringList used() const;
    [[nodiscard]] bool uses(const QString &tool) const { return m_used.contains(tool); }
    // The badge's tooltip.
    [[nodiscard]] static QString toolLabel(const QString &tool, QStringView language);

private:
    QStringList m_used;
};

// The steps shown while a generation has not produced text yet.
struct StatusSteps
{
    enum class State { Done, Active, Upcoming };
    struct SubStep
    {
        QString status;
        QString tool;
        bool active = false;
    };
    struct Step
    {
        QString status;
        State state = State::Upcoming;
        QList<SubStep> subSteps; // only under "applying_knowledge"
    };
    QList<Step> steps;      // the received steps, in list order
    QString activeStep;
    int progress = 5;       // percent, 5 to 100
};

// `received` are the statuses in the order they arrived; `current` the latest one.
[[nodiscard]] StatusSteps statusSteps(const QStringList &received, const QString &current);

} // namespace velko::draft
