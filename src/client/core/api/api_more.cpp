// Assistants and research, knowledge, briefings and reports, organization.

#include "api.h"
#include "apiinternal.h"
#include "apipath.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace velko {

using api::path;
using api::Query;

// ---- Assistants, research and automation ------------------------------------------------------

Api::Task Api::getAgents() { return fetch(u"/agents"_s); }
// The name, type and config keys are always sent. llm_config is also always present and falls back
// to an empty object when llmConfig is not given. research_job is inserted only when a job is
// passed, so without one the key is absent rather than null.
Api::Task Api::createAgent(QString name, QString type, QJsonValue config, std::optional<QJsonObject> llmConfig,
                           std::optional<QJsonObject> researchJob)
{
    QJsonObject body{{u"name"_s, name},
                     {u"agent_type"_s, type},
                     {u"config"_s, config},
                     {u"llm_config"_s, llmConfig.value_or(QJsonObject())}};
    if (researchJob)
        body.insert(u"research_job"_s, *researchJob);
    return call("POST", u"/agents"_s, body);
}
// The record is sent unchanged as the PATCH body, so only the fields the caller puts in it reach
// the service.
Api::Task Api::updateAgent(QString id, QJsonObject record) { return call("PATCH", path(u"/agents/{}", {id}), record); }
Api::Task Api::deleteAgent(QString id) { return call("DELETE", path(u"/agents/{}", {id})); }
// Posts the whole record to the build route rather than to /agents, which createAgent uses.
Api::Task Api::buildAgent(QJsonObject record) { return call("POST", u"/agents/build"_s, record); }
Api::Task Api::getAgentTypes() { return fetch(u"/agent-types"_s); }
// The agent type string is substituted into the path, not sent as a query parameter.
Api::Task Api::getCompatibleIntegrations(QString type)
{
    return fetch(path(u"/agent-types/{}/compatible-integrations", {type}));
}
Api::Task Api::getAgentIntegrations(QString id) { return fetch(path(u"/agents/{}/integrations", {id})); }
// All three keys are always written. The credential ids are QJsonValue so that the caller can
// choose whether each is a string or some other JSON value.
Api::Task Api::createAgentIntegration(QString id, QString type, QJsonValue oauthCredentialId, QJsonValue apiCredentialId)
{
    return call("POST", path(u"/agents/{}/integrations", {id}),
                QJsonObject{{u"integration_type"_s, type},
                            {u"oauth_credential_id"_s, oauthCredentialId},
                            {u"api_credential_id"_s, apiCredentialId}});
}
// Both the agent id and the integration id are placed in the path, in that order.
Api::Task Api::deleteAgentIntegration(QString id, QString integrationId)
{
    return call("DELETE", path(u"/agents/{}/integrations/{}", {id, integrationId}));
}
// limit and offset are always added to the query. status is a std::optional because the filter is
// not required. The finished query string is appended to the agent's research-jobs path.
Api::Task Api::getResearchJobs(QString agentId, std::optional<QString> status, int limit, int offset)
{
    return fetch(Query()
                     .add(u"limit", limit)
                     .add(u"offset", offset)
                     .add(u"status", status)
                     .appendTo(path(u"/agents/{}/research-jobs", {agentId})));
}
// The new job is posted under the agent's path, while the methods below address a job by its own
// id alone.
Api::Task Api::createResearchJob(QString agentId, QJsonObject record)
{
    return call("POST", path(u"/agents/{}/research-jobs", {agentId}), record);
}
Api::Task Api::getResearchJob(QString id) { return fetch(path(u"/research-jobs/{}", {id})); }
Api::Task Api::updateResearchJob(QString id, QJsonObject record)
{
    return call("PATCH", path(u"/research-jobs/{}", {id}), record);
}
Api::Task Api::deleteResearchJob(QString id) { return call("DELETE", path(u"/research-jobs/{}", {id})); }
// This is a POST with no body. Compare runAgentResearch further down, which addresses the agent
// instead of one job.
Api::Task Api::runResearchJobNow(QString id) { return call("POST", path(u"/research-jobs/{}/run-now", {id})); }
// Pages through one job's results. For example, limit 20 with offset 40 is passed through as
// given.
Api::Task Api::getResearchResults(QString id, int limit, int offset)
{
    return fetch(Query().add(u"limit", limit).add(u"offset", offset).appendTo(path(u"/research-jobs/{}/results", {id})));
}
Api::Task Api::runAgentResearch(QString agentId)
{
    return call("POST", path(u"/agents/{}/research/run-now", {agentId}));
}

