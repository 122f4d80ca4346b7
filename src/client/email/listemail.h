#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

namespace velko::mail {

// One mail as the list knows it, read field by field with the service's fallbacks.
struct ListEmail
{
    QString id;
    QString subject;
    QString fromEmail;
    QString fromName;
    QString toEmail;
    QStringList to;
    QStringList cc;
    QString body;
    QDateTime receivedAt;
    bool isRead = false;
    bool hasDraft = false;
    bool isReplied = false;
    QString priorityLevel;
    double priorityScore = 0;
    QStringList labels;
    QString summary;
    QString snippet;
    QString organizationId;
    QString provider;
    QString threadId;
    int threadCount = 0;
    QString lastMessageDirection;
    QString direction; // of a thread member: "incoming" or "outgoing"
    QString messageType;
    QString meetingEventId;
    QString meetingResponseStatus;
    QDateTime meetingStart;
    QDateTime meetingEnd;
    QString sourceEmail;
    // The row's second line, worked out once: summary, snippet, else the body's first
    // 100 characters as text.
    QString preview;

    [[nodiscard]] QString sender() const { return fromName.isEmpty() ? fromEmail : fromName; }
    [[nodiscard]] bool isOutgoing() const { return direction == u"outgoing" || direction == u"sent"; }

    // A record of GET /emails. `withSource` copies `source_email` (the silent poll's path).
    [[nodiscard]] static ListEmail fromJson(const QJsonObject &object, bool withSource = false);
    // A result of the AI search.
    [[nodiscard]] static ListEmail fromSearchResult(const QJsonObject &object);
    // A result of the folder fallback; `unknownSender` and `noSubject` in the interface
    // language, `now` for a missing time.
    [[nodiscard]] static ListEmail fromFolderResult(const QJsonObject &object, const QString &noSubject,
                                                    const QString &unknownSender, const QDateTime &now);
    // A message of GET /emails/{id}/thread, completed from the row it belongs to.
    [[nodiscard]] static ListEmail fromThreadMessage(const QJsonObject &message, const ListEmail &row,
                                                     const QString &threadId, int count, const QString &you);
    // The members of a thread answer (`messages`, else `emails`).
    [[nodiscard]] static QList<ListEmail> threadMembers(const QJsonValue &answer, const ListEmail &row,
                                                        const QString &threadId, const QString &you);

    void updatePreview();
};

// The mails of a GET /emails answer; anything but an array (an error object with status
// 200) is an empty page.
[[nodiscard]] QList<ListEmail> readEmails(const QJsonValue &answer, bool withSource);
// The results of an AI search answer (`results`).
[[nodiscard]] QList<ListEmail> readSearchResults(const QJsonValue &answer);
// The mails without an id or with one already in `seen`, dropped; the first of each kept.
[[nodiscard]] QList<ListEmail> uniqueEmails(QList<ListEmail> emails, QSet<QString> *seen);
// Where the mail with this id is in the list, or -1.
[[nodiscard]] qsizetype indexOfId(const QList<ListEmail> &emails, const QString &id);

// Ids arrive as text or numbers; both read as text.
[[nodiscard]] QString idOf(const QJsonValue &value);
[[nodiscard]] QDateTime dateOf(const QJsonValue &value);
[[nodiscard]] QStringList stringsOf(const QJsonValue &value);

// What the list shows: one row per thread (or per mail without a thread).
struct ThreadRow
{
    QString threadId;
    QList<ListEmail> emails; // newest first
    int emailCount = 1;
    bool expanded = false;

    [[nodiscard]] const ListEmail &latest() const { return emails.first(); }
};

// Groups the shown mails into rows in one pass: members newest first (the fetched members
// when there are more of them than loaded ones), the count the larger of the members and
// their `thread_count`, rows ordered by their latest mail, newest first.
[[nodiscard]] QList<ThreadRow> groupThreadRows(const QList<ListEmail> &shown,
                                               const QHash<QString, QList<ListEmail>> &fetched,
                                               const QSet<QString> &expanded);

} // namespace velko::mail

Q_DECLARE_METATYPE(velko::mail::ListEmail)
