// Tasks, suggestions, customers, deals, calendar and bookings.

#include "api.h"
#include "apipath.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

using api::path;
using api::Query;

namespace {

// Returns true for empty and whitespace-only text. For example, "  " is blank while " a " is not.
bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// The failure returned by the deal methods that cannot run without an id.
ApiResult dealIdRequired()
{
    return ApiResult::fail(u"Deal ID er påkrævet"_s);
}

// Wraps an already known ApiResult in a task, so non-coroutine methods can return early with the
// same type as fetch and call without sending a request.
QCoro::Task<ApiResult> ready(ApiResult result)
{
    co_return result;
}

} // namespace

// ---- Tasks and suggestions ----------------------------------------------------------------

Api::Task Api::getAllTasks(TaskListOptions options)
{
    // Five filters go through add, while include_archived uses flag.
    return fetch(Query()
                     .add(u"status", options.status)
                     .add(u"priority", options.priority)
                     .add(u"category", options.category)
                     .add(u"tag", options.tag)
                     .add(u"sort_by", options.sortBy)
                     .flag(u"include_archived", options.includeArchived)
                     .appendTo(u"/tasks"_s));
}

Api::Task Api::getTasks(QString emailId)
{
    // A blank email id returns success with {"tasks": []} at once, so no request is sent.
    if (isBlank(emailId))
        return ready(ApiResult::success(QJsonObject{{u"tasks"_s, QJsonArray()}}));
    return fetch(path(u"/emails/{}/tasks", {emailId}));
}

Api::Task Api::createTask(QJsonObject record) { return call("POST", u"/tasks"_s, record); }
Api::Task Api::updateTask(QString id, QJsonObject record) { return call("PATCH", path(u"/tasks/{}", {id}), record); }
Api::Task Api::deleteTask(QString id) { return call("DELETE", path(u"/tasks/{}", {id})); }
Api::Task Api::completeAllTasks() { return call("POST", u"/tasks/complete-all"_s); }
// The caller's task array is posted back wrapped as {"tasks": [...]}.
Api::Task Api::undoCompleteAllTasks(QJsonArray tasks)
{
    return call("POST", u"/tasks/undo-complete-all"_s, QJsonObject{{u"tasks"_s, tasks}});
}
Api::Task Api::extractTasks(QString emailId)
{
    return call("POST", u"/tasks/extract"_s, QJsonObject{{u"email_id"_s, emailId}});
}
Api::Task Api::getSuggestedTasks(QString emailId) { return fetch(path(u"/emails/{}/suggested-tasks", {emailId})); }
// Accepting or rejecting one suggestion names both the email and the task in the path. The
// accept-all and reject-all variants name only the email.
Api::Task Api::acceptSuggestedTask(QString emailId, QString taskId)
{
    return call("POST", path(u"/emails/{}/suggested-tasks/{}/accept", {emailId, taskId}));
}
Api::Task Api::rejectSuggestedTask(QString emailId, QString taskId)
{
    return call("POST", path(u"/emails/{}/suggested-tasks/{}/reject", {emailId, taskId}));
}
Api::Task Api::acceptAllSuggestedTasks(QString emailId)
{
    return call("POST", path(u"/emails/{}/suggested-tasks/accept-all", {emailId}));
}
Api::Task Api::rejectAllSuggestedTasks(QString emailId)
{
    return call("POST", path(u"/emails/{}/suggested-tasks/reject-all", {emailId}));
}
Api::Task Api::getSuggestedBookings(QString emailId) { return fetch(path(u"/emails/{}/suggested-bookings", {emailId})); }
// Suggested bookings are accepted or rejected by booking id alone, with no email in the path.
Api::Task Api::acceptSuggestedBooking(QString id) { return call("POST", path(u"/bookings/{}/accept", {id})); }
Api::Task Api::rejectSuggestedBooking(QString id) { return call("POST", path(u"/bookings/{}/reject", {id})); }
Api::Task Api::getTaskExtractionSettings() { return fetch(u"/task-extraction/settings"_s); }
Api::Task Api::updateTaskExtractionSettings(QJsonObject record)
{
    return call("PUT", u"/task-extraction/settings"_s, record);
}
Api::Task Api::getTaskExtractionRules() { return fetch(u"/task-extraction/rules"_s); }
Api::Task Api::createTaskExtractionRule(QJsonObject record) { return call("POST", u"/task-extraction/rules"_s, record); }
Api::Task Api::updateTaskExtractionRule(QString id, QJsonObject record)
{
    return call("PUT", path(u"/task-extraction/rules/{}", {id}), record);
}
Api::Task Api::deleteTaskExtractionRule(QString id) { return call("DELETE", path(u"/task-extraction/rules/{}", {id})); }

