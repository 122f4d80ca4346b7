#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <initializer_list>

#include "listemail.h"
#include "mailtext.h"

namespace velko::mail {

// The text sent to the match requests: enough to match on, never a whole huge body.
inline constexpr qsizetype MatchTextLimit = 20000;
// Text items lay out everything they are given on the interface thread: a plain body is
// shown up to this length, a quoted part or conversation card up to a tenth of it.
inline constexpr qsizetype ShownTextLimit = 300000;
// How much of a body is analysed for its text, quoted parts and matches.
inline constexpr qsizetype AnalysedBodyLimit = 2 * 1024 * 1024;

// What the pane shows of a body, worked out off the interface thread: a 20 MB mail must
// not stop the window.
struct BodyView
{
    bool html = false;
    QString text;                  // the body as text (plain mails and summaries)
    QList<mail::QuotedPart> parts; // more than one when the body quotes earlier mails
    QString matchText;             // capped text for the match requests
};
[[nodiscard]] BodyView analyseBody(const QString &body);

// Each member's own words: the earlier mails it quotes have cards of their own.
[[nodiscard]] QList<QString> memberOwnTexts(const QList<ListEmail> &members);

// Whether the text is only white space, without copying it (a body can be 20 MB).
[[nodiscard]] bool isBlank(QStringView text);
// The first of the fields that holds more than white space, else `fallback`.
[[nodiscard]] QString firstNonBlank(const QJsonObject &o, std::initializer_list<QLatin1StringView> keys,
                                    const QString &fallback);
[[nodiscard]] QString domainOf(const QString &address);
// The list of an answer that is either the list itself or an object holding it at `key`.
[[nodiscard]] QJsonArray listOf(const QJsonValue &answer, QLatin1StringView key);
// The deal linked to a mail as the pane shows it ({id, title, winScore}); empty for none.
[[nodiscard]] QVariantMap dealOf(const QJsonValue &value);

// What the reply bar offers for a mail: the fixed entries, those with matches, and up to six
// of the service's quick actions that no fixed entry covers; each with its label, icon,
// tone, count and the crowding level from which it shows its icon only.
struct ReplyMaterial
{
    QVariantList quickActions;
    QVariantList faqMatches;
    QVariantList knowledgeMatches;
    QVariantList websiteMatches;
};
[[nodiscard]] QVariantList replyBarEntries(const ReplyMaterial &material, bool crmShown,
                                           const std::function<QString(const QString &)> &text);
// How crowded the reply bar is at a pane width: 0 (all labels) to 7 (icons only).
[[nodiscard]] int replyBarLevel(qreal paneWidth);

} // namespace velko::mail
