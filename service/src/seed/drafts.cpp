/*
 * Seeds the demo account's writing style, FAQ templates and reading material. The style from the
 * seed data becomes a tone profile and is saved as the chosen style. Each FAQ is stored with its
 * Danish answer as the template and all its answers as JSON. The knowledge and website page lists
 * from the reading seed file go into user settings.
 */
#include "drafts/styles.h"
#include "seed/seed.h"

namespace velko {

void seedDemoDrafts(SeedContext &context)
{
    const mail::Owner owner{context.tenantId, context.userId};
    // Twenty-nine days ago, a day after the account's creation.
    const std::int64_t trainedAt = context.now - 29 * 24 * 3600;

    // The style the first synchronisation trained on the mailbox; it is the chosen one.
    const json &style = context.data.at("writing_style");
    context.db.exec("INSERT INTO tone_profiles (tenant_id, user_id, is_global, name, language, register,"
                    " style_descriptors, preferred_opening, preferred_closing, email_signature, email_address,"
                    " emails_analyzed, created_at) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    owner.tenantId, owner.userId, style.at("name").get<std::string>(),
                    style.value("language", "da"), style.value("register", "neutral"),
                    style.value("style_descriptors", json::array()).dump(), optionalString(style, "preferred_opening"),
                    optionalString(style, "preferred_closing"), optionalString(style, "email_signature"),
                    optionalString(style, "email_address"), style.value("emails_analyzed", 0), trainedAt);
    // lastInsertId is read right after the tone profile insert, before any other insert could
    // change it.
    drafts::saveStyleSettings(context.db, owner, {idText(context.db.lastInsertId()), true}, context.now);

    for (const auto &faq : context.data.at("faqs")) {
        const json answers = faq.at("answers");
        // answer_template is empty when the FAQ has no Danish answer.
        context.db.exec("INSERT INTO faq_templates (tenant_id, user_id, question, answer_template, answers, keywords,"
                        " category, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                        owner.tenantId, owner.userId, faq.at("question").get<std::string>(),
                        answers.value("da", ""), answers.dump(), faq.at("keywords").dump(),
                        optionalString(faq, "category"), trainedAt);
    }
    // The knowledge library and website pages the reply material matches mail against.
    const json reading = seedFile("seed/reading.json");
    // Stored under the kinds "reading_knowledge" and "reading_website_pages".
    for (const std::string kind : {"knowledge", "website_pages"})
        context.db.exec("INSERT INTO user_settings (tenant_id, user_id, kind, value, updated_at) VALUES (?, ?, ?, ?, ?)",
                        owner.tenantId, owner.userId, "reading_" + kind, reading.at(kind).dump(), trainedAt);
}

} // namespace velko
