/*
 * Backs the integrations screen: it loads the integration list, turns it into provider cards, and
 * runs the connect, sync and disconnect flows. Connecting the "outlook" provider works in three
 * stages. The controller fetches a sign-in address from the service, opens it through the host
 * bridge, and confirms with the service before marking the account connected. An attempt counter
 * and state make answers from a superseded attempt, a closed screen or an unrequested deep link be
 * ignored. Mailbox connections go through the owned ImapConnectForm, and a SyncFollower's signals
 * drive the progress dialog and reloads. open() registers the deep-link listener, and close()
 * tears listeners, timers and dialogs down again.
 */
#include "integrationscontroller.h"

#include <QCoroTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QUrlQuery>

#include "api.h"
#include "bridge.h"
#include "callbackaddress.h"
#include "i18n/dictionaries.h"
#include "i18n/locales.h"
#include "integrationlist.h"
#include "preferences/language.h"
#include "storage/localstore.h"
#include "storage/storagekeys.h"
#include "syncstatus.h"
#include "syncviews.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcIntegrations, "velko.integrations")

namespace velko {

// ---- Screen ---------------------------------------------------------------------------------------

namespace {

// Kept out of the coroutines: g++ 12 and string literals inside them do not mix.
QString authSessionCommand() { return u"open_auth_session"_s; }
QString openWithSystemCommand() { return u"open_with_system"_s; }
QJsonObject authSessionArgs(const QString &address)
{
    // The host is told which custom scheme ends the sign-in session.
    return {{u"request"_s, QJsonObject{{u"url"_s, address}, {u"callback_url_scheme"_s, u"velko"_s}}}};
}
QJsonObject openWithSystemArgs(const QString &address) { return {{u"path"_s, address}}; }
QString platformDesktop() { return u"desktop"_s; }
// A missing field or a non-object value yields empty text or false.
QString field(const QJsonValue &object, const char *name) { return object.toObject().value(QLatin1String(name)).toString(); }
bool flag(const QJsonValue &object, const char *name) { return object.toObject().value(QLatin1String(name)).toBool(); }
// An empty user id becomes nullopt rather than an empty value.
std::optional<QString> optionalText(const QString &text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); }

} // namespace

