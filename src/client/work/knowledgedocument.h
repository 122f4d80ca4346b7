#pragma once

#include <QtQml/qqml.h>
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace velko {

class Api;

// The document detail: the listed record at once, the service's detail (with its snippet)
// laid over it when it comes, the full text only when asked for.
class KnowledgeDocumentDetail : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the knowledge screen")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QVariantMap document READ document NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(bool contentLoading READ contentLoading NOTIFY changed)
    Q_PROPERTY(QString contentError READ contentError NOTIFY changed)

public:
    KnowledgeDocumentDetail(Api *api, std::function<QString()> language, QObject *parent = nullptr);
    ~KnowledgeDocumentDetail() override;

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] QVariantMap document() const;
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] QString content() const { return m_content; }
    [[nodiscard]] bool contentLoading() const { return m_contentLoading; }
    [[nodiscard]] QString contentError() const { return m_contentError; }

    // `listed`: the document's record as the list has it.
    void show(const QJsonObject &listed);
    Q_INVOKABLE void loadContent();
    Q_INVOKABLE void close();

    // The text of a content answer: `content`, else the chunks' texts between blank lines.
    [[nodiscard]] static QString contentText(const QJsonObject &answer);

Q_SIGNALS:
    void openChanged();
    void changed();

private:
    QCoro::Task<> fetch(quint64 number);
    QCoro::Task<> fetchContent(quint64 number);

    Api *m_api = nullptr;
    std::function<QString()> m_language;
    QJsonObject m_record;
    bool m_open = false;
    bool m_loading = false;
    bool m_failed = false;
    QString m_content;
    bool m_contentAsked = false;
    bool m_contentLoading = false;
    QString m_contentError;
    quint64 m_number = 0;
};

// The search tester: what the assistant would find for a question, FAQ entries and
// document chunks together.
class KnowledgeSearchTester : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the knowledge screen")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool searched READ searched NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool missingQuery READ missingQuery NOTIFY changed)
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)

public:
    explicit KnowledgeSearchTester(Api *api, QObject *parent = nullptr);
    ~KnowledgeSearchTester() override;

    [[nodiscard]] QString query() const { return m_query; }
    void setQuery(const QString &query);
    [[nodiscard]] bool searching() const { return m_searching; }
    [[nodiscard]] bool searched() const { return m_searched; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool missingQuery() const { return m_missingQuery; }
    [[nodiscard]] QVariantList results() const { return m_results; }

    Q_INVOKABLE void run();
    Q_INVOKABLE void reset();

    // One result as the tester shows it: kind ("faq" or "document"), title, snippet, source,
    // id, chunk and FAQ (the last two empty when absent).
    [[nodiscard]] static QVariantMap resultEntry(const QJsonObject &result);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> search(QString query, quint64 number);

    Api *m_api = nullptr;
    QString m_query;
    bool m_searching = false;
    bool m_searched = false;
    bool m_missingQuery = false;
    QString m_error;
    QVariantList m_results;
    quint64 m_number = 0;
};

} // namespace velko
