/*
 * Turns the matches the reply panel shows into display rows, and into the fields a generation
 * request carries for a chosen FAQ, knowledge passage or website page. Ids are compared as text
 * through idText(), so an id that came as a JSON number and one that came as a string match alike.
 */
#include "replypanelrules.h"

#include <cmath>

#include "replyrules.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::mail {

QString idText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // JSON numbers arrive as doubles. Going through toLongLong keeps 1234567 as "1234567", where a
    // double's default text would be "1.23457e+06". Every other type goes through toString().
    return value.typeId() == QMetaType::Double ? QString::number(value.toLongLong()) : value.toString();
}

QVariantMap findById(const QVariantList &list, const QString &id)
{
    for (const QVariant &v : list) {
        const QVariantMap m = v.toMap();
        // The first entry whose id text equals `id` is returned, so later duplicates are never
        // reached.
        if (idText(m, u"id"_s) == id)
            return m;
    }
    return {};
}

QJsonObject faqRequest(const QVariantMap &faq, const QString &label)
{
    // The same answer text is sent under both template keys.
    const QString answer = faq.value(u"answer_template"_s).toString();
    return {{u"quick_action"_s, u"faq_response"_s},
            {u"quick_action_label"_s, label},
            {u"faq_template_id"_s, idText(faq, u"id"_s)},
            {u"faq_template"_s, answer},
            {u"faq_answer_template"_s, answer},
            {u"faq_question"_s, faq.value(u"question"_s).toString()}};
}

QJsonObject knowledgeRequest(const QVariantMap &passage, const QString &label)
{
    return {{u"quick_action"_s, u"knowledge_response"_s},
            {u"quick_action_label"_s, label},
            {u"knowledge_document_id"_s, idText(passage, u"document_id"_s)},
            {u"knowledge_chunk_id"_s, idText(passage, u"id"_s)},
            {u"knowledge_context"_s, passage.value(u"snippet"_s).toString()},
            {u"knowledge_title"_s, passage.value(u"title"_s).toString()}};
}

QJsonObject websiteRequest(const QVariantMap &page, const QString &label)
{
    return {{u"quick_action"_s, u"website_response"_s},
            {u"quick_action_label"_s, label},
            {u"website_page_url"_s, page.value(u"page_url"_s).toString()},
            {u"website_page_title"_s, page.value(u"page_title"_s).toString()},
            {u"website_context"_s, page.value(u"chunk_text"_s).toString()},
            {u"website_category"_s, page.value(u"category"_s).toString()}};
}

QVariantMap suggestionRow(const ReplyMaterial &material, bool loading, const ChosenMatches &chosen, bool crmShown)
{
    QVariantMap out;
    out.insert(u"loading"_s, loading);
    // Each match is copied, and the copy gets its id as text plus the display fields, so the
    // source lists stay untouched.
    const auto shortened = [](const QVariantList &list, const QString &chosenId) {
        QVariantList rows;
        for (const QVariant &v : list) {
            QVariantMap m = v.toMap();
            const QString answer = m.value(u"answer_template"_s).toString();
            m.insert(u"id"_s, idText(m, u"id"_s));
            // Answers over 80 characters are cut to 80 and get "...", so the short form is at most
            // 83 characters.
            m.insert(u"short"_s, answer.size() > 80 ? answer.left(80) + u"..."_s : answer);
            // A match_score of 0.8567 becomes 856.7, rounds to 857 and divides to 85.7: a
            // percentage with one decimal.
            m.insert(u"percent"_s, std::round(m.value(u"match_score"_s).toDouble() * 1000) / 10);
            // An empty chosen id marks nothing, even when a match's id text is also empty.
            m.insert(u"chosen"_s, !chosenId.isEmpty() && idText(m, u"id"_s) == chosenId);
            rows.append(m);
        }
        return rows;
    };
    out.insert(u"faq"_s, shortened(material.faqMatches, chosen.faq));
    out.insert(u"knowledge"_s, shortened(material.knowledgeMatches, chosen.knowledge));
    out.insert(u"website"_s, shortened(material.websiteMatches, chosen.website));
    // Only the best FAQ and knowledge scores feed the quick-action rules; website scores take no
    // part. Both start at 0, so empty lists give 0.
    double bestFaq = 0;
    double bestKnowledge = 0;
    for (const QVariant &v : material.faqMatches)
        bestFaq = std::max(bestFaq, v.toMap().value(u"match_score"_s).toDouble());
    for (const QVariant &v : material.knowledgeMatches)
        bestKnowledge = std::max(bestKnowledge, v.toMap().value(u"match_score"_s).toDouble());
    out.insert(u"calendar"_s, draft::offersCalendar(material.quickActions));
    out.insert(u"actions"_s, draft::furtherQuickActions(material.quickActions, {bestFaq, bestKnowledge, crmShown}));
    return out;
}

} // namespace velko::mail