IntegrationsController::IntegrationsController(Dependencies dependencies, Timing timing, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_timing(timing)
    , m_imap(ImapConnectForm::Dependencies{
          [api = m_deps.api](QJsonObject record) { return api->testImapConnection(std::move(record)); },
          [api = m_deps.api](QJsonObject record) { return api->connectImap(std::move(record)); },
          [this] { return tenantId(); }, [this] { return userId(); }, [this] { return language(); }})
    , m_follower([api = m_deps.api](QString id) { return api->getSyncProgress(std::move(id)); }, timing.followIntervalMs)
{
    // A completed mailbox connection shows a toast, closes and resets the dialog, then reloads
    // both the list and the status.
    connect(&m_imap, &ImapConnectForm::connected, this, [this] {
        m_deps.toasts->success(text("connectionSuccessful"), text("integrationNowActive"));
        closeImapDialog();
        reload();
        refreshStatus();
    });
    connect(&m_follower, &SyncFollower::progressChanged, this, &IntegrationsController::onFollowerProgress);
    // Starting or stopping polling changes which card reads as busy, so the cards are rebuilt.
    connect(&m_follower, &SyncFollower::pollingChanged, this, [this] {
        rebuildCards();
        Q_EMIT progressChanged();
    });
    connect(&m_follower, &SyncFollower::completed, this, [this] {
        reload();
        refreshStatus();
    });
    // The integration id argument is unused here.
    connect(&m_follower, &SyncFollower::failed, this, [this](const QString &, const QString &error) {
        // The dialog shows the failure; with the dialog closed a toast has to.
        if (!m_progressDialogOpen)
            m_deps.toasts->error(text("syncFailed"), error);
        refreshStatus();
    });
    // This clock runs only while onFollowerProgress keeps it started, and counts the seconds spent
    // queued.
    m_queuedClock.setInterval(1000);
    connect(&m_queuedClock, &QTimer::timeout, this, [this] {
        ++m_queuedSeconds;
        Q_EMIT progressChanged();
    });
    m_attemptTimer.setSingleShot(true);
    connect(&m_attemptTimer, &QTimer::timeout, this, [this] {
        // When the wait for a callback runs out, the attempt ends. An attempt already being
        // confirmed is left to finish.
        if (m_attemptState == AttemptState::Waiting)
            endAttempt();
    });
    // Card texts and the progress view depend on the language, so they are rebuilt and
    // re-announced when it changes.
    if (m_deps.language)
        connect(m_deps.language, &LanguageManager::languageChanged, this, [this] {
            rebuildCards();
            Q_EMIT listChanged();
            Q_EMIT progressChanged();
        });
}

IntegrationsController::~IntegrationsController()
{
    // close() removes the bridge listener and stops the follower and timers before the members are
    // destroyed.
    close();
}

QString IntegrationsController::language() const
{
    // Without a language manager, the language is "da".
    return m_deps.language ? m_deps.language->language() : u"da"_s;
}

QString IntegrationsController::text(const char *key) const
{
    return i18n::text(u"integrations"_s, QString::fromLatin1(key), language());
}

QString IntegrationsController::errorText(const char *key) const
{
    return i18n::text(u"errors"_s, QString::fromLatin1(key), language());
}

QString IntegrationsController::tenantId() const
{
    // Gives empty text when there is no plain store or no stored value.
    return m_deps.plain ? m_deps.plain->getItemSync(StorageKeys::TENANT_ID).value_or(QString()) : QString();
}

QString IntegrationsController::userId() const
{
    return m_deps.plain ? m_deps.plain->getItemSync(StorageKeys::USER_ID).value_or(QString()) : QString();
}

void IntegrationsController::refreshStatus()
{
    if (m_deps.status)
        m_deps.status->requestRefresh();
}

// ---- Lifecycle and list ---------------------------------------------------------------------------

void IntegrationsController::open()
{
    // Opening again only reloads. The non-zero handle prevents a second listener registration.
    if (!m_open) {
        m_open = true;
        if (m_deps.bridge && m_deepLinkHandle == 0) {
            const QPointer<IntegrationsController> self(this);
            // The QPointer stops a deep link that arrives after destruction from reaching a dead
            // controller.
            m_deepLinkHandle = m_deps.bridge->listen(Bridge::mainWindow, u"deep-link"_s, [self](const QJsonValue &payload) {
                if (self)
                    self->handleDeepLink(payload.toString());
            });
        }
    }
    reload();
}

void IntegrationsController::close()
{
    m_open = false;
    if (m_deps.bridge && m_deepLinkHandle != 0)
        m_deps.bridge->unlisten(m_deepLinkHandle);
    m_deepLinkHandle = 0;
    // A connection answer that arrives after the screen closed is nobody's to take.
    endAttempt();
    setConnecting(false);
    m_follower.stop();
    m_queuedClock.stop();
    // Resetting the form also bumps its generation, so an IMAP answer still in flight is dropped.
    m_imap.reset();
    // dialogsChanged is emitted only when some dialog was actually open.
    const bool dialogs = m_imapDialogOpen || m_progressDialogOpen || !m_confirmingSync.isEmpty();
    m_imapDialogOpen = false;
    m_progressDialogOpen = false;
    m_confirmingSync.clear();
    if (dialogs)
        Q_EMIT dialogsChanged();
}

void IntegrationsController::reload()
{
    QCoro::connect(loadAsync(), this, [] {});
}

void IntegrationsController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

QCoro::Task<> IntegrationsController::loadAsync()
{
    const QPointer<IntegrationsController> self(this);
    // Each load gets its own generation. If loads 3 and 4 overlap, only 4 may write the list and
    // clear loading.
    const quint64 generation = ++m_loadGeneration;
    setLoading(true);
    const ApiResult result = co_await m_deps.api->getIntegrations();
    if (!self || generation != m_loadGeneration)
        co_return;
    setLoading(false);
    if (!result.ok) {
        qCWarning(lcIntegrations).noquote() << "Failed to load integrations:" << result.error;
        m_deps.toasts->handleApiError(result, text("failedToLoad"));
        if (!m_loaded) {
            m_loaded = true; // the cards show, empty, rather than placeholders for ever
            Q_EMIT loadingChanged();
        }
        co_return;
    }
    // A non-array answer gives an empty list.
    m_list = result.data.toArray();
    qCInfo(lcIntegrations).noquote() << "[Integrations] API returned:" << m_list.size() << "integrations";
    const bool first = !m_loaded;
    m_loaded = true;
    if (first)
        Q_EMIT loadingChanged();
    rebuildCards();
    Q_EMIT listChanged();
}

int IntegrationsController::connectedCount() const
{
    int count = 0;
    for (const QJsonValue &entry : m_list)
        count += entry.toObject().value("connected"_L1).toBool() ? 1 : 0;
    return count;
}

QString IntegrationsController::headerSubtitle() const
{
    const QString base = text("headerSubtitle");
    // Until the first load ends, only the base subtitle shows. After that the connected count is
    // appended, filled into its placeholder.
    if (!m_loaded)
        return base;
    return base + u" · "_s
           + i18n::fillPlaceholders(text("connectedCount"), QHash<QString, QString>{{u"count"_s, QString::number(connectedCount())}});
}

QJsonObject IntegrationsController::connectedEntry(const QString &type) const
{
    for (const QJsonValue &value : m_list) {
        const QJsonObject entry = value.toObject();
        // Only the first connected entry of the type is returned, and disconnected entries are
        // skipped.
        if (entry.value("connected"_L1).toBool() && integrations::typeOf(entry) == type)
            return entry;
    }
    return {};
}

void IntegrationsController::rebuildCards()
{
    // Card order and comingSoon come from the model as they are. Only the derived fields are
    // recomputed from m_list.
    QList<ProviderCardModel::Card> cards = m_cards.cards();
    for (ProviderCardModel::Card &card : cards) {
        // Coming-soon cards never match an entry, so they always read as disconnected with empty
        // texts.
        const QJsonObject entry = card.comingSoon ? QJsonObject() : connectedEntry(card.providerId);
        card.connected = !entry.isEmpty();
        card.email = entry.value("email"_L1).toString();
        card.integrationId = sync::idText(entry.value("id"_L1));
        card.lastSyncText.clear();
        const QString lastSync = entry.value("last_sync"_L1).toString();
        if (!lastSync.isEmpty()) {
            // The time as Danish writes it, whatever the interface language.
            const QDateTime time = QDateTime::fromString(lastSync, Qt::ISODateWithMs);
            card.lastSyncText = i18n::fillPlaceholders(text("lastSync"), QHash<QString, QString>{{u"time"_s, i18n::formatDateTime(time, u"da")}});
        }
        // Only the "outlook" card shows the connecting state.
        card.connecting = card.providerId == "outlook"_L1 && m_connecting;
        // "Synkroniser" stays off from the start until the synchronisation it started ends,
        // and while the service reports one running (started before the screen opened).
        const QString syncStatus = entry.value("metadata"_L1).toObject().value("sync_status"_L1).toString();
        // The third case covers a follower that is currently polling this card's own integration
        // id.
        card.syncBusy = m_syncBusy.contains(card.providerId) || sync::isActiveStatus(syncStatus)
                        || (m_follower.polling() && !card.integrationId.isEmpty()
                            && m_follower.integrationId() == card.integrationId);
    }
    m_cards.setCards(cards);
    Q_EMIT cardsChanged();
}

QVariantMap IntegrationsController::cards() const
{
    // Keys are provider ids, and each value holds the card's fields for QML.
    QVariantMap map;
    for (const ProviderCardModel::Card &card : m_cards.cards()) {
        map.insert(card.providerId, QVariantMap{{u"comingSoon"_s, card.comingSoon},
                                                {u"connected"_s, card.connected},
                                                {u"email"_s, card.email},
                                                {u"lastSyncText"_s, card.lastSyncText},
                                                {u"integrationId"_s, card.integrationId},
                                                {u"connecting"_s, card.connecting},
                                                {u"syncBusy"_s, card.syncBusy}});
    }
    return map;
}

// ---- Microsoft 365 --------------------------------------------------------------------------------

void IntegrationsController::connectProvider(const QString &providerId)
{
    // "outlook" starts the sign-in flow, "imap" opens a freshly reset dialog, and other ids do
    // nothing.
    if (providerId == "outlook"_L1) {
        QCoro::connect(connectOutlookAsync(), this, [] {});
    } else if (providerId == "imap"_L1) {
        m_imap.reset();
        m_imapDialogOpen = true;
        Q_EMIT dialogsChanged();
    }
}

void IntegrationsController::setConnecting(bool connecting)
{
    // The cards are rebuilt only on a real change, because the outlook card shows this flag.
    if (m_connecting == connecting)
        return;
    m_connecting = connecting;
    rebuildCards();
}

void IntegrationsController::beginAttempt()
{
    // Each new attempt gets a new number, so coroutines holding the previous number fail their
    // checks.
    ++m_attempt;
    m_attemptState = AttemptState::Waiting;
    // The timer ends the attempt if no answer arrives within connectionWaitMs.
    m_attemptTimer.start(m_timing.connectionWaitMs);
    Q_EMIT connectionWaitingChanged();
}

void IntegrationsController::endAttempt()
{
    m_attemptTimer.stop();
    // With no attempt running, the call only stops the timer and keeps the number unchanged.
    if (m_attemptState == AttemptState::None)
        return;
    m_attemptState = AttemptState::None;
    // Bumping on end makes confirmations or openers still running for this attempt drop their
    // results.
    ++m_attempt;
    Q_EMIT connectionWaitingChanged();
}

QCoro::Task<> IntegrationsController::connectOutlookAsync()
{
    // Another press does nothing while the address is being fetched or while a callback is being
    // confirmed.
    if (m_connecting || m_attemptState == AttemptState::Confirming)
        co_return;
    const QPointer<IntegrationsController> self(this);
    // Any attempt still waiting is dropped before a new one starts.
    endAttempt();
    setConnecting(true);
    const QString tenant = tenantId();
    const std::optional<QString> user = optionalText(userId());
    const std::optional<QString> platform(platformDesktop());
    const ApiResult result = co_await m_deps.api->getProviderAuthUrl(Api::Provider::Outlook, tenant, user, platform);
    if (!self)
        co_return;
    if (!result.ok) {
        qCWarning(lcIntegrations).noquote() << "[handleConnect] Failed to get auth URL:" << result.error;
        m_deps.toasts->error(text("couldNotConnect"), result.error.isEmpty() ? errorText("unknownError") : result.error);
        setConnecting(false);
        co_return;
    }
    const QString address = field(result.data, "auth_url");
    // The address must pass the https-or-loopback rule. A refused one, such as http to a remote
    // host, is logged without its query.
    if (address.isEmpty() || !integrations::isOpenableAuthAddress(address, m_deps.serviceBase)) {
        if (address.isEmpty())
            qCWarning(lcIntegrations).noquote() << "[handleConnect] No auth URL returned for outlook";
        else
            qCWarning(lcIntegrations).noquote() << "[handleConnect] Refused an auth URL that is not https:"
                                                << session::withoutQuery(address);
        m_deps.toasts->error(text("failedToStartConnection"), text("tryAgainLater"));
        setConnecting(false);
        co_return;
    }
    m_deps.toasts->success(text("openingLogin"), text("followInstructionsInBrowser"));
    // The attempt begins before the page opens, so the timer and a deep link find a waiting
    // attempt.
    beginAttempt();
    co_await openAuthAddress(address, m_attempt);
    // Connecting ends once the page has been handed over, even though the attempt may go on
    // waiting.
    if (self)
        setConnecting(false);
}

QCoro::Task<> IntegrationsController::openAuthAddress(QString address, quint64 attempt)
{
    const QPointer<IntegrationsController> self(this);
    Bridge *bridge = m_deps.bridge;
    const QString sessionCommand = authSessionCommand();
    const QJsonObject sessionArgs = authSessionArgs(address);
    // An in-app sign-in session through the host is tried first.
    const BridgeResult sheet = co_await bridge->invoke(sessionCommand, sessionArgs);
    // Continues only if this is still the same attempt and nothing ended or confirmed it
    // meanwhile.
    if (!self || attempt != m_attempt || m_attemptState != AttemptState::Waiting)
        co_return;
    if (sheet.ok) {
        const QString callback = field(sheet.value, "url");
        if (flag(sheet.value, "success")) {
            if (callback.isEmpty())
                co_return; // the answer comes, if at all, as a deep link
            const integrations::ConnectCallback answer = integrations::readConnectCallback(callback);
            if (!answer.readable) {
                qCWarning(lcIntegrations).noquote() << "[openAuthUrl] Failed to parse callback URL:"
                                                    << session::withoutQuery(callback);
                // A callback that cannot be parsed ends the attempt with only a log line.
                endAttempt();
                co_return;
            }
            // Confirming stops both the wait timer's handler and later deep links from acting on
            // this attempt.
            m_attemptState = AttemptState::Confirming;
            co_await confirmConnection(answer, attempt, m_timing.verifyDelayMs);
            co_return;
        }
        const QString error = field(sheet.value, "error");
        if (!error.isEmpty())
            qCWarning(lcIntegrations).noquote() << "ASWebAuthenticationSession error:" << error;
    } else {
        qCWarning(lcIntegrations).noquote() << "ASWebAuthenticationSession not available, falling back:" << sheet.error;
    }

    // The browser then; its answer arrives as a deep link.
    const QString openCommand = openWithSystemCommand();
    const QJsonObject openArgs = openWithSystemArgs(address);
    const BridgeResult opened = co_await bridge->invoke(openCommand, openArgs);
    // Only the attempt number is compared here, not the state.
    if (!self || attempt != m_attempt)
        co_return;
    if (opened.ok)
        co_return;
    qCWarning(lcIntegrations).noquote() << "[openAuthUrl] The host could not open the browser:" << opened.error;
    // If the host cannot open the browser, the injected opener gets a try before the attempt is
    // given up.
    if (m_deps.openExternally && m_deps.openExternally(QUrl(address)))
        co_return;
    m_deps.toasts->error(errorText("failedToOpenLoginWindow"), text("tryAgainLater"));
    endAttempt();
}

// A callback alone proves nothing (any page or mail can open a velko: address): the
// account counts as connected only when the service says so.
QCoro::Task<> IntegrationsController::confirmConnection(integrations::ConnectCallback callback, quint64 attempt,
                                                        int delayMs)
{
    const QPointer<IntegrationsController> self(this);
    // A local single-shot timer delays the status check by verifyDelayMs after an in-app session,
    // or by deepLinkDelayMs after a deep link.
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(delayMs);
    co_await qCoro(&pause).waitForTimeout();
    // endAttempt() or a newer attempt changes m_attempt, so a cancelled confirmation stops here.
    if (!self || attempt != m_attempt)
        co_return;
    const QString tenant = tenantId();
    const std::optional<QString> user = optionalText(userId());
    const ApiResult status = co_await m_deps.api->getProviderStatus(Api::Provider::Outlook, tenant, user);
    if (!self || attempt != m_attempt)
        co_return;
    const bool already = callback.alreadyConnected();
    // Shared by both proofs of connection: the status answer and the reloaded list.
    const auto confirmed = [this, already](const QString &email) {
        markOutlookConnected(email);
        m_deps.toasts->success(text(already ? "alreadyConnected" : "connectionSuccessful"), text("yourIntegrationActive"));
        endAttempt();
        reload();
        refreshStatus();
    };
    if (status.ok && flag(status.data, "connected")) {
        confirmed(field(status.data, "email"));
        co_return;
    }
    if (!status.ok)
        qCWarning(lcIntegrations).noquote() << "Could not verify integration status:" << status.error;
    // When the status call fails or reports not connected, the reloaded list serves as the second
    // check.
    co_await loadAsync();
    if (!self || attempt != m_attempt)
        co_return;
    const QJsonObject listed = connectedEntry(QString::fromLatin1("outlook"));
    if (!listed.isEmpty()) {
        confirmed(listed.value(QLatin1String("email")).toString());
        co_return;
    }
    endAttempt();
    // With neither proof, the callback's own error is shown if it signalled one, or its message
    // when error is empty. Otherwise a generic failure is shown.
    if (!callback.error.isEmpty() || callback.status == QLatin1String("error")) {
        const QString detail = !callback.error.isEmpty() ? callback.error : callback.message;
        m_deps.toasts->error(text("oauthError"), detail.isEmpty() ? errorText("unknownError") : detail);
    } else {
        m_deps.toasts->error(text("couldNotConnect"), text("tryAgainLater"));
    }
}

void IntegrationsController::markOutlookConnected(const QString &email)
{
    // Updates the existing outlook entry in place, or prepends a new one, so the card turns
    // connected before the reload answers.
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        QJsonObject entry = m_list.at(i).toObject();
        if (integrations::typeOf(entry) != "outlook"_L1)
            continue;
        entry.insert("connected"_L1, true);
        // An empty email keeps whatever email the entry already had.
        if (!email.isEmpty())
            entry.insert("email"_L1, email);
        m_list.replace(i, entry);
        rebuildCards();
        Q_EMIT listChanged();
        return;
    }
    m_list.prepend(QJsonObject{{u"type"_s, u"outlook"_s}, {u"name"_s, text("outlookName")}, {u"connected"_s, true},
                               {u"email"_s, email}});
    rebuildCards();
    Q_EMIT listChanged();
}