// Unlike the JSON methods, this one goes straight to m_client.fetchDirect with the token attached
// and returns raw bytes in an ApiBlob. data and contentType are filled only on success; in both
// failure cases only result is set.
QCoro::Task<ApiBlob> Api::downloadResearchResult(QString resultId, QString format)
{
    const QString address = Query().add(u"format", format).appendTo(path(u"/research-results/{}/download", {resultId}));
    ApiClient::DirectRequest request;
    request.withToken = true;
    // The language is read before the coroutine suspends and is passed to noAnswer when no
    // response arrives.
    const QString language = m_client.language();
    const ApiClient::DirectResponse response = co_await m_client.fetchDirect(address, std::move(request));
    ApiBlob blob;
    // No response at all, as opposed to an HTTP error status, is reported through noAnswer, and
    // the blob carries no bytes.
    if (!response.answered()) {
        blob.result = apiinternal::noAnswer(response, language);
        co_return blob;
    }
    if (!response.success()) {
        // The message is chosen in three steps. First the body's "detail" field is used. Failing
        // that, a non-empty body that is not a JSON object is shown as raw text. Otherwise the
        // message is "API error: " plus the status text. For example, a plain-text body "Bad
        // gateway" is shown as is, while a JSON object without "detail" falls through to the
        // status text.
        QString text = apiinternal::fieldText(response.body, "detail"_L1);
        if (text.isEmpty() && !QJsonDocument::fromJson(response.body).isObject() && !response.body.trimmed().isEmpty())
            text = QString::fromUtf8(response.body);
        if (text.isEmpty())
            text = u"API error: "_s + response.statusText;
        // The failure kind comes from the HTTP status code through failureOfStatus, separately
        // from the message text.
        blob.result = ApiResult::fail(text, apiinternal::failureOfStatus(response.status));
        co_return blob;
    }
    blob.data = response.body;
    blob.contentType = response.contentType;
    // When a PDF was requested but the server's content type does not contain "pdf" (compared in
    // lower case), the blob is labelled application/pdf. For example, "application/octet-stream"
    // is replaced, "Application/PDF" is kept, and other formats always keep the server's type.
    if (format == "pdf"_L1 && !blob.contentType.toLower().contains("pdf"))
        blob.contentType = QByteArrayLiteral("application/pdf");
    blob.result = ApiResult::success();
    co_return blob;
}

