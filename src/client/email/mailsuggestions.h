#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

namespace velko {

class Api;
class Toasts;

// What the service suggests from the opened mail: tasks, deals (when the product shows
// them) and bookings, each accepted or rejected on its own (tasks also all at once). The
// pane's ticket tells an answer for the mail still open from a late one.
class MailSuggestions : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Task, Deal, Booking };
    struct Deps
    {
        Api *api = nullptr;
        Toasts *toasts = nullptr;
        std::function<QString(const QString &)> text; // the inbox's texts by key
        std::function<QString()> language;
        std::function<bool()> crmShown;
        std::function<quint64()> ticket; // the pane's current open
    };

    explicit MailSuggestions(Deps deps, QObject *parent = nullptr);

    [[nodiscard]] int taskCount() const { return m_taskCount; }
    [[nodiscard]] QVariantList tasks() const { return m_tasks; }
    [[nodiscard]] QVariantList deals() const { return m_deals; }
    [[nodiscard]] QVariantList bookings() const { return m_bookings; }
    [[nodiscard]] QString busyId() const { return m_busy; }
    [[nodiscard]] bool loading() const { return m_loading; }
    // Automatic extraction (true when the setting is missing or unreadable); when it is off,
    // a mail without suggested tasks offers extracting them by hand.
    [[nodiscard]] bool autoExtract() const { return m_autoExtract; }
    [[nodiscard]] bool extracting() const { return m_extracting; }

    // Another mail: nothing of the last one shows.
    void clear();
    // The badge's count of suggested tasks.
    QCoro::Task<> count(QString emailId, quint64 ticket);
    // The three lists, when the user opens them.
    QCoro::Task<> load(QString emailId, quint64 ticket);
    QCoro::Task<> settle(QString emailId, Kind kind, QString id, bool accept);
    QCoro::Task<> settleAllTasks(QString emailId, bool accept);
    // Asks the service to read tasks out of this mail now, then shows what it found.
    QCoro::Task<> extract(QString emailId, quint64 ticket);

Q_SIGNALS:
    void changed();

private:
    Deps m_deps;
    int m_taskCount = 0;
    QVariantList m_tasks;
    QVariantList m_deals;
    QVariantList m_bookings;
    QString m_busy;
    bool m_loading = false;
    bool m_autoExtract = true;
    bool m_extracting = false;
};

} // namespace velko
