#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace velko {

class AIDraftPanel;
class Api;
class ApiClient;
class AppModeManager;
class Bridge;
class CacheStorage;
class ClientEvents;
class CommandPalette;
class Connectivity;
class DataCache;
class FrameController;
class HeaderController;
class HostConnection;
class InboxController;
class IntegrationsController;
class LanguageManager;
class LocalStore;
class MailFrameHost;
class NotificationCenter;
class PageTitles;
class PendingSends;
class ReadingPane;
class Router;
class SecureStore;
class Session;
class SessionStore;
class Sidebar;
class SignInController;
class Splash;
class SyncReviewController;
class SyncStatusManager;
class SystemTheme;
class TaskExtractionController;
class TasksController;
class CalendarController;
class DealsController;
class BookingsController;
class BookingActivityController;
class KnowledgeController;
class KnowledgeActivityController;
class ResolvedController;
class ThemeManager;
class Toasts;
class TrayStatsUpdater;
namespace i18n {
class DictionaryTranslator;
class TranslationService;
}

// Everything of the client behind its screens, built in start-up order and handed to QML
// as singletons: the service client and catalogue, the cache, the preferences, the
// texts, the router and the frame's parts, the session and the sign-in screen.
class Client final : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QUrl apiBase;
        Bridge *bridge = nullptr;
        HostConnection *host = nullptr;
        LocalStore *plain = nullptr;
        SecureStore *secure = nullptr;
        SystemTheme *systemTheme = nullptr;
        QStringList systemLanguages;
        // How long the start waits for the keychain before starting signed out.
        int sessionCheckMs = 2000;
    };
    explicit Client(Options options, QObject *parent = nullptr);
    ~Client() override;

    // Makes the parts reachable from QML (the singletons of Velko.Core, Velko.Frame,
    // Velko.Session and Velko.Settings). Call before the first scene loads.
    void registerSingletons();

    // The start: stored secrets moved, the appearance, the preferences, then the session
    // check (the keychain racing a time limit) choosing the first route.
    QCoro::Task<> start();

    // Ends the session on this machine and shows the sign-in screen.
    QCoro::Task<> signOut();

    // Stops requests in flight; call before the event loop ends.
    void shutdown();

    [[nodiscard]] bool sessionChecked() const { return m_sessionChecked; }
    [[nodiscard]] Api &api() const { return *m_api; }
    [[nodiscard]] CacheStorage &cacheStorage() const { return *m_cacheStorage; }
    // Tests and benchmarks answer the client's requests themselves.
    void setNetworkAccessManager(QNetworkAccessManager *network);
    [[nodiscard]] ApiClient &apiClient() const { return *m_apiClient; }
    [[nodiscard]] Router &router() const { return *m_router; }
    [[nodiscard]] Toasts &toasts() const { return *m_toasts; }
    [[nodiscard]] ClientEvents &events() const { return *m_events; }
    [[nodiscard]] SignInController &signIn() const { return *m_signIn; }
    [[nodiscard]] LanguageManager &language() const { return *m_language; }
    [[nodiscard]] ThemeManager &theme() const { return *m_theme; }
    [[nodiscard]] InboxController &inbox() const { return *m_inbox; }
    [[nodiscard]] ReadingPane &readingPane() const { return *m_readingPane; }
    [[nodiscard]] AIDraftPanel &draftPanel() const { return *m_draftPanel; }
    [[nodiscard]] PendingSends &pendingSends() const { return *m_pendingSends; }
    [[nodiscard]] SyncStatusManager &syncStatus() const { return *m_syncStatus; }
    [[nodiscard]] IntegrationsController &integrations() const { return *m_integrations; }
    [[nodiscard]] TasksController &tasks() const { return *m_tasks; }
    [[nodiscard]] CalendarController &calendar() const { return *m_calendar; }
    [[nodiscard]] DealsController &deals() const { return *m_deals; }
    [[nodiscard]] BookingsController &bookings() const { return *m_bookings; }
    [[nodiscard]] BookingActivityController &bookingActivity() const { return *m_bookingActivity; }
    [[nodiscard]] TaskExtractionController &taskExtraction() const { return *m_taskExtraction; }
    [[nodiscard]] KnowledgeController &knowledge() const { return *m_knowledge; }
    [[nodiscard]] KnowledgeActivityController &knowledgeActivity() const { return *m_knowledgeActivity; }
    [[nodiscard]] ResolvedController &resolved() const { return *m_resolved; }

Q_SIGNALS:
    // The texts changed language: scenes re-read their translated texts.
    void languageApplied();
    // The palette's "reload": the scene is built anew.
    void reloadRequested();
    void sessionCheckedChanged();

private:
    void showSignIn();
    // The one reset of everything an account left in memory: sign-out and a refused session.
    void forgetAccount();
    void reportKeptSecrets();

    Options m_options;
    bool m_sessionChecked = false;
    std::unique_ptr<ApiClient> m_apiClient;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<CacheStorage> m_cacheStorage;
    std::unique_ptr<DataCache> m_cache;
    std::unique_ptr<SessionStore> m_launch;
    std::unique_ptr<ThemeManager> m_theme;
    std::unique_ptr<LanguageManager> m_language;
    std::unique_ptr<AppModeManager> m_appMode;
    std::unique_ptr<i18n::DictionaryTranslator> m_translator;
    std::unique_ptr<i18n::TranslationService> m_translation;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ClientEvents> m_events;
    std::unique_ptr<Toasts> m_toasts;
    std::unique_ptr<CommandPalette> m_palette;
    std::unique_ptr<Sidebar> m_sidebar;
    std::unique_ptr<TrayStatsUpdater> m_tray;
    std::unique_ptr<FrameController> m_frame;
    std::unique_ptr<PageTitles> m_titles;
    std::unique_ptr<Splash> m_splash;
    std::unique_ptr<Connectivity> m_connectivity;
    std::unique_ptr<NotificationCenter> m_notifications;
    std::unique_ptr<HeaderController> m_header;
    std::unique_ptr<InboxController> m_inbox;
    std::unique_ptr<ReadingPane> m_readingPane;
    std::unique_ptr<MailFrameHost> m_mailFrame;
    std::unique_ptr<PendingSends> m_pendingSends;
    std::unique_ptr<AIDraftPanel> m_draftPanel;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<SignInController> m_signIn;
    std::unique_ptr<SyncStatusManager> m_syncStatus;
    std::unique_ptr<IntegrationsController> m_integrations;
    std::unique_ptr<SyncReviewController> m_syncReview;
    std::unique_ptr<TasksController> m_tasks;
    std::unique_ptr<CalendarController> m_calendar;
    std::unique_ptr<DealsController> m_deals;
    std::unique_ptr<BookingsController> m_bookings;
    std::unique_ptr<BookingActivityController> m_bookingActivity;
    std::unique_ptr<TaskExtractionController> m_taskExtraction;
    std::unique_ptr<KnowledgeController> m_knowledge;
    std::unique_ptr<KnowledgeActivityController> m_knowledgeActivity;
    std::unique_ptr<ResolvedController> m_resolved;
};

} // namespace velko