void IntegrationsController::handleDeepLink(const QString &payload)
{
    const session::DeepLinkCheck check = session::checkDeepLink(payload);
    // Rejected links are dropped without a log or toast.
    if (!check.accepted)
        return;
    const QString provider = session::callbackProvider(check.path).toLower();
    if (!provider.isEmpty() && provider != "outlook"_L1)
        return; // a sign-in's answer, not a connection's
    // Callbacks count only while an attempt is waiting, so a link opened from elsewhere changes
    // nothing.
    if (m_attemptState != AttemptState::Waiting) {
        qCWarning(lcIntegrations).noquote() << "[DeepLink] Ignored a connection callback: no connection was started here";
        return;
    }
    const integrations::ConnectCallback callback = integrations::readConnectCallback(payload);
    // An error callback ends the attempt at once, with no confirmation tried.
    if (!callback.error.isEmpty() || callback.status == "error"_L1) {
        endAttempt();
        m_deps.toasts->error(text("oauthError"), callback.error.isEmpty() ? errorText("unknownError") : callback.error);
        return;
    }
    // Only status "success" leads to confirmation. A link with neither status nor error ends as an
    // unexpected format.
    if (callback.status == "success"_L1) {
        m_attemptState = AttemptState::Confirming;
        QCoro::connect(confirmConnection(callback, m_attempt, m_timing.deepLinkDelayMs), this, [] {});
        return;
    }
    endAttempt();
    m_deps.toasts->error(text("oauthError"), text("unexpectedCallbackFormat"));
}

