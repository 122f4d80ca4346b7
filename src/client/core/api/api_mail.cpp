// Mail, reply drafts, compose, tone profiles, integrations.

#include "api.h"
#include "apipath.h"
#include "integrationlist.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

using api::path;
using api::Query;

// ---- Mail ---------------------------------------------------------------------------------

Api::Task Api::getEmails(int page, int limit, EmailListOptions options)
{
    // Builds the list request from the caller's options: paging first, then search and label
    // exclusion through addIfNotBlank, then tags, folder, sorting, view and source mailbox through
    // add, and the two boolean options through flagIfSet.
    Query query;
    query.add(u"page", page).add(u"limit", limit);
    // The search text goes in under the key q, the same key that smartSearchEmails and
    // searchMailbox use for their text.
    query.addIfNotBlank(u"q", options.search);
    query.addIfNotBlank(u"exclude_labels", options.excludeLabels);
    query.add(u"tags", options.tags).add(u"folder", options.folder);
    query.add(u"sort_by", options.sortBy).add(u"sort_order", options.sortOrder);
    query.flagIfSet(u"unread_first", options.unreadFirst);
    query.add(u"view", options.view).add(u"source_email", options.sourceEmail);
    query.flagIfSet(u"include_snippet", options.includeSnippet);
    // The finished query is appended to the bare list path, so every option travels in the address
    // and the GET carries no body.
    return fetch(query.appendTo(u"/emails"_s));
}

// The id is passed to path() as a separate argument rather than joined into the string, and
// getEmailThread and the other single-email calls below build their addresses the same way.
Api::Task Api::getEmail(QString id) { return fetch(path(u"/emails/{}", {id})); }
Api::Task Api::getEmailThread(QString id) { return fetch(path(u"/emails/{}/thread", {id})); }
Api::Task Api::getEmailLabels() { return fetch(u"/emails/labels"_s); }
Api::Task Api::getEmailFolders() { return fetch(u"/emails/folders"_s); }

// Unlike getEmails, this builds its query inline and always sends both the text and the limit
// through add, whatever their values.
Api::Task Api::smartSearchEmails(QString text, int limit)
{
    return fetch(Query().add(u"q", text).add(u"limit", limit).appendTo(u"/emails/smart-search"_s));
}

// All four folder parameters go through add, so the folder is identified by id, type and provider
// together, with maxResults capping the page.
Api::Task Api::getFolderEmails(QString folderId, QString folderType, QString provider, int maxResults)
{
    return fetch(Query()
                     .add(u"folder_id", folderId)
                     .add(u"folder_type", folderType)
                     .add(u"provider", provider)
                     .add(u"max_results", maxResults)
                     .appendTo(u"/emails/folder-emails"_s));
}

Api::Task Api::searchMailbox(QString text, int maxResults)
{
    return fetch(Query().add(u"q", text).add(u"max_results", maxResults).appendTo(u"/emails/search-mailbox"_s));
}

// Pulls one message from the provider's mailbox into the service, naming it by the provider's
// message id and the provider rather than by a local email id.
Api::Task Api::syncEmailFromMailbox(QString messageId, QString provider)
{
    return call("POST", u"/emails/sync-from-mailbox"_s, QJsonObject{{u"message_id"_s, messageId}, {u"provider"_s, provider}});
}

