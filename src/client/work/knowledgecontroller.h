#pragma once

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

#include "knowledgedata.h"
#include "knowledgedocument.h"
#include "knowledgelistmodel.h"
#include "knowledgeupload.h"
#include "mailboxsync.h"

namespace velko {

class Api;
class CacheStorage;
class ClientEvents;
class Router;
class Toasts;

// The Knowledge screen as QML sees it. Its parts:
//   KnowledgeData            the three lists, the organization, the edits
//   KnowledgeUpload          the one upload at a time and its progress dialog
//   KnowledgeDocumentDetail  a document's detail
//   KnowledgeSearchTester    "Test hvad AI finder"
//   MailboxSync              "Synkroniser fra Mailbox"
// and what ties them: the tab, the search text narrowing both lists, the counters.
class KnowledgeController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadingChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadingChanged)
    Q_PROPERTY(int faqTotal READ faqTotal NOTIFY listsChanged)
    Q_PROPERTY(int documentTotal READ documentTotal NOTIFY listsChanged)
    Q_PROPERTY(int websiteTotal READ websiteTotal NOTIFY listsChanged)
    Q_PROPERTY(bool canShare READ canShare NOTIFY organizationChanged)
    Q_PROPERTY(velko::KnowledgeListModel *faqs READ faqs CONSTANT)
    Q_PROPERTY(velko::KnowledgeListModel *documents READ documents CONSTANT)
    Q_PROPERTY(velko::KnowledgeUpload *upload READ upload CONSTANT)
    Q_PROPERTY(velko::KnowledgeDocumentDetail *detail READ detail CONSTANT)
    Q_PROPERTY(velko::KnowledgeSearchTester *tester READ tester CONSTANT)
    Q_PROPERTY(velko::MailboxSync *mailbox READ mailbox CONSTANT)
    Q_PROPERTY(bool testerOpen READ testerOpen NOTIFY testerOpenChanged)

public:
    struct Deps {
        Api *api = nullptr;
        CacheStorage *cache = nullptr;
        Router *router = nullptr;
        Toasts *toasts = nullptr;
        ClientEvents *events = nullptr;
        std::function<QString()> language;
    };
    explicit KnowledgeController(Deps deps, QObject *parent = nullptr);
    ~KnowledgeController() override;

    [[nodiscard]] QString tab() const { return m_tab; }
    void setTab(const QString &tab);
    [[nodiscard]] QString search() const { return m_search; }
    void setSearch(const QString &text);
    [[nodiscard]] bool loading() const { return m_data->loading(); }
    [[nodiscard]] bool loaded() const { return m_data->loaded(); }
    [[nodiscard]] QString loadError() const { return m_data->loadError(); }
    [[nodiscard]] int faqTotal() const { return int(m_data->faqs().size()); }
    [[nodiscard]] int documentTotal() const { return int(m_data->documents().size()); }
    [[nodiscard]] int websiteTotal() const { return int(m_data->websites().size()); }
    [[nodiscard]] bool canShare() const { return m_data->organization().has_value(); }
    [[nodiscard]] KnowledgeListModel *faqs() const { return m_faqModel.get(); }
    [[nodiscard]] KnowledgeListModel *documents() const { return m_documentModel.get(); }
    [[nodiscard]] KnowledgeUpload *upload() const { return m_upload.get(); }
    [[nodiscard]] KnowledgeDocumentDetail *detail() const { return m_detail.get(); }
    [[nodiscard]] KnowledgeSearchTester *tester() const { return m_tester.get(); }
    [[nodiscard]] MailboxSync *mailbox() const { return m_mailbox.get(); }
    [[nodiscard]] KnowledgeData &data() const { return *m_data; }
    [[nodiscard]] bool testerOpen() const { return m_testerOpen; }

    // The screen shows (reads `tab` and `doc` of the address) and is left.
    Q_INVOKABLE void enter();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void back();
    Q_INVOKABLE void navigate(const QString &path);
    Q_INVOKABLE bool uploadFiles(const QList<QUrl> &urls);
    Q_INVOKABLE void setFaqEnabled(const QString &id, bool enabled);
    Q_INVOKABLE void shareFaq(const QString &id, bool share);
    Q_INVOKABLE void saveFaq(const QString &id, const QString &question, const QString &answer, const QString &category,
                             const QString &keywords);
    Q_INVOKABLE void createFaq(const QString &question, const QString &answer, const QString &category,
                               const QString &keywords);
    Q_INVOKABLE void deleteFaq(const QString &id);
    Q_INVOKABLE void setDocumentEnabled(const QString &id, bool enabled);
    Q_INVOKABLE void shareDocument(const QString &id, bool share);
    Q_INVOKABLE void deleteDocument(const QString &id);
    Q_INVOKABLE void openDocument(const QString &id);
    Q_INVOKABLE QVariantMap faqEntry(const QString &id) const;
    // The FAQ form: an entry's edit, or a new entry when `id` is empty.
    Q_INVOKABLE void openFaqForm(const QString &id);
    Q_INVOKABLE void openTester();
    // Deleting asks first: the screen's confirmation opens for it.
    Q_INVOKABLE void askDelete(const QString &kind, const QString &id, const QString &name);
    Q_INVOKABLE void closeTester();
    // The account is gone.
    void forget();
    // Narrows the lists again; `sameData`: only the search changed (the benchmarks time this).
    void refilter(bool sameData = false);

Q_SIGNALS:
    void tabChanged();
    void searchChanged();
    void loadingChanged();
    void listsChanged();
    void organizationChanged();
    // A saved edit or a new entry: the form closes.
    void faqSaved();
    void faqSaveFailed(const QString &message);
    void faqFormRequested(const QVariantMap &entry);
    void testerOpenChanged();
    void deleteRequested(const QString &kind, const QString &id, const QString &name);

private:
    [[nodiscard]] QVariantMap faqMap(int index) const;
    [[nodiscard]] QVariantMap documentMap(int index) const;
    void takeQuery();
    void openPendingDocument();
    void reportFailure(const QString &what, const QString &message);

    Deps m_deps;
    std::unique_ptr<KnowledgeData> m_data;
    std::unique_ptr<KnowledgeListModel> m_faqModel;
    std::unique_ptr<KnowledgeListModel> m_documentModel;
    std::unique_ptr<KnowledgeUpload> m_upload;
    std::unique_ptr<KnowledgeDocumentDetail> m_detail;
    std::unique_ptr<KnowledgeSearchTester> m_tester;
    std::unique_ptr<MailboxSync> m_mailbox;
    QString m_tab = QStringLiteral("faqs");
    QString m_search;
    QString m_pendingDocument;
    bool m_active = false;
    bool m_testerOpen = false;
};

} // namespace velko
