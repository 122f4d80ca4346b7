/*
 * Converts FAQ and document records between the service's JSON and the typed structs, and holds
 * small display rules: size text, upload stage and step state, progress percentages, filter names,
 * draft de-duplication and activity sorting. faqRecord and documentRecord write their fields under
 * the keys that faqFrom and documentFrom read, which lets cached lists be read back by the same
 * functions. Every function is free and keeps no state beyond its static tables.
 */
#include "knowledgerules.h"

#include <QHash>
#include <QJsonValue>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace velko::knowledge {

namespace {

// Text that is not an ISO date, with or without milliseconds, gives an invalid time.
QDateTime timeOf(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// Non-strings, including null, give empty text.
QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

} // namespace

// Numbers become integer text, so id 42 and "42" compare equal; null or any other type gives empty
// text.
QString idOf(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

Faq faqFrom(const QJsonObject &r)
{
    Faq f;
    f.id = idOf(r.value("id"_L1));
    f.question = textOf(r.value("question"_L1));
    f.answer = textOf(r.value("answer_template"_L1));
    f.category = textOf(r.value("category"_L1));
    for (const QJsonValue &k : r.value("keywords"_L1).toArray())
        if (!k.toString().trimmed().isEmpty())
            f.keywords.append(k.toString().trimmed());
    // An absent or non-boolean enabled value counts as on.
    f.enabled = r.value("enabled"_L1).toBool(true);
    f.usageCount = r.value("usage_count"_L1).toInt();
    f.organizationId = idOf(r.value("organization_id"_L1));
    f.colleagueShared = r.value("is_organization_shared"_L1).toBool();
    f.sharedByName = textOf(r.value("shared_by_name"_L1));
    // Holds the lowercased question and answer for faqMatches, which searches case-sensitively, so
    // the needle must already be lowercase.
    f.haystack = f.question.toLower() + u'\n' + f.answer.toLower();
    return f;
}

QJsonObject faqRecord(const Faq &f)
{
    // An empty category, organization or sharer becomes null, which faqFrom reads back as empty.
    // haystack is not stored; it is rebuilt on read.
    return {{u"id"_s, f.id},
            {u"question"_s, f.question},
            {u"answer_template"_s, f.answer},
            {u"category"_s, f.category.isEmpty() ? QJsonValue() : QJsonValue(f.category)},
            {u"keywords"_s, QJsonArray::fromStringList(f.keywords)},
            {u"enabled"_s, f.enabled},
            {u"usage_count"_s, f.usageCount},
            {u"organization_id"_s, f.organizationId.isEmpty() ? QJsonValue() : QJsonValue(f.organizationId)},
            {u"is_organization_shared"_s, f.colleagueShared},
            {u"shared_by_name"_s, f.sharedByName.isEmpty() ? QJsonValue() : QJsonValue(f.sharedByName)}};
}

Document documentFrom(const QJsonObject &r)
{
    Document d;
    d.id = idOf(r.value("id"_L1));
    d.filename = textOf(r.value("filename"_L1));
    d.fileType = textOf(r.value("file_type"_L1));
    d.sizeBytes = r.value("file_size_bytes"_L1).toInteger();
    d.status = textOf(r.value("processing_status"_L1));
    d.error = textOf(r.value("processing_error"_L1));
    d.summary = textOf(r.value("document_summary"_L1));
    d.createdAt = timeOf(r.value("created_at"_L1));
    d.updatedAt = timeOf(r.value("updated_at"_L1));
    d.lastUsedAt = timeOf(r.value("last_used_at"_L1));
    d.usageCount = r.value("usage_count"_L1).toInt();
    d.chunkCount = r.value("chunk_count"_L1).toInt();
    // Only an explicit false disables a document; an absent or null value leaves it on.
    d.enabled = r.value("enabled"_L1) != QJsonValue(false);
    d.shared = r.value("shared_with_organization"_L1).toBool();
    d.colleagueShared = r.value("is_organization_shared"_L1).toBool();
    d.sharedByName = textOf(r.value("shared_by_name"_L1));
    d.snippet = textOf(r.value("snippet"_L1));
    return d;
}

QJsonObject documentRecord(const Document &d)
{
    // Invalid times are written as null and read back as invalid.
    const auto time = [](const QDateTime &t) { return t.isValid() ? QJsonValue(t.toString(Qt::ISODateWithMs)) : QJsonValue(); };
    return {{u"id"_s, d.id},
            {u"filename"_s, d.filename},
            {u"file_type"_s, d.fileType},
            {u"file_size_bytes"_s, d.sizeBytes},
            {u"processing_status"_s, d.status},
            {u"processing_error"_s, d.error.isEmpty() ? QJsonValue() : QJsonValue(d.error)},
            {u"document_summary"_s, d.summary},
            {u"created_at"_s, time(d.createdAt)},
            {u"updated_at"_s, time(d.updatedAt)},
            {u"last_used_at"_s, time(d.lastUsedAt)},
            {u"usage_count"_s, d.usageCount},
            {u"chunk_count"_s, d.chunkCount},
            {u"enabled"_s, d.enabled},
            {u"shared_with_organization"_s, d.shared},
            {u"is_organization_shared"_s, d.colleagueShared},
            {u"shared_by_name"_s, d.sharedByName.isEmpty() ? QJsonValue() : QJsonValue(d.sharedByName)}};
}

bool faqMatches(const Faq &faq, const QString &needle)
{
    // An empty needle matches every entry.
    return needle.isEmpty() || faq.haystack.contains(needle);
}

bool isMailboxDocument(const Document &document)
{
    return document.filename.startsWith("Mailbox"_L1);
}

QStringList splitKeywords(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(u','))
        if (const QString word = part.trimmed(); !word.isEmpty())
            out.append(word);
    return out;
}

QString sizeText(qint64 bytes)
{
    // For example, -5 gives "0 B", 1536 gives "1.5 KB" and 1048576 gives "1.0 MB".
    if (bytes < 1024)
        return QString::number(std::max<qint64>(0, bytes)) + u" B"_s;
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + u" KB"_s;
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + u" MB"_s;
}

QString stageOfStatus(const QString &status)
{
    static const QHash<QString, QString> stages{{u"pending"_s, u"uploading"_s},   {u"uploading"_s, u"uploading"_s},
                                                {u"analyzing"_s, u"analyzing"_s}, {u"routing"_s, u"routing"_s},
                                                {u"processing"_s, u"processing-faq"_s}, {u"completed"_s, u"success"_s},
                                                {u"failed"_s, u"error"_s}};
    // An unknown status gives empty text, which stepState shows as pending for every step.
    return stages.value(status);
}

QString stageOfCounts(int faqCount, int chunkCount)
{
    if (faqCount > 0 && chunkCount > 0)
        return u"processing-both"_s;
    if (faqCount > 0)
        return u"processing-faq"_s;
    if (chunkCount > 0)
        return u"processing-knowledge"_s;
    return u"success"_s;
}

int stageOrder(const QString &stage)
{
    static const QStringList order{u"idle"_s,           u"uploading"_s,           u"analyzing"_s,
                                   u"routing"_s,        u"processing-faq"_s,      u"processing-knowledge"_s,
                                   u"processing-both"_s, u"success"_s};
    // Stages outside the list, such as "error", give -1.
    return int(order.indexOf(stage));
}

const QList<Step> &uploadSteps()
{
    // Both path steps list "processing-both", so they are active together.
    static const QList<Step> steps{
        {u"received"_s, {u"uploading"_s}},
        {u"analysis"_s, {u"analyzing"_s}},
        {u"routing"_s, {u"routing"_s}},
        {u"faqPath"_s, {u"processing-faq"_s, u"processing-both"_s}},
        {u"knowledgePath"_s, {u"processing-knowledge"_s, u"processing-both"_s}},
    };
    return steps;
}

QString stepState(const Step &step, const QString &stage, bool countsKnown, int faqCount, int chunkCount)
{
    if (stage == "error"_L1 || stage.isEmpty())
        return u"pending"_s;
    // At success, a path step is skipped only when the counts are known and its count is zero or
    // less; otherwise every step is complete.
    if (stage == "success"_L1) {
        if (countsKnown && ((step.key == "faqPath"_L1 && faqCount <= 0) || (step.key == "knowledgePath"_L1 && chunkCount <= 0)))
            return u"skipped"_s;
        return u"complete"_s;
    }
    if (step.stages.contains(stage))
        return u"active"_s;
    // Before success, a step is complete once the stage is past its latest one. For "analysis"
    // (order 2), stage "routing" (order 3) gives complete and "uploading" (order 1) gives pending.
    int last = -1;
    for (const QString &s : step.stages)
        last = std::max(last, stageOrder(s));
    return stageOrder(stage) > last ? u"complete"_s : u"pending"_s;
}

int analysingProgress(int reportedPercent)
{
    // Maps 0–100 onto 25–60: 50 gives 25 + 17.5, which truncates to 42.
    return std::min(60, int(25 + 0.35 * std::clamp(reportedPercent, 0, 100)));
}

int waitingProgress(qint64 elapsedMs, qint64 limitMs)
{
    // With no limit the result is the cap. Otherwise the value rises from 10 to 50 at the limit,
    // so half the limit gives 30.
    if (limitMs <= 0)
        return 50;
    return std::min(50, int(10 + double(elapsedMs) / double(limitMs) * 40));
}

QString resolvedFilter(const QString &text)
{
    static const QStringList known{u"all"_s, u"faq"_s, u"knowledge"_s, u"website"_s};
    // Unknown names fall back to "all".
    return known.contains(text) ? text : u"all"_s;
}

QList<QJsonObject> withoutRepeatedDrafts(const QJsonArray &rows)
{
    QList<QJsonObject> out;
    QSet<QString> seen;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        // Numeric and text draft ids compare alike. The first row for each draft is kept, rows
        // without a draft id are all kept, and the order is unchanged.
        const QString draft = idOf(row.value("draft_id"_L1)).trimmed();
        if (!draft.isEmpty()) {
            if (seen.contains(draft))
                continue;
            seen.insert(draft);
        }
        out.append(row);
    }
    return out;
}

QList<Document> sortedForActivity(QList<Document> documents, const QString &sort)
{
    if (sort == "recent"_L1) {
        // Newest first by last use, or by update time for documents never used.
        const auto when = [](const Document &d) { return d.lastUsedAt.isValid() ? d.lastUsedAt : d.updatedAt; };
        std::stable_sort(documents.begin(), documents.end(),
                         [&](const Document &a, const Document &b) { return when(a) > when(b); });
    } else {
        // Any other sort orders by usage, highest first, and the stable sort keeps input order
        // among ties.
        std::stable_sort(documents.begin(), documents.end(),
                         [](const Document &a, const Document &b) { return a.usageCount > b.usageCount; });
    }
    return documents;
}

} // namespace velko::knowledge
