/*
 * Helpers with no state of their own, apart from two fixed lookup tables, that the reading pane
 * uses to turn a mail body and service answers into what it shows. Bodies are read only up to a
 * fixed length. From that they yield the shown text, the quoted parts, the match text or each
 * conversation member's own words. Service answers may arrive either bare or wrapped in an object,
 * and both shapes are accepted. The reply bar's entries are built from the loaded material, and a
 * crowding level from the pane width tells each entry, through its iconFrom value, when to drop
 * its label.
 */
#include "readingpanerules.h"

#include <QHash>

#include "replyrules.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::mail {

BodyView analyseBody(const QString &whole)
{
    // Only the start of a very large body is read: the text shown stops at ShownTextLimit,
    // matching reads MatchTextLimit, and the frame shows the markup itself. Reading all of a
    // mail of many megabytes cost seconds for nothing.
    const QStringView body = QStringView(whole).left(AnalysedBodyLimit);
    BodyView view;
    view.html = looksLikeHtml(body);
    view.text = bodyText(body, TextForm::Paragraphs);
    view.parts = splitQuotedParts(body);
    // The flat text is cut to MatchTextLimit (20000) only after conversion, so the conversion
    // itself works on at most the 2 MiB read above.
    view.matchText = bodyText(body, TextForm::Flat).left(MatchTextLimit);
    return view;
}

QList<QString> memberOwnTexts(const QList<ListEmail> &members)
{
    QList<QString> out;
    out.reserve(members.size());
    for (const ListEmail &member : members) {
        // Each member is capped at the same 2 MiB as a single body, so a long thread of huge mails
        // is not split in full.
        const QStringView body = QStringView(member.body).left(2 * 1024 * 1024);
        const QList<QuotedPart> parts = splitQuotedParts(body);
        // The first quoted part is the member's own writing, cut to a tenth of ShownTextLimit
        // (30000 characters). A body with no parts still appends an empty string, so the list
        // stays index-aligned with members.
        out.append(parts.isEmpty() ? QString() : parts.first().content.left(ShownTextLimit / 10));
    }
    return out;
}