// The until value is passed through as the caller's string without parsing or checking, and
// unsnoozeEmail below takes only the id.
Api::Task Api::snoozeEmail(QString id, QString until)
{
    return call("POST", path(u"/emails/{}/snooze", {id}), QJsonObject{{u"snooze_until"_s, until}});
}
Api::Task Api::unsnoozeEmail(QString id) { return call("POST", path(u"/emails/{}/unsnooze", {id})); }
Api::Task Api::getSnoozedEmails() { return fetch(u"/emails/snoozed"_s); }
Api::Task Api::markEmailAsRead(QString id) { return call("POST", path(u"/emails/{}/read", {id})); }
Api::Task Api::markEmailAsUnread(QString id) { return call("POST", path(u"/emails/{}/unread", {id})); }
Api::Task Api::archiveEmail(QString id) { return call("POST", path(u"/emails/{}/archive", {id})); }
Api::Task Api::deleteEmail(QString id) { return call("DELETE", path(u"/emails/{}", {id})); }
// One endpoint handles both directions: the body carries the boolean, so starEmail(id, false)
// sends {"starred": false} to the same star path.
Api::Task Api::starEmail(QString id, bool starred)
{
    return call("POST", path(u"/emails/{}/star", {id}), QJsonObject{{u"starred"_s, starred}});
}
Api::Task Api::processEmail(QString id) { return call("POST", path(u"/emails/{}/process", {id})); }

// The body always holds action and send_response, while comment is added only when the optional is
// set, so a set but empty comment is still sent as an empty string.
Api::Task Api::respondToMeetingInvitation(QString id, QString action, MeetingResponseOptions options)
{
    QJsonObject body{{u"action"_s, action}, {u"send_response"_s, options.sendResponse}};
    if (options.comment)
        body.insert(u"comment"_s, *options.comment);
    return call("POST", path(u"/emails/{}/meeting-response", {id}), body);
}

Api::Task Api::getAttachments(QString id) { return fetch(path(u"/emails/{}/attachments", {id})); }
Api::Task Api::getAttachmentSummaries(QString id) { return fetch(path(u"/emails/{}/attachments/summaries", {id})); }

// Unlike the JSON calls, this fetches raw bytes with auth and returns them in an ApiBlob, keeping
// the body and content type for the caller.
QCoro::Task<ApiBlob> Api::downloadAttachment(QString id, QString attachmentId)
{
    const QString address = path(u"/emails/{}/attachments/{}/download", {id, attachmentId});
    const ApiClient::Request request;
    // The request is default-constructed and const, so the download goes out with no extra
    // options.
    ApiClient::RawResponse raw = co_await m_client.fetchRawWithAuth(address, request);
    ApiBlob blob;
    // The transport result is copied first so that a transport failure is returned as it is, with
    // no data and no content type.
    blob.result = raw.result;
    if (!raw.result.ok)
        co_return blob;
    // A completed transfer is accepted only for statuses 200 to 299: for example 204 passes with
    // whatever body came back, while 302 or 404 become a failure with this message even though the
    // transport reported ok.
    if (raw.status < 200 || raw.status >= 300) {
        blob.result = ApiResult::fail(u"Unexpected response type"_s);
        co_return blob;
    }
    // The body is moved rather than copied into the blob, and only after the status check has
    // passed.
    blob.data = std::move(raw.body);
    blob.contentType = raw.contentType;
    // The success result replaces the copied transport result instead of reusing it.
    blob.result = ApiResult::success();
    co_return blob;
}

Api::Task Api::removeUploadedAttachment(QString id) { return call("DELETE", path(u"/emails/attachments/{}", {id})); }
Api::Task Api::getMailboxes() { return fetch(u"/integrations/mailboxes"_s); }

// ---- Reply drafts and compose ---------------------------------------------------------------

Api::Task Api::generateEmailDraft(QString id, QString action, QString tone, QJsonValue context, Abort abort,
                                  std::optional<QString> replyMode)
{
    // action, tone and context are always sent, and reply_mode only when the optional holds a
    // value.
    QJsonObject body{{u"action"_s, action}, {u"tone"_s, tone}, {u"context"_s, context}};
    if (replyMode)
        body.insert(u"reply_mode"_s, *replyMode);
    // The false and the abort handle are passed through to call() as they are, so the caller can
    // cancel a long generation.
    return call("POST", path(u"/emails/{}/generate-draft", {id}), body, false, std::move(abort));
}

