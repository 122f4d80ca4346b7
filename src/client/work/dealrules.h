#pragma once

// The deals board's rules as plain functions: the seven stages and the simple view's
// columns, the probability a card shows, where a dropped card lands, the stored view
// settings, and the column sums.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

namespace velko::deals {

// Board order; "afsluttet" is won, "tabt" lost.
inline constexpr std::array<QStringView, 7> kStages = {u"kontakt", u"forhandling", u"aftale", u"betaling",
                                                       u"aktiv",   u"afsluttet",   u"tabt"};
// The simple view's middle column, standing for the four in-process stages.
inline constexpr QStringView kInProcess = u"i_proces";

[[nodiscard]] bool isStage(QStringView stage);
[[nodiscard]] bool isInProcessStage(QStringView stage);
// The stage table's default probability; 0 for anything unknown.
[[nodiscard]] int defaultProbability(QStringView stage);

// The probability a card shows, as a whole percent: the user's own when set by hand; else
// the analysis' `win_score` rounded while `last_analyzed_at` is under 7 days old at `now`;
// else `probability`. A missing probability is 50; an unreadable date counts as old.
[[nodiscard]] int shownProbability(const QJsonObject &deal, const QDateTime &now);

// The stage a card dropped on `column` gets: a stage column's own stage; on "i_proces"
// an in-process deal keeps its stage and any other becomes "forhandling". Empty for a
// column that is neither (nothing moves).
[[nodiscard]] QString dropStage(QStringView column, QStringView currentStage);

// The simple view's column of a stage: "kontakt", "i_proces" or "afsluttet"; empty for
// lost deals, which the simple view does not show.
[[nodiscard]] QString simpleColumn(QStringView stage);

// The advanced view's stages from their stored JSON text: a list of known stage ids that
// holds "kontakt", in board order; anything else gives the default (the first five).
[[nodiscard]] QStringList readVisibleStages(const QString &stored);
[[nodiscard]] QStringList defaultVisibleStages();

// A probability field's text as 0-100: non-numbers are 0, the rest rounded and clamped.
[[nodiscard]] int clampProbability(const QString &text);

// A text of the "deals" dictionary.
[[nodiscard]] QString text(const QString &key, const QString &language);
// A column's label and colour: the seven stages and "i_proces".
[[nodiscard]] QString stageLabel(QStringView stage, const QString &language);
[[nodiscard]] QString stageColor(QStringView stage);

// The sum of the deals' values; deals without a numeric value add nothing.
[[nodiscard]] double columnSum(const QJsonArray &deals);

} // namespace velko::deals
