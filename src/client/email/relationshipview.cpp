/*
 * Builds the flat map a relationship panel shows for one correspondent, from a relationship record
 * and a customer object as the service sends them. Title, contact details, dates, tags, mails and
 * deals come first. For these the customer's fields win and the record fills gaps. When the record
 * has no relationship_type the map ends there with known set to false. Otherwise it adds the
 * type's label, icon and tone, sentiment, message statistics, topics, colleagues, facts, episodic
 * figures and rules. Labels come from the built-in inbox dictionary for the given language, and
 * dates, numbers and money use that language's locale.
 */
#include "relationshipview.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QVariantList>

#include <cmath>

#include "i18n/dictionaries.h"
#include "i18n/locales.h"
#include "listemail.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::mail {

namespace {

QString blanksFor(QString text)
{
    // Underscores become spaces, so "works_at" reads "works at".
    return text.replace(u'_', u' ');
}

QString percent(double fraction)
{
    // The fraction is rounded to a whole percent: 0.456 gives 46 and then "46 %".
    return QString::number(qRound(fraction * 100)) + u" %"_s;
}

} // namespace

QVariantMap relationshipView(const QJsonObject &record, const QJsonObject &customer, const QString &address,
                             const QString &givenName, const QString &language)
{
    const auto &dictionary = i18n::DictionarySet::builtIn();
    const auto tr = [&](const QString &key) { return dictionary.text(u"inbox"_s, key, language); };
    const QLocale locale = i18n::locale(language);
    const auto day = [&](const QJsonValue &value) {
        const QDateTime when = dateOf(value);
        // A missing or unreadable date shows as "-". Valid dates are shown in local time, by day
        // only.
        return when.isValid() ? locale.toString(when.toLocalTime().date(), u"d. MMM yyyy"_s) : u"-"_s;
    };
    // Fields are trimmed, and a missing field gives an empty string.
    const auto textOf = [](const QJsonObject &o, QLatin1StringView key) { return o.value(key).toString().trimmed(); };

    QVariantMap out;
    QString title = givenName.trimmed();
    // The title is the first non-empty of the given name, the record's contact name, the
    // customer's name and the address.
    for (const QString &candidate : {textOf(record, "contact_name"_L1), textOf(customer, "name"_L1), address}) {
        if (title.isEmpty())
            title = candidate;
    }
    out.insert(u"title"_s, title);
    out.insert(u"subtitle"_s, address);

    // Info.
    const QString phone = !textOf(customer, "phone"_L1).isEmpty() ? textOf(customer, "phone"_L1) : textOf(record, "phone"_L1);
    const QString company = !textOf(customer, "company"_L1).isEmpty() ? textOf(customer, "company"_L1)
                                                                       : textOf(record, "contact_company"_L1);
    out.insert(u"phone"_s, phone.isEmpty() ? tr(u"notAvailable"_s) : phone);
    out.insert(u"company"_s, company.isEmpty() ? tr(u"notAvailable"_s) : company);
    const QJsonObject stats = record.value("communication_stats"_L1).toObject();
    // The customer's date is used when present and not null. Otherwise the date comes from the
    // record's communication stats.
    const QJsonValue first = customer.contains("first_contact_at"_L1) && !customer.value("first_contact_at"_L1).isNull()
                                 ? customer.value("first_contact_at"_L1) : stats.value("first_email_date"_L1);
    const QJsonValue last = customer.contains("last_contact_at"_L1) && !customer.value("last_contact_at"_L1).isNull()
                                ? customer.value("last_contact_at"_L1) : stats.value("last_email_date"_L1);
    out.insert(u"firstContact"_s, day(first));
    out.insert(u"lastContact"_s, day(last));
    QStringList tags;
    for (const QJsonValue &tag : customer.value("tags"_L1).toArray())
        tags.append(tag.isObject() ? tag.toObject().value("name"_L1).toString() : tag.toString());
    tags.removeAll(QString());
    out.insert(u"tags"_s, tags);

    // Mails and deals of the customer.
    QVariantList emails;
    for (const QJsonValue &value : customer.value("emails"_L1).toArray()) {
        const QJsonObject mail = value.toObject();
        const QString subject = textOf(mail, "subject"_L1);
        // A mail's date is received_at, falling back to created_at when that is absent or null.
        const QJsonValue when = mail.contains("received_at"_L1) && !mail.value("received_at"_L1).isNull()
                                    ? mail.value("received_at"_L1) : mail.value("created_at"_L1);
        emails.append(QVariantMap{{u"subject"_s, subject.isEmpty() ? tr(u"relationNoSubject"_s) : subject},
                                  {u"date"_s, day(when)}});
    }
    out.insert(u"emails"_s, emails);
    QVariantList deals;
    for (const QJsonValue &value : customer.value("deals"_L1).toArray()) {
        const QJsonObject deal = value.toObject();
        QString line = textOf(deal, "stage"_L1);
        // The amount is appended only when numeric, formatted with no decimals in the deal's
        // currency or DKK. Without an amount the line is the stage alone.
        if (deal.value("value"_L1).isDouble()) {
            const QString currency = textOf(deal, "currency"_L1);
            line += u" · "_s + locale.toCurrencyString(deal.value("value"_L1).toDouble(),
                                                       currency.isEmpty() ? u"DKK"_s : currency, 0);
        }
        deals.append(QVariantMap{{u"title"_s, textOf(deal, "title"_L1)}, {u"line"_s, line}});
    }
    out.insert(u"deals"_s, deals);

    // The relationship.
    static const QStringList types = {u"client"_s,  u"prospect"_s, u"vendor"_s,   u"colleague"_s,
                                      u"partner"_s, u"personal"_s, u"automated"_s};
    // Icons and tones are indexed in parallel with types, so all three lists must keep the same
    // order and length.
    static const char *const icons[] = {"briefcase", "graph-up", "building", "people", "diagram-3", "person", "robot"};
    static const char *const tones[] = {"green", "blue", "orange", "purple", "teal", "rose", "neutral"};
    // Without a relationship type only the basic info above is returned.
    const bool known = !record.isEmpty() && record.contains("relationship_type"_L1);
    out.insert(u"known"_s, known);
    if (!known)
        return out;
    const qsizetype type = types.indexOf(textOf(record, "relationship_type"_L1));
    // A type outside the list gives index -1, which selects the unknown label, a question-circle
    // icon and a neutral tone.
    out.insert(u"typeLabel"_s, tr(u"relType."_s + (type < 0 ? u"unknown"_s : types.at(type))));
    out.insert(u"typeIcon"_s, type < 0 ? u"question-circle"_s : QString::fromLatin1(icons[type]));
    out.insert(u"typeTone"_s, type < 0 ? u"neutral"_s : QString::fromLatin1(tones[type]));
    out.insert(u"subtype"_s, blanksFor(textOf(record, "relationship_subtype"_L1)));
    QString role = textOf(record, "contact_company"_L1);
    if (!textOf(record, "contact_title"_L1).isEmpty())
        role += (role.isEmpty() ? QString() : u" — "_s) + textOf(record, "contact_title"_L1);
    out.insert(u"role"_s, role);
    // A missing strength reads as 0 and shows "0 %".
    out.insert(u"strength"_s, percent(record.value("relationship_strength"_L1).toDouble()));
    const double sentiment = record.value("sentiment_score"_L1).toDouble();
    // Positive scores get a "+" and one decimal. The tone uses the raw value: 0.42 shows "+0.4"
    // with success, 0.1 warning, and -0.5 danger.
    out.insert(u"sentiment"_s, QString((sentiment > 0 ? u"+"_s : QString()) + locale.toString(sentiment, 'f', 1)));
    out.insert(u"sentimentTone"_s, sentiment >= 0.3 ? u"success"_s : sentiment >= -0.3 ? u"warning"_s : u"danger"_s);
    const QString trend = textOf(record, "sentiment_trend"_L1);
    // Any trend other than improving or declining, including none, is shown as stable.
    out.insert(u"trend"_s, tr(trend == u"improving"_s ? u"trend.improving"_s
                              : trend == u"declining"_s ? u"trend.declining"_s : u"trend.stable"_s));
    out.insert(u"trendIcon"_s, trend == u"improving"_s ? u"arrow-up-right"_s
                               : trend == u"declining"_s ? u"arrow-down-right"_s : u"arrow-right"_s);

    // The statistics sit nested in newer records and at the top in older ones.
    const auto stat = [&](QLatin1StringView key) { return stats.contains(key) ? stats.value(key) : record.value(key); };
    out.insert(u"sent"_s, stat("total_emails_sent"_L1).toInt());
    out.insert(u"received"_s, stat("total_emails_received"_L1).toInt());
    out.insert(u"perMonth"_s, locale.toString(stat("avg_emails_per_month"_L1).toDouble(), 'f', 1));
    out.insert(u"gapDays"_s, stat("communication_gap_days"_L1).toInt());
    // Only "them" selects the other side, so a missing value reads as you initiating.
    out.insert(u"initiator"_s, tr(stat("who_initiates_more"_L1).toString() == u"them"_s ? u"initiatesThem"_s : u"initiatesYou"_s));

    out.insert(u"lastSummary"_s, textOf(record, "last_interaction_summary"_L1));
    out.insert(u"lastDirection"_s, tr(textOf(record, "last_interaction_direction"_L1) == u"inbound"_s ? u"inbound"_s : u"outbound"_s));
    out.insert(u"lastDate"_s, day(record.value("last_interaction_date"_L1)));

    QStringList topics;
    for (const QJsonValue &value : record.value("shared_topics"_L1).toArray()) {
        // At most five topics are shown. A plain string entry has no frequency, while an object
        // with frequency 3 shows as "pricing 3x".
        if (topics.size() == 5)
            break;
        const QJsonObject topic = value.toObject();
        const QString name = value.isString() ? value.toString() : textOf(topic, "topic"_L1);
        const int frequency = topic.value("frequency"_L1).toInt();
        if (!name.isEmpty())
            topics.append(frequency > 1 ? name + u' ' + QString::number(frequency) + u'x' : name);
    }
    out.insert(u"topics"_s, topics);
    QStringList colleagues;
    for (const QJsonValue &value : record.value("known_colleagues"_L1).toArray()) {
        if (colleagues.size() == 5)
            break;
        const QJsonObject colleague = value.toObject();
        // A colleague without a name is listed by address, and one with neither is skipped.
        const QString name = !textOf(colleague, "name"_L1).isEmpty() ? textOf(colleague, "name"_L1) : textOf(colleague, "email"_L1);
        if (!name.isEmpty())
            colleagues.append(name);
    }
    out.insert(u"colleagues"_s, colleagues);
    QStringList facts;
    for (const QJsonValue &value : record.value("contact_facts"_L1).toArray()) {
        const QJsonObject fact = value.toObject();
        QString line = textOf(fact, "fact_text"_L1);
        // Without fact_text a line is built from its parts, blanks dropped: "Anna", "works_at",
        // "Shop" gives "Anna works at Shop".
        if (line.isEmpty()) {
            QStringList words{textOf(fact, "subject"_L1), blanksFor(textOf(fact, "predicate"_L1)), textOf(fact, "object_entity"_L1)};
            words.removeAll(QString());
            line = words.join(u' ');
        }
        if (!line.isEmpty())
            facts.append(line);
    }
    out.insert(u"facts"_s, facts);

    const QJsonObject episodic = record.value("episodic_summary"_L1).toObject();
    const int interactions = episodic.value("total_interactions"_L1).toInt();
    out.insert(u"interactions"_s, interactions);
    // The episodic figures are added only when there was at least one interaction.
    if (interactions > 0) {
        out.insert(u"acceptedUnchanged"_s, episodic.value("accepted_unchanged"_L1).toInt());
        // The rate comes as a fraction from some services and as a percentage from others.
        const double rate = episodic.value("acceptance_rate"_L1).toDouble();
        // Values up to 1 are taken as fractions, so 0.75 gives "75 %". Larger values are taken as
        // percentages, so 82.4 gives "82 %".
        out.insert(u"acceptanceRate"_s, rate <= 1.0 ? percent(rate) : QString(QString::number(qRound(rate)) + u" %"_s));
        QStringList tools;
        for (const QJsonValue &tool : episodic.value("most_used_tools"_L1).toArray())
            tools.append(blanksFor(tool.isObject() ? tool.toObject().value("tool"_L1).toString() : tool.toString()));
        tools.removeAll(QString());
        out.insert(u"tools"_s, tools.join(u", "_s));
        QVariantList latest;
        for (const QJsonValue &value : episodic.value("latest"_L1).toArray()) {
            // Only the first three entries of latest are shown.
            if (latest.size() == 3)
                break;
            const QJsonObject item = value.toObject();
            latest.append(QVariantMap{{u"subject"_s, textOf(item, "email_subject"_L1)},
                                      {u"similarity"_s, percent(item.value("similarity_score"_L1).toDouble())}});
        }
        out.insert(u"latest"_s, latest);
    }
    QStringList rules;
    for (const QJsonValue &value : record.value("matching_rules"_L1).toArray()) {
        const QJsonObject rule = value.toObject();
        // A string rule is shown as is. An object without one is shown as compact JSON, and any
        // other value as its string form.
        rules.append(rule.value("rule"_L1).isString()
                         ? rule.value("rule"_L1).toString()
                         : value.isObject() ? QString::fromUtf8(QJsonDocument(rule).toJson(QJsonDocument::Compact)) : value.toString());
    }
    out.insert(u"rules"_s, rules);
    return out;
}

} // namespace velko::mail
