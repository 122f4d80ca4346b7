/*
 * Builds the client's parts in dependency order: the service client first, then the caches, the
 * preferences, the texts, the router and frame, the mail parts, the session and sign-in, and the
 * work controllers. Controllers get the language and the clock as functions that are called each
 * time, so they see the current values. start() first removes secrets left by a sign-out, then
 * races a keychain read against a timer to pick the first route. A sign-out and a refused session
 * both clear account state through forgetAccount. shutdown, which the destructor also runs, gives
 * queued replies and task removals up to four seconds each before it stops the tray and the
 * service client.
 */
#include "client.h"

#include <QCoreApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QEventLoop>
#include <QCoroTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include "api.h"
#include "apiclient.h"
#include "clientevents.h"
#include "commandpalette.h"
#include "connectivity.h"
#include "emailsingletons.h"
#include "framecontroller.h"
#include "framesingletons.h"
#include "headercontroller.h"
#include "hostconnection.h"
#include "i18n/dictionaries.h"
#include "i18n/dictionarytranslator.h"
#include "i18n/translationservice.h"
#include "notificationcenter.h"
#include "pagetitles.h"
#include "preferences/appmode.h"
#include "preferences/language.h"
#include "preferences/theme.h"
#include "qmlsingletons.h"
#include "router.h"
#include "settingssingletons.h"
#include "session.h"
#include "sidebar.h"
#include "signincontroller.h"
#include "splash.h"
#include "storage/cachestorage.h"
#include "storage/datacache.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"
#include "toasts.h"
#include "traystats.h"
#include "undowindow.h"
#include "worksingletons.h"

using namespace Qt::Literals::StringLiterals;

// The inbox's screens are loaded by the frame; their module comes with the client.
Q_IMPORT_QML_PLUGIN(Velko_EmailPlugin)

// The screens of Velko.Settings are loaded by the frame; their module comes with the client.
Q_IMPORT_QML_PLUGIN(Velko_SettingsPlugin)

// The work screens (tasks, task extraction) are loaded by the frame too.
Q_IMPORT_QML_PLUGIN(Velko_WorkPlugin)

Q_LOGGING_CATEGORY(lcClient, "velko.client")

