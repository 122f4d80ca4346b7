#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqml.h>

#include <functional>
#include <optional>

#include "apiresult.h"

namespace velko {

class AppModeManager;
class LanguageManager;

// The service's operations the shared status reads and writes. Each must be set.
struct SyncStatusApi
{
    std::function<QCoro::Task<ApiResult>()> getIntegrations; // the normalised list
    std::function<QCoro::Task<ApiResult>()> getSyncWidgetState;
    std::function<QCoro::Task<ApiResult>()> getLatestSync;
    std::function<QCoro::Task<ApiResult>(bool hidden)> updateSyncWidgetState;
};

// A synchronisation the service is running for a mail account.
struct ActiveSync
{
    QString integrationType;
    QString status;
    int emails = 0;
    int customers = 0;
    int deals = 0;
    int tasks = 0;
    bool toneProfileCreated = false;
    bool insufficientEmails = false;

    bool operator==(const ActiveSync &) const = default;
    [[nodiscard]] QVariantMap toMap() const;
};

enum class SyncPhase { Idle, Syncing, Completing, CompletedVisible, CompletedHidden };
[[nodiscard]] QString phaseName(SyncPhase phase);

// One picture of the synchronisation for the whole client.
struct SyncSnapshot
{
    bool isLoaded = false;
    SyncPhase phase = SyncPhase::Idle;
    bool isWidgetHidden = true;
    std::optional<ActiveSync> activeSync;
    std::optional<QJsonObject> latestCompletedSync;

    [[nodiscard]] bool isSyncing() const { return phase == SyncPhase::Syncing || phase == SyncPhase::Completing; }
    [[nodiscard]] bool hasActiveSync() const { return activeSync.has_value(); }
    [[nodiscard]] bool isCompletionVisible() const { return phase == SyncPhase::CompletedVisible; }
    [[nodiscard]] QString completedId() const;
    bool operator==(const SyncSnapshot &) const = default;
};

namespace sync {

// What one refresh read; a failed read is nullopt.
struct Reads
{
    std::optional<QJsonArray> integrations;
    std::optional<QJsonObject> widgetState;
    std::optional<QJsonObject> latest;
};

// What the rules remember between refreshes (beyond the previous snapshot).
struct Memory
{
    // The completed id the service last reported (empty: none completed). Unset until a
    // read of the latest synchronisation succeeded: only then can an id count as new.
    std::optional<QString> knownCompletedId;
    // A completion that arrived while the client watched: it shows although the stored
    // widget state still says hidden, until it is dismissed.
    QString revealedId;
    // A dismissal is being saved: the card stays hidden whatever a refresh reads meanwhile.
    bool dismissPending = false;
};

// The statuses during which a mail account counts as synchronising.
[[nodiscard]] bool isActiveStatus(const QString &status);
// The first mail account with an active synchronisation.
[[nodiscard]] std::optional<ActiveSync> findActiveSync(const QJsonArray &integrations);
[[nodiscard]] SyncPhase choosePhase(const std::optional<ActiveSync> &active, bool hasCompleted, bool widgetHidden);
// A count of the service: a number or a decimal text, else 0.
[[nodiscard]] int countOf(const QJsonValue &value);
// An id as text, whether the service sent it as text or as a number.
[[nodiscard]] QString idText(const QJsonValue &value);

// The next snapshot from one refresh's reads. A failed widget-state read keeps what was
// known (hidden at first), so a hiccup never brings back a dismissed card.
[[nodiscard]] SyncSnapshot next(const Reads &reads, const SyncSnapshot &previous, Memory &memory);

} // namespace sync

// The synchronisation status shared by every screen: one snapshot, refreshed by one
// request at a time, every 2 s while a synchronisation runs and every 5 s otherwise, as
// long as some screen subscribes. Screens are told only about real changes.
class SyncStatusManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY changed)
    Q_PROPERTY(bool hasActiveSync READ hasActiveSync NOTIFY changed)
    Q_PROPERTY(bool isCompletionVisible READ isCompletionVisible NOTIFY changed)
    Q_PROPERTY(bool isWidgetHidden READ isWidgetHidden NOTIFY changed)
    Q_PROPERTY(QVariantMap activeSync READ activeSync NOTIFY changed)
    Q_PROPERTY(QVariantMap latestCompletedSync READ latestCompletedSync NOTIFY changed)
    // The id of that synchronisation as text; empty when none is known.
    Q_PROPERTY(QString completedId READ completedId NOTIFY changed)
    // The banner's texts and counts (see syncviews.h), in the current language and mode.
    Q_PROPERTY(QVariantMap banner READ banner NOTIFY bannerChanged)
    // The summary card of the latest completed synchronisation; empty when none.
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY bannerChanged)
    // The summary card shows: loaded, the completion visible, one known and none running.
    Q_PROPERTY(bool showSummary READ showSummary NOTIFY changed)