// The query text travels in a JSON body under "query", both here and in improveResearchQuery.
Api::Task Api::validateResearchQuery(QString query)
{
    return call("POST", u"/prompts/validate-research-query"_s, QJsonObject{{u"query"_s, query}});
}
Api::Task Api::improveResearchQuery(QString query)
{
    return call("POST", u"/prompts/improve-research-query"_s, QJsonObject{{u"query"_s, query}});
}
Api::Task Api::getEmailWatchers() { return fetch(u"/email-watchers"_s); }
Api::Task Api::createEmailWatcher(QJsonObject record) { return call("POST", u"/email-watchers"_s, record); }
// Email watchers are updated with PUT and the full record as body, whereas agents and research
// jobs use PATCH.
Api::Task Api::updateEmailWatcher(QString id, QJsonObject record)
{
    return call("PUT", path(u"/email-watchers/{}", {id}), record);
}
Api::Task Api::deleteEmailWatcher(QString id) { return call("DELETE", path(u"/email-watchers/{}", {id})); }
Api::Task Api::getAutomationMetadata() { return fetch(u"/automation/metadata"_s); }
Api::Task Api::getAutomationStatus() { return fetch(u"/automation/status"_s); }
// industry is an optional filter appended to the workflows path, the same way getAgentTemplates
// does it.
Api::Task Api::getWorkflows(std::optional<QString> industry)
{
    return fetch(Query().add(u"industry", industry).appendTo(u"/workflows"_s));
}
// Sends both the template id and the email id in the body; neither goes in the path.
Api::Task Api::applyWorkflow(QString templateId, QString emailId)
{
    return call("POST", u"/workflows/apply"_s,
                QJsonObject{{u"workflow_template_id"_s, templateId}, {u"email_id"_s, emailId}});
}
Api::Task Api::getAgentTemplates(std::optional<QString> industry)
{
    return fetch(Query().add(u"industry", industry).appendTo(u"/agent-templates"_s));
}
// getSetupStatus below takes an id for reading the status of a request created here.
Api::Task Api::createSetupRequest(QJsonObject record) { return call("POST", u"/setup/request"_s, record); }
Api::Task Api::getSetupStatus(QString id) { return fetch(path(u"/setup/status/{}", {id})); }
Api::Task Api::generateDocumentation(QString emailId)
{
    return call("POST", u"/documentation/generate"_s, QJsonObject{{u"email_id"_s, emailId}});
}
// The email id and the target platform are both sent in the body.
Api::Task Api::repurposeContent(QString emailId, QString platform)
{
    return call("POST", u"/content/repurpose"_s, QJsonObject{{u"email_id"_s, emailId}, {u"platform"_s, platform}});
}
Api::Task Api::getProposals(std::optional<QString> status)
{
    return fetch(Query().add(u"status", status).appendTo(u"/proposals"_s));
}
Api::Task Api::getInvoiceReminders() { return fetch(u"/invoices/reminders"_s); }
Api::Task Api::getToolOnboardingProgress() { return fetch(u"/tool-onboarding/progress"_s); }
// A POST with no body, like the other trigger-style calls in this file.
Api::Task Api::startToolOnboarding() { return call("POST", u"/tool-onboarding/start"_s); }
Api::Task Api::dismissToolOnboardingWidget(QString toolId)
{
    return call("POST", u"/tool-onboarding/dismiss"_s, QJsonObject{{u"tool_id"_s, toolId}});
}
Api::Task Api::getLlmProviderPreference() { return fetch(u"/llm-provider/preference"_s); }
// Reads and writes share one path: fetch reads it and a POST with {"provider": ...} writes it.
Api::Task Api::updateLlmProviderPreference(QString provider)
{
    return call("POST", u"/llm-provider/preference"_s, QJsonObject{{u"provider"_s, provider}});
}

// ---- Knowledge ------------------------------------------------------------------------------

