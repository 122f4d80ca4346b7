/*
 * Keeps one snapshot of the mail synchronisation for the whole client and refreshes it on a timer
 * while screens subscribe. The sync namespace holds the rules as free functions: findActiveSync
 * picks the running synchronisation from the integration list, next combines one refresh's three
 * reads with the previous snapshot and the Memory kept between refreshes, and choosePhase derives
 * the phase. SyncStatusManager::refresh starts the three service reads together, passes their
 * results through sync::next and hands the outcome to apply, which emits signals only when the
 * snapshot really changed. A generation counter, raised by reset and by the destructor, makes
 * every coroutine suspended across a service call return without writing. SyncStatusSubscription
 * lets a QML screen subscribe and unsubscribe through its active property.
 */
#include "syncstatus.h"

#include <QCoroSignal>
#include <QLoggingCategory>

#include "integrationlist.h"
#include "preferences/appmode.h"
#include "preferences/language.h"
#include "settingssingletons.h"
#include "syncviews.h"

using namespace Qt::Literals::StringLiterals;

// Used for the warning logged when a dismissal cannot be saved.
Q_LOGGING_CATEGORY(lcSyncStatus, "velko.sync")

namespace velko {

// The keys mirror the field names in camelCase, which is how QML reads them.
QVariantMap ActiveSync::toMap() const
{
    return {{u"integrationType"_s, integrationType},
            {u"status"_s, status},
            {u"emails"_s, emails},
            {u"customers"_s, customers},
            {u"deals"_s, deals},
            {u"tasks"_s, tasks},
            {u"toneProfileCreated"_s, toneProfileCreated},
            {u"insufficientEmails"_s, insufficientEmails}};
}

// Idle breaks out of the switch and reaches the trailing return, which also covers any value
// outside the enumeration.
QString phaseName(SyncPhase phase)
{
    switch (phase) {
    case SyncPhase::Syncing: return u"syncing"_s;
    case SyncPhase::Completing: return u"completing"_s;
    case SyncPhase::CompletedVisible: return u"completed-visible"_s;
    case SyncPhase::CompletedHidden: return u"completed-hidden"_s;
    case SyncPhase::Idle: break;
    }
    return u"idle"_s;
}

// Empty both when no completed synchronisation is known and when its id is neither text nor a
// number.
QString SyncSnapshot::completedId() const
{
    return latestCompletedSync ? sync::idText(latestCompletedSync->value("id"_L1)) : QString();
}

namespace sync {

// The set is built once, on first use; any status outside it, an empty one included, counts as not
// synchronising.
bool isActiveStatus(const QString &status)
{
    static const QSet<QString> active{u"queued"_s,     u"syncing"_s,     u"pending"_s,    u"processing"_s,
                                      u"syncing_emails"_s, u"counting"_s, u"tone_profile"_s, u"finalizing"_s,
                                      u"analyzing_relationships"_s, u"completing"_s};
    return active.contains(status);
}

// Truncates toward zero: 3.9 gives 3 and " 12 " gives 12, while "abc", null, booleans and objects
// give 0.
int countOf(const QJsonValue &value)
{
    if (value.isDouble())
        return int(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? int(number) : 0;
    }
    return 0;
}

// A number goes through toInteger, so 42.0 gives "42"; null, booleans, arrays and objects give an
// empty string.
QString idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

// Entries are tried in list order and the first mail integration with an active status wins;
// active entries after it are ignored.
std::optional<ActiveSync> findActiveSync(const QJsonArray &list)
{
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        const QString type = integrations::typeOf(entry);
        if (!integrations::isMailType(type))
            continue;
        const QJsonObject metadata = entry.value("metadata"_L1).toObject();
        const QString status = metadata.value("sync_status"_L1).toString();
        if (!isActiveStatus(status))
            continue;
        ActiveSync active;
        active.integrationType = type;
        active.status = status;
        active.emails = countOf(metadata.value("emails_analyzed"_L1));
        active.customers = countOf(metadata.value("customers_found"_L1));
        active.deals = countOf(metadata.value("deals_found"_L1));
        active.tasks = countOf(metadata.value("tasks_extracted"_L1));
        const QJsonValue toneProfile = metadata.value("tone_profile_id"_L1);
        // A tone profile counts only when its id is present, not null, and text or a number that
        // is not empty; an empty string or a boolean gives false.
        active.toneProfileCreated = !toneProfile.isNull() && !toneProfile.isUndefined() && !idText(toneProfile).isEmpty();
        active.insufficientEmails = metadata.value("insufficient_emails_for_tone_profile"_L1).toBool();
        return active;
    }
    return std::nullopt;
}

// A running synchronisation beats a completed one. Only the status "completing" gives Completing;
// "queued" with a completion also known still gives Syncing.
SyncPhase choosePhase(const std::optional<ActiveSync> &active, bool hasCompleted, bool widgetHidden)
{
    if (active)
        return active->status == "completing"_L1 ? SyncPhase::Completing : SyncPhase::Syncing;
    if (hasCompleted)
        return widgetHidden ? SyncPhase::CompletedHidden : SyncPhase::CompletedVisible;
    return SyncPhase::Idle;
}

// Builds a fresh snapshot, so a failed integrations or latest read empties those fields rather
// than keeping the previous ones; only the widget state falls back to the previous snapshot.
SyncSnapshot next(const Reads &reads, const SyncSnapshot &previous, Memory &memory)
{
    SyncSnapshot snapshot;
    snapshot.isLoaded = true;
    if (reads.integrations)
        snapshot.activeSync = findActiveSync(*reads.integrations);
    // A latest synchronisation counts as completed only when its sync_status is "completed"; any
    // other status leaves latestCompletedSync empty.
    if (reads.latest && reads.latest->value("sync_status"_L1).toString() == "completed"_L1)
        snapshot.latestCompletedSync = *reads.latest;

    bool hidden = reads.widgetState ? reads.widgetState->value("is_hidden"_L1).toBool() : previous.isWidgetHidden;
    if (reads.latest) {
        // Example: the first read sees "7", knownCompletedId is unset, nothing is revealed, and
        // the known id becomes "7"; a later read of "8" differs, so "8" is revealed. A latest
        // synchronisation that is not completed stores an empty known id, so the next completed id
        // counts as new.
        const QString id = snapshot.completedId();
        // Only an id the client saw change counts as new; at the first read (a launch, a
        // sign-in) nothing is new and the stored widget state decides.
        if (!id.isEmpty() && memory.knownCompletedId && *memory.knownCompletedId != id)
            memory.revealedId = id;
        memory.knownCompletedId = id;
    }
    // The reveal overrides the stored hidden flag only while the revealed id is still the
    // completed one; a newer completion that is not revealed goes back to the stored state.
    if (!memory.revealedId.isEmpty() && memory.revealedId == snapshot.completedId())
        hidden = false;
    // Checked last, so a pending dismissal wins over both the stored state and a reveal.
    if (memory.dismissPending)
        hidden = true;
    snapshot.isWidgetHidden = hidden;
    snapshot.phase = choosePhase(snapshot.activeSync, snapshot.latestCompletedSync.has_value(), hidden);
    return snapshot;
}

} // namespace sync

