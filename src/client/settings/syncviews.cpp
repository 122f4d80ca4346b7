/*
 * Turns the synchronisation's state into QVariantMaps that QML shows: the banner from a snapshot,
 * the summary card from the latest completed synchronisation, and the progress dialog from a
 * progress record. Every text comes from the "sync" dictionary in the requested language, and
 * counts go through i18n::formatInteger before placeholders are filled. Counts are read with
 * countOf, so a missing or malformed field shows as 0; isNumber is used where a present 0 must be
 * told apart from a missing value. The functions hold no state, so each call depends only on its
 * arguments and the dictionaries.
 */
#include "syncviews.h"

#include <algorithm>

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QVariantList>

#include "i18n/dictionaries.h"
#include "i18n/locales.h"
#include "integrationlist.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::sync {

namespace {

// Looks the key up in the "sync" section of the dictionaries for the given language.
QString text(const char *key, QStringView language)
{
    return i18n::text(u"sync"_s, QString::fromLatin1(key), language);
}

// The text of the key with its placeholders replaced by the given values.
QString filled(const char *key, QStringView language, const QHash<QString, QString> &values)
{
    return i18n::fillPlaceholders(text(key, language), values);
}

// The first count that is given (not absent, not 0), else 0.
int firstCount(const QJsonObject &record, QLatin1StringView first, QLatin1StringView second)
{
    // A present 0 counts like a missing field: created 0 and found 12 give 12.
    const int preferred = countOf(record.value(first));
    return preferred != 0 ? preferred : countOf(record.value(second));
}

// Unlike countOf, this tells a present number from a missing one: 0 and "12" are numbers, while
// "", "abc" and null are not.
bool isNumber(const QJsonValue &value)
{
    if (value.isDouble())
        return true;
    bool ok = false;
    if (value.isString())
        value.toString().trimmed().toDouble(&ok);
    return ok;
}

QString number(int value, QStringView language)
{
    return i18n::formatInteger(value, language);
}

// Day, short month, hours and minutes as the language writes them.
QString completionTime(const QJsonValue &value, QStringView language)
{
    // Empty when no ISO date and time can be taken from the value; otherwise the time is shown in
    // local time.
    const QString iso = integrations::isoDateTime(value);
    if (iso.isEmpty())
        return {};
    const QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs).toLocalTime();
    // Danish, Norwegian and German put a dot after the day ("d. MMM HH:mm"); every other language
    // uses "d MMM HH:mm" with the locale's month names.
    const bool dotted = language == u"da" || language == u"no" || language == u"de";
    return i18n::locale(language).toString(time, dotted ? u"d. MMM HH:mm"_s : u"d MMM HH:mm"_s);
}

} // namespace

QVariantMap BannerView::toMap() const
{
    return {{u"completed"_s, completed}, {u"outcome"_s, outcome}, {u"subPhase"_s, subPhase},
            {u"emails"_s, emails},       {u"customers"_s, customers}, {u"deals"_s, deals},
            {u"title"_s, title},         {u"text"_s, text}};
}