Api::Task Api::getFAQTemplates() { return fetch(u"/faq-templates"_s); }
Api::Task Api::createFAQTemplate(QJsonObject record) { return call("POST", u"/faq-templates"_s, record); }
Api::Task Api::updateFAQTemplate(QString id, QJsonObject record)
{
    return call("PATCH", path(u"/faq-templates/{}", {id}), record);
}
Api::Task Api::deleteFAQTemplate(QString id) { return call("DELETE", path(u"/faq-templates/{}", {id})); }
Api::Task Api::matchFAQs(QJsonObject record) { return call("POST", u"/faq-templates/match"_s, record); }
// num_emails and provider are always sent. category and agent_id are added only when the options
// carry them, so unset options leave the keys out.
Api::Task Api::generateFAQFromMailbox(FaqFromMailboxOptions options)
{
    QJsonObject body{{u"num_emails"_s, options.numEmails}, {u"provider"_s, options.provider}};
    if (options.category)
        body.insert(u"category"_s, *options.category);
    if (options.agentId)
        body.insert(u"agent_id"_s, *options.agentId);
    return call("POST", u"/faq-templates/from-mailbox"_s, body);
}
// Four options feed the query: days and limit as values, and status and tool_type as filters.
Api::Task Api::getFAQResolvedEmails(FaqResolvedOptions options)
{
    return fetch(Query()
                     .add(u"days", options.days)
                     .add(u"limit", options.limit)
                     .add(u"status", options.status)
                     .add(u"tool_type", options.toolType)
                     .appendTo(u"/faq-resolved-emails"_s));
}
Api::Task Api::getKnowledgeDocuments() { return fetch(u"/knowledge/documents"_s); }
Api::Task Api::getKnowledgeDocument(QString id, bool snippet)
{
    // snippet is added with flagIfSet, whereas the two update methods below use flag.
    return fetch(Query().flagIfSet(u"snippet", snippet).appendTo(path(u"/knowledge/documents/{}", {id})));
}
Api::Task Api::getKnowledgeDocumentContent(QString id) { return fetch(path(u"/knowledge/documents/{}/content", {id})); }
Api::Task Api::deleteKnowledgeDocument(QString id) { return call("DELETE", path(u"/knowledge/documents/{}", {id})); }
// The sharing state travels in the query string of the PUT, with no body. Website sources below
// send the same setting in a JSON body instead.
Api::Task Api::updateKnowledgeDocumentSharing(QString id, bool shared)
{
    return call("PUT", Query()
                           .flag(u"shared_with_organization", shared)
                           .appendTo(path(u"/knowledge/documents/{}/sharing", {id})));
}
Api::Task Api::updateKnowledgeDocumentEnabled(QString id, bool enabled)
{
    // Same shape as the sharing update: the boolean goes in the query string under "enabled".
    return call("PUT", Query().flag(u"enabled", enabled).appendTo(path(u"/knowledge/documents/{}/enabled", {id})));
}
Api::Task Api::getKnowledgeTags(std::optional<QString> tag)
{
    return fetch(Query().add(u"tag", tag).appendTo(u"/knowledge/tags"_s));
}
Api::Task Api::matchKnowledgeDocuments(QJsonObject record) { return call("POST", u"/knowledge/match"_s, record); }

Api::Task Api::searchKnowledgeDocuments(QString query, QString scope)
{
    // A blank or whitespace-only query yields success with an empty array and sends no request.
    // The text that is sent is the trimmed one.
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return ApiResult::success(QJsonArray());
    const QByteArray method("POST");
    const QString address = u"/knowledge/search"_s;
    const QJsonValue body(QJsonObject{{u"query"_s, trimmed}, {u"scope"_s, scope}});
    ApiResult result = co_await call(method, address, body);
    // Only a successful result is normalised: any non-array data, such as an object or null,
    // becomes an empty array so callers can always iterate. Failures are returned untouched.
    if (result.ok && !result.data.isArray())
        result.data = QJsonArray();
    co_return result;
}