// ---- Customers ------------------------------------------------------------------------------

Api::Task Api::getCustomers(std::optional<QString> search, std::optional<QString> company)
{
    // search and company are both optional filters on the customer list.
    return fetch(Query().add(u"search", search).add(u"company", company).appendTo(u"/customers"_s));
}
Api::Task Api::getCustomer(QString id) { return fetch(path(u"/customers/{}", {id})); }
Api::Task Api::createCustomer(QJsonObject record) { return call("POST", u"/customers"_s, record); }
Api::Task Api::updateCustomer(QString id, QJsonObject record) { return call("PUT", path(u"/customers/{}", {id}), record); }
Api::Task Api::setCustomerOrganization(QString id, QJsonValue organizationId)
{
    // organizationId is a QJsonValue, so the caller picks the JSON value sent under
    // organization_id.
    return call("PUT", path(u"/customers/{}/organization", {id}), QJsonObject{{u"organization_id"_s, organizationId}});
}

Api::Task Api::getCustomerByEmail(QString email)
{
    // Uses the general customer search with the email as the search term, then filters the results
    // again below.
    const QString address = Query().add(u"search", email).appendTo(u"/customers"_s);
    const ApiResult result = co_await fetch(address);
    // A failed request is returned as success with default data, the same as when no customer
    // matches.
    if (!result.ok)
        co_return ApiResult::success();
    // The list comes bare or wrapped, depending on the service version.
    QJsonArray customers = result.data.toArray();
    // toArray on an object gives an empty array, so the wrapped {"customers": [...]} form is read
    // here instead.
    if (result.data.isObject())
        customers = result.data.toObject().value("customers"_L1).toArray();
    for (const QJsonValue &entry : std::as_const(customers)) {
        const QJsonObject customer = entry.toObject();
        if (customer.value("email"_L1).toString().compare(email, Qt::CaseInsensitive) != 0)
            continue;
        // Keeps five fields. A field the customer lacks reads as Undefined, and
        // QJsonObject::insert removes the key for Undefined, so it is left out.
        QJsonObject reduced;
        for (const QLatin1StringView field : {"id"_L1, "email"_L1, "name"_L1, "company"_L1, "notes"_L1})
            reduced.insert(field, customer.value(field));
        co_return ApiResult::success(reduced);
    }
    co_return ApiResult::success();
}

// The email address itself is placed in the path.
Api::Task Api::getContactRelationship(QString email) { return fetch(path(u"/relationships/{}", {email}), true); }
Api::Task Api::getCustomerOrganizations(std::optional<QString> search)
{
    return fetch(Query().add(u"search", search).appendTo(u"/customer-organizations"_s));
}
Api::Task Api::getCustomerOrganization(QString id) { return fetch(path(u"/customer-organizations/{}", {id})); }
Api::Task Api::createCustomerOrganization(QJsonObject record)
{
    return call("POST", u"/customer-organizations"_s, record);
}
Api::Task Api::updateCustomerOrganization(QString id, QJsonObject record)
{
    return call("PUT", path(u"/customer-organizations/{}", {id}), record);
}

// ---- Deals ----------------------------------------------------------------------------------

