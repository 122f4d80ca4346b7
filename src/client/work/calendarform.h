#pragma once

#include <QDateTime>
#include <QObject>
#include <QCoroTask>
#include <QVariantList>
#include <QtQml/qqml.h>

#include <functional>

namespace velko {

class Api;
class CalendarSources;

// The create form "Ny begivenhed": its prefill, the AI's suggested times, the checks in
// their order and the create request with the local times and their offset.
class CalendarForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the calendar screen")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString date READ date WRITE setDate NOTIFY changed)
    Q_PROPERTY(QString startTime READ startTime WRITE setStartTime NOTIFY changed)
    Q_PROPERTY(QString endTime READ endTime WRITE setEndTime NOTIFY changed)
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY changed)
    Q_PROPERTY(QString provider READ provider NOTIFY changed)
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(bool suggesting READ suggesting NOTIFY suggestionsChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    Q_PROPERTY(bool hasCalendar READ hasCalendar NOTIFY changed)

public:
    struct Deps {
        Api *api = nullptr;
        CalendarSources *sources = nullptr;
        std::function<QString()> language;
    };
    explicit CalendarForm(Deps deps, QObject *parent = nullptr);

    // Opens with a slot filled in and asks for suggestions.
    void open(const QDateTime &start, const QDateTime &end);
    Q_INVOKABLE void chooseSuggestion(int index);
    // Runs the checks; a failure is answered by failed(message).
    Q_INVOKABLE void create();

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QString date() const { return m_date; }
    [[nodiscard]] QString startTime() const { return m_start; }
    [[nodiscard]] QString endTime() const { return m_end; }
    [[nodiscard]] QString location() const { return m_location; }
    [[nodiscard]] QString provider() const { return m_provider; }
    [[nodiscard]] QVariantList suggestions() const { return m_suggestions; }
    [[nodiscard]] bool suggesting() const { return m_suggesting; }
    [[nodiscard]] bool creating() const { return m_creating; }
    [[nodiscard]] bool hasCalendar() const;
    void setTitle(const QString &value);
    void setDate(const QString &value);
    void setStartTime(const QString &value);
    void setEndTime(const QString &value);
    void setLocation(const QString &value);

    // The body the create request sends (null when a check fails, with its message).
    [[nodiscard]] std::optional<QJsonObject> requestBody(QString *message) const;

Q_SIGNALS:
    void changed();
    void suggestionsChanged();
    void failed(const QString &message);
    void created();

private:
    QCoro::Task<> suggest(quint64 number);
    QCoro::Task<> send(QJsonObject body);
    [[nodiscard]] QString message(const QString &key) const;

    Deps m_deps;
    QString m_title, m_date, m_start, m_end, m_location, m_provider;
    QVariantList m_suggestions;
    quint64 m_number = 0;
    bool m_suggesting = false;
    bool m_creating = false;
};

} // namespace velko
