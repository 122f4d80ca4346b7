#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "api.h"
#include "listemail.h"

namespace velko {

// The inbox's mails as the service pages them: the first page (with the folder fallback),
// the next pages, the silent refresh that adds new mail on top and patches flags, and the
// numbering that drops an answer once a newer request has started.
class InboxList : public QObject
{
    Q_OBJECT

public:
    static constexpr int PageSize = 50;

    // What the filters leave of a page.
    using Keep = std::function<QList<mail::ListEmail>(QList<mail::ListEmail>)>;
    struct Deps
    {
        Api *api = nullptr;
        std::function<QString(const QString &)> text; // the inbox's texts by key
        std::function<QDateTime()> now;
    };

    explicit InboxList(Deps deps, QObject *parent = nullptr);

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool loadingMore() const { return m_loadingMore; }
    [[nodiscard]] bool hasMore() const { return m_hasMore; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QList<mail::ListEmail> &emails() { return m_emails; }
    [[nodiscard]] const QList<mail::ListEmail> &emails() const { return m_emails; }

    enum class Outcome { Stale, Failed, Loaded };
    // The first page replaces the list. Failed: the list is empty and `failure` holds the
    // service's answer.
    QCoro::Task<Outcome> loadFirst(Api::EmailListOptions options, QVariantMap folder, Keep keep, ApiResult *failure);
    // The next page is added below; answers whether it was.
    QCoro::Task<bool> loadNext(Api::EmailListOptions options, Keep keep);
    // New mail on top, else changed read, draft and replied flags in place; answers whether
    // anything changed. Mails in `removing` stay away.
    QCoro::Task<bool> refresh(Api::EmailListOptions options, QSet<QString> removing);

    // Answers still out are dropped and nothing counts as loading.
    void dropAnswers();
    // Empty, from the first page again (another folder or mailbox).
    void clear();

Q_SIGNALS:
    void busyChanged();

private:
    void setBusy(bool *flag, bool value);

    Deps m_deps;
    QList<mail::ListEmail> m_emails;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    int m_page = 1;
    QString m_error;
    quint64 m_generation = 0;
};

} // namespace velko
