/*
 * Two screen controllers fetch lists from the Api and give them to QML as variant maps.
 * KnowledgeActivityController shows how much each document was used, and ResolvedController shows
 * e-mails answered with knowledge tools, filtered by tool and status. Each load starts a coroutine
 * run() stamped with a freshly incremented m_number. Its answer is applied only if the controller
 * still exists and no later load or forget() has bumped the number. Every state change goes out
 * through the single changed() signal, so QML rereads all properties together.
 */
#include "knowledgeactivity.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include <algorithm>

#include "api.h"
#include "i18n/dictionaries.h"
#include "i18n/locales.h"
#include "router.h"
#include "storage/cachestorage.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_LOGGING_CATEGORY(lcKnowledge)

namespace velko {

namespace {

// The last successful documents array is stored under this key and read back when nothing is shown
// yet.
const QString kDocumentsKey = u"knowledge:documents"_s;

// Formats only the date part, in local time, with the language's locale: day, short month name and
// four-digit year.
QString dayText(const QDateTime &time, const QString &language)
{
    return i18n::locale(language).toString(time.toLocalTime().date(), u"d MMM yyyy"_s);
}

} // namespace

KnowledgeActivityController::KnowledgeActivityController(Api *api, CacheStorage *cache, Router *router,
                                                         std::function<QString()> language, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_cache(cache)
    , m_router(router)
    , m_language(std::move(language))
{
}

void KnowledgeActivityController::setSort(const QString &sort)
{
    // Any value but "recent", including an empty one, falls back to "most", so m_sort holds one of
    // two orders; choosing the current order again emits nothing.
    const QString chosen = sort == "recent"_L1 ? sort : u"most"_s;
    if (chosen == m_sort)
        return;
    m_sort = chosen;
    Q_EMIT changed();
}

QVariantList KnowledgeActivityController::rows() const
{
    // Without a language callback the rows are formatted for "da".
    const QString language = m_language ? m_language() : u"da"_s;
    QVariantList out;
    // Rows are rebuilt on each read in the chosen order; a document with an invalid createdAt gets
    // an empty "created" text.
    for (const knowledge::Document &d : knowledge::sortedForActivity(m_documents, m_sort))
        out.append(QVariantMap{{u"id"_s, d.id},
                               {u"name"_s, d.filename},
                               {u"type"_s, d.fileType.toUpper()},
                               {u"chunks"_s, d.chunkCount},
                               {u"created"_s, d.createdAt.isValid() ? dayText(d.createdAt, language) : QString()},
                               {u"uses"_s, d.usageCount}});
    return out;
}

int KnowledgeActivityController::useCount() const
{
    // Usage counts of 3, 0 and 5 give a sum of 8, while activeCount for the same list gives 2.
    int sum = 0;
    for (const knowledge::Document &d : m_documents)
        sum += d.usageCount;
    return sum;
}

int KnowledgeActivityController::activeCount() const
{
    return int(std::count_if(m_documents.cbegin(), m_documents.cend(), [](const auto &d) { return d.usageCount > 0; }));
}

void KnowledgeActivityController::take(const QJsonArray &records)
{
    // Replaces the whole list; a record whose parsed document has an empty id is dropped.
    m_documents.clear();
    for (const QJsonValue &value : records)
        if (knowledge::Document d = knowledge::documentFrom(value.toObject()); !d.id.isEmpty())
            m_documents.append(std::move(d));
}

void KnowledgeActivityController::load()
{
    // The cache is read only while nothing is shown, so a reload never replaces current rows with
    // the cached copy; changed() fires even when the cache is empty.
    if (m_documents.isEmpty() && m_cache) {
        if (const auto cached = m_cache->getSync(kDocumentsKey))
            take(cached->toArray());
        Q_EMIT changed();
    }
    // Incrementing first makes this run the newest, so an earlier run still waiting on the network
    // sees a different number and drops its answer.
    QCoro::connect(run(++m_number), this, [] {});
}

void KnowledgeActivityController::forget()
{
    // Bumping the number makes a run in flight return without refilling the cleared list or
    // writing the cache.
    ++m_number;
    m_documents.clear();
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> KnowledgeActivityController::run(quint64 number)
{
    // The guard is checked after the await, because the controller may be destroyed while the
    // request is pending.
    const QPointer<KnowledgeActivityController> self(this);
    m_loading = true;
    Q_EMIT changed();
    const ApiResult answer = co_await m_api->getKnowledgeDocuments();
    // A dead object or a newer load or forget() discards this answer, and m_loading stays as that
    // newer call set it.
    if (!self || number != m_number)
        co_return;
    m_loading = false;
    // Only a successful answer replaces the list and the cache; on failure the earlier rows stay
    // and the error is only logged.
    if (answer.ok) {
        take(answer.data.toArray());
        if (m_cache)
            m_cache->set(kDocumentsKey, answer.data.toArray());
    } else {
        qCInfo(lcKnowledge).noquote() << "[Knowledge] activity not loaded:" << answer.error;
    }
    Q_EMIT changed();
}

void KnowledgeActivityController::open(const QString &id)
{
    // The id is percent-encoded so characters such as & or # can't break the query, e.g. "a&b"
    // becomes "a%26b".
    if (m_router)
        m_router->navigate(u"/knowledge?doc="_s + QString::fromUtf8(QUrl::toPercentEncoding(id)));
}

void KnowledgeActivityController::goToKnowledge()
{
    if (m_router)
        m_router->navigate(u"/knowledge"_s);
}

// ---- Resolved ----------------------------------------------------------------------------

ResolvedController::ResolvedController(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

ResolvedController::~ResolvedController()
{
    // Marks any run still pending as stale.
    ++m_number;
}

void ResolvedController::setTool(const QString &tool)
{
    // An unchanged tool returns without reloading; a new one emits changed() and starts a fresh
    // load.
    const QString chosen = knowledge::resolvedFilter(tool);
    if (chosen == m_tool)
        return;
    m_tool = chosen;
    Q_EMIT changed();
    load();
}

void ResolvedController::setStatus(const QString &status)
{
    // Only "sent" and "draft" are kept; anything else means "all". The status is sent to the
    // server in run() and is also filtered locally by shownRows.
    const QString chosen = status == "sent"_L1 || status == "draft"_L1 ? status : u"all"_s;
    if (chosen == m_status)
        return;
    m_status = chosen;
    Q_EMIT changed();
    load();
}

QList<QJsonObject> ResolvedController::shownRows(const QJsonArray &emails, const QString &status)
{
    QList<QJsonObject> out;
    // Repeated drafts are collapsed first, then rows whose draft_status differs are dropped; "all"
    // keeps every remaining row.
    for (const QJsonObject &row : knowledge::withoutRepeatedDrafts(emails))
        if (status == "all"_L1 || row.value("draft_status"_L1).toString() == status)
            out.append(row);
    return out;
}

QVariantList ResolvedController::rows() const
{
    const QString language = m_deps.language ? m_deps.language() : u"da"_s;
    const QLocale locale = i18n::locale(language);
    QVariantList out;
    // "row" is the index into m_rows, which open() takes back.
    for (int i = 0; i < m_rows.size(); ++i) {
        const QJsonObject &r = m_rows.at(i);
        // "faq" is true when the tool flag is set or a faq object came with the row, even if the
        // flag is false.
        const QJsonObject faq = r.value("faq"_L1).toObject();
        // A non-numeric score becomes -1, so "no score" can be told apart from 0; numbers are
        // clamped to 0..1, so 1.3 becomes 1.0.
        const QJsonValue confidence = r.value("confidence_score"_L1);
        // If resolved_at does not parse as ISO with milliseconds, the shown time is empty.
        const QDateTime resolved = QDateTime::fromString(r.value("resolved_at"_L1).toString(), Qt::ISODateWithMs);
        out.append(QVariantMap{
            {u"row"_s, i},
            {u"emailId"_s, knowledge::idOf(r.value("email_id"_L1))},
            {u"draftId"_s, knowledge::idOf(r.value("draft_id"_L1))},
            {u"status"_s, r.value("draft_status"_L1).toString()},
            {u"subject"_s, r.value("subject"_L1).toString()},
            {u"from"_s, r.value("from_email"_L1).toString()},
            {u"faq"_s, r.value("faq_tool_used"_L1).toBool() || !faq.isEmpty()},
            {u"faqQuestion"_s, faq.value("question"_L1).toString()},
            {u"knowledge"_s, r.value("knowledge_tool_used"_L1).toBool()},
            {u"website"_s, r.value("website_tool_used"_L1).toBool()},
            {u"confidence"_s, confidence.isDouble() ? std::clamp(confidence.toDouble(), 0.0, 1.0) : -1.0},
            {u"resolvedAt"_s, resolved.isValid() ? locale.toString(resolved.toLocalTime(), u"d MMM yyyy, HH:mm"_s) : QString()}});
    }
    return out;
}

void ResolvedController::enter()
{
    // The tool comes from the address's "filter" query; without a router the earlier tool stays,
    // but the status is always reset.
    if (m_deps.router)
        m_tool = knowledge::resolvedFilter(m_deps.router->queryValue(u"filter"_s));
    m_status = u"all"_s;
    Q_EMIT changed();
    load();
}

void ResolvedController::load()
{
    QCoro::connect(run(++m_number), this, [] {});
}

void ResolvedController::forget()
{
    ++m_number;
    m_rows.clear();
    m_total = 0;
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> ResolvedController::run(quint64 number)
{
    const QPointer<ResolvedController> self(this);
    m_loading = true;
    Q_EMIT changed();
    Api::FaqResolvedOptions options;
    // A fixed window of the last 30 days and at most 100 e-mails; a filter set to "all" is left
    // out of the request.
    options.days = 30;
    options.limit = 100;
    if (m_status != "all"_L1)
        options.status = m_status;
    if (m_tool != "all"_L1)
        options.toolType = m_tool;
    const ApiResult answer = co_await m_deps.api->getFAQResolvedEmails(options);
    if (!self || number != m_number)
        co_return;
    m_loading = false;
    if (answer.ok) {
        const QJsonObject a = answer.data.toObject();
        m_rows = shownRows(a.value("emails"_L1).toArray(), m_status);
        // If the answer has no numeric total, the count of shown rows is used.
        m_total = a.value("total"_L1).toInt(int(m_rows.size()));
        m_error.clear();
    } else {
        // What is shown stays.
        m_error = answer.error;
    }
    Q_EMIT changed();
}

void ResolvedController::open(int row)
{
    // An index outside the current rows, e.g. one read before the list was replaced, is ignored.
    if (row < 0 || row >= m_rows.size())
        return;
    const QJsonObject r = m_rows.at(row);
    const QString draft = knowledge::idOf(r.value("draft_id"_L1)).trimmed();
    // Only a "draft" row with a non-blank draft id goes through the draft fetch; every other row
    // opens its e-mail in the inbox directly.
    if (r.value("draft_status"_L1).toString() == "draft"_L1 && !draft.isEmpty()) {
        QCoro::connect(openDraft(r), this, [] {});
        return;
    }
    if (m_deps.router)
        m_deps.router->navigate(u"/inbox/"_s + knowledge::idOf(r.value("email_id"_L1)));
}

QCoro::Task<> ResolvedController::openDraft(QJsonObject row)
{
    const QPointer<ResolvedController> self(this);
    // row is held by value, so it stays valid across the await even if m_rows is replaced.
    const ApiResult answer = co_await m_deps.api->getDraft(knowledge::idOf(row.value("draft_id"_L1)));
    if (!self)
        co_return;
    QString email = knowledge::idOf(row.value("email_id"_L1));
    // A failed or non-object answer shows a warning but still navigates when the row has an e-mail
    // id.
    if (!answer.ok || !answer.data.isObject()) {
        const QString language = m_deps.language ? m_deps.language() : u"da"_s;
        if (m_deps.toasts)
            m_deps.toasts->warning(i18n::text(u"knowledge"_s, u"resolved.draftMissing"_s, language),
                                   i18n::text(u"knowledge"_s, u"resolved.draftMissingHint"_s, language));
    } else if (email.isEmpty()) {
        // The draft's incoming_email_id is used only when the draft loaded and the row had no
        // e-mail id.
        email = knowledge::idOf(answer.data.toObject().value("incoming_email_id"_L1));
    }
    // The draft shows with its e-mail, where the reply panel reviews it.
    if (m_deps.router && !email.isEmpty())
        m_deps.router->navigate(u"/inbox/"_s + email);
}

void ResolvedController::back()
{
    if (!m_deps.router)
        return;
    // With no history to return to, the dashboard opens instead.
    if (m_deps.router->canGoBack())
        m_deps.router->back();
    else
        m_deps.router->navigate(u"/dashboard"_s);
}

} // namespace velko