Api::Task Api::generateDraftStream(QString id, QJsonObject options, StreamHandlers handlers, Abort abort)
{
    // The screen's record says replyMode; the service reads reply_mode.
    if (options.contains("replyMode"_L1)) {
        options.insert(u"reply_mode"_s, options.value("replyMode"_L1));
        options.remove("replyMode"_L1);
    }
    return stream(path(u"/emails/{}/generate-draft-stream", {id}), options, std::move(handlers), std::move(abort));
}

Api::Task Api::regenerateDraftSection(QString id, QJsonObject record)
{
    return call("POST", path(u"/emails/{}/regenerate-section", {id}), record);
}
Api::Task Api::refineDraftSection(QString id, QJsonObject record)
{
    return call("POST", path(u"/emails/{}/refine-section", {id}), record);
}
Api::Task Api::regenerateDraftSectionStream(QString id, QJsonObject record, TokenHandler onToken, Abort abort)
{
    // Only the token handler is filled in; the other two StreamHandlers slots are left empty,
    // whereas composeStream fills the second with its status handler.
    return stream(path(u"/emails/{}/regenerate-section-stream", {id}), record, StreamHandlers{std::move(onToken), {}, {}},
                  std::move(abort));
}
Api::Task Api::refineDraftSectionStream(QString id, QJsonObject record, TokenHandler onToken, Abort abort)
{
    return stream(path(u"/emails/{}/refine-section-stream", {id}), record, StreamHandlers{std::move(onToken), {}, {}},
                  std::move(abort));
}

Api::Task Api::createDraft(QString id, QString text, double confidence, QJsonObject extra,
                           std::optional<QString> replyMode, DraftRecipients recipients, DraftSender sender)
{
    // reply_text and confidence_score go in first, so any entry in extra under the same key
    // replaces them.
    QJsonObject body{{u"reply_text"_s, text}, {u"confidence_score"_s, confidence}};
    // extra is merged before reply_mode, the overrides and the sender fields, so those later
    // inserts win over any matching keys in extra.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        body.insert(it.key(), it.value());
    if (replyMode)
        body.insert(u"reply_mode"_s, *replyMode);
    // Empty recipient lists are left out entirely rather than sent as empty arrays; for example,
    // to = {"a@x"} with an empty cc sends to_override: ["a@x"] and no cc_override.
    if (!recipients.to.isEmpty())
        body.insert(u"to_override"_s, QJsonArray::fromStringList(recipients.to));
    if (!recipients.cc.isEmpty())
        body.insert(u"cc_override"_s, QJsonArray::fromStringList(recipients.cc));
    if (!recipients.bcc.isEmpty())
        body.insert(u"bcc_override"_s, QJsonArray::fromStringList(recipients.bcc));
    // The sender fields are optional and are sent only when set, each independently of the other.
    if (sender.fromEmail)
        body.insert(u"from_email"_s, *sender.fromEmail);
    if (sender.oauthCredentialId)
        body.insert(u"oauth_credential_id"_s, *sender.oauthCredentialId);
    return call("POST", path(u"/emails/{}/create-draft", {id}), body);
}

Api::Task Api::getQuickActions(QString id) { return fetch(path(u"/emails/{}/quick-actions", {id})); }
Api::Task Api::analyzeNotes(QString id, QJsonObject record)
{
    return call("POST", path(u"/emails/{}/analyze-notes", {id}), record);
}
Api::Task Api::getDrafts() { return fetch(u"/drafts"_s); }
Api::Task Api::getDraft(QString id) { return fetch(path(u"/drafts/{}", {id})); }

Api::Task Api::sendDraft(QString id, QStringList attachmentIds)
{
    // With no attachments the body stays an empty optional, so the send request goes out with no
    // JSON body instead of an empty attachment_ids array.
    std::optional<QJsonValue> body;
    if (!attachmentIds.isEmpty())
        body = QJsonObject{{u"attachment_ids"_s, QJsonArray::fromStringList(attachmentIds)}};
    return call("POST", path(u"/drafts/{}/send", {id}), std::move(body));
}