// The completed branch applies only while nothing is syncing and a completion is known; every
// other case shows progress, even when no synchronisation is active.
BannerView bannerView(const SyncSnapshot &snapshot, QStringView language, bool emailMode)
{
    BannerView view;
    // The lambda reads view when it is called, so it has to run after the counts below are filled.
    const auto counts = [&view, language] {
        return QHash<QString, QString>{{u"emails"_s, number(view.emails, language)},
                                       {u"customers"_s, number(view.customers, language)},
                                       {u"deals"_s, number(view.deals, language)}};
    };
    if (!snapshot.isSyncing() && snapshot.latestCompletedSync) {
        const QJsonObject &latest = *snapshot.latestCompletedSync;
        view.completed = true;
        view.emails = firstCount(latest, "emails_created_new"_L1, "emails_analyzed"_L1);
        view.customers = firstCount(latest, "customers_created_new"_L1, "customers_found"_L1);
        view.deals = firstCount(latest, "deals_created_new"_L1, "deals_found"_L1);
        // A created tone profile wins over the insufficient flag; with neither, the outcome is a
        // failure.
        if (latest.value("tone_profile_created"_L1).toBool())
            view.outcome = u"completed_success"_s;
        else if (latest.value("insufficient_emails_for_tone_profile"_L1).toBool())
            view.outcome = u"completed_insufficient"_s;
        else
            view.outcome = u"completed_failed"_s;
        view.title = text("bannerCompleteTitle", language);
        if (view.outcome == "completed_success"_L1)
            view.text = filled(emailMode ? "bannerSuccessEmail" : "bannerSuccessFull", language, counts());
        else if (view.outcome == "completed_insufficient"_L1)
            view.text = filled("bannerInsufficient", language, counts());
        else
            view.text = filled("bannerFailed", language, counts());
        return view;
    }
    // Without an active synchronisation the default ActiveSync is used: zero counts and an empty
    // status, which falls through to the analyzing texts.
    const ActiveSync active = snapshot.activeSync.value_or(ActiveSync());
    view.emails = active.emails;
    view.customers = active.customers;
    view.deals = active.deals;
    // The relationship phase is tested first; the style phase needs the status "processing", at
    // least one email and no tone profile yet, as with 40 emails in "processing".
    if (active.status == "analyzing_relationships"_L1) {
        view.subPhase = u"analyzing_relationships"_s;
        view.title = text("bannerRelationshipsTitle", language);
        view.text = text("bannerRelationshipsText", language);
    } else if (active.emails > 0 && !active.toneProfileCreated && active.status == "processing"_L1) {
        view.subPhase = u"creating_style"_s;
        view.title = text("bannerStyleTitle", language);
        view.text = text("bannerStyleText", language);
    } else {
        view.subPhase = u"analyzing"_s;
        view.title = text("bannerAnalyzingTitle", language);
        view.text = filled(emailMode ? "bannerAnalyzingEmail" : "bannerAnalyzingFull", language, counts());
    }
    return view;
}

// Falls back to the Danish label and then to the id itself, so an id unknown in both, such as
// "retail", is shown as "retail".
QString industryLabel(const QString &id, QStringView language)
{
    if (id.isEmpty())
        return {};
    const auto label = i18n::DictionarySet::builtIn().find(u"industries"_s, id, language);
    if (label)
        return *label;
    return i18n::DictionarySet::builtIn().find(u"industries"_s, id, u"da").value_or(id);
}