Api::Task Api::getDeals(std::optional<QString> customerId, std::optional<QString> stage, std::optional<QString> priority,
                        std::optional<QString> search)
{
    // All four filters are optional std::optional values.
    return fetch(Query()
                     .add(u"customer_id", customerId)
                     .add(u"stage", stage)
                     .add(u"priority", priority)
                     .add(u"search", search)
                     .appendTo(u"/deals"_s));
}
Api::Task Api::getDealsBoard(std::optional<QString> customerId, std::optional<QString> priority, bool includeArchived)
{
    // include_archived uses flagIfSet here, while getAllTasks uses flag.
    return fetch(Query()
                     .add(u"customer_id", customerId)
                     .add(u"priority", priority)
                     .flagIfSet(u"include_archived", includeArchived)
                     .appendTo(u"/deals/board"_s));
}
Api::Task Api::createDeal(QJsonObject record) { return call("POST", u"/deals"_s, record); }
Api::Task Api::updateDeal(QString id, QJsonObject record) { return call("PATCH", path(u"/deals/{}", {id}), record); }
Api::Task Api::updateDealStage(QString id, QString stage)
{
    return call("PATCH", path(u"/deals/{}/stage", {id}), QJsonObject{{u"stage"_s, stage}});
}
Api::Task Api::deleteDeal(QString id) { return call("DELETE", path(u"/deals/{}", {id})); }
Api::Task Api::archiveDeal(QString id) { return call("POST", path(u"/deals/{}/archive", {id})); }
Api::Task Api::unarchiveDeal(QString id) { return call("POST", path(u"/deals/{}/unarchive", {id})); }
Api::Task Api::mergeDeal(QString id, QString duplicateId)
{
    // The surviving deal's id goes in the path and the other deal's id in the body as
    // duplicate_deal_id.
    return call("POST", path(u"/deals/{}/merge", {id}), QJsonObject{{u"duplicate_deal_id"_s, duplicateId}});
}
Api::Task Api::searchDealsCandidates(QString text)
{
    return fetch(Query().add(u"q", text).appendTo(u"/deals/search"_s));
}
Api::Task Api::createDealFromContact(QString customerId, QJsonObject fields)
{
    // QJsonObject::insert replaces any customer_id the caller put in fields with this argument.
    // createDealFromEmail does the same with email_id.
    fields.insert(u"customer_id"_s, customerId);
    return call("POST", u"/deals/from-contact"_s, fields);
}
Api::Task Api::createDealFromEmail(QString emailId, QJsonObject fields)
{
    fields.insert(u"email_id"_s, emailId);
    return call("POST", u"/deals/from-email"_s, fields);
}
Api::Task Api::getDealByCustomerEmail(QString email)
{
    // A blank email returns success with no data and sends no request, so lookups with nothing to
    // search for do not count as failures.
    if (isBlank(email))
        return ready(ApiResult::success());
    return fetch(path(u"/deals/by-email/{}", {email}));
}
Api::Task Api::getDealByIncomingEmailId(QString emailId)
{
    if (isBlank(emailId))
        return ready(ApiResult::success());
    return fetch(path(u"/deals/by-incoming-email/{}", {emailId}));
}
Api::Task Api::getDealEmails(QString id)
{
    // Unlike the two lookups above, a blank deal id here is a failure carrying the dealIdRequired
    // message. The same guard is repeated for the analysis, signals and analyze calls.
    if (isBlank(id))
        return ready(dealIdRequired());
    return fetch(path(u"/deals/{}/emails", {id}));
}
Api::Task Api::getDealAnalysis(QString id)
{
    if (isBlank(id))
        return ready(dealIdRequired());
    return fetch(path(u"/deals/{}/analysis", {id}), true);
}
Api::Task Api::getDealSignals(QString id, int limit)
{
    if (isBlank(id))
        return ready(dealIdRequired());
    // limit is always sent, after the blank-id check has passed.
    return fetch(Query().add(u"limit", limit).appendTo(path(u"/deals/{}/signals", {id})));
}
Api::Task Api::triggerDealAnalysis(QString id)
{
    if (isBlank(id))
        return ready(dealIdRequired());
    return call("POST", path(u"/deals/{}/analyze", {id}));
}
Api::Task Api::batchAnalyzeDeals() { return call("POST", u"/deals/batch-analyze"_s); }
Api::Task Api::triggerDealBatchReview() { return call("POST", u"/deals/batch-review"_s); }
Api::Task Api::getDealActivityFeed(std::optional<QString> since, int limit)
{
    // since is optional, and limit is always added.
    return fetch(Query().add(u"since", since).add(u"limit", limit).appendTo(u"/deals/activity-feed"_s));
}
Api::Task Api::getDealSuggestions(QString id, QString status)
{
    // status is a plain QString and is always added to the query.
    return fetch(Query().add(u"status", status).appendTo(path(u"/deals/{}/suggestions", {id})));
}
Api::Task Api::getPendingSuggestions(int limit)
{
    return fetch(Query().add(u"limit", limit).appendTo(u"/deals/suggestions/pending"_s));
}
Api::Task Api::acceptStageSuggestion(QString id) { return call("POST", path(u"/deals/suggestions/{}/accept", {id})); }
Api::Task Api::rejectStageSuggestion(QString id) { return call("POST", path(u"/deals/suggestions/{}/reject", {id})); }
Api::Task Api::getSuggestedDeals(QString emailId) { return fetch(path(u"/emails/{}/suggested-deals", {emailId})); }
Api::Task Api::getAllSuggestedDeals(int limit)
{
    return fetch(Query().add(u"limit", limit).appendTo(u"/deals/suggested/pending"_s));
}
Api::Task Api::acceptSuggestedDeal(QString id) { return call("POST", path(u"/deals/suggested/{}/accept", {id})); }
Api::Task Api::rejectSuggestedDeal(QString id) { return call("POST", path(u"/deals/suggested/{}/reject", {id})); }
Api::Task Api::getDealNotifications(std::optional<int> limit, QStringList types)
{
    // The types are joined with commas. For example, ["stage", "signal"] becomes "stage,signal".
    // An empty list leaves joined unset, like the optional limit.
    std::optional<QString> joined;
    if (!types.isEmpty())
        joined = types.join(u',');
    return fetch(Query().add(u"limit", limit).add(u"types", joined).appendTo(u"/deals/notifications"_s));
}
Api::Task Api::batchNotificationAction(QString action, QJsonArray notificationIds, std::optional<QString> notificationType)
{
    QJsonObject body{{u"action"_s, action}, {u"notification_ids"_s, notificationIds}};
    // notification_type is inserted only when given. The action and ids are always in the body.
    if (notificationType)
        body.insert(u"notification_type"_s, *notificationType);
    return call("POST", u"/deals/notifications/batch-action"_s, body);
}
Api::Task Api::dismissNotification(QString id) { return call("POST", path(u"/deals/notifications/{}/dismiss", {id})); }
Api::Task Api::getDealActivities(QString id, std::optional<QString> status)
{
    return fetch(Query().add(u"status", status).appendTo(path(u"/deals/{}/activities", {id})));
}
Api::Task Api::createDealActivity(QString id, QJsonObject record)
{
    return call("POST", path(u"/deals/{}/activities", {id}), record);
}
Api::Task Api::getTodayActivities(bool includeOverdue)
{
    // include_overdue uses flag; getUpcomingActivities also uses flag for its two booleans.
    return fetch(Query().flag(u"include_overdue", includeOverdue).appendTo(u"/activities/today"_s));
}
Api::Task Api::getUpcomingActivities(UpcomingActivityOptions options)
{
    return fetch(Query()
                     .flag(u"include_overdue", options.includeOverdue)
                     .add(u"status", options.status)
                     .flag(u"include_archived", options.includeArchived)
                     .appendTo(u"/activities/upcoming"_s));
}
Api::Task Api::getActivity(QString id) { return fetch(path(u"/activities/{}", {id})); }
Api::Task Api::updateActivity(QString id, QJsonObject record) { return call("PUT", path(u"/activities/{}", {id}), record); }
Api::Task Api::deleteActivity(QString id) { return call("DELETE", path(u"/activities/{}", {id})); }