Api::Task Api::syncMailboxToKnowledge(QString provider, int numEmails)
{
    // The provider and the number of emails to read are both sent in the body.
    return call("POST", u"/knowledge/from-mailbox"_s, QJsonObject{{u"provider"_s, provider}, {u"num_emails"_s, numEmails}});
}
// The array is wrapped as {"faqs": [...]} rather than being posted bare.
Api::Task Api::confirmKnowledgeFaqs(QJsonArray faqs)
{
    return call("POST", u"/knowledge/confirm"_s, QJsonObject{{u"faqs"_s, faqs}});
}
// The job id is placed in the path to poll one upload's status.
Api::Task Api::getKnowledgeUploadStatus(QString jobId) { return fetch(path(u"/knowledge/upload-status/{}", {jobId})); }
Api::Task Api::getWebsiteStats() { return fetch(u"/website/stats"_s); }
Api::Task Api::getWebsiteSources() { return fetch(u"/website/sources"_s); }
Api::Task Api::addWebsiteSource(QString url, QJsonValue crawlConfig)
{
    // crawlConfig is a QJsonValue, so the caller decides what JSON value is sent under
    // crawl_config.
    return call("POST", u"/website/sources"_s, QJsonObject{{u"url"_s, url}, {u"crawl_config"_s, crawlConfig}});
}
Api::Task Api::deleteWebsiteSource(QString id) { return call("DELETE", path(u"/website/sources/{}", {id})); }
Api::Task Api::recrawlWebsite(QString id) { return call("POST", path(u"/website/sources/{}/recrawl", {id})); }
// Here enabled goes in a JSON body, unlike the knowledge-document update, which puts it in the
// query.
Api::Task Api::toggleWebsiteEnabled(QString id, bool enabled)
{
    return call("PUT", path(u"/website/sources/{}/enabled", {id}), QJsonObject{{u"enabled"_s, enabled}});
}
Api::Task Api::updateWebsiteSourceSharing(QString id, bool shared)
{
    return call("PUT", path(u"/website/sources/{}/sharing", {id}), QJsonObject{{u"shared_with_organization"_s, shared}});
}
Api::Task Api::getWebsiteCrawlProgress(QString id) { return fetch(path(u"/website/sources/{}/crawl-progress", {id})); }
Api::Task Api::getWebsitePages(QString id, std::optional<QString> category)
{
    // The source id is in the path and category is an optional filter; getWebsitePageContent adds
    // a page id as a second path segment.
    return fetch(Query().add(u"category", category).appendTo(path(u"/website/pages/{}", {id})));
}
Api::Task Api::getWebsitePageContent(QString id, QString pageId)
{
    return fetch(path(u"/website/pages/{}/{}", {id, pageId}));
}
Api::Task Api::searchWebsite(QString query, QJsonValue maxResults)
{
    // maxResults is a QJsonValue, so the caller picks the JSON value sent under max_results.
    return call("POST", u"/website/search"_s, QJsonObject{{u"query"_s, query}, {u"max_results"_s, maxResults}});
}
Api::Task Api::matchWebsitePages(QJsonObject record) { return call("POST", u"/website/match"_s, record); }

// ---- Briefings, overviews and reports -------------------------------------------------------