namespace velko {

Client::Client(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    LocalStore *plain = m_options.plain;
    SecureStore *secure = m_options.secure;

    ApiClient::Config config;
    config.baseUrl = m_options.apiBase;
    config.storage = plain;
    config.secureStorage = secure;
    // The config is built before m_language exists, so the null check makes any earlier request
    // send an empty language.
    config.getLanguage = [this] { return m_language ? m_language->language() : QString(); };
    // A refused session that cannot be renewed: the sign-in screen, unless it shows already.
    config.onUnauthorized = [this]() -> QCoro::Task<> {
        // The same as a sign-out, except that the refresh token stays for a later renewal.
        forgetAccount();
        // This lambda reads m_cacheStorage and m_router, which are built further down, so it
        // relies on a refusal coming only after the constructor has finished.
        m_cacheStorage->clearAll();
        m_options.plain->clearSync();
        // Any path that contains "/login" counts as the sign-in screen, so a burst of refused
        // requests navigates there only once.
        if (!m_router->path().contains("/login"_L1))
            showSignIn();
        co_return;
    };
    m_apiClient = std::make_unique<ApiClient>(std::move(config));
    m_api = std::make_unique<Api>(*m_apiClient);
    m_cacheStorage = std::make_unique<CacheStorage>(plain);
    m_cache = std::make_unique<DataCache>(m_cacheStorage.get());
    m_launch = std::make_unique<SessionStore>();

    const PreferencesContext preferences{plain, secure, m_api.get(), m_options.bridge};
    m_theme = std::make_unique<ThemeManager>(preferences, m_options.systemTheme);
    m_language = std::make_unique<LanguageManager>(preferences, m_options.systemLanguages);
    m_appMode = std::make_unique<AppModeManager>(preferences);

    // Texts follow the language: the dictionaries through the translator (qsTranslate in
    // QML), other Danish texts through the run-time translation.
    m_translator = std::make_unique<i18n::DictionaryTranslator>();
    Api *api = m_api.get();
    // The source language is fixed to Danish; only the target changes, following the language
    // manager.
    m_translation = std::make_unique<i18n::TranslationService>(plain, [api](QStringList texts, QString target) {
        return api->translate(std::move(texts), u"da"_s, std::move(target));
    });
    // Each language change updates both the dictionary translator and the run-time translation
    // before languageApplied tells scenes to re-read their texts.
    connect(m_language.get(), &LanguageManager::languageChanged, this, [this] {
        m_translator->setLanguage(m_language->language());
        m_translation->setLanguage(m_language->language());
        Q_EMIT languageApplied();
    });
    // The connection above handles later changes; these two calls apply the language the manager
    // holds at construction.
    m_translator->setLanguage(m_language->language());
    m_translation->setLanguage(m_language->language());

    m_router = std::make_unique<Router>();
    AppModeManager *mode = m_appMode.get();
    // Any mode other than "email" counts as full mode for the router.
    m_router->setFullModeCheck([mode] { return mode->mode() != "email"_L1; });
    m_events = std::make_unique<ClientEvents>();
    m_toasts = std::make_unique<Toasts>(m_events.get(), m_language.get());
    m_palette = std::make_unique<CommandPalette>(m_language.get());
    SidebarAccountApi account;
    account.getUserProfile = [api] { return api->getUserProfile(); };
    account.getOrganization = [api] { return api->getOrganization(); };
    account.getOrganizationMembers = [api] { return api->getOrganizationMembers(); };
    account.getTenantInfo = [api] { return api->getTenantInfo(); };
    m_sidebar = std::make_unique<Sidebar>(m_router.get(), m_language.get(), m_appMode.get(), std::move(account));
    m_tray = std::make_unique<TrayStatsUpdater>([api] { return api->getDailyBriefing(); },
                                                [api] { return api->getMorningReadySettings(); },
                                                hostCommandSender(m_options.host), m_language.get());
    m_frame = std::make_unique<FrameController>(FrameParts{m_router.get(), m_events.get(), m_sidebar.get(), m_palette.get(),
                                                           m_appMode.get(), m_tray.get(), m_options.host});
    // The frame's reload request is passed on as the client's own reloadRequested.
    connect(m_frame.get(), &FrameController::reloadRequested, this, &Client::reloadRequested);
    m_titles = std::make_unique<PageTitles>();
    m_splash = std::make_unique<Splash>(m_launch.get());
    m_connectivity = std::make_unique<Connectivity>(m_language.get());
    NotificationApi notifications;
    notifications.getNotifications = [api](int page, int pageSize) { return api->getNotifications(page, pageSize); };
    notifications.getUnreadNotificationCount = [api] { return api->getUnreadNotificationCount(); };
    notifications.markNotificationRead = [api](QString id) { return api->markNotificationRead(std::move(id)); };
    notifications.markAllNotificationsRead = [api] { return api->markAllNotificationsRead(); };
    m_notifications = std::make_unique<NotificationCenter>(std::move(notifications), m_router.get(), m_language.get());
    m_header = std::make_unique<HeaderController>(m_theme.get(), m_language.get());
    // The language and the clock are read through these lambdas on each call, not captured once,
    // so a later language change reaches the inbox.
    m_inbox = std::make_unique<InboxController>(InboxDeps{m_api.get(), m_toasts.get(), m_router.get(), m_events.get(),
                                                          [this] { return m_language->language(); },
                                                          [] { return QDateTime::currentDateTime(); }});
    m_readingPane = std::make_unique<ReadingPane>(ReadingPaneDeps{m_api.get(), m_toasts.get(), m_options.bridge,
                                                                  m_inbox.get(), [this] { return m_language->language(); },
                                                                  [this] { return m_appMode->showFull(); },
                                                                  [] { return QDate::currentDate(); }});
    m_mailFrame = std::make_unique<MailFrameHost>(m_options.host);
    m_pendingSends = std::make_unique<PendingSends>(*m_api, m_toasts.get(), m_events.get(),
                                                    [this] { return m_language->language(); });
    AIDraftPanelDeps panel;
    panel.api = m_api.get();
    panel.pane = m_readingPane.get();
    panel.sends = m_pendingSends.get();
    panel.toasts = m_toasts.get();
    panel.router = m_router.get();
    panel.language = [this] { return m_language->language(); };
    panel.crmShown = [this] { return m_appMode->showFull(); };
#ifdef Q_OS_MACOS
    // The panel uses Mac shortcuts only in macOS builds; elsewhere it keeps the default from
    // AIDraftPanelDeps.
    panel.macShortcuts = true;
#endif
    m_draftPanel = std::make_unique<AIDraftPanel>(std::move(panel));
    // The open reply panel answers Ctrl+R itself (a new draft), so the window's reload waits.
    connect(m_draftPanel.get(), &AIDraftPanel::openChanged, this,
            [this] { m_frame->setReloadKeyTaken(m_draftPanel->isOpen()); });

    m_session = std::make_unique<Session>(Session::Stores{plain, secure, m_cache.get(), m_apiClient.get()});
    m_signIn = std::make_unique<SignInController>(SignInController::Dependencies{
        m_api.get(), m_options.bridge, m_session.get(), [this] { return m_language->language(); }});
    // After sign-in the router is marked signed in and moved to the dashboard, then the account's
    // mode, theme and language load; their results are dropped, and this object is the context for
    // the tasks.
    connect(m_signIn.get(), &SignInController::signedIn, this, [this] {
        m_router->setSignedIn(true);
        m_router->navigate(u"/dashboard"_s, true);
        // The account's own preferences now that its session exists.
        QCoro::connect(m_appMode->load(), this, [] {});
        QCoro::connect(m_theme->load(), this, [] {});
        QCoro::connect(m_language->load(), this, [] {});
    });
    SyncStatusApi syncApi;
    syncApi.getIntegrations = [api] { return api->getIntegrations(); };
    syncApi.getSyncWidgetState = [api] { return api->getSyncWidgetState(); };
    syncApi.getLatestSync = [api] { return api->getLatestSync(); };
    syncApi.updateSyncWidgetState = [api](bool hidden) { return api->updateSyncWidgetState(hidden); };
    m_syncStatus = std::make_unique<SyncStatusManager>(std::move(syncApi), m_language.get(), m_appMode.get());
    IntegrationsController::Dependencies integrations;
    integrations.api = api;
    integrations.bridge = m_options.bridge;
    integrations.plain = plain;
    integrations.toasts = m_toasts.get();
    integrations.status = m_syncStatus.get();
    integrations.language = m_language.get();
    integrations.serviceBase = m_options.apiBase;
    integrations.openExternally = [](const QUrl &address) { return QDesktopServices::openUrl(address); };
    m_integrations = std::make_unique<IntegrationsController>(std::move(integrations));
    SyncReviewApi review;
    review.getSyncEntities = [api](QString historyId, QString kind, bool includeIgnored) {
        return api->getSyncEntities(std::move(historyId), std::move(kind), includeIgnored);
    };
    review.ignoreSyncEntities = [api](QString kind, QJsonArray ids, QJsonValue historyId) {
        // The fourth argument is always an empty QJsonValue here; the review controller supplies
        // only kind, ids and history id.
        return api->ignoreSyncEntities(std::move(kind), std::move(ids), std::move(historyId), QJsonValue());
    };
    m_syncReview = std::make_unique<SyncReviewController>(std::move(review), m_syncStatus.get(), m_language.get());

    TasksController::Deps tasks;
    tasks.api = api;
    tasks.cache = m_cacheStorage.get();
    tasks.toasts = m_toasts.get();
    tasks.router = m_router.get();
    tasks.events = m_events.get();
    tasks.language = [this] { return m_language->language(); };
    tasks.today = [] { return QDate::currentDate(); };
    m_tasks = std::make_unique<TasksController>(std::move(tasks));
    m_taskExtraction = std::make_unique<TaskExtractionController>(
        TaskExtractionController::Deps{api, m_toasts.get(), [this] { return m_language->language(); }});
    // Tasks and deals both re-lay themselves out on each language change, in addition to the
    // translator update above.
    connect(m_language.get(), &LanguageManager::languageChanged, m_tasks.get(), &TasksController::relayout);

    CalendarController::Deps calendar;
    calendar.api = api;
    calendar.cache = m_cacheStorage.get();
    calendar.router = m_router.get();
    calendar.events = m_events.get();
    calendar.language = [this] { return m_language->language(); };
    calendar.now = [] { return QDateTime::currentDateTime(); };
    calendar.openExternally = [](const QUrl &address) { return QDesktopServices::openUrl(address); };
    m_calendar = std::make_unique<CalendarController>(std::move(calendar));

    DealsController::Deps deals;
    deals.api = api;
    deals.cache = m_cacheStorage.get();
    deals.plain = plain;
    deals.toasts = m_toasts.get();
    deals.router = m_router.get();
    deals.events = m_events.get();
    deals.language = [this] { return m_language->language(); };
    deals.now = [] { return QDateTime::currentDateTime(); };
    m_deals = std::make_unique<DealsController>(std::move(deals));
    connect(m_language.get(), &LanguageManager::languageChanged, m_deals.get(), &DealsController::relayout);

    BookingsController::Deps bookings;
    bookings.api = api;
    bookings.cache = m_cacheStorage.get();
    bookings.router = m_router.get();
    bookings.now = [] { return QDateTime::currentDateTime(); };
    bookings.openExternally = [](const QUrl &address) { return QDesktopServices::openUrl(address); };
    bookings.copyText = [](const QString &text) {
        // Text is copied only when the application returns a clipboard.
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    m_bookings = std::make_unique<BookingsController>(std::move(bookings));
    m_bookingActivity = std::make_unique<BookingActivityController>(api, m_router.get());

    KnowledgeController::Deps knowledge;
    knowledge.api = api;
    knowledge.cache = m_cacheStorage.get();
    knowledge.router = m_router.get();
    knowledge.toasts = m_toasts.get();
    knowledge.events = m_events.get();
    knowledge.language = [this] { return m_language->language(); };
    m_knowledge = std::make_unique<KnowledgeController>(std::move(knowledge));
    m_knowledgeActivity = std::make_unique<KnowledgeActivityController>(api, m_cacheStorage.get(), m_router.get(),
                                                                        [this] { return m_language->language(); });
    m_resolved = std::make_unique<ResolvedController>(ResolvedController::Deps{
        api, m_router.get(), m_toasts.get(), [this] { return m_language->language(); }});

    // The sign-out task starts with this object as its context; its result is dropped.
    connect(m_sidebar.get(), &Sidebar::signOutRequested, this, [this] { QCoro::connect(signOut(), this, [] {}); });
}

Client::~Client()
{
    // Running shutdown here means queued replies and removals still go out when the client is
    // destroyed without an explicit shutdown call.
    shutdown();
}

void Client::registerSingletons()
{
    // Installing the translator makes the dictionaries answer qsTranslate; each line after it sets
    // the static instance that a QML singleton type hands out.
    QCoreApplication::installTranslator(m_translator.get());
    ThemeForeign::instance = m_theme.get();
    LanguageForeign::instance = m_language.get();
    AppModeForeign::instance = m_appMode.get();
    // Without a host connection the host singleton's instance is left as it was.
    if (m_options.host)
        HostConnectionForeign::instance = m_options.host;
    RouterForeign::instance = m_router.get();
    ToastsForeign::instance = m_toasts.get();
    ClientEventsForeign::instance = m_events.get();
    CommandPaletteForeign::instance = m_palette.get();
    SidebarForeign::instance = m_sidebar.get();
    FrameForeign::instance = m_frame.get();
    PageTitlesForeign::instance = m_titles.get();
    SplashForeign::instance = m_splash.get();
    ConnectivityForeign::instance = m_connectivity.get();
    SignInForeign::instance = m_signIn.get();
    NotificationCenterForeign::instance = m_notifications.get();
    HeaderControllerForeign::instance = m_header.get();
    InboxForeign::instance = m_inbox.get();
    ReadingPaneForeign::instance = m_readingPane.get();
    MailFrameForeign::instance = m_mailFrame.get();
    AIDraftPanelForeign::instance = m_draftPanel.get();
    PendingSendsForeign::instance = m_pendingSends.get();
    SyncStatusForeign::instance = m_syncStatus.get();
    IntegrationsForeign::instance = m_integrations.get();
    SyncReviewForeign::instance = m_syncReview.get();
    TasksForeign::instance = m_tasks.get();
    CalendarForeign::instance = m_calendar.get();
    DealsForeign::instance = m_deals.get();
    BookingsForeign::instance = m_bookings.get();
    BookingActivityForeign::instance = m_bookingActivity.get();
    TaskExtractionForeign::instance = m_taskExtraction.get();
    KnowledgeForeign::instance = m_knowledge.get();
    KnowledgeActivityForeign::instance = m_knowledgeActivity.get();
    ResolvedForeign::instance = m_resolved.get();
}

QCoro::Task<> Client::start()
{
    // The guard tells, after each co_await, whether the client was destroyed while waiting; every
    // resume checks it before touching members.
    const QPointer<Client> self(this);
    // These four tasks are started but not awaited, so they run alongside the session check below.
    QCoro::connect(migrateSecrets(*m_options.plain, *m_options.secure), this, [] {});
    QCoro::connect(applyStartAppearance(m_options.plain, m_options.bridge), this, [] {});
    QCoro::connect(m_theme->load(), this, [] {});
    QCoro::connect(m_language->load(), this, [] {});
    m_splash->start();

    // A sign-out that left secrets in the keychain finishes first: while they are there, no
    // session may be read from them.
    const bool secretsClear = co_await m_session->removePendingSecrets();
    if (!self)
        co_return;
    // When secrets remain, decided starts out true, so the keychain answer is ignored and the
    // timer wait is skipped.
    if (!secretsClear)
        qCWarning(lcClient).noquote() << "The keychain still holds the secrets of a signed-out account; starting signed out";

    // A keychain that does not answer must not hold the window on an empty background:
    // after the time limit the client starts signed out.
    auto decided = std::make_shared<bool>(!secretsClear);
    auto signedIn = std::make_shared<bool>(false);
    QTimer limit;
    limit.setSingleShot(true);
    const QString tokenKey = StorageKeys::TOKEN;
    // Example: the keychain answers after 300 ms with a non-empty token, so signedIn becomes true
    // and the timer fires at once; with no answer within sessionCheckMs (2000 by default) the
    // client starts signed out.
    QCoro::connect(m_options.secure->getItem(tokenKey), this, [decided, signedIn, &limit](const StoreValue &token) {
        if (*decided)
            return;
        *decided = true;
        *signedIn = token.has_value() && !token->isEmpty();
        // Restarting the timer with zero delay ends the wait below at once instead of after the
        // full limit.
        limit.start(0);
    });
    // If the callback already ran before this point, no wait happens at all.
    if (!*decided) {
        limit.start(m_options.sessionCheckMs);
        co_await qCoro(&limit).waitForTimeout();
    }
    if (!self)
        co_return;
    if (!*decided)
        qCWarning(lcClient).noquote() << "Failed to check auth: the keychain did not answer in time";
    *decided = true;
    m_router->setSignedIn(*signedIn);
    if (*signedIn)
        QCoro::connect(m_appMode->load(), this, [] {}); // the mode is the account's, read with its session
    else
        m_router->navigate(u"/login"_s, true);
    // The flag is set only after the route is chosen, so anything waiting on sessionCheckedChanged
    // sees the final route.
    m_sessionChecked = true;
    m_router->markStarted();
    Q_EMIT sessionCheckedChanged();
}

void Client::showSignIn()
{
    m_router->setSignedIn(false);
    // Router state changes before navigation, so the sign-in route is taken as a signed-out user.
    m_router->navigate(u"/login"_s, true);
}

void Client::forgetAccount()
{
    // Nothing of this account may show for the next one, whichever way the session ended. A
    // reply in its undo window stays a saved draft instead of leaving after the user left.
    m_notifications->clear();
    // Pending sends are cancelled here, not sent; shutdown is the path that sends them.
    m_draftPanel->forgetAccount();
    m_pendingSends->cancelAll();
    m_inbox->forgetSearches();
    m_tasks->forget();
    m_calendar->forget();
    m_deals->forget();
    m_bookings->forget();
    m_knowledge->forget();
    m_knowledgeActivity->forget();
    m_resolved->forget();
    m_syncStatus->reset();
    // Theme and language go back to their defaults so the sign-in screen does not show the old
    // account's choices.
    m_theme->resetToDefault();
    m_language->resetToDefault();
}

QCoro::Task<> Client::signOut()
{
    const QPointer<Client> self(this);
    // Removals the user made are sent while the session still holds.
    m_tasks->flushPending();
    forgetAccount();
    const bool removed = co_await m_session->signOut();
    if (!self)
        co_return;
    // A failed keychain removal still ends on the sign-in screen; the user is only told through a
    // toast.
    if (!removed)
        reportKeptSecrets();
    showSignIn();
}

void Client::reportKeptSecrets()
{
    // The language is read after forgetAccount has reset it, so the toast uses the default
    // language.
    const QString language = m_language->language();
    m_toasts->error(i18n::text(u"errors"_s, u"signOutIncomplete"_s, language),
                    i18n::text(u"errors"_s, u"signOutKeychainFailed"_s, language));
}

void Client::setNetworkAccessManager(QNetworkAccessManager *network)
{
    // This replaces the network manager the service client uses, so tests and benchmarks can
    // answer its requests themselves.
    m_apiClient->setNetworkAccessManager(network);
}

// Each member is checked for null first.
void Client::shutdown()
{
    // The user asked for these replies to go: quitting in the undo window sends them now,
    // waiting a little for the service's answer.
    if (m_pendingSends && m_pendingSends->count() > 0) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Example: if the service has not answered within 4000 ms, the timer quits the loop and
        // shutdown continues with replies possibly unsent.
        limit.start(4000);
        QCoro::connect(m_pendingSends->sendAllNow(), &loop, [&loop] { loop.quit(); });
        // Sending may finish before exec is reached, so the count is checked again and the loop
        // runs only while replies are still waiting.
        if (m_pendingSends->count() > 0)
            loop.exec();
    }
    // Removals still in their undo window go now, like the replies above.
    if (m_tasks && m_tasks->flushPending()) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(&m_tasks->undoWindow(), &UndoWindow::idle, &loop, &QEventLoop::quit);
        limit.start(4000);
        loop.exec();
    }
    // The tray and the service client stop last, after the sends and removals above have had their
    // chance to go out.
    if (m_tray)
        m_tray->stop();
    if (m_apiClient)
        m_apiClient->shutdown();
}

} // namespace velko
