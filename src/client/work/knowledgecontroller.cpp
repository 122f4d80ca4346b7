/*
 * Drives the Knowledge screen for QML. It owns a KnowledgeData store, helpers for upload, document
 * detail, search testing and mailbox sync, and two list models holding filtered index lists into
 * the store. Whenever the store changes, both lists are filtered again by the search text,
 * listsChanged fires, and a document asked for by the address's "doc" query opens once it exists.
 * enter() and leave() mark the screen active, and router and global-refresh events act only while
 * it is. Edits pass to KnowledgeData, whose failures become toasts and, for FAQ saves, a signal
 * the form listens to.
 */
#include "knowledgecontroller.h"

#include "api.h"
#include "clientevents.h"
#include "i18n/dictionaries.h"
#include "router.h"
#include "toasts.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace velko {

KnowledgeController::KnowledgeController(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    // The store is created first because the model callbacks read it; as an earlier-declared
    // member it is also destroyed after them.
    m_data = std::make_unique<KnowledgeData>(m_deps.api, m_deps.cache);
    // The models hold only row indices, and each callback turns an index into the store's current
    // map or id, so indices must be filtered again whenever the store's lists change.
    m_faqModel = std::make_unique<KnowledgeListModel>([this](int i) { return faqMap(i); },
                                                      [this](int i) { return m_data->faqs().at(i).id; });
    m_documentModel = std::make_unique<KnowledgeListModel>([this](int i) { return documentMap(i); },
                                                           [this](int i) { return m_data->documents().at(i).id; });
    m_upload = std::make_unique<KnowledgeUpload>(m_deps.api);
    m_detail = std::make_unique<KnowledgeDocumentDetail>(m_deps.api, m_deps.language);
    m_tester = std::make_unique<KnowledgeSearchTester>(m_deps.api);
    m_mailbox = std::make_unique<MailboxSync>(MailboxSync::Deps{m_deps.api, m_deps.language});

    // Order matters: the models are filtered before listsChanged so counters and rows agree, and
    // the pending document is tried last because it may have just arrived.
    connect(m_data.get(), &KnowledgeData::changed, this, [this] {
        refilter();
        Q_EMIT listsChanged();
        openPendingDocument();
    });
    connect(m_data.get(), &KnowledgeData::loadingChanged, this, &KnowledgeController::loadingChanged);
    connect(m_data.get(), &KnowledgeData::organizationChanged, this, &KnowledgeController::organizationChanged);
    connect(m_data.get(), &KnowledgeData::failed, this, &KnowledgeController::reportFailure);
    // Only a successful FAQ save or create emits faqSaved; failures arrive through failed and
    // reportFailure.
    connect(m_data.get(), &KnowledgeData::edited, this, [this](const QString &what, const QString &, bool ok) {
        if (what == "faqSave"_L1 || what == "faqCreate"_L1) {
            if (ok)
                Q_EMIT faqSaved();
        }
    });
    // After an upload or a mailbox sync finishes, the lists are loaded again.
    connect(m_upload.get(), &KnowledgeUpload::finished, this, &KnowledgeController::reload);
    connect(m_mailbox.get(), &MailboxSync::finished, this, [this](const QString &message) {
        if (m_deps.toasts && !message.isEmpty())
            m_deps.toasts->success(message);
        reload();
    });
    // The same screen at another address ("?tab=", "?doc="): the address is read again.
    if (m_deps.router) {
        connect(m_deps.router, &Router::routeChanged, this, [this] {
            // Reacts only while the screen is active and the route is still the Knowledge screen.
            if (m_active && m_deps.router->routeKey() == "knowledge"_L1) {
                takeQuery();
                openPendingDocument();
            }
        });
    }
    if (m_deps.events) {
        connect(m_deps.events, &ClientEvents::globalRefresh, this, [this] {
            if (m_active)
                reload();
        });
    }
}

KnowledgeController::~KnowledgeController() = default;