QVariantMap summaryView(const QJsonObject &latest, QStringView language)
{
    QVariantMap view;
    const bool toneCreated = latest.value("tone_profile_created"_L1).toBool();
    const bool insufficient = latest.value("insufficient_emails_for_tone_profile"_L1).toBool();
    view.insert(u"id"_s, idText(latest.value("id"_L1)));
    // A created tone profile gives summaryAllSet, else the insufficient flag gives
    // summarySetupDone, else summarySyncComplete.
    view.insert(u"title"_s, text(toneCreated ? "summaryAllSet" : insufficient ? "summarySetupDone" : "summarySyncComplete",
                                 language));
    // The insufficient subtitle only applies when no tone profile was created, in line with the
    // title above.
    view.insert(u"subtitle"_s, text(insufficient && !toneCreated ? "summarySubtitleInsufficient" : "summarySubtitle",
                                    language));

    struct TileSource
    {
        const char *kind;
        const char *label;
        QLatin1StringView created;
        QLatin1StringView total;
    };
    const TileSource sources[] = {
        {"emails", "tileEmails", "emails_created_new"_L1, "emails_analyzed"_L1},
        {"customers", "tileCustomers", "customers_created_new"_L1, "customers_found"_L1},
        {"deals", "tileDeals", "deals_created_new"_L1, "deals_found"_L1},
        {"tasks", "tileTasks", "tasks_created_new"_L1, "tasks_extracted"_L1},
    };
    QVariantList tiles;
    // Each tile shows the created count when the service sent one, else the total. Example:
    // created 0 and total 25 show "0" with the inTotal text for 25; a missing created count shows
    // 25 with no extra text.
    for (const TileSource &source : sources) {
        const int total = countOf(latest.value(source.total));
        const bool createdKnown = isNumber(latest.value(source.created));
        const int created = countOf(latest.value(source.created));
        const bool showTotal = createdKnown && created == 0 && total > 0;
        // Every tile except the emails one is marked reviewable.
        tiles.append(QVariantMap{
            {u"kind"_s, QString::fromLatin1(source.kind)},
            {u"label"_s, text(source.label, language)},
            {u"value"_s, number(createdKnown ? created : total, language)},
            {u"totalText"_s, showTotal ? filled("inTotal", language, {{u"count"_s, number(total, language)}}) : QString()},
            {u"reviewable"_s, qstrcmp(source.kind, "emails") != 0},
        });
    }
    view.insert(u"tiles"_s, tiles);

    const QString detected = latest.value("industry_category_detected"_L1).toString();
    const QString current = latest.value("industry_category_current"_L1).toString();
    const QString previous = latest.value("industry_category_previous"_L1).toString();
    // The detected industry is shown in preference to the current one.
    const QString shown = !detected.isEmpty() ? detected : current;
    // No industry gives industryUnknown; a detected industry that differs from the previous one
    // gives industryNew, so detected "it" after "retail" is new and "it" after "it" is just its
    // label.
    QString industryText;
    if (shown.isEmpty())
        industryText = text("industryUnknown", language);
    else if (!detected.isEmpty() && detected != previous)
        industryText = filled("industryNew", language, {{u"industry"_s, industryLabel(detected, language)}});
    else
        industryText = industryLabel(shown, language);
    view.insert(u"industryText"_s, industryText);
    view.insert(u"industryKnown"_s, !shown.isEmpty());
    // The value prefers the current industry, the reverse of the shown text's order.
    view.insert(u"industryValue"_s, !current.isEmpty() ? current : detected);

    // Any relationship count of 0 or below, or a missing one, gives the noRelationships text.
    const int relationships = countOf(latest.value("relationships_analyzed"_L1));
    view.insert(u"relationshipsText"_s, relationships > 0
                                            ? filled("relationships", language, {{u"count"_s, number(relationships, language)}})
                                            : text("noRelationships", language));

    const QString profileId = idText(latest.value("tone_profile_id"_L1));
    view.insert(u"styleCreated"_s, toneCreated);
    view.insert(u"styleText"_s, text(toneCreated ? "styleCreated" : "styleMissing", language));
    // The route points at the profile itself only when one was created and its id is known;
    // otherwise it is the list of profiles.
    view.insert(u"styleTarget"_s, toneCreated && !profileId.isEmpty() ? u"/tone-profiles/"_s + profileId : u"/tone-profiles"_s);

    // The time and the address are each optional; when both are present they are joined with one
    // space, and with neither the footer is empty.
    QString footer;
    const QString time = completionTime(latest.value("sync_completed_at"_L1), language);
    if (!time.isEmpty())
        footer = filled("syncedAt", language, {{u"time"_s, time}});
    const QString email = latest.value("integration_email"_L1).toString();
    if (!email.isEmpty())
        footer += (footer.isEmpty() ? QString() : u" "_s) + filled("syncedVia", language, {{u"email"_s, email}});
    view.insert(u"footer"_s, footer);
    return view;
}

// ---- Progress dialog --------------------------------------------------------------------------

QString displayPhase(const std::optional<QJsonObject> &progress)
{
    // A missing progress record or an unknown phase both show as queued.
    static const QStringList known{u"queued"_s,     u"connecting"_s,   u"syncing_emails"_s, u"counting"_s,
                                   u"processing"_s, u"tone_profile"_s, u"completed"_s,      u"failed"_s};
    const QString phase = progress ? progress->value("phase"_L1).toString() : QString();
    return known.contains(phase) ? phase : u"queued"_s;
}

// queued and connecting give step 0; completed gives 5, past the last of the four steps. failed is
// handled by stepState before this is used.
int stepIndex(const QString &phase)
{
    if (phase == "syncing_emails"_L1)
        return 1;
    if (phase == "counting"_L1 || phase == "processing"_L1)
        return 2;
    if (phase == "tone_profile"_L1)
        return 3;
    if (phase == "completed"_L1)
        return 5;
    return 0;
}

// Failed marks steps 0 and 1 complete and 2 and 3 as errors. For "counting" the index is 2: steps
// 0 and 1 complete, 2 active, 3 pending.
QString stepState(int step, const QString &phase)
{
    if (phase == "failed"_L1)
        return step < 2 ? u"complete"_s : u"error"_s;
    if (phase == "completed"_L1)
        return u"complete"_s;
    const int index = stepIndex(phase);
    if (step < index)
        return u"complete"_s;
    return step == index ? u"active"_s : u"pending"_s;
}

