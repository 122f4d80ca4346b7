#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The knowledge base's rules without the screens: what the service's records hold, the
// upload stages and the progress dialog's steps, sizes, keywords, the search filter, the
// Resolved list and the activity orders.
namespace velko::knowledge {

struct Faq {
    QString id;
    QString question;
    QString answer;
    QString category;
    QStringList keywords;
    bool enabled = true;
    int usageCount = 0;
    QString organizationId;     // set when the user shared it
    bool colleagueShared = false;
    QString sharedByName;
    QString haystack;           // question and answer in lower case, for the filter
};

struct Document {
    QString id;
    QString filename;
    QString fileType;
    qint64 sizeBytes = 0;
    QString status;
    QString error;
    QString summary;
    QDateTime createdAt;
    QDateTime updatedAt;
    QDateTime lastUsedAt;
    int usageCount = 0;
    int chunkCount = 0;
    bool enabled = true;        // only an explicit false disables
    bool shared = false;        // the user shared it
    bool colleagueShared = false;
    QString sharedByName;
    QString snippet;
};

[[nodiscard]] QString idOf(const QJsonValue &value);
[[nodiscard]] Faq faqFrom(const QJsonObject &record);
[[nodiscard]] QJsonObject faqRecord(const Faq &faq);
[[nodiscard]] Document documentFrom(const QJsonObject &record);
[[nodiscard]] QJsonObject documentRecord(const Document &document);
// Whether `needle` (already in lower case) is in the question or answer.
[[nodiscard]] bool faqMatches(const Faq &faq, const QString &needle);
[[nodiscard]] bool isMailboxDocument(const Document &document);

// "a, b ,, c" → ["a", "b", "c"].
[[nodiscard]] QStringList splitKeywords(const QString &text);
// Bytes below 1024 as "512 B", else "1.5 KB" / "3.2 MB".
[[nodiscard]] QString sizeText(qint64 bytes);

// ---- Uploads ----------------------------------------------------------------------------
// The stages: idle, uploading, analyzing, routing, processing-faq, processing-knowledge,
// processing-both, success, error.
// The stage a job status shows; empty for a status this client does not know.
[[nodiscard]] QString stageOfStatus(const QString &status);
// The stage a finished upload passes through by what it made.
[[nodiscard]] QString stageOfCounts(int faqCount, int chunkCount);
// The place of a stage in the order; -1 for "error" and unknown ones.
[[nodiscard]] int stageOrder(const QString &stage);

struct Step {
    QString key;        // received, analysis, routing, faqPath, knowledgePath
    QStringList stages;
};
[[nodiscard]] const QList<Step> &uploadSteps();
// "pending", "active", "complete" or "skipped". `countsKnown`: the finished upload's counts
// are known, so a path that made nothing is skipped at "success".
[[nodiscard]] QString stepState(const Step &step, const QString &stage, bool countsKnown, int faqCount, int chunkCount);

// The direct path's bar while the service analyses (its own percent) and while waiting.
[[nodiscard]] int analysingProgress(int reportedPercent);
[[nodiscard]] int waitingProgress(qint64 elapsedMs, qint64 limitMs);

// ---- Resolved and activity --------------------------------------------------------------
// "all", "faq", "knowledge" or "website"; anything else "all".
[[nodiscard]] QString resolvedFilter(const QString &text);
// Later rows repeating a non-blank `draft_id` dropped; rows without a draft all stay.
[[nodiscard]] QList<QJsonObject> withoutRepeatedDrafts(const QJsonArray &rows);
// "most": most used first; "recent": last used (else updated) newest first.
[[nodiscard]] QList<Document> sortedForActivity(QList<Document> documents, const QString &sort);

} // namespace velko::knowledge