void IntegrationsController::closeImapDialog()
{
    // The form is reset even when the dialog was already closed.
    m_imap.reset();
    if (!m_imapDialogOpen)
        return;
    m_imapDialogOpen = false;
    Q_EMIT dialogsChanged();
}

// ---- Synchronising --------------------------------------------------------------------------------

void IntegrationsController::askSync(const QString &providerId)
{
    const ProviderCardModel::Card *card = m_cards.card(providerId);
    // A sync can be asked for only on a connected card that is not busy.
    if (!card || !card->connected || card->syncBusy)
        return;
    m_confirmingSync = providerId;
    Q_EMIT dialogsChanged();
}

void IntegrationsController::cancelSync()
{
    if (m_confirmingSync.isEmpty())
        return;
    m_confirmingSync.clear();
    Q_EMIT dialogsChanged();
}

void IntegrationsController::confirmSync()
{
    // The id is copied first, because cancelSync() clears m_confirmingSync.
    const QString providerId = m_confirmingSync;
    cancelSync();
    if (!providerId.isEmpty())
        QCoro::connect(syncAsync(providerId), this, [] {});
}

QCoro::Task<> IntegrationsController::syncAsync(QString providerId)
{
    const ProviderCardModel::Card *card = m_cards.card(providerId);
    // The card is checked again, because its state may have changed while the confirmation showed.
    if (!card || card->integrationId.isEmpty() || card->syncBusy)
        co_return;
    const QPointer<IntegrationsController> self(this);
    // The id is copied before the await, and only the copy is used after it.
    const QString id = card->integrationId;
    // Marking the card busy before the request keeps another confirmation from starting a second
    // sync.
    m_syncBusy.insert(providerId);
    rebuildCards();
    const ApiResult result = co_await m_deps.api->triggerFullSync(id);
    if (!self)
        co_return;
    // Busy is released after syncBusyMs whether the request failed or not. While the follower
    // polls the id, it keeps the card busy.
    QTimer::singleShot(m_timing.syncBusyMs, this, [this, providerId] {
        m_syncBusy.remove(providerId);
        rebuildCards();
    });
    if (!result.ok) {
        qCWarning(lcIntegrations).noquote() << "Sync failed:" << result.error;
        m_deps.toasts->error(text("syncFailed"), text("couldNotStartSync"));
        co_return;
    }
    m_follower.start(id);
    openProgressDialog();
    refreshStatus();
    // A delayed reload picks up the new sync state, and is skipped if the screen closed in the
    // meantime.
    QTimer::singleShot(m_timing.reloadAfterSyncMs, this, [this] {
        if (m_open)
            reload();
    });
}

