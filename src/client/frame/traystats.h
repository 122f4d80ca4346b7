#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

#include "apiresult.h"

namespace velko {

class HostConnection;
class LanguageManager;

// Sends one host command and forgets it: the host's menus are a courtesy, and a missing
// command or a failure changes nothing for the client.
using HostCommandSender = std::function<void(const QString &command, const QJsonObject &args)>;
[[nodiscard]] HostCommandSender hostCommandSender(HostConnection *connection);

// The labels of the application and tray menus in a language (Danish for unknown codes),
// as `set_menu_texts` takes them.
[[nodiscard]] QJsonObject menuTextsRecord(QStringView language);

struct TrayCounts
{
    int emailsWaiting = 0;
    int draftsReady = 0;
    int activeAgents = 0;
    int totalAgents = 7;
};

// From the daily briefing's `stats` and the reply settings' `tools`; a failed read counts as
// nothing known.
[[nodiscard]] TrayCounts trayCounts(const ApiResult &dailyBriefing, const ApiResult &morningReadySettings);

struct TrayLabels
{
    QString emails;
    QString drafts;
    QString agents;

    // The arguments of `update_tray_stats`.
    [[nodiscard]] QJsonObject arguments() const;
};

[[nodiscard]] TrayLabels trayLabels(const TrayCounts &counts, QStringView language);

// Keeps the host's menus in the user's language and the tray's three counter lines
// current: while running, when it starts, when the language changes and every minute.
class TrayStatsUpdater : public QObject
{
    Q_OBJECT

public:
    using Read = std::function<QCoro::Task<ApiResult>()>;
    static constexpr int IntervalMs = 60000;

    // `language` may be null (Danish); it must outlive the updater.
    TrayStatsUpdater(Read dailyBriefing, Read morningReadySettings, HostCommandSender send,
                     LanguageManager *language = nullptr, QObject *parent = nullptr);

    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return m_timer.isActive(); }
    [[nodiscard]] int interval() const { return m_timer.interval(); }
    void setInterval(int ms) { m_timer.setInterval(ms); }

    void sendMenuTexts();
    // One round: both reads, then the labels. A round overtaken by a newer one (or by
    // stop()) sends nothing.
    QCoro::Task<> refresh();

private:
    void followLanguage();
    [[nodiscard]] QString language() const;

    Read m_dailyBriefing;
    Read m_morningReadySettings;
    HostCommandSender m_send;
    QPointer<LanguageManager> m_language;
    QTimer m_timer;
    quint64 m_round = 0;
};

} // namespace velko
