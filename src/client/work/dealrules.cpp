/*
 * Holds the plain rules the deals screens share: which stage names are valid and which count as in
 * process, default and shown probabilities, how a board column maps to a stage and back, and which
 * stages are visible. It also gives each stage its colour and label and sums a column's values. No
 * state is kept beyond constant tables, and stage order always comes from kStages.
 */
#include "dealrules.h"

#include <QHash>
#include <QJsonDocument>

#include "i18n/dictionaries.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace velko::deals {

namespace {

// Used as a deal's own probability when it has none as a number.
constexpr int kMissingProbability = 50;
// Seven days in seconds; a win score analysed longer ago than this is not shown.
constexpr qint64 kFreshSeconds = 7 * 24 * 3600;

} // namespace

bool isStage(QStringView stage)
{
    // Exact, case-sensitive match against kStages.
    return std::find(kStages.begin(), kStages.end(), stage) != kStages.end();
}

bool isInProcessStage(QStringView stage)
{
    // These four stages share the single in-process board column.
    return stage == u"forhandling" || stage == u"aftale" || stage == u"betaling" || stage == u"aktiv";
}

int defaultProbability(QStringView stage)
{
    // Read by the stage's position in kStages, so both lists must keep the same length and order;
    // an unknown stage gives 0.
    static constexpr int kTable[] = {20, 50, 80, 95, 90, 100, 0};
    const auto it = std::find(kStages.begin(), kStages.end(), stage);
    return it == kStages.end() ? 0 : kTable[it - kStages.begin()];
}

// A manual probability wins, then a win score analysed less than kFreshSeconds before now, then
// the deal's own probability or 50. With no manual flag, win_score 73.6 analysed two days ago
// gives 74; analysed ten days ago with probability 40, it gives 40.
int shownProbability(const QJsonObject &deal, const QDateTime &now)
{
    const QJsonValue probability = deal.value("probability"_L1);
    const int own = probability.isDouble() ? int(std::lround(probability.toDouble())) : kMissingProbability;
    if (deal.value("probability_manually_set"_L1).toBool())
        return own;
    const QJsonValue score = deal.value("win_score"_L1);
    if (score.isDouble()) {
        // A missing or unparsable timestamp gives an invalid time, so the score is skipped.
        const QDateTime analysed = QDateTime::fromString(deal.value("last_analyzed_at"_L1).toString(), Qt::ISODateWithMs);
        if (analysed.isValid() && analysed.secsTo(now) < kFreshSeconds)
            return int(std::lround(score.toDouble()));
    }
    return own;
}

QString dropStage(QStringView column, QStringView currentStage)
{
    // Dropping on the in-process column keeps a stage already in it, so "aftale" stays "aftale",
    // and moves any other, such as "kontakt", to "forhandling".
    if (column == kInProcess)
        return isInProcessStage(currentStage) ? currentStage.toString() : u"forhandling"_s;
    // A column that is no known stage gives an empty string.
    return isStage(column) ? column.toString() : QString();
}

// "tabt" has no column and gives empty, in-process stages collapse into kInProcess, and every
// other stage, unknown ones included, lands in "kontakt" unless it is "afsluttet".
QString simpleColumn(QStringView stage)
{
    if (stage == u"tabt")
        return {};
    if (isInProcessStage(stage))
        return kInProcess.toString();
    return stage == u"afsluttet" ? u"afsluttet"_s : u"kontakt"_s;
}

QStringList defaultVisibleStages()
{
    return {u"kontakt"_s, u"forhandling"_s, u"aftale"_s, u"betaling"_s, u"aktiv"_s};
}

QStringList readVisibleStages(const QString &stored)
{
    // The stored text is a JSON array of stage names.
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (!document.isArray())
        return defaultVisibleStages();
    QStringList named;
    for (const QJsonValue &value : document.array()) {
        // One bad entry discards the whole stored list rather than keeping the rest.
        if (!value.isString() || !isStage(value.toString()))
            return defaultVisibleStages();
        named.append(value.toString());
    }
    // A list without "kontakt" is refused, so every returned list contains it.
    if (!named.contains(u"kontakt"_s))
        return defaultVisibleStages();
    QStringList ordered;
    // Rebuilt in kStages order, so the stored order is ignored and duplicates appear once.
    for (QStringView stage : kStages) {
        if (named.contains(stage.toString()))
            ordered.append(stage.toString());
    }
    return ordered;
}

int clampProbability(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    return int(std::clamp(std::lround(value), 0L, 100L));
}

QString text(const QString &key, const QString &language)
{
    return i18n::DictionarySet::builtIn().text(u"deals"_s, key, language);
}

QString stageLabel(QStringView stage, const QString &language)
{
    return text(u"stages."_s + stage.toString(), language);
}

QString stageColor(QStringView stage)
{
    // Unknown stages get the same grey as "kontakt".
    static const QHash<QString, QString> colors{
        {u"kontakt"_s, u"#6B7280"_s}, {u"forhandling"_s, u"#3B82F6"_s}, {u"aftale"_s, u"#8B5CF6"_s},
        {u"betaling"_s, u"#F59E0B"_s}, {u"aktiv"_s, u"#06B6D4"_s},      {u"afsluttet"_s, u"#10B981"_s},
        {u"tabt"_s, u"#EF4444"_s},     {u"i_proces"_s, u"#3B82F6"_s}};
    return colors.value(stage.toString(), u"#6B7280"_s);
}

double columnSum(const QJsonArray &deals)
{
    double sum = 0;
    for (const QJsonValue &deal : deals) {
        const QJsonValue value = deal.toObject().value("value"_L1);
        // Non-numeric values are skipped, so a deal without a value adds nothing.
        if (value.isDouble() && std::isfinite(value.toDouble()))
            sum += value.toDouble();
    }
    return sum;
}

} // namespace velko::deals
