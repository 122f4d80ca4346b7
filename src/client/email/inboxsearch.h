#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <optional>

#include "api.h"
#include "listemail.h"

namespace velko {

class Toasts;

// The inbox's searches: the typed text with its drop-down (AI entry, contacts, recent and
// fixed suggestions), the AI search and the mailbox search whose results take the list's
// place, and the numbering that drops a search's answer once another has started.
class InboxSearch : public QObject
{
    Q_OBJECT

public:
    static constexpr int SuggestDelayMs = 300;

    struct Deps
    {
        Api *api = nullptr;
        Toasts *toasts = nullptr;
        std::function<QString(const QString &)> text; // the inbox's texts by key
    };

    explicit InboxSearch(Deps deps, QObject *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    // A changed text leaves shown results; answers whether there were any.
    bool setText(const QString &value);
    [[nodiscard]] bool searching() const { return m_searching; }
    [[nodiscard]] QString mode() const;
    [[nodiscard]] QString banner() const;
    [[nodiscard]] QVariantList entries() const;
    [[nodiscard]] QStringList recent() const { return m_recent; }

    [[nodiscard]] bool showsAi() const { return m_aiResults.has_value(); }
    [[nodiscard]] bool showsResults() const { return m_aiResults || m_mailboxResults; }
    // The results shown instead of the list, or none.
    [[nodiscard]] const QList<mail::ListEmail> *results() const;
    // Both result lists, for changes to a mail wherever it is shown.
    [[nodiscard]] QList<QList<mail::ListEmail> *> resultLists();

    // Run a search; they answer whether their results now show.
    QCoro::Task<bool> runAi(QString query);
    QCoro::Task<bool> runMailbox(QString query, Api::EmailListOptions options);
    // The results go; answers whether AI results were shown (the list then reloads).
    bool leave();
    // The screen opens: no text, no results.
    void start();
    // The screen closes: answers still out are dropped.
    void stop();

Q_SIGNALS:
    void changed();
    void entriesChanged();
    void busyChanged();

private:
    quint64 begin(const QString &query, std::optional<QList<mail::ListEmail>> &other);
    void remember(const QString &query);
    void setSearching(bool value);
    QCoro::Task<> suggestContacts(QString query);

    Deps m_deps;
    QString m_text;
    QStringList m_recent;
    QVariantList m_contacts;
    QTimer m_suggestTimer;
    bool m_searching = false;
    std::optional<QList<mail::ListEmail>> m_aiResults;
    std::optional<QList<mail::ListEmail>> m_mailboxResults;
    quint64 m_generation = 0;
    quint64 m_suggestGeneration = 0;
};

} // namespace velko