void IntegrationsController::openProgressDialog()
{
    // The queued counter restarts for each dialog. The immediate call starts the clock if the
    // follower already reports queued.
    m_queuedSeconds = 0;
    m_progressDialogOpen = true;
    Q_EMIT dialogsChanged();
    onFollowerProgress();
}

void IntegrationsController::closeProgressDialog()
{
    // The clock stops even when the dialog was already closed.
    m_queuedClock.stop();
    if (!m_progressDialogOpen)
        return;
    m_progressDialogOpen = false;
    Q_EMIT dialogsChanged();
}

void IntegrationsController::onFollowerProgress()
{
    // The "still waiting" hint counts whole seconds in "queued" while the dialog is open.
    const bool queued = m_follower.polling() && sync::displayPhase(m_follower.progress()) == "queued"_L1;
    // The clock runs only with the dialog open and the follower polling in the queued phase.
    if (m_progressDialogOpen && queued) {
        if (!m_queuedClock.isActive())
            m_queuedClock.start();
    } else {
        m_queuedClock.stop();
    }
    Q_EMIT progressChanged();
}

QVariantMap IntegrationsController::progress() const
{
    sync::ProgressInput input;
    input.progress = m_follower.progress();
    input.followFailed = m_follower.gaveUp();
    input.error = m_follower.error();
    input.queuedSeconds = m_queuedSeconds;
    // The view is built from the follower's state on each read, in the current language.
    return sync::progressView(input, language());
}