// ---- Calendar and bookings ------------------------------------------------------------------

Api::Task Api::getCalendarStats() { return fetch(u"/calendar/stats"_s); }
Api::Task Api::getConnectedCalendars() { return fetch(u"/calendar/connected"_s); }
Api::Task Api::getCalendarEvents(QString start, QString end, std::optional<QString> providers,
                                 std::optional<QString> calendarIds)
{
    // start and end are always added; providers and calendar_ids are optional.
    return fetch(Query()
                     .add(u"start", start)
                     .add(u"end", end)
                     .add(u"providers", providers)
                     .add(u"calendar_ids", calendarIds)
                     .appendTo(u"/calendar/events"_s));
}

namespace {

// The event's fields the service reads, with the defaults of a new event filled in.
QJsonObject eventBody(const QJsonObject &event, bool creating)
{
    QJsonObject body;
    // The five basic fields are copied only when present, so an absent key stays absent, while an
    // explicit null is copied as null.
    for (const QLatin1StringView field : {"title"_L1, "start"_L1, "end"_L1, "description"_L1, "location"_L1}) {
        if (event.contains(field))
            body.insert(field, event.value(field));
    }
    // A field counts as given only when it is present and not null.
    const auto given = [&event](QLatin1StringView field) {
        const QJsonValue value = event.value(field);
        return !value.isUndefined() && !value.isNull();
    };
    // A given provider is copied. Otherwise "gmail" is used on create, and on update the key is
    // left out.
    if (given("provider"_L1))
        body.insert(u"provider"_s, event.value("provider"_L1));
    else if (creating)
        body.insert(u"provider"_s, u"gmail"_s);
    // Both create and update always send calendar_id and send_notifications, with "primary" and
    // true as defaults. For example, an update of {"title": "X"} sends title, calendar_id
    // "primary" and send_notifications true.
    body.insert(u"calendar_id"_s, given("calendar_id"_L1) ? event.value("calendar_id"_L1) : QJsonValue(u"primary"_s));
    body.insert(u"send_notifications"_s,
                given("send_notifications"_L1) ? event.value("send_notifications"_L1) : QJsonValue(true));
    // Create-only fields follow. attendees is copied if present, and all_day defaults to false.
    // For example, creating {"title": "Y"} adds provider "gmail", calendar_id "primary",
    // send_notifications true and all_day false.
    if (creating) {
        if (event.contains("attendees"_L1))
            body.insert(u"attendees"_s, event.value("attendees"_L1));
        body.insert(u"all_day"_s, given("all_day"_L1) ? event.value("all_day"_L1) : QJsonValue(false));
    }
    return body;
}

} // namespace

