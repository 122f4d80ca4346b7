#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "readingpanerules.h"

namespace velko::mail {

// An id of a match or an option as text, whether it came as a number or as text.
[[nodiscard]] QString idText(const QVariantMap &map, const QString &key);
// The match with this id, or an empty map.
[[nodiscard]] QVariantMap findById(const QVariantList &list, const QString &id);

// What a generation from a chosen match sends beside the base context; `label` is the
// action's label in the interface language.
[[nodiscard]] QJsonObject faqRequest(const QVariantMap &faq, const QString &label);
[[nodiscard]] QJsonObject knowledgeRequest(const QVariantMap &passage, const QString &label);
[[nodiscard]] QJsonObject websiteRequest(const QVariantMap &page, const QString &label);

// The reply panel's suggestion row: the matches shortened, the chosen one marked, the
// calendar entry and the further quick actions.
struct ChosenMatches
{
    QString faq;
    QString knowledge;
    QString website;
};
[[nodiscard]] QVariantMap suggestionRow(const ReplyMaterial &material, bool loading, const ChosenMatches &chosen,
                                        bool crmShown);

} // namespace velko::mail
