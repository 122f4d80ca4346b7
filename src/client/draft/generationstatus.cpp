/*
 * Maps the status names a draft generation streams to progress percentages, labels and tool
 * sub-steps, and builds the step list a progress screen shows. statusSteps picks one of two fixed
 * step sequences depending on whether gathering_context was seen, gives each shown step its state
 * and nests tool statuses under applying_knowledge. ToolUsage converts between a list of used
 * tools and per-tool boolean JSON flags. Labels and tool names are looked up in the built-in draft
 * dictionary.
 */
#include "generationstatus.h"

#include <QHash>

#include <algorithm>

#include "i18n/dictionaries.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::draft {

namespace {

const QHash<QString, int> &progressTable()
{
    static const QHash<QString, int> table{
        {u"reading_email"_s, 10},     {u"gathering_context"_s, 15},     {u"analyzing_context"_s, 30},
        {u"checking_faq"_s, 45},      {u"searching_knowledge"_s, 45},   {u"checking_calendar"_s, 40},
        {u"fetching_customer"_s, 35}, {u"checking_deals"_s, 35},        {u"checking_relationship"_s, 40},
        {u"searching_website"_s, 50}, {u"applying_knowledge"_s, 55},    {u"writing_draft"_s, 75},
    };
    return table;
}

const QHash<QString, QString> &subStepTools()
{
    static const QHash<QString, QString> table{
        {u"checking_faq"_s, u"faq"_s},           {u"searching_knowledge"_s, u"knowledge"_s},
        {u"checking_calendar"_s, u"calendar"_s}, {u"fetching_customer"_s, u"customer"_s},
        {u"checking_deals"_s, u"deal"_s},        {u"searching_website"_s, u"website"_s},
        {u"checking_relationship"_s, u"relationship"_s},
    };
    return table;
}

const QString Dictionary = u"draft"_s;
const QString ApplyingKnowledge = u"applying_knowledge"_s;

} // namespace

std::optional<int> statusProgress(const QString &status)
{
    const auto it = progressTable().constFind(status);
    if (it == progressTable().constEnd())
        return std::nullopt;
    return *it;
}

QString statusLabel(const QString &status, QStringView language)
{
    // Statuses outside the table are shown by their raw name; known ones use the key "status_"
    // plus the name.
    if (!progressTable().contains(status))
        return status;
    return i18n::DictionarySet::builtIn().text(Dictionary, u"status_"_s + status, language);
}

QString subStepTool(const QString &status)
{
    // Empty for a status that is not a tool status, which is how statusSteps picks sub-steps.
    return subStepTools().value(status);
}

const QStringList &ToolUsage::tools()
{
    // This order sets the order of used() from fromJson, whatever the JSON's order.
    static const QStringList list{u"faq"_s,     u"knowledge"_s, u"calendar"_s,    u"customer"_s,
                                  u"deal"_s,    u"website"_s,   u"relationship"_s};
    return list;
}

QString ToolUsage::flagName(const QString &tool)
{
    return tool + u"_tool_used"_s;
}

ToolUsage ToolUsage::fromJson(const QJsonObject &object)
{
    ToolUsage usage;
    for (const QString &tool : tools()) {
        // Only a JSON true counts; a string or number flag reads as unused.
        if (object.value(flagName(tool)).toBool(false))
            usage.m_used.append(tool);
    }
    return usage;
}

QJsonObject ToolUsage::toJson() const
{
    QJsonObject object;
    for (const QString &tool : tools())
        object.insert(flagName(tool), m_used.contains(tool));
    return object;
}

QStringList ToolUsage::used() const
{
    return m_used;
}

QString ToolUsage::toolLabel(const QString &tool, QStringView language)
{
    return i18n::DictionarySet::builtIn().text(Dictionary, u"tool_"_s + tool, language);
}

StatusSteps statusSteps(const QStringList &received, const QString &current)
{
    QStringList all = received;
    // The current status counts as received even before it is recorded.
    if (!current.isEmpty() && !all.contains(current))
        all.append(current);

    const QStringList list = all.contains(u"gathering_context"_s)
                                 ? QStringList{u"gathering_context"_s, ApplyingKnowledge, u"writing_draft"_s}
                                 : QStringList{u"reading_email"_s, u"analyzing_context"_s, ApplyingKnowledge,
                                               u"writing_draft"_s};
    const auto wasReceived = [&all](const QString &step) {
        if (all.contains(step))
            return true;
        // applying_knowledge also counts as reached when any tool status was received.
        return step == ApplyingKnowledge
               && std::any_of(all.cbegin(), all.cend(), [](const QString &s) { return subStepTools().contains(s); });
    };

    StatusSteps result;
    int activeIndex = -1;
    for (int i = 0; i < list.size(); ++i) {
        // The active step is the last reached one in sequence order. With nothing reached, the
        // sequence's last step is named active, though no step is listed.
        if (wasReceived(list.at(i)))
            activeIndex = i;
    }
    result.activeStep = list.at(activeIndex < 0 ? list.size() - 1 : activeIndex);

    for (int i = 0; i < list.size(); ++i) {
        if (!wasReceived(list.at(i)))
            continue;
        StatusSteps::Step step;
        step.status = list.at(i);
        step.state = i < activeIndex ? StatusSteps::State::Done
                     : i == activeIndex ? StatusSteps::State::Active
                                        : StatusSteps::State::Upcoming;
        if (step.status == ApplyingKnowledge) {
            for (const QString &status : all) {
                const QString tool = subStepTool(status);
                if (tool.isEmpty())
                    continue;
                // Example: received reading_email and checking_faq, with checking_faq current.
                // reading_email is done, and applying_knowledge is active with the faq sub-step
                // active.
                step.subSteps.append({status, tool, status == current && step.state == StatusSteps::State::Active});
            }
        }
        result.steps.append(step);
    }

    int progress = statusProgress(current).value_or(0);
    // Progress is the highest value of any status seen, because the table is not ordered by
    // sequence: checking_calendar at 40 after checking_faq at 45 keeps 45.
    for (const QString &status : all)
        progress = std::max(progress, statusProgress(status).value_or(0));
    // At least 5, so an empty or unknown set still shows some progress.
    result.progress = std::clamp(std::max(progress, 5), 0, 100);
    return result;
}

} // namespace velko::draft