bool isBlank(QStringView text)
{
    // An empty view has no characters to test and counts as blank.
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

QString firstNonBlank(const QJsonObject &o, std::initializer_list<QLatin1StringView> keys, const QString &fallback)
{
    for (const QLatin1StringView key : keys) {
        // A missing or non-string field converts to an empty string, which is blank and skipped.
        const QString value = o.value(key).toString();
        if (!isBlank(value))
            return value;
    }
    return fallback;
}

QString domainOf(const QString &address)
{
    return address.section(u'@', 1).toLower();
}

QJsonArray listOf(const QJsonValue &answer, QLatin1StringView key)
{
    // An array answer is the list itself. Otherwise the array under key is taken, and any other
    // shape gives an empty array.
    return answer.isArray() ? answer.toArray() : answer.toObject().value(key).toArray();
}

QVariantMap dealOf(const QJsonValue &value)
{
    QJsonObject deal = value.toObject();
    // Answers of the form {"deal": {...}} are unwrapped, so both the bare and the wrapped deal are
    // read alike.
    if (deal.contains("deal"_L1))
        deal = deal.value("deal"_L1).toObject();
    // Without an id the result is an empty map, which callers read as no linked deal.
    if (idOf(deal.value("id"_L1)).isEmpty())
        return {};
    QVariantMap out;
    out.insert(u"id"_s, idOf(deal.value("id"_L1)));
    out.insert(u"title"_s, deal.value("title"_L1).toString());
    // winScore is set only for a numeric score and is rounded, so 72.6 becomes 73.
    if (deal.value("win_score"_L1).isDouble())
        out.insert(u"winScore"_s, qRound(deal.value("win_score"_L1).toDouble()));
    return out;
}

QVariantList replyBarEntries(const ReplyMaterial &material, bool crmShown,
                             const std::function<QString(const QString &)> &text)
{
    QVariantList out;
    // The level from which an entry shows its icon only.
    static const QHash<QString, int> iconFrom{{u"auto"_s, 7}, {u"notes"_s, 6}, {u"faq"_s, 6}, {u"calendar"_s, 5},
                                              {u"knowledge"_s, 4}, {u"website"_s, 3}, {u"none"_s, 8}};
    const auto entry = [&text](const QString &kind, const QString &labelKey, const QString &icon, const QString &tone,
                              int count = 0) {
        return QVariantMap{{u"kind"_s, kind}, {u"label"_s, text(labelKey)}, {u"icon"_s, icon},
                           {u"tone"_s, tone}, {u"count"_s, count}, {u"iconFrom"_s, iconFrom.value(kind, 2)}};
    };
    // The AI and notes entries always come first. The matches and calendar entries follow only
    // when they have something to offer.
    out.append(entry(u"auto"_s, u"aiAuto"_s, u"stars"_s, u"accent"_s));
    out.append(entry(u"notes"_s, u"fromNotes"_s, u"pencil-square"_s, u"neutral"_s));
    if (!material.faqMatches.isEmpty())
        out.append(entry(u"faq"_s, u"faq"_s, u"book"_s, u"purple"_s, int(material.faqMatches.size())));
    if (draft::offersCalendar(material.quickActions))
        out.append(entry(u"calendar"_s, u"calendar"_s, u"calendar"_s, u"orange"_s));
    if (!material.knowledgeMatches.isEmpty())
        out.append(entry(u"knowledge"_s, u"knowledge"_s, u"book"_s, u"teal"_s, int(material.knowledgeMatches.size())));
    if (!material.websiteMatches.isEmpty())
        out.append(entry(u"website"_s, u"website"_s, u"globe"_s, u"rose"_s, int(material.websiteMatches.size())));
    const bool crm = crmShown;
    int others = 0;
    // Only actions not covered by a fixed entry are counted. The seventh such action ends the
    // loop, so at most six are added.
    for (const QVariant &value : material.quickActions) {
        const QVariantMap a = value.toMap();
        const QString action = a.value(u"action"_s).toString();
        if (draft::coveredByFixedEntries(a, crm))
            continue;
        if (++others > 6)
            break;
        QString tone = u"neutral"_s;
        // The tone follows the action name, and both spellings of each kind map to the same
        // colour. Unknown actions stay neutral.
        if (action == u"customer"_s || action == u"customer_info"_s)
            tone = u"blue"_s;
        else if (action == u"deal"_s || action == u"deal_info"_s)
            tone = u"green"_s;
        else if (action == u"task"_s || action == u"create_task"_s)
            tone = u"orange"_s;
        else if (action == u"document_search"_s)
            tone = u"teal"_s;
        // Service icon names are mapped to the bar's own set, and any name not listed becomes
        // chat-left-text.
        static const QHash<QString, QString> icons{{u"check-circle"_s, u"check-circle-fill"_s},
                                                   {u"question"_s, u"question-circle"_s},
                                                   {u"send"_s, u"send"_s},
                                                   {u"thumbs-up"_s, u"check2"_s},
                                                   {u"sticky-note"_s, u"pencil-square"_s}};
        out.append(QVariantMap{{u"kind"_s, u"action"_s},
                               {u"action"_s, action},
                               {u"label"_s, a.value(u"label"_s).toString()},
                               {u"icon"_s, icons.value(a.value(u"icon"_s).toString(), u"chat-left-text"_s)},
                               {u"tone"_s, tone},
                               {u"count"_s, 0},
                               {u"iconFrom"_s, 2}});
    }
    // The placeholder entry appears only when all four inputs are empty.
    if (material.quickActions.isEmpty() && material.faqMatches.isEmpty() && material.knowledgeMatches.isEmpty() && material.websiteMatches.isEmpty())
        out.append(entry(u"none"_s, u"noReplySuggestions"_s, QString(), u"neutral"_s));
    return out;
}

int replyBarLevel(qreal w)
{
    // The thresholds fall in order and the first one the width reaches gives the level. For
    // example, 300 passes 280 at index 4 and gives level 4, while anything under 160 gives 7.
    static constexpr int steps[] = {580, 480, 400, 340, 280, 220, 160};
    for (int level = 0; level < 7; ++level) {
        if (w >= steps[level])
            return level;
    }
    return 7;
}

} // namespace velko::mail
