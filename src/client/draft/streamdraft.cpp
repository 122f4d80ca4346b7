/*
 * Streamed draft generation. streamDraft builds the request body and gives the service token,
 * revision and status handlers that share a StreamState with the waiting coroutine. The state
 * collects the raw text and throttles onText to textIntervalMs, and the last text is flushed once
 * the stream ends. A stream that fails before any text, without an abort or a newer generation,
 * falls back to the single-answer request. isStale silences every callback once a newer generation
 * runs.
 */
#include "streamdraft.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "textcleanup.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::draft {

namespace {

QJsonObject streamBody(const DraftRequest &request)
{
    QJsonObject body{{u"action"_s, request.action}, {u"context"_s, request.context}};
    // Tone goes into the body only for a chosen style; replyMode only when set.
    if (!request.tone.isEmpty() && request.tone != "default"_L1)
        body.insert(u"tone"_s, request.tone);
    if (request.replyMode)
        body.insert(u"replyMode"_s, *request.replyMode);
    return body;
}

QString defaultFallbackText(const QJsonValue &answer)
{
    // A missing or non-string draft_text gives an empty text.
    return answer.toObject().value("draft_text"_L1).toString();
}

// Shared with the stream's handlers, which run while the coroutine waits.
struct StreamState
{
    StreamDraftOptions options;
    QString accumulated;
    QElapsedTimer sincePublished;
    // True while a deferred publication is pending, so at most one timer exists at a time.
    bool unpublished = false;
    // Owns the deferred publication, so that it dies with the state.
    QObject context;

    // Without an isStale callback the state is never stale.
    [[nodiscard]] bool stale() const { return options.isStale && options.isStale(); }
    void publishNow()
    {
        unpublished = false;
        sincePublished.start();
        // Each publication cleans the whole accumulated text.
        if (options.onText)
            options.onText(cleanDraftText(accumulated));
    }
    void publish()
    {
        // Example with a 16 ms interval: published 10 ms ago sets one timer for 6 ms. Tokens
        // arriving meanwhile only add text, and the timer shows the latest.
        if (options.textIntervalMs <= 0 || !sincePublished.isValid()
            || sincePublished.elapsed() >= options.textIntervalMs) {
            publishNow();
            return;
        }
        if (unpublished)
            return;
        unpublished = true;
        const int wait = int(options.textIntervalMs - sincePublished.elapsed());
        // The lambda holds a raw this; the timer belongs to the state's own context object, so it
        // cannot fire after the state is gone.
        QTimer::singleShot(std::max(wait, 0), &context, [this] {
            if (unpublished && !stale())
                publishNow();
        });
    }
    // The stream ended: the last text is shown however recently the one before was.
    void flush()
    {
        if (unpublished && !stale())
            publishNow();
    }
};

Api::StreamHandlers handlersFor(const std::shared_ptr<StreamState> &state)
{
    Api::StreamHandlers handlers;
    // The handlers own a reference to the state, which so lives as long as the service keeps them.
    handlers.onToken = [state](const QString &token) {
        if (state->stale())
            return;
        state->accumulated += token;
        state->publish();
    };
    handlers.onRevision = [state](const QJsonValue &revision) {
        if (state->stale())
            return;
        // A revision replaces the whole text collected so far.
        state->accumulated = revision.toString();
        state->publish();
    };
    handlers.onStatus = [state](const QJsonValue &status) {
        if (state->stale() || !state->options.onStatus)
            return;
        // Statuses are passed on as raw strings.
        state->options.onStatus(status.toString());
    };
    return handlers;
}

} // namespace

QString DraftResult::draftId() const
{
    // The stream's metadata wins; the fallback answer is read when it has no id or a null one.
    QJsonValue id = resultMetadata.toObject().value("draft_id"_L1);
    if (id.isUndefined() || id.isNull())
        id = fallbackResult.toObject().value("draft_id"_L1);
    // A numeric id is formatted as an integer: 1234567 gives "1234567", not "1.23457e+06".
    if (id.isDouble())
        return QString::number(id.toInteger());
    return id.toString();
}

ToolUsage DraftResult::toolUsage() const
{
    return ToolUsage::fromJson(resultMetadata.toObject());
}

QCoro::Task<DraftResult> streamDraft(Api &api, QString emailId, DraftRequest request, StreamDraftOptions options)
{
    const auto state = std::make_shared<StreamState>();
    state->options = std::move(options);
    const QPointer<AbortController> abort = state->options.abort;
    const QJsonObject body = streamBody(request);
    Api::StreamHandlers handlers = handlersFor(state);

    const ApiResult streamed = co_await api.generateDraftStream(emailId, body, std::move(handlers), abort);

    // Before the outcome is judged, so a throttled last text still reaches onText.
    state->flush();
    DraftResult result;
    // Checked in order: success, abort, partial text, stale, then the fallback.
    if (streamed.ok) {
        result.resultMetadata = streamed.data;
        result.text = cleanDraftText(state->accumulated);
        co_return result;
    }
    if (streamed.failure == ApiResult::Failure::Aborted || (abort && abort->isAborted())) {
        result.aborted = true;
        result.error = streamed.error;
        co_return result;
    }
    // Partial text is returned with no error, so ok() holds and the caller decides what
    // interrupted means.
    if (!state->accumulated.isEmpty()) {
        result.interrupted = true;
        result.text = cleanDraftText(state->accumulated);
        co_return result;
    }
    // A newer generation owns the screen; asking the fallback would only cost the service.
    if (state->stale()) {
        result.error = streamed.error;
        co_return result;
    }

    const QJsonValue contextCopy = request.context;
    const ApiResult answered =
        co_await api.generateEmailDraft(emailId, request.action, request.tone, contextCopy, abort, request.replyMode);
    if (!answered.ok) {
        // A failed fallback gives the error; an abort during it also sets aborted.
        result.aborted = answered.failure == ApiResult::Failure::Aborted || (abort && abort->isAborted());
        result.error = answered.error;
        co_return result;
    }
    const QString text = state->options.readFallback ? state->options.readFallback(answered.data)
                                                     : defaultFallbackText(answered.data);
    result.usedFallback = true;
    result.fallbackResult = answered.data;
    // Both are set, so draftId and toolUsage read the fallback answer.
    result.resultMetadata = answered.data;
    result.text = cleanDraftText(text);
    co_return result;
}

} // namespace velko::draft
