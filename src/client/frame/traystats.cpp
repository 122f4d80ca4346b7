/*
 * Turns two service reads into the tray's three counter lines and sends them, along with the menu
 * texts, through a fire-and-forget host command. trayCounts() pulls the numbers out of the replies
 * and trayLabels() renders them with the "menu" dictionary. The updater's timer is its running
 * state; each refresh takes a new round number, and stop() or a later refresh bumps it, so an
 * older round's replies are dropped.
 */
#include "traystats.h"

#include <QCoroTask>
#include <QJsonArray>

#include "bridge.h"
#include "hostconnection.h"
#include "i18n/dictionaries.h"
#include "preferences/language.h"

namespace velko {

namespace {

// Kept out of the coroutines: g++ 12 rejects QStringLiteral inside their bodies.
QString countLabel(QStringView language, const char *zeroKey, const char *templateKey, int count)
{
    const QString dictionary = QStringLiteral("menu");
    // Zero has its own text; any other count, negative included, fills the template's count
    // placeholder.
    if (count == 0)
        return i18n::text(dictionary, QLatin1String(zeroKey), language);
    return i18n::fillPlaceholders(i18n::text(dictionary, QLatin1String(templateKey), language),
                                  QHash<QString, QString>{{QStringLiteral("count"), QString::number(count)}});
}

} // namespace

HostCommandSender hostCommandSender(HostConnection *connection)
{
    // A weak pointer, so a sender that outlives the connection does nothing.
    QPointer<HostConnection> target(connection);
    return [target](const QString &command, const QJsonObject &args) {
        if (!target || !target->bridge())
            return;
        // The result is ignored; the connection serves as the context, so the empty callback is
        // dropped if the connection is destroyed first.
        QCoro::connect(target->bridge()->invoke(command, args), target.data(), [](const BridgeResult &) {});
    };
}

QJsonObject menuTextsRecord(QStringView language)
{
    return i18n::dictionary(QStringLiteral("menu"), language);
}

TrayCounts trayCounts(const ApiResult &dailyBriefing, const ApiResult &morningReadySettings)
{
    TrayCounts counts;
    // A failed read leaves that reply's counts at their defaults.
    if (dailyBriefing.ok) {
        const QJsonObject stats = dailyBriefing.data.toObject().value(QLatin1String("stats")).toObject();
        counts.emailsWaiting = stats.value(QLatin1String("emails_waiting")).toInt();
        counts.draftsReady = stats.value(QLatin1String("drafts_ready")).toInt();
    }
    if (morningReadySettings.ok) {
        const QJsonValue tools = morningReadySettings.data.toObject().value(QLatin1String("tools"));
        QJsonArray entries;
        // The tools may be a list or an object keyed by name; only the values matter, so both
        // become one array.
        if (tools.isArray()) {
            entries = tools.toArray();
        } else if (tools.isObject()) {
            const QJsonObject byName = tools.toObject();
            for (auto it = byName.begin(); it != byName.end(); ++it)
                entries.append(it.value());
        }
        // Empty or missing tools keep the defaults, which read as 0 active of 7.
        if (!entries.isEmpty()) {
            counts.totalAgents = int(entries.size());
            counts.activeAgents = 0;
            for (const QJsonValue &tool : std::as_const(entries)) {
                // An entry is active when it is true itself or is an object whose enabled is true.
                // Example: [true, {"enabled": false}, {"enabled": true}] gives 2 of 3.
                const bool enabled = tool.isBool() ? tool.toBool()
                                                   : tool.toObject().value(QLatin1String("enabled")).toBool();
                if (enabled)
                    ++counts.activeAgents;
            }
        }
    }
    return counts;
}

QJsonObject TrayLabels::arguments() const
{
    return {{QStringLiteral("emailsLabel"), emails}, {QStringLiteral("draftsLabel"), drafts},
            {QStringLiteral("agentsLabel"), agents}};
}

TrayLabels trayLabels(const TrayCounts &counts, QStringView language)
{
    TrayLabels labels;
    labels.emails = countLabel(language, "noEmails", "emailsWaitingTpl", counts.emailsWaiting);
    labels.drafts = countLabel(language, "noDrafts", "draftsReadyTpl", counts.draftsReady);
    labels.agents = i18n::fillPlaceholders(
        i18n::text(QStringLiteral("menu"), QStringLiteral("agentsActiveTpl"), language),
        QHash<QString, QString>{{QStringLiteral("active"), QString::number(counts.activeAgents)},
                                {QStringLiteral("total"), QString::number(counts.totalAgents)}});
    return labels;
}

TrayStatsUpdater::TrayStatsUpdater(Read dailyBriefing, Read morningReadySettings, HostCommandSender send,
                                   LanguageManager *language, QObject *parent)
    : QObject(parent)
    , m_dailyBriefing(std::move(dailyBriefing))
    , m_morningReadySettings(std::move(morningReadySettings))
    , m_send(std::move(send))
    , m_language(language)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(); });
    if (language)
        connect(language, &LanguageManager::languageChanged, this, &TrayStatsUpdater::followLanguage);
}

QString TrayStatsUpdater::language() const
{
    return m_language ? m_language->language() : QStringLiteral("da");
}

void TrayStatsUpdater::start()
{
    // Starting twice would resend the texts and begin an extra round.
    if (isRunning())
        return;
    m_timer.start();
    sendMenuTexts();
    refresh();
}

void TrayStatsUpdater::stop()
{
    m_timer.stop();
    // Bumping the round makes any refresh still awaiting its reads send nothing.
    ++m_round;
}

void TrayStatsUpdater::followLanguage()
{
    if (!isRunning())
        return;
    // New menus bring back the tray's placeholder lines: the counters follow them.
    sendMenuTexts();
    refresh();
}

void TrayStatsUpdater::sendMenuTexts()
{
    if (m_send)
        m_send(QStringLiteral("set_menu_texts"), {{QStringLiteral("texts"), menuTextsRecord(language())}});
}

QCoro::Task<> TrayStatsUpdater::refresh()
{
    QPointer<TrayStatsUpdater> self(this);
    // Example: refresh A takes round 1 and refresh B takes round 2; when A's reads finish, m_round
    // is 2, so A sends nothing.
    const quint64 round = ++m_round;
    // A read that is not configured stays a failure, so trayCounts() uses its defaults for it.
    ApiResult briefing = ApiResult::fail(QString());
    ApiResult settings = ApiResult::fail(QString());
    // Both reads run at the same time.
    std::optional<QCoro::Task<ApiResult>> briefingRead;
    std::optional<QCoro::Task<ApiResult>> settingsRead;
    if (m_dailyBriefing)
        briefingRead.emplace(m_dailyBriefing());
    if (m_morningReadySettings)
        settingsRead.emplace(m_morningReadySettings());
    if (briefingRead)
        briefing = co_await std::move(*briefingRead);
    if (settingsRead)
        settings = co_await std::move(*settingsRead);
    // self covers the updater being destroyed while the reads were awaited.
    if (!self || round != m_round)
        co_return;
    const TrayLabels labels = trayLabels(trayCounts(briefing, settings), language());
    if (m_send)
        m_send(QString::fromLatin1("update_tray_stats"), labels.arguments());
}

} // namespace velko
