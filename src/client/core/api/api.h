/*
 * Declares Api, which turns each service operation into one coroutine method returning ApiResult,
 * plus the ApiBlob and UploadFile value types it exchanges with screens. Api holds only a
 * reference to an ApiClient. Public methods build their path, query and body and hand them to
 * private helpers: `call`/`fetch` and `stream` for the signed-in session, `sendDirect`/`direct`
 * for sign-in and provider requests outside it, and the upload helpers for multipart knowledge
 * uploads. Several profile and preference methods override PreferencesApi, so code that knows only
 * that interface reaches the same requests.
 */
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "apiclient.h"
#include "apiresult.h"
#include "preferences/preferencesapi.h"

namespace velko {

// A binary answer (an attachment, a report): its bytes and media type, or the failure.
struct ApiBlob
{
    ApiResult result;
    QByteArray data;
    QByteArray contentType;
};

// A file to upload: read from disk when `filePath` is set, else `data`.
struct UploadFile
{
    // The part's filename; when empty, the file name of filePath is used, and the unreadable-file
    // message shows filePath instead.
    QString name;
    // When set, the file is checked for readability before sending, read from disk when each form
    // is built and measured on disk for the size total; `data` is then ignored.
    QString filePath;
    // Sent as the part body only when filePath is empty; its size then counts toward the upload
    // total.
    QByteArray data;
    // Empty is sent as application/octet-stream.
    QString mimeType;
};

// The service's operations, one method each. Screens call these and never build addresses:
// each method knows its path, query order, body fields and its special failure rules.
// Identifiers in paths and every query value are percent-encoded.
class Api final : public PreferencesApi
{
public:
    using Task = QCoro::Task<ApiResult>;
    using Abort = QPointer<AbortController>;
    using TokenHandler = std::function<void(const QString &)>;
    using StatusHandler = std::function<void(const QJsonValue &)>;
    using RevisionHandler = std::function<void(const QJsonValue &)>;
    using ProgressHandler = std::function<void(qint64 sent, qint64 total)>;

    // Only a reference is kept, so the ApiClient must outlive this object.
    explicit Api(ApiClient &client) : m_client(client) {}

    [[nodiscard]] ApiClient &client() const { return m_client; }

    // ---- Accounts -------------------------------------------------------------------
    Task checkEmailExists(QString email);
    // An unset acceptTerms is sent as true; termsVersion defaults to "1.0", the same default as
    // acceptTerms().
    Task signup(QString email, QString password, QString name, QString company, std::optional<bool> acceptTerms = {},
                QString termsVersion = QStringLiteral("1.0"));
    // On success it stores the refresh token and, when expires_in is a number, stores the expiry
    // and schedules the next refresh.
    Task login(QString email, QString password);
    // Forwards the flag to the client unchanged; Api itself keeps no session state.
    QCoro::Task<> logout(bool explicitLogout = true) { return m_client.logout(explicitLogout); }
    // Answered failures fail with detail or message text; 202 and 204 answers become {"success":
    // true}.
    Task requestPasswordReset(QString email);
    Task resetPassword(QString token, QString newPassword);
    // These overrides go through the session like the other account calls.
    Task getUserProfile() override;
    Task updateUserProfile(QJsonObject fields) override;
    // A successful answer that is not a JSON object comes back with null data.
    Task deleteProfile();
    Task changePassword(QJsonObject fields);
    Task getTenantInfo();
    Task updateTenantInfo(QJsonObject fields);
    Task getUserPreferences() override;
    Task updateUserPreferences(QJsonObject fields) override;
    Task getDashboardPreferences();
    Task updateDashboardPreferences(QJsonObject fields);
    Task getAuthProviders();
    Task linkAuthProvider(QString provider, QString providerUserId, QString email);
    Task unlinkAuthProvider(QString provider);
    Task acceptTerms(QString version = QStringLiteral("1.0"));
    Task getOnboardingStatus();
    Task updateOnboardingStatus(QJsonObject fields);
    Task markGuideCompleted(QString guideId);
    Task getActivityPreferences();
    Task updateActivityPreferences(QJsonObject fields);
    Task getToolPreferences();
    Task updateToolPreference(QString tool, bool enabled);
    Task getReplyLanguage();
    Task updateReplyLanguage(QString language);
    Task getPushNotificationPreferences();
    Task updatePushNotificationPreferences(QJsonObject fields);
    // The defaults ask for page 1 with 20 entries.
    Task getNotifications(int page = 1, int pageSize = 20);
    Task getUnreadNotificationCount();
    Task markNotificationRead(QString id);
    Task markAllNotificationsRead();