void KnowledgeController::setTab(const QString &tab)
{
    // An unknown or empty tab falls back to "faqs".
    static const QStringList tabs{u"faqs"_s, u"documents"_s, u"websites"_s};
    const QString chosen = tabs.contains(tab) ? tab : u"faqs"_s;
    if (chosen == m_tab)
        return;
    m_tab = chosen;
    Q_EMIT tabChanged();
}

void KnowledgeController::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    // true tells the models that only the search changed, not the underlying data.
    refilter(true);
    Q_EMIT searchChanged();
}

void KnowledgeController::refilter(bool sameData)
{
    // The search is trimmed and lowercased. Documents match by filename substring, e.g. "Price"
    // matches "pricelist.pdf", and an empty needle keeps every document.
    const QString needle = m_search.trimmed().toLower();
    QList<int> faqRows;
    const QList<knowledge::Faq> &faqs = m_data->faqs();
    faqRows.reserve(faqs.size());
    for (int i = 0; i < faqs.size(); ++i)
        if (knowledge::faqMatches(faqs.at(i), needle))
            faqRows.append(i);
    m_faqModel->setRows(std::move(faqRows), sameData);
    QList<int> documentRows;
    const QList<knowledge::Document> &documents = m_data->documents();
    for (int i = 0; i < documents.size(); ++i)
        if (needle.isEmpty() || documents.at(i).filename.toLower().contains(needle))
            documentRows.append(i);
    m_documentModel->setRows(std::move(documentRows), sameData);
}

// Three keywords are shown and the rest are counted, so five keywords give three chips and
// moreKeywords 2; "shared" means the entry has an organization id and was not shared by a
// colleague.
QVariantMap KnowledgeController::faqMap(int index) const
{
    const knowledge::Faq &f = m_data->faqs().at(index);
    return {{u"id"_s, f.id},
            {u"question"_s, f.question},
            {u"answer"_s, f.answer},
            {u"category"_s, f.category},
            {u"usageCount"_s, f.usageCount},
            {u"enabled"_s, f.enabled},
            {u"shared"_s, !f.organizationId.isEmpty() && !f.colleagueShared},
            {u"colleagueShared"_s, f.colleagueShared},
            {u"sharedByName"_s, f.sharedByName},
            {u"keywords"_s, QStringList(f.keywords.mid(0, 3))},
            {u"moreKeywords"_s, std::max<int>(0, int(f.keywords.size()) - 3)},
            {u"keywordsText"_s, f.keywords.join(u", "_s)}};
}

QVariantMap KnowledgeController::faqEntry(const QString &id) const
{
    // A linear search; an unknown id gives an empty map.
    for (int i = 0; i < m_data->faqs().size(); ++i)
        if (m_data->faqs().at(i).id == id)
            return faqMap(i);
    return {};
}

QVariantMap KnowledgeController::documentMap(int index) const
{
    const knowledge::Document &d = m_data->documents().at(index);
    // An empty file type is shown as "file".
    return {{u"id"_s, d.id},
            {u"filename"_s, d.filename},
            {u"fileType"_s, d.fileType.isEmpty() ? u"file"_s : d.fileType},
            {u"summary"_s, d.summary},
            {u"chunkCount"_s, d.chunkCount},
            {u"enabled"_s, d.enabled},
            {u"shared"_s, d.shared && !d.colleagueShared},
            {u"colleagueShared"_s, d.colleagueShared},
            {u"sharedByName"_s, d.sharedByName},
            {u"mailbox"_s, knowledge::isMailboxDocument(d)},
            {u"status"_s, d.status}};
}

void KnowledgeController::takeQuery()
{
    if (!m_deps.router)
        return;
    setTab(m_deps.router->queryValue(u"tab"_s));
    // The document id is remembered even if the document has not loaded yet.
    m_pendingDocument = m_deps.router->queryValue(u"doc"_s);
}

void KnowledgeController::openPendingDocument()
{
    // Waits until the document exists in the store; the id is cleared before opening, so it opens
    // only once.
    if (m_pendingDocument.isEmpty() || !m_data->document(m_pendingDocument))
        return;
    const QString id = std::exchange(m_pendingDocument, QString());
    setTab(u"documents"_s);
    openDocument(id);
}

