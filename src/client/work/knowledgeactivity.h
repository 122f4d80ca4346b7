#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>

#include <functional>

#include "knowledgerules.h"

namespace velko {

class Api;
class CacheStorage;
class Router;
class Toasts;

// Knowledge Activity: how much the assistant used each document, the totals and the two
// orders; a document opens on the Knowledge screen.
class KnowledgeActivityController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int documentCount READ documentCount NOTIFY changed)
    Q_PROPERTY(int useCount READ useCount NOTIFY changed)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY changed)

public:
    KnowledgeActivityController(Api *api, CacheStorage *cache, Router *router, std::function<QString()> language,
                                QObject *parent = nullptr);

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QString sort() const { return m_sort; }
    void setSort(const QString &sort);
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] int documentCount() const { return int(m_documents.size()); }
    [[nodiscard]] int useCount() const;
    [[nodiscard]] int activeCount() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void open(const QString &id);
    Q_INVOKABLE void goToKnowledge();
    void forget();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(quint64 number);
    void take(const QJsonArray &records);

    Api *m_api = nullptr;
    CacheStorage *m_cache = nullptr;
    Router *m_router = nullptr;
    std::function<QString()> m_language;
    QList<knowledge::Document> m_documents;
    QString m_sort = QStringLiteral("most");
    bool m_loading = false;
    quint64 m_number = 0;
};

// Resolved: the e-mails the assistant answered with knowledge, by tool and status. A draft
// opens at its e-mail when it still exists; one that is gone says so first.
class ResolvedController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString tool READ tool WRITE setTool NOTIFY changed)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    struct Deps {
        Api *api = nullptr;
        Router *router = nullptr;
        Toasts *toasts = nullptr;
        std::function<QString()> language;
    };
    explicit ResolvedController(Deps deps, QObject *parent = nullptr);
    ~ResolvedController() override;

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QString tool() const { return m_tool; }
    void setTool(const QString &tool);
    [[nodiscard]] QString status() const { return m_status; }
    void setStatus(const QString &status);
    [[nodiscard]] int total() const { return m_total; }
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QString error() const { return m_error; }

    // Reads `filter` of the address and loads.
    Q_INVOKABLE void enter();
    Q_INVOKABLE void load();
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void back();
    void forget();

    // The rows the list shows from an answer's `emails`: repeated drafts once, then the status.
    [[nodiscard]] static QList<QJsonObject> shownRows(const QJsonArray &emails, const QString &status);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(quint64 number);
    QCoro::Task<> openDraft(QJsonObject row);

    Deps m_deps;
    QString m_tool = QStringLiteral("all");
    QString m_status = QStringLiteral("all");
    QList<QJsonObject> m_rows;
    int m_total = 0;
    QString m_error;
    bool m_loading = false;
    quint64 m_number = 0;
};

} // namespace velko