    // ---- Sign-in providers (outside the session) --------------------------------------
    Task getMicrosoftAuthUrl(QString flow = QStringLiteral("login"), std::optional<QString> platform = {});
    // Sent without the session's token; failures read only "API error: " plus the status text, as
    // with getMicrosoftAuthUrl.
    Task getAppleAuthUrl(std::optional<QString> platform = {});
    // Also outside the session; failures read the answer's `error` field.
    Task appleNativeLogin(QJsonObject credential);

    // ---- Mail -----------------------------------------------------------------------
    struct EmailListOptions
    {
        QString search;
        QString excludeLabels;
        std::optional<QString> tags;
        std::optional<QString> folder;
        std::optional<QString> sortBy;
        std::optional<QString> sortOrder;
        bool unreadFirst = false;
        std::optional<QString> view;
        std::optional<QString> sourceEmail;
        bool includeSnippet = true;
    };
    Task getEmails(int page, int limit, EmailListOptions options);
    // Forwards with a default EmailListOptions: unset filters, unreadFirst false, includeSnippet
    // true.
    Task getEmails(int page = 1, int limit = 20) { return getEmails(page, limit, EmailListOptions()); }
    Task getEmail(QString id);
    Task getEmailThread(QString id);
    Task getEmailLabels();
    Task getEmailFolders();
    Task smartSearchEmails(QString text, int limit = 20);
    Task getFolderEmails(QString folderId, QString folderType, QString provider, int maxResults = 50);
    Task searchMailbox(QString text, int maxResults = 50);
    Task syncEmailFromMailbox(QString messageId, QString provider);
    Task snoozeEmail(QString id, QString until);
    Task unsnoozeEmail(QString id);
    Task getSnoozedEmails();
    Task markEmailAsRead(QString id);
    Task markEmailAsUnread(QString id);
    Task archiveEmail(QString id);
    Task deleteEmail(QString id);
    Task starEmail(QString id, bool starred);
    Task processEmail(QString id);
    struct MeetingResponseOptions
    {
        std::optional<QString> comment;
        bool sendResponse = true;
    };
    Task respondToMeetingInvitation(QString id, QString action, MeetingResponseOptions options);
    Task getAttachments(QString id);
    Task getAttachmentSummaries(QString id);
    QCoro::Task<ApiBlob> downloadAttachment(QString id, QString attachmentId);
    // Refused before sending when filePath names an unreadable file; the handler receives sent and
    // total bytes.
    Task uploadAttachment(UploadFile file, ProgressHandler onProgress = {});
    Task removeUploadedAttachment(QString id);
    Task getMailboxes();

    // ---- Reply drafts and compose -----------------------------------------------------
    Task generateEmailDraft(QString id, QString action, QString tone, QJsonValue context, Abort abort = {},
                            std::optional<QString> replyMode = {});
    // stream() moves these three into the event-stream parser's handlers; one left empty stays
    // empty.
    struct StreamHandlers
    {
        TokenHandler onToken;
        StatusHandler onStatus;
        RevisionHandler onRevision;
    };
    // `options` is the request as the screen builds it; a `replyMode` field goes as `reply_mode`.
    Task generateDraftStream(QString id, QJsonObject options, StreamHandlers handlers, Abort abort = {});
    Task regenerateDraftSection(QString id, QJsonObject record);
    Task refineDraftSection(QString id, QJsonObject record);
    Task regenerateDraftSectionStream(QString id, QJsonObject record, TokenHandler onToken, Abort abort = {});
    Task refineDraftSectionStream(QString id, QJsonObject record, TokenHandler onToken, Abort abort = {});
    struct DraftRecipients
    {
        QStringList to;
        QStringList cc;
        QStringList bcc;
    };
    struct DraftSender
    {
        std::optional<QString> fromEmail;
        std::optional<QString> oauthCredentialId;
    };
    Task createDraft(QString id, QString text, double confidence = 0.85, QJsonObject extra = {},
                     std::optional<QString> replyMode = {}, DraftRecipients recipients = {}, DraftSender sender = {});
    Task getQuickActions(QString id);
    Task analyzeNotes(QString id, QJsonObject record);
    Task getDrafts();
    Task getDraft(QString id);
    Task sendDraft(QString id, QStringList attachmentIds = {});
    Task submitDraftFeedback(QString id, QJsonObject record);
    Task deleteAllDrafts();
    Task sendEmail(QJsonObject record);
    Task generateDraft(QJsonObject record);
    Task getRecipientContext(QJsonObject record);
    Task extractComposeIntent(QJsonObject record);
    Task detectContextSources(QJsonObject record);
    Task composeStream(QJsonObject record, TokenHandler onToken, Abort abort = {}, StatusHandler onStatus = {});
    Task composeRegenerateSection(QJsonObject record);
    Task composeRefineStream(QJsonObject record, TokenHandler onToken, Abort abort = {});
    Task composeSuggestRefinements(QJsonObject record);
    Task getEmailInstructions();
    Task updateEmailInstructions(QJsonObject record);
    Task patchEmailInstructions(QJsonObject record);