Api::Task Api::submitDraftFeedback(QString id, QJsonObject record)
{
    return call("POST", path(u"/drafts/{}/feedback", {id}), record);
}
// Removes every draft in one DELETE on a fixed path, with no ids sent.
Api::Task Api::deleteAllDrafts() { return call("DELETE", u"/drafts/all"_s); }
Api::Task Api::sendEmail(QJsonObject record) { return call("POST", u"/compose/send"_s, record); }
Api::Task Api::generateDraft(QJsonObject record) { return call("POST", u"/emails/generate-compose-draft"_s, record); }
Api::Task Api::getRecipientContext(QJsonObject record) { return call("POST", u"/compose/recipient-context"_s, record); }
Api::Task Api::extractComposeIntent(QJsonObject record) { return call("POST", u"/compose/extract-intent"_s, record); }
Api::Task Api::detectContextSources(QJsonObject record)
{
    return call("POST", u"/compose/detect-context-sources"_s, record);
}
// The status handler is taken last and placed in the second StreamHandlers slot, next to the token
// handler, with the third slot left empty.
Api::Task Api::composeStream(QJsonObject record, TokenHandler onToken, Abort abort, StatusHandler onStatus)
{
    return stream(u"/compose/generate-draft-stream"_s, record, StreamHandlers{std::move(onToken), std::move(onStatus), {}},
                  std::move(abort));
}
Api::Task Api::composeRegenerateSection(QJsonObject record)
{
    return call("POST", u"/compose/regenerate-section"_s, record);
}
Api::Task Api::composeRefineStream(QJsonObject record, TokenHandler onToken, Abort abort)
{
    return stream(u"/compose/refine-stream"_s, record, StreamHandlers{std::move(onToken), {}, {}}, std::move(abort));
}
Api::Task Api::composeSuggestRefinements(QJsonObject record)
{
    return call("POST", u"/compose/suggest-refinements"_s, record);
}
// Only this read passes true as fetch's second argument; the other reads in this file pass only
// the address.
Api::Task Api::getEmailInstructions() { return fetch(u"/email-instructions"_s, true); }
// Full replacement goes through PUT and partial update through PATCH on the same path, both with
// the caller's record unchanged.
Api::Task Api::updateEmailInstructions(QJsonObject record) { return call("PUT", u"/email-instructions"_s, record); }
Api::Task Api::patchEmailInstructions(QJsonObject record) { return call("PATCH", u"/email-instructions"_s, record); }

// ---- Tone profiles --------------------------------------------------------------------------

Api::Task Api::getToneProfiles() { return fetch(u"/tone-profiles"_s); }
Api::Task Api::getToneProfile(QString id) { return fetch(path(u"/tone-profiles/{}", {id})); }
Api::Task Api::createToneProfile(QJsonObject record) { return call("POST", u"/tone-profiles"_s, record); }
Api::Task Api::updateToneProfile(QString id, QJsonObject record)
{
    return call("PATCH", path(u"/tone-profiles/{}", {id}), record);
}
Api::Task Api::deleteToneProfile(QString id) { return call("DELETE", path(u"/tone-profiles/{}", {id})); }
Api::Task Api::setActiveToneProfile(QString id) { return call("POST", path(u"/tone-profiles/{}/set-active", {id})); }
// The sharing flag travels in the query string through flag() and the PUT carries no body.
Api::Task Api::updateToneProfileSharing(QString id, bool shared)
{
    return call("PUT", Query().flag(u"shared_with_organization", shared).appendTo(path(u"/tone-profiles/{}/sharing", {id})));
}

namespace {

// Shared by the synchronous and asynchronous generation calls, so both send the same body shape:
// profile_name and num_emails always, provider and is_default only when set, which means a set
// false is still sent as is_default: false.
QJsonObject toneGenerationBody(const Api::ToneGeneration &options)
{
    QJsonObject body{{u"profile_name"_s, options.name}, {u"num_emails"_s, options.count}};
    if (options.provider)
        body.insert(u"provider"_s, *options.provider);
    if (options.isDefault)
        body.insert(u"is_default"_s, *options.isDefault);
    return body;
}

} // namespace

