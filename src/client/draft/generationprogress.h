#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "generationstatus.h"

namespace velko::draft {

// The statuses of one generation as a screen shows them while no text has arrived: fed with
// each status from the stream, it offers the steps (with labels in the interface language,
// their state and the sub-steps under "applying_knowledge") and the progress.
class GenerationProgress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(QString currentStatus READ currentStatus NOTIFY changed)
    Q_PROPERTY(QString currentLabel READ currentLabel NOTIFY changed)
    Q_PROPERTY(QString activeStep READ activeStep NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    // [{status, label, state: "done"|"active"|"upcoming", subSteps: [{status, label, tool, active}]}]
    Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] QString language() const { return m_language; }
    void setLanguage(const QString &language);
    [[nodiscard]] QString currentStatus() const { return m_current; }
    [[nodiscard]] QString currentLabel() const;
    [[nodiscard]] QString activeStep() const { return m_steps.activeStep; }
    [[nodiscard]] int progress() const { return m_steps.progress; }
    [[nodiscard]] QVariantList steps() const;
    [[nodiscard]] const StatusSteps &statusSteps() const { return m_steps; }

    Q_INVOKABLE void addStatus(const QString &status);
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void changed();

private:
    QString m_language = QStringLiteral("da");
    QStringList m_received;
    QString m_current;
    StatusSteps m_steps = draft::statusSteps({}, {});
};

} // namespace velko::draft
