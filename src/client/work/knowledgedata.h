#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QObject>

#include <optional>
#include <functional>

#include "knowledgerules.h"
#include "apiresult.h"

namespace velko {

class Api;
class CacheStorage;

// The knowledge the user has: FAQ entries, documents and website sources, asked for at
// once (a failing list is empty, or keeps what is shown when something was), painted from
// the cache first; the organization asked once. Holds the edits: each changes the lists at
// once where the user expects it and puts them back, with the error, when the service says
// no.
class KnowledgeData : public QObject
{
    Q_OBJECT

public:
    struct Organization {
        QString id;
        QString name;
    };
    KnowledgeData(Api *api, CacheStorage *cache, QObject *parent = nullptr);

    void load();
    void forget();
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    // Why the last load of the FAQ entries or documents failed; empty when it did not.
    [[nodiscard]] QString loadError() const { return m_loadError; }
    [[nodiscard]] const QList<knowledge::Faq> &faqs() const { return m_faqs; }
    [[nodiscard]] const QList<knowledge::Document> &documents() const { return m_documents; }
    [[nodiscard]] const QJsonArray &websites() const { return m_websites; }
    [[nodiscard]] const std::optional<Organization> &organization() const { return m_organization; }
    [[nodiscard]] const knowledge::Faq *faq(const QString &id) const;
    [[nodiscard]] const knowledge::Document *document(const QString &id) const;
    void setFaqs(const QJsonArray &records);
    void setDocuments(const QJsonArray &records);

    // The edits. Each ends with `edited` (true: the service took it) and, on failure, `failed`
    // with the user-facing text.
    void setFaqEnabled(const QString &id, bool enabled);
    void shareFaq(const QString &id, bool share);
    void saveFaq(const QString &id, const QString &question, const QString &answer, const QString &category,
                 const QStringList &keywords);
    void createFaq(const QString &question, const QString &answer, const QString &category, const QStringList &keywords);
    void deleteFaq(const QString &id);
    void setDocumentEnabled(const QString &id, bool enabled);
    void shareDocument(const QString &id, bool share);
    void deleteDocument(const QString &id);

Q_SIGNALS:
    void changed();
    void loadingChanged();
    void organizationChanged();
    // What: "faqEnabled", "faqShare", "faqSave", "faqCreate", "faqDelete", "documentEnabled",
    // "documentShare", "documentDelete".
    void edited(const QString &what, const QString &id, bool ok);
    void failed(const QString &what, const QString &message);

private:
    QCoro::Task<> run(quint64 number);
    QCoro::Task<> readOrganization();
    QCoro::Task<> send(QString what, QString id, QCoro::Task<ApiResult> request, std::function<void()> undo,
                       std::function<void(const QJsonValue &)> done = {});
    knowledge::Faq *faqRef(const QString &id);
    knowledge::Document *documentRef(const QString &id);
    void keep();

    Api *m_api = nullptr;
    CacheStorage *m_cache = nullptr;
    QList<knowledge::Faq> m_faqs;
    QList<knowledge::Document> m_documents;
    QJsonArray m_websites;
    std::optional<Organization> m_organization;
    bool m_organizationAsked = false;
    bool m_loading = false;
    bool m_loaded = false;
    QString m_loadError;
    quint64 m_number = 0;
};

} // namespace velko