void IntegrationsController::setWindowVisible(bool visible)
{
    if (m_windowVisible == visible)
        return;
    m_windowVisible = visible;
    m_follower.setWindowVisible(visible);
    Q_EMIT windowVisibleChanged();
}

// ---- Disconnecting --------------------------------------------------------------------------------

void IntegrationsController::disconnectProvider(const QString &providerId)
{
    QCoro::connect(disconnectAsync(providerId), this, [] {});
}

QCoro::Task<> IntegrationsController::disconnectAsync(QString providerId)
{
    const ProviderCardModel::Card *card = m_cards.card(providerId);
    if (!card || !card->connected)
        co_return;
    const QPointer<IntegrationsController> self(this);
    // Following a sync of the integration being removed stops before the request is sent.
    if (!card->integrationId.isEmpty() && m_follower.integrationId() == card->integrationId)
        m_follower.stop();
    const QString tenant = tenantId();
    const std::optional<QString> user = optionalText(userId());
    // The provider id, not the integration id, names what is disconnected.
    const ApiResult result = co_await m_deps.api->disconnectIntegration(tenant, providerId, user);
    if (!self)
        co_return;
    if (!result.ok) {
        qCWarning(lcIntegrations).noquote() << "Failed to disconnect:" << result.error;
        m_deps.toasts->error(text("couldNotDisconnect"), errorText("tryAgain"));
        co_return;
    }
    m_deps.toasts->success(text("disconnected"), text("integrationDisconnected"));
    reload();
    refreshStatus();
}

} // namespace velko