    // ---- Tone profiles --------------------------------------------------------------
    Task getToneProfiles();
    Task getToneProfile(QString id);
    Task createToneProfile(QJsonObject record);
    Task updateToneProfile(QString id, QJsonObject record);
    Task deleteToneProfile(QString id);
    Task setActiveToneProfile(QString id);
    Task updateToneProfileSharing(QString id, bool shared);
    struct ToneGeneration
    {
        QString name = QStringLiteral("Auto-generated");
        int count = 150;
        std::optional<QString> provider;
        std::optional<bool> isDefault;
    };
    Task generateToneProfile(ToneGeneration options);
    Task generateToneProfileAsync(ToneGeneration options);
    Task getToneProfileGenerationStatus(QString jobId);

    // ---- Integrations and synchronisation ---------------------------------------------
    Task getIntegrations();
    Task triggerEmailSync(QString id);
    Task triggerFullSync(QString id);
    Task getSyncProgress(QString id);
    Task markSyncSummaryViewed(QString id);
    Task getSyncHistory(int limit = 10, int offset = 0);
    Task getLatestSync();
    Task getSyncEntities(QString historyId, QString entityType, bool includeIgnored = false);
    Task ignoreSyncEntities(QString entityType, QJsonArray ids, QJsonValue historyId, QJsonValue reason);
    Task unignoreSyncEntities(QString entityType, QJsonArray ids);
    Task getIgnoredEntities(std::optional<QString> entityType = {});
    Task getSyncWidgetState();
    Task updateSyncWidgetState(bool hidden);
    Task updateIntegrationSharing(QString id, bool share);
    Task disconnectIntegration(QString tenantId, QString type, std::optional<QString> userId = {},
                               bool deleteData = false);
    // Provider connection pages and states (outside the session).
    enum class Provider { Gmail, Outlook, Imap, GoogleCalendar, MicrosoftCalendar };
    Task getProviderAuthUrl(Provider provider, QString tenantId, std::optional<QString> userId = {},
                            std::optional<QString> platform = {});
    Task getProviderStatus(Provider provider, QString tenantId, std::optional<QString> userId = {});
    Task connectImap(QJsonObject record);
    Task testImapConnection(QJsonObject record);
    Task getCalendarIntegrations();

    // ---- Tasks and suggestions --------------------------------------------------------
    struct TaskListOptions
    {
        std::optional<QString> status;
        std::optional<QString> priority;
        std::optional<QString> category;
        std::optional<QString> tag;
        std::optional<QString> sortBy;
        std::optional<bool> includeArchived;
    };
    Task getAllTasks(TaskListOptions options);
    // Forwards with every filter unset.
    Task getAllTasks() { return getAllTasks(TaskListOptions()); }
    Task getTasks(QString emailId);
    Task createTask(QJsonObject record);
    Task updateTask(QString id, QJsonObject record);
    Task deleteTask(QString id);
    Task completeAllTasks();
    Task undoCompleteAllTasks(QJsonArray tasks);
    Task extractTasks(QString emailId);
    Task getSuggestedTasks(QString emailId);
    Task acceptSuggestedTask(QString emailId, QString taskId);
    Task rejectSuggestedTask(QString emailId, QString taskId);
    Task acceptAllSuggestedTasks(QString emailId);
    Task rejectAllSuggestedTasks(QString emailId);
    Task getSuggestedBookings(QString emailId);
    Task acceptSuggestedBooking(QString id);
    Task rejectSuggestedBooking(QString id);
    Task getTaskExtractionSettings();
    Task updateTaskExtractionSettings(QJsonObject record);
    Task getTaskExtractionRules();
    Task createTaskExtractionRule(QJsonObject record);
    Task updateTaskExtractionRule(QString id, QJsonObject record);
    Task deleteTaskExtractionRule(QString id);