void KnowledgeController::enter()
{
    m_active = true;
    // The query is read before loading so a document that arrives with the data can open, and the
    // last call handles data that is already present.
    takeQuery();
    m_data->load();
    m_upload->resume();
    openPendingDocument();
}

void KnowledgeController::leave()
{
    m_active = false;
    m_upload->pause();
    // Leaving closes the detail and the tester and pauses the upload.
    m_detail->close();
    closeTester();
}

void KnowledgeController::reload()
{
    m_data->load();
}

void KnowledgeController::back()
{
    navigate(u"/agents"_s);
}

void KnowledgeController::navigate(const QString &path)
{
    if (m_deps.router)
        m_deps.router->navigate(path);
}

bool KnowledgeController::uploadFiles(const QList<QUrl> &urls)
{
    return m_upload->start(urls);
}

void KnowledgeController::setFaqEnabled(const QString &id, bool enabled)
{
    m_data->setFaqEnabled(id, enabled);
}

void KnowledgeController::shareFaq(const QString &id, bool share)
{
    m_data->shareFaq(id, share);
}

void KnowledgeController::saveFaq(const QString &id, const QString &question, const QString &answer,
                                  const QString &category, const QString &keywords)
{
    if (question.trimmed().isEmpty() || answer.trimmed().isEmpty())
        return;
    // The entry is saved with trimmed question and answer; a blank one is ignored without any
    // message.
    m_data->saveFaq(id, question.trimmed(), answer.trimmed(), category, knowledge::splitKeywords(keywords));
}

void KnowledgeController::createFaq(const QString &question, const QString &answer, const QString &category,
                                    const QString &keywords)
{
    if (question.trimmed().isEmpty() || answer.trimmed().isEmpty())
        return;
    m_data->createFaq(question, answer, category, knowledge::splitKeywords(keywords));
}

void KnowledgeController::deleteFaq(const QString &id)
{
    m_data->deleteFaq(id);
}

void KnowledgeController::setDocumentEnabled(const QString &id, bool enabled)
{
    m_data->setDocumentEnabled(id, enabled);
}

void KnowledgeController::shareDocument(const QString &id, bool share)
{
    m_data->shareDocument(id, share);
}

void KnowledgeController::deleteDocument(const QString &id)
{
    m_data->deleteDocument(id);
}

void KnowledgeController::openDocument(const QString &id)
{
    if (const knowledge::Document *d = m_data->document(id))
        m_detail->show(knowledge::documentRecord(*d));
}

void KnowledgeController::openFaqForm(const QString &id)
{
    // An empty id opens the form with an empty map, meaning a new entry.
    Q_EMIT faqFormRequested(id.isEmpty() ? QVariantMap() : faqEntry(id));
}

void KnowledgeController::askDelete(const QString &kind, const QString &id, const QString &name)
{
    Q_EMIT deleteRequested(kind, id, name);
}

void KnowledgeController::openTester()
{
    m_tester->reset();
    m_testerOpen = true;
    Q_EMIT testerOpenChanged();
}

void KnowledgeController::closeTester()
{
    if (!m_testerOpen)
        return;
    m_testerOpen = false;
    Q_EMIT testerOpenChanged();
}

void KnowledgeController::reportFailure(const QString &what, const QString &message)
{
    // FAQ failures also reach the form; the toast title is looked up under "failed." plus what,
    // e.g. "failed.faqSave".
    if (what == "faqSave"_L1 || what == "faqCreate"_L1)
        Q_EMIT faqSaveFailed(message);
    if (!m_deps.toasts)
        return;
    const QString language = m_deps.language ? m_deps.language() : u"da"_s;
    m_deps.toasts->error(i18n::text(u"knowledge"_s, u"failed."_s + what, language), message);
}

// Resets everything to empty; the tab and search are set directly, so no tabChanged or
// searchChanged is emitted.
void KnowledgeController::forget()
{
    m_upload->forget();
    m_detail->close();
    closeTester();
    m_mailbox->close();
    m_data->forget();
    m_search.clear();
    m_tab = u"faqs"_s;
}

} // namespace velko
