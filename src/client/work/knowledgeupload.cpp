/*
 * Drives one knowledge-base upload and the state its progress dialog reads. startFiles resets the
 * previous results and launches run with a new generation number. run asks the service for a job
 * and hands status polling to the Poller: its fetch callback asks for the job's status, and take
 * maps each answer to a stage and percent. When the job route answers 404 or 405, runDirect sends
 * the files in one request and paces its stages with sleeps and a tick timer. Each path ends
 * either in fail, which shows "error", or in the single-shot m_later timer, which shows "success",
 * clears running and emits finished.
 */
#include "knowledgeupload.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

#include "knowledgerules.h"

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_LOGGING_CATEGORY(lcKnowledge)

namespace velko {

namespace {

QString uploadFailedText() { return u"Upload failed"_s; }
QString statusLostText() { return u"Upload-status kunne ikke hentes. Prøv at uploade igen."_s; }
QString timeoutText()
{
    return u"Upload tager for lang tid (timeout efter 10 minutter). Store filer kan tage længere tid at processere. "
           u"Prøv igen eller kontakt support hvis problemet fortsætter."_s;
}
QString networkText()
{
    return u"Kunne ikke oprette forbindelse til serveren. Kontroller din internetforbindelse og prøv igen."_s;
}

// Copies only the three polling fields of Timing; setTiming calls it again so new timing reaches
// the poller that already exists.
Poller::Options pollOptions(const KnowledgeUpload::Timing &t)
{
    Poller::Options options;
    options.intervalMs = t.pollMs;
    options.backoffMs = t.backoffMs;
    options.failureLimit = t.failureLimit;
    return options;
}

} // namespace

KnowledgeUpload::KnowledgeUpload(Api *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
    // The fetch callback reads m_jobId at each ask, so the job id must be set before polling
    // starts. take returns false once the job has failed or completed and true while it is still
    // going.
    m_poller = std::make_unique<Poller>(
        pollOptions(m_timing), [this] { return m_api->getKnowledgeUploadStatus(m_jobId); },
        [this](const QJsonValue &status) { return take(status); });
    // The poller reports that it gave up, along with its failure count; the upload then ends in
    // the status-lost error instead of staying in a running stage.
    connect(m_poller.get(), &Poller::gaveUp, this, [this](const QString &error) {
        qCInfo(lcKnowledge).noquote() << "[Knowledge] upload status not readable after" << m_poller->failures()
                                      << "attempts:" << error;
        fail(statusLostText());
    });
    m_later.setSingleShot(true);
    // Both paths end here on success. It pins the stage at "success" with full progress, clears
    // running and emits finished so the lists load again.
    connect(&m_later, &QTimer::timeout, this, [this] {
        set(u"success"_s, 100);
        m_running = false;
        Q_EMIT changed();
        Q_EMIT finished();
    });
}

KnowledgeUpload::~KnowledgeUpload()
{
    // Marks any run still awaiting as stale; each resume also checks its QPointer.
    ++m_number;
}

void KnowledgeUpload::setTiming(const Timing &timing)
{
    m_timing = timing;
    m_poller->setOptions(pollOptions(timing));
}

QVariantList KnowledgeUpload::steps() const
{
    QVariantList out;
    for (const knowledge::Step &step : knowledge::uploadSteps())
        out.append(QVariantMap{{u"key"_s, step.key},
                               {u"state"_s, knowledge::stepState(step, m_stage, m_countsKnown, m_faqCount, m_chunkCount)}});
    return out;
}

void KnowledgeUpload::set(const QString &stage, int progress)
{
    m_stage = stage;
    // The bar stays inside 0..100: a reported 130 shows 100 and -5 shows 0.
    m_progress = std::clamp(progress, 0, 100);
    Q_EMIT changed();
}

bool KnowledgeUpload::start(const QList<QUrl> &urls)
{
    // No media type of our own: the service reads each file by its name and first bytes (and
    // the type database would cost the first upload a visible pause to load).
    QList<UploadFile> files;
    for (const QUrl &url : urls) {
        // A non-local URL is tried as a path by its string form. Missing files and folders are
        // dropped silently, and if none remain, startFiles returns false.
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        const QFileInfo info(path);
        if (!info.exists() || info.isDir())
            continue;
        files.append(UploadFile{info.fileName(), info.absoluteFilePath(), {}, {}});
    }
    return startFiles(files);
}

bool KnowledgeUpload::startFiles(const QList<UploadFile> &files)
{
    if (m_running) {
        // One upload at a time: its progress shows again.
        m_dialogOpen = true;
        Q_EMIT dialogChanged();
        return false;
    }
    // An empty list starts nothing and leaves the previous upload's state as it was.
    if (files.isEmpty())
        return false;
    // Everything from the last upload is reset before the run starts, so the dialog never shows an
    // earlier upload's counts, errors or job.
    m_names.clear();
    for (const UploadFile &f : files)
        m_names.append(f.name);
    m_error.clear();
    m_faqCount = m_documentCount = m_chunkCount = 0;
    m_countsKnown = false;
    m_fileErrors.clear();
    m_jobId.clear();
    m_direct = false;
    m_running = true;
    m_dialogOpen = true;
    set(u"uploading"_s, 0);
    Q_EMIT dialogChanged();
    // The pre-increment gives this run a new generation. The empty continuation lets the coroutine
    // finish on its own, detached from the caller.
    QCoro::connect(run(files, ++m_number), this, [] {});
    return true;
}

void KnowledgeUpload::closeDialog()
{
    if (!m_dialogOpen)
        return;
    m_dialogOpen = false;
    Q_EMIT dialogChanged();
}

void KnowledgeUpload::pause()
{
    // Only polling stops. m_jobId stays, so resume can ask about the same job again.
    m_poller->stop();
}

void KnowledgeUpload::resume()
{
    // Only a job-path upload still running with an idle poller resumes. A direct upload has no job
    // id, so nothing happens for it.
    if (m_running && !m_jobId.isEmpty() && !m_poller->running())
        m_poller->start();
}

void KnowledgeUpload::forget()
{
    // Abandons the upload without an error and without finished. The generation bump strands any
    // pending coroutine, both timers stop, and the dialog returns to idle and closes.
    ++m_number;
    m_poller->stop();
    m_later.stop();
    m_jobId.clear();
    m_running = false;
    m_dialogOpen = false;
    set(u"idle"_s, 0);
    Q_EMIT dialogChanged();
}

void KnowledgeUpload::fail(const QString &message)
{
    m_poller->stop();
    m_later.stop();
    m_jobId.clear();
    m_running = false;
    // An empty message becomes the generic failure text. The bar keeps its last value, so an
    // upload failing at 40 still shows 40.
    m_error = message.isEmpty() ? uploadFailedText() : message;
    set(u"error"_s, m_progress);
}

QCoro::Task<> KnowledgeUpload::run(QList<UploadFile> files, quint64 number)
{
    const QPointer<KnowledgeUpload> self(this);
    const ApiResult answer = co_await m_api->uploadKnowledgeSmartAsync(files);
    // After each await, a destroyed object or a newer generation (a new start or forget in the
    // meantime) means the answer belongs to an abandoned upload and is dropped.
    if (!self || number != m_number)
        co_return;
    // No job route: the same files and generation go to the direct path.
    if (!answer.ok && (answer.status == 404 || answer.status == 405)) {
        qCInfo(lcKnowledge).noquote() << "[Knowledge] no upload job route; uploading directly";
        m_direct = true;
        co_await runDirect(std::move(files), number);
        co_return;
    }
    if (!answer.ok) {
        fail(answer.error);
        co_return;
    }
    // An answer without a job id is a failure, because polling would have nothing to ask about.
    m_jobId = knowledge::idOf(answer.data.toObject().value("job_id"_L1));
    if (m_jobId.isEmpty()) {
        fail(uploadFailedText());
        co_return;
    }
    m_poller->start(false);
}

bool KnowledgeUpload::take(const QJsonValue &value)
{
    const QJsonObject status = value.toObject();
    const QString state = status.value("status"_L1).toString();
    const int percent = status.value("progress_percent"_L1).toInt();
    // The service's error text is passed on; when it is empty, fail uses the generic text.
    if (state == "failed"_L1) {
        fail(status.value("error"_L1).toString());
        return false;
    }
    // The job id is cleared so resume cannot restart polling. If stageOfCounts names a processing
    // stage, it shows for successDelayMs before success; if it returns "success", there is nothing
    // to show per path, so the timer fires at once.
    if (state == "completed"_L1) {
        m_jobId.clear();
        const QJsonValue result = status.value("result"_L1);
        if (result.isObject())
            takeResult(result.toObject());
        const QString made = knowledge::stageOfCounts(m_faqCount, m_chunkCount);
        if (made == "success"_L1) {
            // Nothing new to show on a path: done at once.
            succeedLater(0);
        } else {
            set(made, 100);
            succeedLater(m_timing.successDelayMs);
        }
        return false;
    }
    // An unknown status keeps the current stage but still takes the reported percent; returning
    // true keeps the polling going.
    const QString stage = knowledge::stageOfStatus(state);
    set(stage.isEmpty() ? m_stage : stage, percent);
    return true;
}

void KnowledgeUpload::takeResult(const QJsonObject &result)
{
    m_faqCount = result.value("faq_count"_L1).toInt();
    m_documentCount = result.value("document_count"_L1).toInt();
    m_chunkCount = result.value("total_chunks"_L1).toInt();
    m_countsKnown = true;
    m_fileErrors.clear();
    // A plain string entry has no filename. An object entry gives its filename and error fields,
    // and a missing field reads as an empty string.
    for (const QJsonValue &e : result.value("errors"_L1).toArray()) {
        if (e.isString())
            m_fileErrors.append(QVariantMap{{u"filename"_s, QString()}, {u"error"_s, e.toString()}});
        else
            m_fileErrors.append(QVariantMap{{u"filename"_s, e[u"filename"_s].toString()}, {u"error"_s, e[u"error"_s].toString()}});
    }
}

void KnowledgeUpload::succeedLater(int delayMs)
{
    // Negative delays clamp to 0. Restarting m_later replaces any success already pending.
    m_later.start(std::max(0, delayMs));
}

QCoro::Task<> KnowledgeUpload::runDirect(QList<UploadFile> files, quint64 number)
{
    const QPointer<KnowledgeUpload> self(this);
    set(u"uploading"_s, 10);
    co_await QCoro::sleepFor(std::chrono::milliseconds(m_timing.directAnalyseMs));
    if (!self || number != m_number)
        co_return;
    set(u"analyzing"_s, 25);

    // While the answer is out, the bar creeps on with the time spent of the limit.
    QElapsedTimer waited;
    waited.start();
    QTimer tick;
    tick.setInterval(m_timing.directTickMs);
    // The tick and the elapsed timer live in the coroutine frame, so capturing them by reference
    // holds until the frame ends. The bar only moves forward: a smaller share is ignored.
    connect(&tick, &QTimer::timeout, this, [this, &waited] {
        const int share = knowledge::waitingProgress(waited.elapsed(), m_timing.directLimitMs);
        if (share > m_progress)
            set(m_stage, share);
    });
    tick.start();
    // The callback checks self and the generation itself because it runs while the request is out.
    // Totals of 0 or less are skipped to avoid dividing by zero. Example: 5 MB sent of 10 MB gives
    // 50, which goes through analysingProgress.
    const auto onProgress = [self, number](qint64 sent, qint64 total) {
        if (!self || number != self->m_number || total <= 0)
            return;
        const int bar = knowledge::analysingProgress(int(sent * 100 / total));
        if (bar > self->m_progress)
            self->set(self->m_stage, bar);
    };
    const ApiResult answer = co_await m_api->uploadKnowledgeSmart(files, onProgress);
    if (!self || number != m_number)
        co_return;
    tick.stop();
    // Timeout and network failures get fixed explanations; any other failure shows the service's
    // own error.
    if (!answer.ok) {
        fail(answer.failure == ApiResult::Failure::Timeout   ? timeoutText()
             : answer.failure == ApiResult::Failure::Network ? networkText()
                                                               : answer.error);
        co_return;
    }
    // The direct answer carries the counts itself. Routing shows at 65 for directRouteMs, then the
    // processing stage for what was made shows at 85 (or routing stays if nothing was made), and
    // success follows after directFinishMs.
    takeResult(answer.data.toObject());
    set(u"routing"_s, 65);
    co_await QCoro::sleepFor(std::chrono::milliseconds(m_timing.directRouteMs));
    if (!self || number != m_number)
        co_return;
    const QString made = knowledge::stageOfCounts(m_faqCount, m_chunkCount);
    set(made == "success"_L1 ? u"routing"_s : made, 85);
    succeedLater(m_timing.directFinishMs);
}

} // namespace velko