    // ---- Customers ------------------------------------------------------------------
    Task getCustomers(std::optional<QString> search = {}, std::optional<QString> company = {});
    Task getCustomer(QString id);
    Task createCustomer(QJsonObject record);
    Task updateCustomer(QString id, QJsonObject record);
    Task setCustomerOrganization(QString id, QJsonValue organizationId);
    // The listed customer with that address (letter case ignored), reduced to its main
    // fields; null when none matches or the lookup fails.
    Task getCustomerByEmail(QString email);
    Task getContactRelationship(QString email);
    Task getCustomerOrganizations(std::optional<QString> search = {});
    Task getCustomerOrganization(QString id);
    Task createCustomerOrganization(QJsonObject record);
    Task updateCustomerOrganization(QString id, QJsonObject record);

    // ---- Deals ----------------------------------------------------------------------
    Task getDeals(std::optional<QString> customerId = {}, std::optional<QString> stage = {},
                  std::optional<QString> priority = {}, std::optional<QString> search = {});
    Task getDealsBoard(std::optional<QString> customerId = {}, std::optional<QString> priority = {},
                       bool includeArchived = false);
    Task createDeal(QJsonObject record);
    Task updateDeal(QString id, QJsonObject record);
    Task updateDealStage(QString id, QString stage);
    Task deleteDeal(QString id);
    Task archiveDeal(QString id);
    Task unarchiveDeal(QString id);
    Task mergeDeal(QString id, QString duplicateId);
    Task searchDealsCandidates(QString text);
    Task createDealFromContact(QString customerId, QJsonObject fields);
    Task createDealFromEmail(QString emailId, QJsonObject fields);
    Task getDealByCustomerEmail(QString email);
    Task getDealByIncomingEmailId(QString emailId);
    Task getDealEmails(QString id);
    Task getDealAnalysis(QString id);
    Task getDealSignals(QString id, int limit = 20);
    Task triggerDealAnalysis(QString id);
    Task batchAnalyzeDeals();
    Task triggerDealBatchReview();
    Task getDealActivityFeed(std::optional<QString> since = {}, int limit = 20);
    Task getDealSuggestions(QString id, QString status = QStringLiteral("pending"));
    Task getPendingSuggestions(int limit = 50);
    Task acceptStageSuggestion(QString id);
    Task rejectStageSuggestion(QString id);
    Task getSuggestedDeals(QString emailId);
    Task getAllSuggestedDeals(int limit = 50);
    Task acceptSuggestedDeal(QString id);
    Task rejectSuggestedDeal(QString id);
    Task getDealNotifications(std::optional<int> limit = {}, QStringList types = {});
    Task batchNotificationAction(QString action, QJsonArray notificationIds, std::optional<QString> notificationType = {});
    Task dismissNotification(QString id);
    Task getDealActivities(QString id, std::optional<QString> status = {});
    Task createDealActivity(QString id, QJsonObject record);
    Task getTodayActivities(bool includeOverdue = true);
    struct UpcomingActivityOptions
    {
        std::optional<bool> includeOverdue;
        std::optional<QString> status;
        std::optional<bool> includeArchived;
    };
    Task getUpcomingActivities(UpcomingActivityOptions options);
    Task getActivity(QString id);
    Task updateActivity(QString id, QJsonObject record);
    Task deleteActivity(QString id);

