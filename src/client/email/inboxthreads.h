#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

#include "listemail.h"

namespace velko {

class Api;

// Which threads of the inbox are open and the members fetched for them.
class InboxThreads : public QObject
{
    Q_OBJECT

public:
    InboxThreads(Api *api, std::function<QString(const QString &)> text, QObject *parent = nullptr);

    [[nodiscard]] const QSet<QString> &expanded() const { return m_expanded; }
    [[nodiscard]] QHash<QString, QList<mail::ListEmail>> &members() { return m_members; }
    [[nodiscard]] const QHash<QString, QList<mail::ListEmail>> &members() const { return m_members; }

    // Opens or closes the thread; answers whether its members still have to be fetched.
    bool toggle(const QString &threadId);
    // Fetches the members of the thread whose row is in `shown`; answers whether they came.
    QCoro::Task<bool> fetch(QString threadId, QList<mail::ListEmail> shown);
    // Forgets fetched members (the list they belonged to is gone).
    void forget() { m_members.clear(); }

private:
    Api *m_api;
    std::function<QString(const QString &)> m_text;
    QSet<QString> m_expanded;
    QHash<QString, QList<mail::ListEmail>> m_members;
};

} // namespace velko