// A failed following (followFailed) forces the failed phase whatever the progress record says.
QVariantMap progressView(const ProgressInput &input, QStringView language)
{
    static const QHash<QString, const char *> phaseKeys{
        {u"queued"_s, "phaseQueued"},         {u"connecting"_s, "phaseConnecting"},
        {u"syncing_emails"_s, "phaseSyncingEmails"}, {u"counting"_s, "phaseCounting"},
        {u"processing"_s, "phaseProcessing"}, {u"tone_profile"_s, "phaseToneProfile"},
        {u"completed"_s, "phaseCompleted"},   {u"failed"_s, "phaseFailed"},
    };
    // A missing record becomes an empty object, so every field below reads as absent.
    const QJsonObject progress = input.progress.value_or(QJsonObject());
    const QString phase = input.followFailed ? u"failed"_s : displayPhase(input.progress);
    const bool completed = phase == "completed"_L1;
    const bool failed = phase == "failed"_L1;
    const bool finished = completed || failed;

    QVariantMap view;
    view.insert(u"phase"_s, phase);
    view.insert(u"state"_s, completed ? u"completed"_s : failed ? u"failed"_s : u"running"_s);
    // The phase here is always one of the eight known phases, each of which has a key.
    view.insert(u"phaseText"_s, text(phaseKeys.value(phase), language));
    view.insert(u"finished"_s, finished);
    view.insert(u"showBackgroundHint"_s, !finished);
    // The hint appears only while still queued and after waiting at least StillWaitingSeconds.
    view.insert(u"showStillWaiting"_s, !finished && phase == "queued"_L1 && input.queuedSeconds >= StillWaitingSeconds);
    view.insert(u"stillWaitingText"_s, text("stillWaiting", language));
    view.insert(u"backgroundHintText"_s, text("backgroundHint", language));

    // A following that gave up knows nothing of the steps; the error says it all.
    view.insert(u"showSteps"_s, !input.followFailed);
    const bool toneCreated = progress.value("tone_profile_created"_L1).toBool();
    QString daysLine;
    // The day line appears only when days is a number or numeric text.
    if (isNumber(progress.value("days"_L1)))
        daysLine = filled("daysSynced", language, {{u"days"_s, number(countOf(progress.value("days"_L1)), language)}});
    // The service's current step is shown only under the processing step, while counting or
    // processing.
    const QString currentStep = (phase == "counting"_L1 || phase == "processing"_L1)
                                    ? progress.value("current_step"_L1).toString()
                                    : QString();
    const struct
    {
        const char *title;
        QString subtitle;
    } steps[] = {
        {"stepConnecting", QString()},
        {"stepFetching", daysLine},
        {"stepProcessing", currentStep},
        {"stepToneProfile", toneCreated ? text("toneProfileGenerated", language) : QString()},
    };
    QVariantList stepList;
    // Four steps, matching the steps array and stepState's indexes 0 to 3.
    for (int i = 0; i < 4; ++i)
        stepList.append(QVariantMap{{u"title"_s, text(steps[i].title, language)},
                                    {u"subtitle"_s, steps[i].subtitle},
                                    {u"state"_s, stepState(i, phase)}});
    view.insert(u"steps"_s, stepList);

    const double percent = progress.value("progress_percent"_L1).toDouble();
    // A missing value gives 0, and 130 is shown as 100 and -5 as 0.
    view.insert(u"percent"_s, std::clamp(percent, 0.0, 100.0));

    const struct
    {
        const char *label;
        QLatin1StringView field;
    } counts[] = {
        {"countEmails", "emails_found"_L1},
        {"countCustomers", "customers_found"_L1},
        {"countDeals", "deals_found"_L1},
        {"countTasks", "tasks_extracted"_L1},
    };
    QVariantList live;
    QVariantList all;
    // The live list leaves out counts of 0, while the completed list keeps all four.
    for (const auto &count : counts) {
        const int value = countOf(progress.value(count.field));
        const QVariantMap entry{{u"label"_s, text(count.label, language)}, {u"value"_s, number(value, language)}};
        all.append(entry);
        if (value > 0)
            live.append(entry);
    }
    view.insert(u"liveCounts"_s, live);
    view.insert(u"completedCounts"_s, all);
    // The tone profile line is shown only after completion, and only when a profile was created.
    view.insert(u"toneLine"_s, completed && toneCreated ? text("toneProfileGenerated", language) : QString());
    view.insert(u"completedText"_s, text("allUpdated", language));

    // The following's own error comes first, then the record's error; a failure with no text at
    // all gets the generic phaseFailed text.
    QString error;
    if (input.followFailed)
        error = input.error;
    else if (failed)
        error = progress.value("error"_L1).toString();
    if (failed && error.isEmpty())
        error = text("phaseFailed", language);
    view.insert(u"errorText"_s, error);
    return view;
}

} // namespace velko::sync