Api::Task Api::generateToneProfile(ToneGeneration options)
{
    return call("POST", u"/tone-profiles/generate"_s, toneGenerationBody(options));
}
// Same body as generateToneProfile but a different endpoint; the job id it returns is what
// getToneProfileGenerationStatus takes.
Api::Task Api::generateToneProfileAsync(ToneGeneration options)
{
    return call("POST", u"/tone-profiles/generate-async"_s, toneGenerationBody(options));
}
Api::Task Api::getToneProfileGenerationStatus(QString jobId)
{
    return fetch(path(u"/tone-profiles/generation-status/{}", {jobId}));
}

// ---- Integrations and synchronisation ---------------------------------------------------------

namespace {
QString integrationsPath() { return u"/integrations"_s; }
} // namespace

// Every caller reads the one normalised list, whichever shape the service answered.
Api::Task Api::getIntegrations()
{
    // The fetch result is awaited inside this coroutine so that its data can be rewritten before
    // it reaches the caller.
    ApiResult result = co_await fetch(integrationsPath());
    // Only successful results are normalised; a failed result is returned untouched, with whatever
    // data it carried.
    if (result.ok)
        result.data = integrations::normalize(result.data);
    co_return result;
}
Api::Task Api::triggerEmailSync(QString id)
{
    // Sends sync_type full in the body to the sync endpoint, whereas triggerFullSync uses its own
    // full-sync path and sends no body.
    return call("POST", path(u"/integrations/{}/sync", {id}), QJsonObject{{u"sync_type"_s, u"full"_s}});
}
Api::Task Api::triggerFullSync(QString id) { return call("POST", path(u"/integrations/{}/full-sync", {id})); }
Api::Task Api::getSyncProgress(QString id) { return fetch(path(u"/integrations/{}/sync-progress", {id})); }
Api::Task Api::markSyncSummaryViewed(QString id)
{
    return call("POST", path(u"/integrations/{}/mark-summary-viewed", {id}));
}
Api::Task Api::getSyncHistory(int limit, int offset)
{
    // limit and offset together page the history; for example, limit 20 with offset 40 asks for
    // the third page of twenty.
    return fetch(Query().add(u"limit", limit).add(u"offset", offset).appendTo(u"/integrations/sync-history"_s));
}
Api::Task Api::getLatestSync() { return fetch(u"/integrations/sync-history/latest"_s); }
Api::Task Api::getSyncEntities(QString historyId, QString entityType, bool includeIgnored)
{
    // entity_type is always passed to add, while include_ignored goes through flagIfSet.
    return fetch(Query()
                     .add(u"entity_type", entityType)
                     .flagIfSet(u"include_ignored", includeIgnored)
                     .appendTo(path(u"/integrations/sync-history/{}/entities", {historyId})));
}
// historyId and reason are QJsonValue rather than strings, so the caller can send null for either;
// all four keys are always present in the body.
Api::Task Api::ignoreSyncEntities(QString entityType, QJsonArray ids, QJsonValue historyId, QJsonValue reason)
{
    return call("POST", u"/integrations/sync-entities/ignore"_s,
                QJsonObject{{u"entity_type"_s, entityType},
                            {u"entity_ids"_s, ids},
                            {u"sync_history_id"_s, historyId},
                            {u"reason"_s, reason}});
}
// Takes only the type and ids, without the history id or reason that ignoring records.
Api::Task Api::unignoreSyncEntities(QString entityType, QJsonArray ids)
{
    return call("POST", u"/integrations/sync-entities/unignore"_s,
                QJsonObject{{u"entity_type"_s, entityType}, {u"entity_ids"_s, ids}});
}
Api::Task Api::getIgnoredEntities(std::optional<QString> entityType)
{
    // The optional entity type is handed to add() as it is, unwrapped.
    return fetch(Query().add(u"entity_type", entityType).appendTo(u"/integrations/sync-entities/ignored"_s));
}
Api::Task Api::getSyncWidgetState() { return fetch(u"/integrations/sync-widget-state"_s); }
Api::Task Api::updateSyncWidgetState(bool hidden)
{
    // Like the sharing calls, the hidden flag is sent in the query string of a bodyless PUT.
    return call("PUT", Query().flag(u"is_hidden", hidden).appendTo(u"/integrations/sync-widget-state"_s));
}
Api::Task Api::updateIntegrationSharing(QString id, bool share)
{
    return call("PATCH", path(u"/integrations/{}/share", {id}), QJsonObject{{u"share_with_organization"_s, share}});
}
Api::Task Api::disconnectIntegration(QString tenantId, QString type, std::optional<QString> userId, bool deleteData)
{
    // Disconnecting is keyed by tenant and integration type rather than an integration id, with
    // the optional user id handed to add and the data-deletion flag going through flagIfSet.
    return call("DELETE", Query()
                              .add(u"tenant_id", tenantId)
                              .add(u"integration_type", type)
                              .add(u"user_id", userId)
                              .flagIfSet(u"delete_emails_and_tasks", deleteData)
                              .appendTo(u"/oauth/disconnect"_s));
}