    // ---- Calendar and bookings --------------------------------------------------------
    Task getCalendarStats();
    Task getConnectedCalendars();
    Task getCalendarEvents(QString start, QString end, std::optional<QString> providers = {},
                           std::optional<QString> calendarIds = {});
    // The event as the screen edits it: title, start, end, provider, calendar_id,
    // description, location, attendees, all_day, send_notifications.
    Task createCalendarEvent(QJsonObject event);
    Task updateCalendarEvent(QString id, QJsonObject event);
    Task deleteCalendarEvent(QString id, std::optional<QString> provider = {}, QString calendarId = QStringLiteral("primary"),
                             bool notify = true);
    struct AvailabilityOptions
    {
        QString start;
        QString end;
        std::optional<int> slotDuration;
        std::optional<QString> workingHoursStart;
        std::optional<QString> workingHoursEnd;
        std::optional<bool> excludeWeekends;
    };
    Task getCalendarAvailability(AvailabilityOptions options);
    struct MeetingTimeOptions
    {
        int durationMinutes = 30;
        QJsonValue preferredTimes;
        int numSuggestions = 5;
        int daysAhead = 14;
    };
    Task suggestMeetingTimes(MeetingTimeOptions options);
    Task setupCalendarSync();
    Task getCalendarSyncStatus();
    Task getBookingLinks();
    Task getBookingLink(QString id);
    Task createBookingLink(QJsonObject record);
    Task updateBookingLink(QString id, QJsonObject record);
    Task deleteBookingLink(QString id);
    Task getBookingLinkAvailability(QString id);
    // The week as the service keeps it: the seven day entries themselves are the body.
    Task updateBookingLinkAvailability(QString id, QJsonArray days);
    Task getBookingLinkBookings(QString id, std::optional<QString> status = {});
    Task getBookingConfirmations(std::optional<QString> status = {});
    Task getBookingConfirmation(QString id);
    Task sendBookingConfirmation(QString id);
    Task sendBookingReminder(QString id);
    Task cancelBooking(QString id, QJsonValue reason);

    // ---- Assistants, research and automation --------------------------------------------
    Task getAgents();
    Task createAgent(QString name, QString type, QJsonValue config, std::optional<QJsonObject> llmConfig = {},
                     std::optional<QJsonObject> researchJob = {});
    Task updateAgent(QString id, QJsonObject record);
    Task deleteAgent(QString id);
    Task buildAgent(QJsonObject record);
    Task getAgentTypes();
    Task getCompatibleIntegrations(QString type);
    Task getAgentIntegrations(QString id);
    Task createAgentIntegration(QString id, QString type, QJsonValue oauthCredentialId, QJsonValue apiCredentialId);
    Task deleteAgentIntegration(QString id, QString integrationId);
    Task getResearchJobs(QString agentId, std::optional<QString> status = {}, int limit = 50, int offset = 0);
    Task createResearchJob(QString agentId, QJsonObject record);
    Task getResearchJob(QString id);
    Task updateResearchJob(QString id, QJsonObject record);
    Task deleteResearchJob(QString id);
    Task runResearchJobNow(QString id);
    Task getResearchResults(QString id, int limit = 50, int offset = 0);
    Task runAgentResearch(QString agentId);
    QCoro::Task<ApiBlob> downloadResearchResult(QString resultId, QString format = QStringLiteral("json"));
    Task validateResearchQuery(QString query);
    Task improveResearchQuery(QString query);
    Task getEmailWatchers();
    Task createEmailWatcher(QJsonObject record);
    Task updateEmailWatcher(QString id, QJsonObject record);
    Task deleteEmailWatcher(QString id);
    Task getAutomationMetadata();
    Task getAutomationStatus();
    Task getWorkflows(std::optional<QString> industry = {});
    Task applyWorkflow(QString templateId, QString emailId);
    Task getAgentTemplates(std::optional<QString> industry = {});
    Task createSetupRequest(QJsonObject record);
    Task getSetupStatus(QString id);
    Task generateDocumentation(QString emailId);
    Task repurposeContent(QString emailId, QString platform = QStringLiteral("linkedin"));
    Task getProposals(std::optional<QString> status = {});
    Task getInvoiceReminders();
    Task getToolOnboardingProgress();
    Task startToolOnboarding();
    Task dismissToolOnboardingWidget(QString toolId);
    Task getLlmProviderPreference();
    Task updateLlmProviderPreference(QString provider);