Api::Task Api::createCalendarEvent(QJsonObject event) { return call("POST", u"/calendar/events"_s, eventBody(event, true)); }
Api::Task Api::updateCalendarEvent(QString id, QJsonObject event)
{
    return call("PUT", path(u"/calendar/events/{}", {id}), eventBody(event, false));
}
Api::Task Api::deleteCalendarEvent(QString id, std::optional<QString> provider, QString calendarId, bool notify)
{
    // Every parameter goes in the DELETE query. calendar_id is always added and send_notifications
    // comes from flag.
    return call("DELETE", Query()
                              .add(u"provider", provider)
                              .add(u"calendar_id", calendarId)
                              .flag(u"send_notifications", notify)
                              .appendTo(path(u"/calendar/events/{}", {id})));
}
Api::Task Api::getCalendarAvailability(AvailabilityOptions options)
{
    // The slot and working-hour options are added as values, and exclude_weekends goes through
    // flag.
    return fetch(Query()
                     .add(u"start", options.start)
                     .add(u"end", options.end)
                     .add(u"slot_duration", options.slotDuration)
                     .add(u"working_hours_start", options.workingHoursStart)
                     .add(u"working_hours_end", options.workingHoursEnd)
                     .flag(u"exclude_weekends", options.excludeWeekends)
                     .appendTo(u"/calendar/availability"_s));
}
Api::Task Api::suggestMeetingTimes(MeetingTimeOptions options)
{
    // The three numbers are always sent. preferred_times is skipped only when Undefined, so a Null
    // value is sent as null.
    QJsonObject body{{u"duration_minutes"_s, options.durationMinutes},
                     {u"num_suggestions"_s, options.numSuggestions},
                     {u"days_ahead"_s, options.daysAhead}};
    if (!options.preferredTimes.isUndefined())
        body.insert(u"preferred_times"_s, options.preferredTimes);
    return call("POST", u"/calendar/suggest-times"_s, body);
}
Api::Task Api::setupCalendarSync() { return call("POST", u"/calendar/setup-sync"_s); }
Api::Task Api::getCalendarSyncStatus() { return fetch(u"/calendar/sync-status"_s); }
Api::Task Api::getBookingLinks() { return fetch(u"/booking-links"_s); }
Api::Task Api::getBookingLink(QString id) { return fetch(path(u"/booking-links/{}", {id})); }
Api::Task Api::createBookingLink(QJsonObject record) { return call("POST", u"/booking-links"_s, record); }
Api::Task Api::updateBookingLink(QString id, QJsonObject record)
{
    return call("PUT", path(u"/booking-links/{}", {id}), record);
}
Api::Task Api::deleteBookingLink(QString id) { return call("DELETE", path(u"/booking-links/{}", {id})); }
Api::Task Api::getBookingLinkAvailability(QString id) { return fetch(path(u"/booking-links/{}/availability", {id})); }
Api::Task Api::updateBookingLinkAvailability(QString id, QJsonArray days)
{
    // The days array is the body itself, not wrapped in an object.
    return call("PUT", path(u"/booking-links/{}/availability", {id}), QJsonValue(days));
}
Api::Task Api::getBookingLinkBookings(QString id, std::optional<QString> status)
{
    // status is an optional filter on one link's bookings; getBookingConfirmations applies it
    // across all of them.
    return fetch(Query().add(u"status", status).appendTo(path(u"/booking-links/{}/bookings", {id})));
}
Api::Task Api::getBookingConfirmations(std::optional<QString> status)
{
    return fetch(Query().add(u"status", status).appendTo(u"/booking-confirmations"_s));
}
Api::Task Api::getBookingConfirmation(QString id) { return fetch(path(u"/booking-confirmations/{}", {id})); }
Api::Task Api::sendBookingConfirmation(QString id)
{
    // Sending a confirmation or a reminder is a POST with no body, each to its own suffix.
    return call("POST", path(u"/booking-confirmations/{}/send-confirmation", {id}));
}
Api::Task Api::sendBookingReminder(QString id)
{
    return call("POST", path(u"/booking-confirmations/{}/send-reminder", {id}));
}
Api::Task Api::cancelBooking(QString id, QJsonValue reason)
{
    // The "reason" key is always present and carries whatever JSON value the caller passes.
    return call("POST", path(u"/booking-confirmations/{}/cancel", {id}), QJsonObject{{u"reason"_s, reason}});
}

} // namespace velko