namespace {

// Maps each provider to its base path under /oauth, and the callers below append /authorize or
// /status to it.
QString providerBase(Api::Provider provider)
{
    switch (provider) {
    case Api::Provider::Gmail:
        return u"/oauth/gmail"_s;
    case Api::Provider::Outlook:
        return u"/oauth/outlook"_s;
    case Api::Provider::Imap:
        return u"/oauth/imap"_s;
    case Api::Provider::GoogleCalendar:
        return u"/oauth/google-calendar"_s;
    case Api::Provider::MicrosoftCalendar:
        return u"/oauth/microsoft-calendar"_s;
    }
    // Reached only for a Provider value that no case names; the empty result would leave just the
    // appended suffix as the path.
    return {};
}

} // namespace

// The connection pages and states belong to the signed-in account: the service takes the
// account from the token and only compares the ids in the query with it.
Api::Task Api::getProviderAuthUrl(Provider provider, QString tenantId, std::optional<QString> userId,
                                  std::optional<QString> platform)
{
    // Only the mail providers' pages know a platform.
    if (provider != Provider::Gmail && provider != Provider::Outlook)
        platform.reset();
    // Goes through direct() rather than call(), passing an empty body, the StatusText failure mode
    // and true.
    return direct("GET",
                  Query()
                      .add(u"tenant_id", tenantId)
                      .add(u"user_id", userId)
                      .add(u"platform", platform)
                      .appendTo(providerBase(provider) + u"/authorize"_s),
                  {}, DirectFailure::StatusText, true);
}

Api::Task Api::getProviderStatus(Provider provider, QString tenantId, std::optional<QString> userId)
{
    // Builds the same tenant and user query as getProviderAuthUrl but has no platform parameter,
    // and uses the same direct() arguments.
    return direct("GET", Query().add(u"tenant_id", tenantId).add(u"user_id", userId).appendTo(providerBase(provider) + u"/status"_s),
                  {}, DirectFailure::StatusText, true);
}

// IMAP is connected by posting the caller's record, whereas the other providers go through the
// authorize page; testImapConnection posts the same kind of record to its own path.
Api::Task Api::connectImap(QJsonObject record) { return call("POST", u"/oauth/imap/connect"_s, record); }
Api::Task Api::testImapConnection(QJsonObject record) { return call("POST", u"/oauth/imap/test"_s, record); }
Api::Task Api::getCalendarIntegrations() { return fetch(u"/calendar/integrations"_s); }

} // namespace velko