    // ---- Knowledge ------------------------------------------------------------------
    Task getFAQTemplates();
    Task createFAQTemplate(QJsonObject record);
    Task updateFAQTemplate(QString id, QJsonObject record);
    Task deleteFAQTemplate(QString id);
    Task matchFAQs(QJsonObject record);
    struct FaqFromMailboxOptions
    {
        int numEmails = 100;
        QString provider = QStringLiteral("gmail");
        std::optional<QString> category;
        std::optional<QString> agentId;
    };
    Task generateFAQFromMailbox(FaqFromMailboxOptions options);
    struct FaqResolvedOptions
    {
        std::optional<int> days;
        std::optional<int> limit;
        std::optional<QString> status;
        std::optional<QString> toolType;
    };
    Task getFAQResolvedEmails(FaqResolvedOptions options);
    Task getKnowledgeDocuments();
    Task getKnowledgeDocument(QString id, bool snippet = false);
    Task getKnowledgeDocumentContent(QString id);
    Task deleteKnowledgeDocument(QString id);
    Task updateKnowledgeDocumentSharing(QString id, bool shared);
    Task updateKnowledgeDocumentEnabled(QString id, bool enabled);
    Task getKnowledgeTags(std::optional<QString> tag = {});
    Task matchKnowledgeDocuments(QJsonObject record);
    // A blank query, or an answer that is not a list, gives an empty list.
    Task searchKnowledgeDocuments(QString query, QString scope = QStringLiteral("all"));
    Task syncMailboxToKnowledge(QString provider = QStringLiteral("gmail"), int numEmails = 200);
    Task confirmKnowledgeFaqs(QJsonArray faqs);
    // Sends to upload-v2 in smart mode, with progress. An unreadable disk file is refused before
    // anything is sent. Failures use the answer's detail, else a fixed prefix plus the status
    // text, and keep the HTTP status.
    Task uploadKnowledgeSmart(QList<UploadFile> files, ProgressHandler onProgress = {});
    // Same rules on the asynchronous smart path, without progress.
    Task uploadKnowledgeSmartAsync(QList<UploadFile> files);
    // Document mode. A network failure gets its own fixed text, and a success without JSON data
    // becomes {"success": true}.
    Task uploadKnowledgeDocuments(QList<UploadFile> files);
    // The plain upload path, with an English failure prefix.
    Task uploadKnowledgeFiles(QList<UploadFile> files);
    Task getKnowledgeUploadStatus(QString jobId);
    Task getWebsiteStats();
    Task getWebsiteSources();
    Task addWebsiteSource(QString url, QJsonValue crawlConfig);
    Task deleteWebsiteSource(QString id);
    Task recrawlWebsite(QString id);
    Task toggleWebsiteEnabled(QString id, bool enabled);
    Task updateWebsiteSourceSharing(QString id, bool shared);
    Task getWebsiteCrawlProgress(QString id);
    Task getWebsitePages(QString id, std::optional<QString> category = {});
    Task getWebsitePageContent(QString id, QString pageId);
    Task searchWebsite(QString query, QJsonValue maxResults);
    Task matchWebsitePages(QJsonObject record);

    // ---- Briefings, overviews and reports ---------------------------------------------
    Task getDailyOverview(std::optional<QString> date = {}, bool forceRegenerate = false);
    Task getDailyOverviewRange(QString start, QString end, bool forceRegenerate = false);
    Task getDailyOverviewFilters();
    Task updateDailyOverviewFilters(QJsonValue filters);
    Task getDailyBriefing();
    Task refreshDailyBriefing();
    Task getMorningReady();
    Task generateMorningReadyDrafts(std::optional<QJsonArray> emailIds = {}, std::optional<QString> priorityFilter = {});
    Task getMorningReadySettings();
    Task updateMorningReadySettings(QJsonObject record);
    Task markEmailsHandled(QJsonArray ids, QString actionType, QJsonValue actionData = {});
    Task getHandledEmails(std::optional<QString> actionType = {}, int sinceHours = 168);
    Task removeHandledStatus(QString emailId, QString actionType);
    Task dismissBriefingItem(QString emailId);
    Task undoDismissBriefingItem(QString emailId);
    Task getWeeklyReports(int limit = 10);
    Task getWeeklyReportConfig();
    Task updateWeeklyReportConfig(QJsonObject record);
    Task sendTestWeeklyReport(QStringList recipients = {});
    Task getActivityStats(int days = 30);
    Task getDashboardConfig();
    Task getDashboardElementConfig(QString id);
    Task getToolAnalytics(QString timeframe = QStringLiteral("all"));
    Task getDraftQualityAnalytics(QString period = QStringLiteral("month"));
    Task getLearningDashboard();

