/*
 * Keeps the FAQ entries, documents and website sources shown to the user, along with the user's
 * organization, and carries out the edits on them. load paints from the cache when nothing has
 * loaded yet, then starts run, which fetches all three lists and writes them back through keep;
 * readOrganization is asked once until forget. Each edit either changes the lists at once or
 * waits, then hands its request to send, which undoes or applies the answer, writes the cache and
 * emits edited. m_number is the generation shared by run, send and forget, and any answer that
 * carries an older number is dropped.
 */
#include "knowledgedata.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

#include "api.h"
#include "storage/cachestorage.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcKnowledge, "velko.knowledge")

namespace velko {

namespace {
// Cache keys. keep writes and load reads under the same three keys, so renaming one loses what
// earlier starts saved.
const QString kFaqsKey = u"knowledge:faqs"_s;
const QString kDocumentsKey = u"knowledge:documents"_s;
const QString kWebsitesKey = u"knowledge:websites"_s;
} // namespace

KnowledgeData::KnowledgeData(Api *api, CacheStorage *cache, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_cache(cache)
{
}

// Linear search by id. The pointer points into m_faqs and holds only until that list next changes,
// so callers look the entry up again after any await.
const knowledge::Faq *KnowledgeData::faq(const QString &id) const
{
    for (const knowledge::Faq &f : m_faqs)
        if (f.id == id)
            return &f;
    return nullptr;
}

const knowledge::Document *KnowledgeData::document(const QString &id) const
{
    for (const knowledge::Document &d : m_documents)
        if (d.id == id)
            return &d;
    return nullptr;
}

// Reuses the const lookup. The entry lives in the non-const m_faqs, so writing through the result
// changes the shown list.
knowledge::Faq *KnowledgeData::faqRef(const QString &id)
{
    return const_cast<knowledge::Faq *>(faq(id));
}

knowledge::Document *KnowledgeData::documentRef(const QString &id)
{
    return const_cast<knowledge::Document *>(document(id));
}

// Replaces the whole list. Records whose id reads empty (missing, or neither a number nor a
// string) are dropped.
void KnowledgeData::setFaqs(const QJsonArray &records)
{
    m_faqs.clear();
    m_faqs.reserve(records.size());
    for (const QJsonValue &value : records)
        if (knowledge::Faq f = knowledge::faqFrom(value.toObject()); !f.id.isEmpty())
            m_faqs.append(std::move(f));
}

// Same rule as setFaqs: a record with no readable id is not kept.
void KnowledgeData::setDocuments(const QJsonArray &records)
{
    m_documents.clear();
    for (const QJsonValue &value : records)
        if (knowledge::Document d = knowledge::documentFrom(value.toObject()); !d.id.isEmpty())
            m_documents.append(std::move(d));
}

// The lists as they are now, for the next start to paint from.
void KnowledgeData::keep()
{
    // Without a cache nothing is kept, and the lists still work in memory.
    if (!m_cache)
        return;
    QJsonArray faqs;
    for (const knowledge::Faq &f : m_faqs)
        faqs.append(knowledge::faqRecord(f));
    QJsonArray documents;
    for (const knowledge::Document &d : m_documents)
        documents.append(knowledge::documentRecord(d));
    m_cache->set(kFaqsKey, faqs);
    m_cache->set(kDocumentsKey, documents);
    // Websites are stored exactly as received, since they have no typed form here.
    m_cache->set(kWebsitesKey, m_websites);
}

void KnowledgeData::load()
{
    // The cache is read only while nothing has loaded since start or forget, so a reload never
    // paints older data over what the service sent.
    if (!m_loaded && m_cache) {
        if (const auto cached = m_cache->getSync(kFaqsKey))
            setFaqs(cached->toArray());
        if (const auto cached = m_cache->getSync(kDocumentsKey))
            setDocuments(cached->toArray());
        if (const auto cached = m_cache->getSync(kWebsitesKey))
            m_websites = cached->toArray();
        Q_EMIT changed();
    }
    // Every call starts a fresh run with a new number, so an answer from a run already under way
    // is dropped when it comes.
    QCoro::connect(run(++m_number), this, [] {});
    // The organization is asked only once, and forget clears the flag so that the next load asks
    // again.
    if (!m_organizationAsked) {
        m_organizationAsked = true;
        QCoro::connect(readOrganization(), this, [] {});
    }
}

void KnowledgeData::forget()
{
    // Bumping the number makes run and send drop any answer already under way, so no list or edit
    // lands after forget.
    ++m_number;
    m_faqs.clear();
    m_documents.clear();
    m_websites = {};
    m_organization.reset();
    m_organizationAsked = false;
    m_loaded = false;
    m_loading = false;
    m_loadError.clear();
    Q_EMIT changed();
    Q_EMIT organizationChanged();
}

QCoro::Task<> KnowledgeData::run(quint64 number)
{
    // The QPointer tells, after the await, whether the object still exists; no member is touched
    // after the await until that check passes.
    const QPointer<KnowledgeData> self(this);
    m_loading = true;
    Q_EMIT loadingChanged();
    // All three requests are made before the first await.
    auto faqsRequest = m_api->getFAQTemplates();
    auto documentsRequest = m_api->getKnowledgeDocuments();
    auto websitesRequest = m_api->getWebsiteSources();
    const ApiResult faqs = co_await std::move(faqsRequest);
    const ApiResult documents = co_await std::move(documentsRequest);
    const ApiResult websites = co_await std::move(websitesRequest);
    // A newer run or forget has moved m_number on, so this answer is older than what is shown and
    // is dropped.
    if (!self || number != m_number)
        co_return;
    // A list that failed keeps what is shown (nothing, on a first load).
    if (faqs.ok)
        setFaqs(faqs.data.toArray());
    else
        qCInfo(lcKnowledge).noquote() << "[Knowledge] FAQs not loaded:" << faqs.error;
    if (documents.ok)
        setDocuments(documents.data.toArray());
    else
        qCInfo(lcKnowledge).noquote() << "[Knowledge] documents not loaded:" << documents.error;
    // A failed websites answer keeps the previous array and sets no error.
    if (websites.ok)
        m_websites = websites.data.toArray();
    // When both lists fail, the FAQs' error is the one shown; websites never set it.
    m_loadError = !faqs.ok ? faqs.error : !documents.ok ? documents.error : QString();
    m_loading = false;
    m_loaded = true;
    // The cache is rewritten only when both the FAQs and the documents came in this run.
    if (faqs.ok && documents.ok)
        keep();
    Q_EMIT loadingChanged();
    Q_EMIT changed();
}

QCoro::Task<> KnowledgeData::readOrganization()
{
    const QPointer<KnowledgeData> self(this);
    const ApiResult answer = co_await m_api->getOrganization();
    if (!self)
        co_return;
    // A failed answer and a record without an id both clear the organization, which makes shareFaq
    // and shareDocument do nothing.
    const QJsonObject record = answer.ok ? answer.data.toObject() : QJsonObject();
    const QString id = knowledge::idOf(record.value("id"_L1));
    if (id.isEmpty())
        m_organization.reset();
    else
        m_organization = Organization{id, record.value("name"_L1).toString()};
    Q_EMIT organizationChanged();
}

QCoro::Task<> KnowledgeData::send(QString what, QString id, QCoro::Task<ApiResult> request, std::function<void()> undo,
                                  std::function<void(const QJsonValue &)> done)
{
    const QPointer<KnowledgeData> self(this);
    // The number is taken when the request is handed over. After forget or a new load, the answer
    // is dropped without undo, since the lists it would touch were replaced.
    const quint64 number = m_number;
    const ApiResult answer = co_await std::move(request);
    if (!self || number != m_number)
        co_return;
    if (!answer.ok) {
        qCInfo(lcKnowledge).noquote() << "[Knowledge]" << what << "refused:" << answer.error;
        // undo puts back the change the caller made before sending; edits that wait for the answer
        // pass none.
        if (undo) {
            undo();
            Q_EMIT changed();
        }
        Q_EMIT edited(what, id, false);
        Q_EMIT failed(what, answer.error);
        co_return;
    }
    // done applies what the service agreed to. keep then saves the lists even when there was no
    // done, as happens for edits already applied on screen.
    if (done) {
        done(answer.data);
        Q_EMIT changed();
    }
    keep();
    Q_EMIT edited(what, id, true);
}

void KnowledgeData::setFaqEnabled(const QString &id, bool enabled)
{
    knowledge::Faq *f = faqRef(id);
    if (!f || f->enabled == enabled)
        return;
    f->enabled = enabled;
    Q_EMIT changed();
    // The undo looks the entry up again by id rather than holding f, which may be stale by the
    // time the answer comes. Since enabled differed from the old value, !enabled is that old
    // value.
    auto undo = [this, id, enabled] {
        if (knowledge::Faq *again = faqRef(id))
            again->enabled = !enabled;
    };
    QCoro::connect(send(u"faqEnabled"_s, id, m_api->updateFAQTemplate(id, {{u"enabled"_s, enabled}}), undo), this, [] {});
}

void KnowledgeData::shareFaq(const QString &id, bool share)
{
    const knowledge::Faq *f = faq(id);
    // Sharing is left alone when there is no organization or when a colleague shared the entry.
    // Nothing changes on screen until the service agrees.
    if (!f || !m_organization || f->colleagueShared)
        return;
    const QString organization = m_organization->id;
    // Unsharing sends a JSON null organization_id.
    const QJsonValue value = share ? QJsonValue(organization) : QJsonValue();
    auto done = [this, id, share, organization](const QJsonValue &) {
        if (knowledge::Faq *again = faqRef(id))
            again->organizationId = share ? organization : QString();
    };
    QCoro::connect(send(u"faqShare"_s, id, m_api->updateFAQTemplate(id, {{u"organization_id"_s, value}}), {}, done), this,
                   [] {});
}

void KnowledgeData::saveFaq(const QString &id, const QString &question, const QString &answer, const QString &category,
                            const QStringList &keywords)
{
    const knowledge::Faq *f = faq(id);
    if (!f)
        return;
    // The current enabled flag is sent back unchanged, so a save does not flip it.
    const QJsonObject record{{u"question"_s, question},
                             {u"answer_template"_s, answer},
                             {u"category"_s, category.trimmed().isEmpty() ? QJsonValue() : QJsonValue(category.trimmed())},
                             {u"keywords"_s, QJsonArray::fromStringList(keywords)},
                             {u"enabled"_s, f->enabled}};
    // On success the entry is rebuilt from what was sent, so keywords and the search haystack
    // follow the edit. The id, usage count and organization are carried over from the current
    // entry; colleagueShared and sharedByName are absent from the record, so they come out false
    // and empty.
    auto done = [this, id, record](const QJsonValue &) {
        if (knowledge::Faq *again = faqRef(id)) {
            knowledge::Faq edited = knowledge::faqFrom(record);
            edited.id = again->id;
            edited.usageCount = again->usageCount;
            edited.organizationId = again->organizationId;
            *again = edited;
        }
    };
    QCoro::connect(send(u"faqSave"_s, id, m_api->updateFAQTemplate(id, record), {}, done), this, [] {});
}

void KnowledgeData::createFaq(const QString &question, const QString &answer, const QString &category,
                              const QStringList &keywords)
{
    const QJsonObject record{{u"question"_s, question.trimmed()},
                             {u"answer_template"_s, answer.trimmed()},
                             {u"category"_s, category.trimmed().isEmpty() ? QJsonValue() : QJsonValue(category.trimmed())},
                             {u"keywords"_s, QJsonArray::fromStringList(keywords)}};
    // The new entry is taken from the service's answer, not from record, so it carries the
    // service's id; an answer without an id adds nothing. The entry goes first in the list.
    auto done = [this](const QJsonValue &created) {
        if (knowledge::Faq f = knowledge::faqFrom(created.toObject()); !f.id.isEmpty())
            m_faqs.prepend(std::move(f));
    };
    // Creation has no id yet, so edited carries an empty one.
    QCoro::connect(send(u"faqCreate"_s, {}, m_api->createFAQTemplate(record), {}, done), this, [] {});
}

void KnowledgeData::deleteFaq(const QString &id)
{
    // at is the entry's index, or m_faqs.size() when the id is not found.
    const qsizetype at = std::find_if(m_faqs.cbegin(), m_faqs.cend(), [&](const auto &f) { return f.id == id; }) - m_faqs.cbegin();
    if (at >= m_faqs.size())
        return;
    const knowledge::Faq removed = m_faqs.takeAt(at);
    Q_EMIT changed();
    // The undo puts the entry back at its old index, clamped to the list's current length. For
    // example, an entry removed from index 5 while the list has since shrunk to 3 goes back in at
    // 3, the end.
    auto undo = [this, removed, at] { m_faqs.insert(std::min(at, m_faqs.size()), removed); };
    QCoro::connect(send(u"faqDelete"_s, id, m_api->deleteFAQTemplate(id), undo), this, [] {});
}

void KnowledgeData::setDocumentEnabled(const QString &id, bool enabled)
{
    knowledge::Document *d = documentRef(id);
    if (!d || d->enabled == enabled)
        return;
    d->enabled = enabled;
    Q_EMIT changed();
    auto undo = [this, id, enabled] {
        if (knowledge::Document *again = documentRef(id))
            again->enabled = !enabled;
    };
    // Follows the same pattern as setFaqEnabled: the change shows at once and is undone on
    // refusal.
    QCoro::connect(send(u"documentEnabled"_s, id, m_api->updateKnowledgeDocumentEnabled(id, enabled), undo), this, [] {});
}

void KnowledgeData::shareDocument(const QString &id, bool share)
{
    const knowledge::Document *d = document(id);
    if (!d || !m_organization || d->colleagueShared)
        return;
    // Only the shared flag is set, and only after the service agrees.
    auto done = [this, id, share](const QJsonValue &) {
        if (knowledge::Document *again = documentRef(id))
            again->shared = share;
    };
    QCoro::connect(send(u"documentShare"_s, id, m_api->updateKnowledgeDocumentSharing(id, share), {}, done), this, [] {});
}

void KnowledgeData::deleteDocument(const QString &id)
{
    const qsizetype at =
        std::find_if(m_documents.cbegin(), m_documents.cend(), [&](const auto &d) { return d.id == id; }) - m_documents.cbegin();
    if (at >= m_documents.size())
        return;
    const knowledge::Document removed = m_documents.takeAt(at);
    Q_EMIT changed();
    // Uses the same clamped reinsertion as deleteFaq.
    auto undo = [this, removed, at] { m_documents.insert(std::min(at, m_documents.size()), removed); };
    QCoro::connect(send(u"documentDelete"_s, id, m_api->deleteKnowledgeDocument(id), undo), this, [] {});
}

} // namespace velko
