/*
 * Collects the statuses of one generation for a QML screen. addStatus records each status once,
 * keeps the latest as current and recomputes the summary with statusSteps. steps() turns that
 * summary into maps with labels in the chosen language. Every change emits the one changed signal
 * that all properties notify on.
 */
#include "generationprogress.h"

#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace velko::draft {

namespace {

QString stateName(StatusSteps::State state)
{
    switch (state) {
    case StatusSteps::State::Done: return u"done"_s;
    case StatusSteps::State::Active: return u"active"_s;
    case StatusSteps::State::Upcoming: break;
    }
    // Any state other than done or active is reported as upcoming.
    return u"upcoming"_s;
}

} // namespace

void GenerationProgress::setLanguage(const QString &language)
{
    if (m_language == language)
        return;
    m_language = language;
    Q_EMIT changed();
}

QString GenerationProgress::currentLabel() const
{
    return m_current.isEmpty() ? QString() : statusLabel(m_current, m_language);
}

QVariantList GenerationProgress::steps() const
{
    QVariantList list;
    for (const StatusSteps::Step &step : m_steps.steps) {
        QVariantList subSteps;
        for (const StatusSteps::SubStep &sub : step.subSteps) {
            subSteps.append(QVariantMap{{u"status"_s, sub.status},
                                        {u"label"_s, statusLabel(sub.status, m_language)},
                                        {u"tool"_s, sub.tool},
                                        {u"active"_s, sub.active}});
        }
        list.append(QVariantMap{{u"status"_s, step.status},
                                {u"label"_s, statusLabel(step.status, m_language)},
                                {u"state"_s, stateName(step.state)},
                                {u"subSteps"_s, subSteps}});
    }
    return list;
}

void GenerationProgress::addStatus(const QString &status)
{
    if (status.isEmpty())
        return;
    // A repeated status keeps its first place in the list but becomes current again, which moves
    // the active sub-step marker.
    if (!m_received.contains(status))
        m_received.append(status);
    m_current = status;
    m_steps = draft::statusSteps(m_received, m_current);
    Q_EMIT changed();
}

void GenerationProgress::reset()
{
    m_received.clear();
    m_current.clear();
    m_steps = draft::statusSteps({}, {});
    Q_EMIT changed();
}

} // namespace velko::draft
