#pragma once

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>

#include <functional>

namespace velko {

class Api;

// The day view opened from a mail: the events of the user's primary calendars on one day,
// starting on the day the mail talks about. Days are numbered; the answer for a day the
// user already left is dropped.
class CalendarDay : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the reading pane")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString date READ date NOTIFY dayChanged)
    Q_PROPERTY(QString title READ title NOTIFY dayChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY eventsChanged)
    Q_PROPERTY(QVariantList events READ events NOTIFY eventsChanged)

public:
    struct Deps
    {
        Api *api = nullptr;
        std::function<QString()> language;
        std::function<QDate()> today;
    };
    explicit CalendarDay(Deps deps, QObject *parent = nullptr);

    [[nodiscard]] bool shown() const { return m_shown; }
    // The day as the picker edits it: yyyy-MM-dd.
    [[nodiscard]] QString date() const { return m_day.toString(Qt::ISODate); }
    [[nodiscard]] QDate day() const { return m_day; }
    // The day written out: weekday, day, month and year.
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QVariantList events() const { return m_events; }

    // Opens on the day the mail talks about, else today.
    void showFor(QStringView subject, QStringView body);
    // The picker's choice; a text that is no date leaves the day as it is.
    Q_INVOKABLE void setDate(const QString &isoDate);
    Q_INVOKABLE void moveDays(int days);
    Q_INVOKABLE void close();

Q_SIGNALS:
    void shownChanged();
    void dayChanged();
    void eventsChanged();

private:
    void setDay(QDate day);
    QCoro::Task<> load(QDate day, quint64 ticket);
    [[nodiscard]] QString language() const;

    Deps m_deps;
    bool m_shown = false;
    QDate m_day;
    bool m_loading = false;
    QVariantList m_events;
    quint64 m_ticket = 0;
};

} // namespace velko
