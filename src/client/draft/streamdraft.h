#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "api.h"
#include "generationstatus.h"

namespace velko::draft {

// What the screen asks for: the generation kind, the writing style ("default" or a style
// id), the request context and the reply mode.
struct DraftRequest
{
    QString action;
    QString tone;
    QJsonValue context = QJsonObject();
    std::optional<QString> replyMode;
};

struct StreamDraftOptions
{
    // The cleaned text so far, after every token or revision.
    std::function<void(const QString &)> onText;
    QPointer<AbortController> abort;
    // True once a newer generation of the screen has started: this one then writes nothing.
    std::function<bool()> isStale;
    // How the fallback answer becomes text; by default its `draft_text`.
    std::function<QString(const QJsonValue &)> readFallback;
    std::function<void(const QString &)> onStatus;
    // When above zero, `onText` runs at most once per interval (a frame, say) and once more
    // for the last text: cleaning the whole text after every token costs O(n²) on a long reply.
    int textIntervalMs = 0;
};

struct DraftResult
{
    QString text; // cleaned and trimmed
    bool usedFallback = false;
    QJsonValue fallbackResult;
    QJsonValue resultMetadata;
    // The caller aborted; nothing else in the result counts.
    bool aborted = false;
    // The stream broke after some text arrived: `text` is what arrived.
    bool interrupted = false;
    // Neither the stream nor the fallback gave a text.
    QString error;

    [[nodiscard]] bool ok() const { return !aborted && error.isEmpty(); }
    // The id of the draft the service stored, if it said.
    [[nodiscard]] QString draftId() const;
    [[nodiscard]] ToolUsage toolUsage() const;
};

// Generates a reply to e-mail `emailId` as a stream, falling back to the single-answer
// operation when the stream fails before any text arrived.
QCoro::Task<DraftResult> streamDraft(Api &api, QString emailId, DraftRequest request, StreamDraftOptions options);

} // namespace velko::draft
