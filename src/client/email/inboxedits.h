#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "listemail.h"

namespace velko {

class Api;
class Toasts;

// Changes to mails wherever the inbox shows them (the list, search results, thread
// members): archive and delete at once with the request behind them, put back where they
// were when it fails; read marks; and what the reading pane completed or answered.
class InboxEdits : public QObject
{
    Q_OBJECT

public:
    struct Deps
    {
        Api *api = nullptr;
        Toasts *toasts = nullptr;
        std::function<QString(const QString &)> text; // the inbox's texts by key
        // Every list a mail may be shown in, and the threads' fetched members.
        std::function<QList<QList<mail::ListEmail> *>()> lists;
        QHash<QString, QList<mail::ListEmail>> *members = nullptr;
    };
    enum class Removal { Archive, Delete };

    explicit InboxEdits(Deps deps, QObject *parent = nullptr);

    // Mails whose archive or delete is on its way: loads leave them out.
    [[nodiscard]] const QSet<QString> &removing() const { return m_removing; }

    QCoro::Task<> remove(QString id, Removal kind);
    // Marks the mail read everywhere and tells the service; answers whether a row changed.
    bool markRead(const QString &id);
    // Answers whether a list held the mail.
    bool replace(const mail::ListEmail &email);
    void setMeetingStatus(const QString &id, const QString &status);
    [[nodiscard]] std::optional<mail::ListEmail> find(const QString &id) const;

Q_SIGNALS:
    // The mail left the lists (before the service answered).
    void taken(const QString &id);
    // The service refused; the mail is back.
    void restored();

private:
    Deps m_deps;
    QSet<QString> m_removing;
};

} // namespace velko