// ---- The shared status ------------------------------------------------------------------------

SyncStatusManager::SyncStatusManager(SyncStatusApi api, LanguageManager *language, AppModeManager *mode, Timing timing,
                                     QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_language(language)
    , m_mode(mode)
    , m_timing(timing)
{
    // Single-shot: schedule() re-arms the timer after each refresh, so the interval can follow the
    // phase.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { requestRefresh(); });
    // The banner's texts depend on language and mode, so their changes re-emit bannerChanged
    // without reading the service again.
    if (language)
        connect(language, &LanguageManager::languageChanged, this, &SyncStatusManager::bannerChanged);
    if (mode)
        connect(mode, &AppModeManager::modeChanged, this, &SyncStatusManager::bannerChanged);
}

SyncStatusManager::~SyncStatusManager()
{
    // Refreshes still in flight see another generation and end without touching anything.
    ++m_generation;
}

QString SyncStatusManager::language() const
{
    // Danish when no language manager was given or it has been destroyed.
    return m_language ? m_language->language() : u"da"_s;
}

bool SyncStatusManager::emailMode() const
{
    return m_mode && m_mode->mode() == "email"_L1;
}

QVariantMap SyncStatusManager::activeSync() const
{
    return m_snapshot.activeSync ? m_snapshot.activeSync->toMap() : QVariantMap();
}

QVariantMap SyncStatusManager::latestCompletedSync() const
{
    return m_snapshot.latestCompletedSync ? m_snapshot.latestCompletedSync->toVariantMap() : QVariantMap();
}

QVariantMap SyncStatusManager::banner() const
{
    return sync::bannerView(m_snapshot, language(), emailMode()).toMap();
}

QVariantMap SyncStatusManager::summary() const
{
    return m_snapshot.latestCompletedSync ? sync::summaryView(*m_snapshot.latestCompletedSync, language()) : QVariantMap();
}

bool SyncStatusManager::showSummary() const
{
    // An active synchronisation hides the card even while the phase says the completion is
    // visible.
    return m_snapshot.isLoaded && m_snapshot.isCompletionVisible() && m_snapshot.latestCompletedSync
           && !m_snapshot.activeSync;
}

// Handles start at 1 and only grow, so 0 is never issued; the subscription uses 0 for none. Only
// the subscriber that brings the set from empty to one triggers a refresh; later ones wait for the
// timer.
int SyncStatusManager::subscribe()
{
    const int handle = m_nextHandle++;
    m_subscribers.insert(handle);
    if (m_subscribers.size() == 1)
        requestRefresh();
    return handle;
}

// An unknown or already returned handle changes nothing. A refresh in flight still finishes, and
// schedule() then sees no subscribers and leaves the timer stopped.
void SyncStatusManager::unsubscribe(int handle)
{
    if (!m_subscribers.remove(handle))
        return;
    if (m_subscribers.isEmpty())
        m_timer.stop();
}

void SyncStatusManager::requestRefresh()
{
    // The continuation is empty; connecting it to this object only ties the running task to the
    // manager.
    QCoro::connect(refresh(), this, [] {});
}

// A second caller joins the running refresh instead of issuing more requests, so at most one set
// of reads is in flight.
QCoro::Task<> SyncStatusManager::refresh()
{
    if (m_refreshing) {
        // Resumes when the running refresh emits refreshFinished, or when reset() forgets it.
        co_await qCoro(this, &SyncStatusManager::refreshFinished);
        co_return;
    }
    // Captured before the first suspension so the code after the reads can tell whether the
    // manager was destroyed or reset meanwhile.
    const QPointer<SyncStatusManager> self(this);
    const quint64 generation = m_generation;
    m_refreshing = true;
    // Stopped so the timer cannot fire while the reads run; schedule() starts it again afterwards.
    m_timer.stop();
    // The three reads run side by side; each failure counts as absent data.
    QCoro::Task<ApiResult> integrationsRead = m_api.getIntegrations();
    QCoro::Task<ApiResult> widgetRead = m_api.getSyncWidgetState();
    QCoro::Task<ApiResult> latestRead = m_api.getLatestSync();
    const ApiResult integrationsAnswer = co_await std::move(integrationsRead);
    const ApiResult widgetAnswer = co_await std::move(widgetRead);
    const ApiResult latestAnswer = co_await std::move(latestRead);
    // After a reset this returns without touching m_refreshing, which reset() has already cleared;
    // a refresh started since then keeps its own flag.
    if (!self || generation != m_generation)
        co_return;

    sync::Reads reads;
    // An answer that is not an array is treated like a failed read.
    if (integrationsAnswer.ok && integrationsAnswer.data.isArray())
        reads.integrations = integrationsAnswer.data.toArray();
    if (widgetAnswer.ok && widgetAnswer.data.isObject())
        reads.widgetState = widgetAnswer.data.toObject();
    // A null answer becomes an empty object, which still counts as a successful read: the known
    // completed id becomes empty, so the first completion afterwards is revealed.
    if (latestAnswer.ok)
        reads.latest = latestAnswer.data.toObject(); // null: no synchronisation yet
    // sync::next also updates m_memory in place: the known completed id and any reveal.
    apply(sync::next(reads, m_snapshot, m_memory));
    // The flag is cleared and the timer re-armed before the signal, so callers that joined this
    // refresh resume on a consistent state and can start a new one.
    m_refreshing = false;
    schedule();
    Q_EMIT refreshFinished();
}

// With the default timing the next refresh comes after 2000 ms while syncing or completing and
// after 5000 ms otherwise.
void SyncStatusManager::schedule()
{
    // One timer: a refresh started by anyone re-arms it, so there is never a second chain.
    if (m_subscribers.isEmpty()) {
        m_timer.stop();
        return;
    }
    m_timer.start(m_snapshot.isSyncing() ? m_timing.syncingMs : m_timing.idleMs);
}

// Uses the defaulted equality over every field, the completed JSON object included, so an
// unchanged refresh emits nothing.
void SyncStatusManager::apply(const SyncSnapshot &snapshot)
{
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    Q_EMIT changed();
    Q_EMIT bannerChanged();
}

// Fire-and-forget; the ApiResult is dropped here, and a failure only shows in the log and in the
// restored snapshot.
void SyncStatusManager::dismiss()
{
    QCoro::connect(dismissCompletion(), this, [](const ApiResult &) {});
}

QCoro::Task<ApiResult> SyncStatusManager::dismissCompletion()
{
    // With no completion to hide, the service is not called at all.
    if (!m_snapshot.latestCompletedSync)
        co_return ApiResult::success();
    const QPointer<SyncStatusManager> self(this);
    const quint64 generation = m_generation;
    // The hidden flag and the reveal are kept so a failed save can undo exactly these two changes.
    const bool wasHidden = m_snapshot.isWidgetHidden;
    const QString wasRevealed = m_memory.revealedId;

    m_memory.revealedId.clear();
    // While this is set, every refresh that ends keeps the card hidden, so the card does not come
    // back before the service has stored the change.
    m_memory.dismissPending = true;
    SyncSnapshot hidden = m_snapshot;
    hidden.isWidgetHidden = true;
    // With a completion known and hidden, this gives CompletedHidden, or Syncing or Completing
    // while a synchronisation runs.
    hidden.phase = sync::choosePhase(hidden.activeSync, true, true);
    apply(hidden);

    const ApiResult result = co_await m_api.updateSyncWidgetState(true);
    // The manager was destroyed or reset while the service answered: the result is returned
    // without writing anything.
    if (!self || generation != m_generation)
        co_return result;
    m_memory.dismissPending = false;
    if (!result.ok) {
        qCWarning(lcSyncStatus).noquote() << "Failed to dismiss the synchronisation summary:" << result.error;
        // Only what the dismissal changed goes back; whatever a refresh brought meanwhile
        // (a new synchronisation, other counts) stays.
        m_memory.revealedId = wasRevealed;
        SyncSnapshot restored = m_snapshot;
        restored.isWidgetHidden = wasHidden;
        restored.phase = sync::choosePhase(restored.activeSync, restored.latestCompletedSync.has_value(), wasHidden);
        apply(restored);
    }
    // Either way the status is read again; if a refresh is already running, this joins it.
    co_await refresh();
    co_return result;
}

// The generation is raised first, so every coroutine suspended on a service call returns without
// writing. The handles of live subscriptions become unknown, and later unsubscribe calls with them
// change nothing.
void SyncStatusManager::reset()
{
    ++m_generation;
    m_timer.stop();
    m_subscribers.clear();
    m_memory = sync::Memory();
    const bool wasRefreshing = m_refreshing;
    m_refreshing = false;
    // Emits changed only if the snapshot differed from the initial one.
    apply(SyncSnapshot());
    if (wasRefreshing)
        Q_EMIT refreshFinished(); // callers that joined it stop waiting
}

// ---- Subscription -------------------------------------------------------------------------------

SyncStatusSubscription::SyncStatusSubscription(QObject *parent)
    : QObject(parent)
{
}

// A subscription that never subscribed, or whose manager is gone, has nothing to return.
SyncStatusSubscription::~SyncStatusSubscription()
{
    if (m_manager && m_handle != 0)
        m_manager->unsubscribe(m_handle);
}

// A repeated value neither emits nor subscribes again.
void SyncStatusSubscription::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    update();
}

// Until the component is complete, update() does nothing, so an active value set while QML builds
// the object subscribes once, here.
void SyncStatusSubscription::componentComplete()
{
    m_complete = true;
    update();
}

// The manager is looked up through SyncStatusForeign::instance only when subscribing; if it is
// null, the handle stays 0 and the next update tries again.
void SyncStatusSubscription::update()
{
    if (!m_complete)
        return;
    if (m_active && m_handle == 0) {
        m_manager = SyncStatusForeign::instance;
        if (m_manager)
            m_handle = m_manager->subscribe();
    } else if (!m_active && m_handle != 0) {
        // If the manager is gone by now, the handle is only forgotten.
        if (m_manager)
            m_manager->unsubscribe(m_handle);
        m_handle = 0;
    }
}

} // namespace velko
