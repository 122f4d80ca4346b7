/*
 * Backs two panels, a document detail and a search tester, each driven through a few invokable
 * calls and reporting through changed. The detail shows the listed record at once, fetch lays the
 * service's detail over it, and loadContent fetches the full text only on request. The tester
 * sends the trimmed query and turns each result into a flat map for the view. Both keep a number
 * that moves on when a new document or search starts, on close or reset, and on destruction, and
 * an answer whose number no longer matches is dropped.
 */
#include "knowledgedocument.h"

#include <QJsonArray>
#include <QPointer>

#include "api.h"
#include "i18n/locales.h"
#include "knowledgerules.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

namespace {

// Invalid times give empty text; valid ones are shown in local time, formatted by the locale for
// language.
QString dateText(const QDateTime &time, const QString &language)
{
    if (!time.isValid())
        return {};
    return i18n::locale(language).toString(time.toLocalTime(), u"d MMM yyyy, HH:mm"_s);
}

// Numbers become integer text (17 gives "17"), strings pass through unchanged, and anything else
// gives empty text, since ids and indexes may come as either type.
QString valueText(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

} // namespace

KnowledgeDocumentDetail::KnowledgeDocumentDetail(Api *api, std::function<QString()> language, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_language(std::move(language))
{
}

// Moves the number on so that no pending answer matches.
KnowledgeDocumentDetail::~KnowledgeDocumentDetail()
{
    ++m_number;
}

QVariantMap KnowledgeDocumentDetail::document() const
{
    // The record is empty before the first show, which gives the view an empty map.
    if (m_record.isEmpty())
        return {};
    const knowledge::Document d = knowledge::documentFrom(m_record);
    // Without a language callback, the text falls back to "da".
    const QString language = m_language ? m_language() : u"da"_s;
    return {{u"id"_s, d.id},
            {u"filename"_s, d.filename},
            {u"fileType"_s, d.fileType.isEmpty() ? u"file"_s : d.fileType},
            {u"mailbox"_s, knowledge::isMailboxDocument(d)},
            {u"status"_s, d.status},
            {u"summary"_s, d.summary},
            {u"snippet"_s, d.snippet},
            {u"size"_s, knowledge::sizeText(d.sizeBytes)},
            {u"created"_s, dateText(d.createdAt, language)},
            {u"updated"_s, dateText(d.updatedAt, language)},
            {u"chunkCount"_s, d.chunkCount},
            {u"usageCount"_s, d.usageCount},
            {u"shared"_s, d.shared},
            {u"colleagueShared"_s, d.colleagueShared},
            {u"sharedByName"_s, d.sharedByName},
            {u"error"_s, d.error}};
}

void KnowledgeDocumentDetail::show(const QJsonObject &listed)
{
    // Everything about the previous document's content is reset, so its text or error does not
    // appear on this one.
    m_record = listed;
    m_open = true;
    m_failed = false;
    m_content.clear();
    m_contentError.clear();
    m_contentAsked = false;
    m_contentLoading = false;
    Q_EMIT openChanged();
    Q_EMIT changed();
    // The new number drops any detail or content answer still on its way for the previous
    // document.
    QCoro::connect(fetch(++m_number), this, [] {});
}

void KnowledgeDocumentDetail::close()
{
    if (!m_open)
        return;
    // Closing also drops pending answers; the record stays until the next show.
    ++m_number;
    m_open = false;
    m_loading = m_contentLoading = false;
    Q_EMIT openChanged();
    Q_EMIT changed();
}

QCoro::Task<> KnowledgeDocumentDetail::fetch(quint64 number)
{
    const QPointer<KnowledgeDocumentDetail> self(this);
    m_loading = true;
    Q_EMIT changed();
    const ApiResult answer = co_await m_api->getKnowledgeDocument(valueText(m_record.value("id"_L1)), true);
    if (!self || number != m_number)
        co_return;
    m_loading = false;
    if (answer.ok && answer.data.isObject()) {
        const QJsonObject detail = answer.data.toObject();
        // Keys in the detail replace the listed ones, and listed keys the detail lacks stay.
        for (auto it = detail.begin(); it != detail.end(); ++it)
            m_record.insert(it.key(), it.value());
    } else {
        // On failure the listed record is still shown, with failed set.
        m_failed = true;
    }
    Q_EMIT changed();
}

void KnowledgeDocumentDetail::loadContent()
{
    // Content is asked once per show. A failure clears m_contentAsked so that the next call asks
    // again.
    if (!m_open || m_contentAsked)
        return;
    m_contentAsked = true;
    // Using the current number rather than a new one ties the answer to this show, so show or
    // close drop it.
    QCoro::connect(fetchContent(m_number), this, [] {});
}

QString KnowledgeDocumentDetail::contentText(const QJsonObject &answer)
{
    const QString content = answer.value("content"_L1).toString();
    // Blank content falls through to the chunks, and empty chunk texts are skipped: content "  "
    // with chunks ["a", {"text": "b"}, ""] gives "a\n\nb".
    if (!content.trimmed().isEmpty())
        return content;
    QStringList texts;
    for (const QJsonValue &chunk : answer.value("chunks"_L1).toArray()) {
        const QString text = chunk.isString() ? chunk.toString() : chunk[u"text"_s].toString();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(u"\n\n"_s);
}

QCoro::Task<> KnowledgeDocumentDetail::fetchContent(quint64 number)
{
    const QPointer<KnowledgeDocumentDetail> self(this);
    m_contentLoading = true;
    Q_EMIT changed();
    const ApiResult answer = co_await m_api->getKnowledgeDocumentContent(valueText(m_record.value("id"_L1)));
    if (!self || number != m_number)
        co_return;
    m_contentLoading = false;
    if (answer.ok) {
        m_content = contentText(answer.data.toObject());
    } else {
        m_contentError = answer.error;
        m_contentAsked = false; // asked again when the tab is opened again
    }
    Q_EMIT changed();
}

// ---- The search tester -------------------------------------------------------------------

KnowledgeSearchTester::KnowledgeSearchTester(Api *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

KnowledgeSearchTester::~KnowledgeSearchTester()
{
    ++m_number;
}

void KnowledgeSearchTester::setQuery(const QString &query)
{
    // Emits only when the text actually differs.
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT changed();
}

void KnowledgeSearchTester::reset()
{
    // Drops any search under way along with its results.
    ++m_number;
    m_query.clear();
    m_searching = m_searched = m_missingQuery = false;
    m_error.clear();
    m_results.clear();
    Q_EMIT changed();
}

QVariantMap KnowledgeSearchTester::resultEntry(const QJsonObject &r)
{
    const QJsonObject metadata = r.value("metadata"_L1).toObject();
    const QString title = r.value("title"_L1).toString();
    const QString source = r.value("sourceName"_L1).toString();
    // Any type other than "faq" counts as a document. source falls back to the title, and chunk
    // and faq stay empty when metadata lacks their keys.
    return {{u"kind"_s, r.value("type"_L1).toString() == "faq"_L1 ? u"faq"_s : u"document"_s},
            {u"title"_s, title},
            {u"snippet"_s, r.value("snippet"_L1).toString()},
            {u"source"_s, source.isEmpty() ? title : source},
            {u"sourceId"_s, valueText(r.value("sourceId"_L1))},
            {u"chunk"_s, metadata.contains("chunk_index"_L1) ? valueText(metadata.value("chunk_index"_L1)) : QString()},
            {u"faq"_s, metadata.contains("faq_template_id"_L1) ? valueText(metadata.value("faq_template_id"_L1)) : QString()}};
}

void KnowledgeSearchTester::run()
{
    const QString query = m_query.trimmed();
    m_error.clear();
    m_missingQuery = false;
    if (query.isEmpty()) {
        // The screen says what is missing; nothing is asked.
        m_results.clear();
        m_searched = false;
        m_missingQuery = true;
        Q_EMIT changed();
        return;
    }
    QCoro::connect(search(query, ++m_number), this, [] {});
}

QCoro::Task<> KnowledgeSearchTester::search(QString query, quint64 number)
{
    const QPointer<KnowledgeSearchTester> self(this);
    m_searching = true;
    Q_EMIT changed();
    const ApiResult answer = co_await m_api->searchKnowledgeDocuments(query);
    if (!self || number != m_number)
        co_return;
    m_searching = false;
    m_searched = true;
    // Results are cleared on every answer, so a failure shows no stale list.
    m_results.clear();
    if (answer.ok) {
        for (const QJsonValue &r : answer.data.toArray())
            m_results.append(resultEntry(r.toObject()));
    } else {
        // The fixed text covers a failure that comes without a message.
        m_error = answer.error.isEmpty() ? u"Kunne ikke gennemføre søgningen"_s : answer.error;
    }
    Q_EMIT changed();
}

} // namespace velko