Api::Task Api::getDailyOverview(std::optional<QString> date, bool forceRegenerate)
{
    // date is optional, and force_regenerate is added through flagIfSet.
    return fetch(Query().add(u"date", date).flagIfSet(u"force_regenerate", forceRegenerate).appendTo(u"/daily-overview"_s));
}
// Uses the same path as getDailyOverview; the range is selected by start_date and end_date, which
// are always added here.
Api::Task Api::getDailyOverviewRange(QString start, QString end, bool forceRegenerate)
{
    return fetch(Query()
                     .add(u"start_date", start)
                     .add(u"end_date", end)
                     .flagIfSet(u"force_regenerate", forceRegenerate)
                     .appendTo(u"/daily-overview"_s));
}
Api::Task Api::getDailyOverviewFilters() { return fetch(u"/daily-overview/filters"_s); }
Api::Task Api::updateDailyOverviewFilters(QJsonValue filters)
{
    // The filters value is wrapped as {"filters": ...} before the PUT.
    return call("PUT", u"/daily-overview/filters"_s, QJsonObject{{u"filters"_s, filters}});
}
Api::Task Api::getDailyBriefing() { return fetch(u"/daily-briefing"_s); }
Api::Task Api::refreshDailyBriefing() { return call("POST", u"/daily-briefing/refresh"_s); }
Api::Task Api::getMorningReady() { return fetch(u"/morning-ready"_s); }
Api::Task Api::generateMorningReadyDrafts(std::optional<QJsonArray> emailIds, std::optional<QString> priorityFilter)
{
    // Both fields are optional. With neither given, the POST body is an empty object.
    QJsonObject body;
    if (emailIds)
        body.insert(u"email_ids"_s, *emailIds);
    if (priorityFilter)
        body.insert(u"priority_filter"_s, *priorityFilter);
    return call("POST", u"/morning-ready/generate"_s, body);
}
Api::Task Api::getMorningReadySettings() { return fetch(u"/morning-ready/settings"_s); }
Api::Task Api::updateMorningReadySettings(QJsonObject record)
{
    return call("PUT", u"/morning-ready/settings"_s, record);
}
Api::Task Api::markEmailsHandled(QJsonArray ids, QString actionType, QJsonValue actionData)
{
    QJsonObject body{{u"email_ids"_s, ids}, {u"action_type"_s, actionType}};
    // action_data is left out only when actionData is Undefined. A default-constructed QJsonValue
    // is Null, not Undefined, so passing one sends "action_data": null.
    if (!actionData.isUndefined())
        body.insert(u"action_data"_s, actionData);
    return call("POST", u"/morning-ready/handled"_s, body);
}
Api::Task Api::getHandledEmails(std::optional<QString> actionType, int sinceHours)
{
    // action_type is an optional filter, and since_hours is always sent.
    return fetch(Query().add(u"action_type", actionType).add(u"since_hours", sinceHours).appendTo(u"/morning-ready/handled"_s));
}
Api::Task Api::removeHandledStatus(QString emailId, QString actionType)
{
    // The email id goes in the path and action_type in the query string of the DELETE.
    return call("DELETE", Query().add(u"action_type", actionType).appendTo(path(u"/morning-ready/handled/{}", {emailId})));
}
Api::Task Api::dismissBriefingItem(QString emailId)
{
    // A dismissal is a single-id markEmailsHandled with action "dismissed" and action_data
    // {"source": "briefing"}. undoDismissBriefingItem removes the same "dismissed" type, so the
    // two strings must stay equal for undo to match.
    return markEmailsHandled(QJsonArray{emailId}, u"dismissed"_s, QJsonObject{{u"source"_s, u"briefing"_s}});
}
Api::Task Api::undoDismissBriefingItem(QString emailId) { return removeHandledStatus(std::move(emailId), u"dismissed"_s); }
Api::Task Api::getWeeklyReports(int limit)
{
    return fetch(Query().add(u"limit", limit).appendTo(u"/weekly-reports"_s));
}
Api::Task Api::getWeeklyReportConfig() { return fetch(u"/weekly-reports/config"_s); }
Api::Task Api::updateWeeklyReportConfig(QJsonObject record) { return call("PUT", u"/weekly-reports/config"_s, record); }
Api::Task Api::sendTestWeeklyReport(QStringList recipients)
{
    // With no recipients, call gets std::nullopt and no body at all. Otherwise the list is turned
    // into a JSON array under recipient_emails.
    std::optional<QJsonValue> body;
    if (!recipients.isEmpty())
        body = QJsonObject{{u"recipient_emails"_s, QJsonArray::fromStringList(recipients)}};
    return call("POST", u"/weekly-reports/test"_s, std::move(body));
}
// days is always sent as a query value.
Api::Task Api::getActivityStats(int days) { return fetch(Query().add(u"days", days).appendTo(u"/activity-stats"_s)); }
Api::Task Api::getDashboardConfig() { return fetch(u"/dashboard/config"_s); }
Api::Task Api::getDashboardElementConfig(QString id) { return fetch(path(u"/dashboard/config/{}", {id})); }
Api::Task Api::getToolAnalytics(QString timeframe)
{
    return fetch(Query().add(u"timeframe", timeframe).appendTo(u"/tools/analytics"_s));
}
// period is always added, even when empty.
Api::Task Api::getDraftQualityAnalytics(QString period)
{
    return fetch(Query().add(u"period", period).appendTo(u"/analytics/draft-quality"_s));
}
Api::Task Api::getLearningDashboard() { return fetch(u"/insights/learning-dashboard"_s); }

// ---- Organization ---------------------------------------------------------------------------

