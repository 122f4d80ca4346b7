#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace velko::draft {

struct ReplyRecipient
{
    QString email;
    QString name;
    QString type; // "to" or "cc"

    bool operator==(const ReplyRecipient &) const = default;
};

// The message a reply answers, as far as its addresses go.
struct ReplyMessage
{
    QString fromEmail;
    QString fromName;
    QStringList to;
    QStringList cc;
};

// Who "reply all" writes to: the message's sender first, then its To and Cc addresses other
// than the user's own mailbox and the sender, each once (compared in lower case). When the
// message is the user's own (the newest mail of a thread often is), answering its sender
// would write to oneself: its To addresses take the first place instead.
[[nodiscard]] QList<ReplyRecipient> replyRecipients(const ReplyMessage &message, const QString &ownAddress);

// "reply_all" when more than one person would get the reply, else "reply".
[[nodiscard]] QString defaultReplyMode(const QList<ReplyRecipient> &recipients);

// The line after "Svar til:".
[[nodiscard]] QString recipientsLabel(const QList<ReplyRecipient> &recipients, const QString &replyMode,
                                      const QString &fallback);

// The answers of a pre-analysis, one "- question: value" line per answered question.
struct ClarifyingAnswer
{
    QString question;
    QString value;
};
[[nodiscard]] QString clarificationLines(const QList<ClarifyingAnswer> &answers);
// Notes followed by the answers under "Yderliger info:" (the notes alone without answers).
[[nodiscard]] QString notesWithAnswers(const QString &notes, const QString &answerLines);

// Whether some quick action asks for a meeting: the "Kalender" entry then shows.
[[nodiscard]] bool offersCalendar(const QVariantList &quickActions);
// Whether a quick action is already served by a fixed entry of the reply bar (FAQ, calendar,
// knowledge, website, notes) or belongs to the hidden CRM features.
[[nodiscard]] bool coveredByFixedEntries(const QVariantMap &quickAction, bool crmShown);

// The "further" quick actions of the panel's suggestion row: the ones the fixed entries do
// not cover, tools first in their fixed order (ties by match score, tools under 0.3
// dropped), then plain suggestions as they came, notes actions last; at most six. Each entry
// keeps `action`, `label` and `icon`.
struct QuickActionScores
{
    double faq = 0;       // best FAQ match
    double knowledge = 0; // best knowledge match
    bool crmShown = true;
};
[[nodiscard]] QVariantList furtherQuickActions(const QVariantList &quickActions, const QuickActionScores &scores);

// How crowded the suggestion row is at a width: 0 (all labels) to 3 (icons).
[[nodiscard]] int suggestionRowLevel(qreal width);

// The inline text of a failed save: the failure's own text, unless it only says the server
// failed.
[[nodiscard]] QString saveFailureText(const QString &failure, const QString &fallback);

} // namespace velko::draft