public:
    struct Timing
    {
        int syncingMs = 2000;
        int idleMs = 5000;
    };

    // `language` and `mode` may be null (Danish, full mode).
    SyncStatusManager(SyncStatusApi api, LanguageManager *language, AppModeManager *mode, Timing timing,
                      QObject *parent = nullptr);
    SyncStatusManager(SyncStatusApi api, LanguageManager *language = nullptr, AppModeManager *mode = nullptr,
                      QObject *parent = nullptr)
        : SyncStatusManager(std::move(api), language, mode, Timing(), parent)
    {
    }
    ~SyncStatusManager() override;

    [[nodiscard]] const SyncSnapshot &snapshot() const { return m_snapshot; }
    [[nodiscard]] bool isLoaded() const { return m_snapshot.isLoaded; }
    [[nodiscard]] QString phase() const { return phaseName(m_snapshot.phase); }
    [[nodiscard]] bool isSyncing() const { return m_snapshot.isSyncing(); }
    [[nodiscard]] bool hasActiveSync() const { return m_snapshot.hasActiveSync(); }
    [[nodiscard]] bool isCompletionVisible() const { return m_snapshot.isCompletionVisible(); }
    [[nodiscard]] bool isWidgetHidden() const { return m_snapshot.isWidgetHidden; }
    [[nodiscard]] QVariantMap activeSync() const;
    [[nodiscard]] QVariantMap latestCompletedSync() const;
    [[nodiscard]] QString completedId() const { return m_snapshot.completedId(); }
    [[nodiscard]] QVariantMap banner() const;
    [[nodiscard]] QVariantMap summary() const;
    [[nodiscard]] bool showSummary() const;

    // A screen that shows the status registers; the first one starts the refreshes. The
    // answer is the handle to give back to unsubscribe().
    Q_INVOKABLE int subscribe();
    Q_INVOKABLE void unsubscribe(int handle);
    [[nodiscard]] int subscriberCount() const { return int(m_subscribers.size()); }

    // Reads the three sources again; a call while one runs waits for that one.
    QCoro::Task<> refresh();
    Q_INVOKABLE void requestRefresh();

    // Hides the completion at once and stores that; a failure undoes the change and is
    // passed on. Either way the status is read again afterwards.
    QCoro::Task<ApiResult> dismissCompletion();
    Q_INVOKABLE void dismiss();

    // Signed out: the timer stops, a refresh in flight is forgotten (it neither writes nor
    // schedules), the snapshot returns to its initial value and the subscribers are dropped.
    void reset();

    // For tests: whether the next refresh is scheduled, and after how long.
    [[nodiscard]] bool refreshScheduled() const { return m_timer.isActive(); }
    [[nodiscard]] int scheduledInterval() const { return m_timer.interval(); }
    [[nodiscard]] bool refreshing() const { return m_refreshing; }

Q_SIGNALS:
    void changed();
    void bannerChanged();
    void refreshFinished();

private:
    void apply(const SyncSnapshot &snapshot);
    void schedule();
    [[nodiscard]] QString language() const;
    [[nodiscard]] bool emailMode() const;

    SyncStatusApi m_api;
    QPointer<LanguageManager> m_language;
    QPointer<AppModeManager> m_mode;
    Timing m_timing;
    SyncSnapshot m_snapshot;
    sync::Memory m_memory;
    QTimer m_timer;
    QSet<int> m_subscribers;
    int m_nextHandle = 1;
    bool m_refreshing = false;
    quint64 m_generation = 0;
};

// While it exists (and is active) a screen counts as a subscriber of the shared status.
class SyncStatusSubscription : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit SyncStatusSubscription(QObject *parent = nullptr);
    ~SyncStatusSubscription() override;

    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void activeChanged();

private:
    void update();

    bool m_active = true;
    bool m_complete = false;
    int m_handle = 0;
    QPointer<SyncStatusManager> m_manager;
};

} // namespace velko