Api::Task Api::getOrganization() { return fetch(u"/organizations/me"_s, true); }
Api::Task Api::getOrganizationMembers() { return fetch(u"/organizations/me/members"_s, true); }
// The invite record is posted as is; inviteOrganizationMember below builds its body from email and
// role instead.
Api::Task Api::inviteTeamMember(QJsonObject record) { return call("POST", u"/organizations/me/invite"_s, record); }
Api::Task Api::removeTeamMember(QString id) { return call("DELETE", path(u"/organizations/me/members/{}", {id})); }
Api::Task Api::getSharedCustomers() { return fetch(u"/organizations/me/shared-customers"_s); }
Api::Task Api::getSharedEmails() { return fetch(u"/organizations/me/shared-emails"_s); }
Api::Task Api::updateOrganizationSettings(QJsonObject record)
{
    return call("PUT", u"/organizations/me/settings"_s, record);
}
Api::Task Api::bulkShareResources(QString orgId, QString resourceType, bool share)
{
    // The share flag and resource type are sent in the body; the organization id is in the path.
    return call("POST", path(u"/organizations/{}/bulk-share", {orgId}),
                QJsonObject{{u"resource_type"_s, resourceType}, {u"share"_s, share}});
}
Api::Task Api::createOrganization(QString name, std::optional<QJsonObject> settings)
{
    // settings falls back to an empty object, so the "settings" key is always present in the body.
    return call("POST", u"/auth/organizations"_s,
                QJsonObject{{u"name"_s, name}, {u"settings"_s, settings.value_or(QJsonObject())}});
}
Api::Task Api::updateOrganization(QString orgId, QString name, std::optional<QJsonObject> settings)
{
    // As in createOrganization, leaving settings out sends {} rather than dropping the key.
    return call("PUT", path(u"/auth/organizations/{}", {orgId}),
                QJsonObject{{u"name"_s, name}, {u"settings"_s, settings.value_or(QJsonObject())}});
}
Api::Task Api::inviteOrganizationMember(QString orgId, QString email, QString role)
{
    return call("POST", path(u"/auth/organizations/{}/invite", {orgId}),
                QJsonObject{{u"email"_s, email}, {u"role"_s, role}});
}
Api::Task Api::updateMemberRole(QString orgId, QString memberId, QString role)
{
    // The organization and member ids form the path, and only the role is in the body.
    return call("PUT", path(u"/auth/organizations/{}/members/{}/role", {orgId, memberId}), QJsonObject{{u"role"_s, role}});
}
Api::Task Api::removeOrganizationMember(QString orgId, QString memberId)
{
    return call("DELETE", path(u"/auth/organizations/{}/members/{}", {orgId, memberId}));
}
Api::Task Api::getOrganizationInvitations(QString orgId)
{
    return fetch(path(u"/auth/organizations/{}/invitations", {orgId}));
}
Api::Task Api::resendInvitation(QString orgId, QString invitationId)
{
    return call("POST", path(u"/auth/organizations/{}/invitations/{}/resend", {orgId, invitationId}));
}
// The invitation token is placed in the path. Accepting is a POST to the /accept suffix, while
// getInvitationByToken reads the same token path.
Api::Task Api::acceptInvitation(QString token)
{
    return call("POST", path(u"/auth/organizations/invitations/{}/accept", {token}));
}
Api::Task Api::getInvitationByToken(QString token) { return fetch(path(u"/auth/organizations/invitations/{}", {token})); }
Api::Task Api::updateOrganizationSharingSettings(QString orgId, QJsonValue sharing)
{
    // The sharing value is wrapped as {"sharing": ...} for the PUT.
    return call("PUT", path(u"/auth/organizations/{}/sharing", {orgId}), QJsonObject{{u"sharing"_s, sharing}});
}
Api::Task Api::getOrganizationSharedResources(QString orgId)
{
    return fetch(path(u"/auth/organizations/{}/shared-resources", {orgId}));
}

} // namespace velko