    // ---- Organization ---------------------------------------------------------------
    Task getOrganization();
    Task getOrganizationMembers();
    Task inviteTeamMember(QJsonObject record);
    Task removeTeamMember(QString id);
    Task getSharedCustomers();
    Task getSharedEmails();
    Task updateOrganizationSettings(QJsonObject record);
    Task bulkShareResources(QString orgId, QString resourceType, bool share = true);
    Task createOrganization(QString name, std::optional<QJsonObject> settings = {});
    Task updateOrganization(QString orgId, QString name, std::optional<QJsonObject> settings = {});
    Task inviteOrganizationMember(QString orgId, QString email, QString role = QStringLiteral("member"));
    Task updateMemberRole(QString orgId, QString memberId, QString role);
    Task removeOrganizationMember(QString orgId, QString memberId);
    Task getOrganizationInvitations(QString orgId);
    Task resendInvitation(QString orgId, QString invitationId);
    Task acceptInvitation(QString token);
    Task getInvitationByToken(QString token);
    Task updateOrganizationSharingSettings(QString orgId, QJsonValue sharing);
    Task getOrganizationSharedResources(QString orgId);

    // ---- Other ----------------------------------------------------------------------
    // The translations of the texts (the answer itself when it has no `translations`).
    Task translate(QStringList texts, QString sourceLanguage, QString targetLanguage);

    // The generic calls.
    Task get(QString path) { return m_client.get(std::move(path)); }
    // The generic calls forward straight to the client and bypass `call`, so they take no abort
    // handle and no nullOn404 flag.
    Task post(QString path, QJsonValue data = {}) { return m_client.post(std::move(path), std::move(data)); }
    Task put(QString path, QJsonValue data) { return m_client.put(std::move(path), std::move(data)); }
    Task patch(QString path, QJsonValue data) { return m_client.patch(std::move(path), std::move(data)); }
    Task del(QString path) { return m_client.del(std::move(path)); }

private:
    // One call through the session; a body only when given.
    Task call(QByteArray method, QString path, std::optional<QJsonValue> body = {}, bool nullOn404 = false,
              Abort abort = {});
    // A GET without a body; nullOn404 passes through to the client.
    Task fetch(QString path, bool nullOn404 = false) { return call(QByteArrayLiteral("GET"), std::move(path), {}, nullOn404); }
    // The body is always serialised; the handlers are moved into an event-stream parser.
    Task stream(QString path, QJsonValue body, StreamHandlers handlers, Abort abort);
    // Requests outside the session (sign-in, provider pages). How their failures read:
    // the answer's `detail`/`message`, its `error`, or only "API error: <status text>".
    enum class DirectFailure { DetailOrMessage, ErrorField, StatusText };
    // `withToken`: the session's token and tenant go along (only to the service's origin).
    QCoro::Task<ApiClient::DirectResponse> sendDirect(QByteArray method, QString path, std::optional<QJsonValue> body,
                                                      bool withToken = false);
    // An unanswered request is mapped by its failure kind; a success gives the parsed body.
    // Otherwise the failure text follows the rule, falling back to "API error: " plus the status
    // text, and the kind is Unauthorized only for 401.
    Task direct(QByteArray method, QString path, std::optional<QJsonValue> body, DirectFailure rule,
                bool withToken = false);
    // Sign-in answers carry a refresh token that must be kept at once.
    QCoro::Task<> keepRefreshToken(QJsonValue answer, QString operation);
    // A knowledge upload: the files as "files" parts, the session's token and tenant only.
    QCoro::Task<ApiClient::DirectResponse> uploadFiles(QString path, QList<UploadFile> files, ProgressHandler onProgress);
    // The upload, or `*refused` set when a file cannot be read (nothing is sent then).
    QCoro::Task<ApiClient::DirectResponse> uploadReadable(QString path, QList<UploadFile> files, ProgressHandler onProgress,
                                                          std::optional<ApiResult> *refused);
    // A knowledge upload's result: its JSON, `detail`, else `failurePrefix` and the status text.
    Task knowledgeUpload(QString path, QList<UploadFile> files, ProgressHandler onProgress, QString failurePrefix);

    // Not owned; every request of this object goes through it.
    ApiClient &m_client;
};

} // namespace velko
