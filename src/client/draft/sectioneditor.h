#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include "api.h"
#include "drafthistory.h"

namespace velko::draft {

// Regenerating, refining and deleting one section of the draft held by a history. While a
// streamed operation runs, `liveText` is the draft with the section being written (its
// blank lines reduced to single line breaks so it stays one section); the result is pushed
// to the history at the end. Only one section operation runs at a time: every other one is
// refused until it ends, since a finished operation can shift the sections' indexes.
class SectionEditor final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int activeSection READ activeSection NOTIFY busyChanged)
    Q_PROPERTY(QString liveText READ liveText NOTIFY liveTextChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    SectionEditor(Api &api, DraftHistory &history, QObject *parent = nullptr);

    [[nodiscard]] bool busy() const { return m_activeSection >= 0; }
    [[nodiscard]] int activeSection() const { return m_activeSection; }
    [[nodiscard]] QString liveText() const { return m_liveText; }
    [[nodiscard]] QString error() const { return m_error; }

    // `extra` goes into the request as is (style, language, …). False when refused.
    Q_INVOKABLE bool regenerate(const QString &emailId, int index, const QJsonObject &extra = {});
    Q_INVOKABLE bool refine(const QString &emailId, int index, const QString &instruction,
                            const QJsonObject &extra = {});
    Q_INVOKABLE bool deleteSection(int index);
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void busyChanged();
    void liveTextChanged();
    void errorChanged();
    void finished(bool changed);

private:
    enum class Kind { Regenerate, Refine };
    bool start(Kind kind, const QString &emailId, int index, QJsonObject record);
    QCoro::Task<> run(Kind kind, QString emailId, int index, QJsonObject record, QString base);
    void setError(const QString &error);

    Api &m_api;
    DraftHistory &m_history;
    int m_activeSection = -1;
    QString m_liveText;
    QString m_error;
    QPointer<AbortController> m_abort;
};

} // namespace velko::draft
