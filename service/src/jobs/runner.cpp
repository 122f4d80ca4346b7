/*
 * Records jobs as rows in the jobs table and runs their work functions. start and runNow both
 * insert the row through createRow and pass the work to execute. execute runs the work with a
 * Progress object, turns a thrown error into text, and writes the final completed or failed state
 * through finish. Progress writes each phase, percentage and count straight to the row, taking its
 * own database lease for every write. find reads a row back for its owner only, and
 * failInterrupted marks rows still queued or running as failed.
 */
#include "jobs/runner.h"

#include "log.h"
#include "server.h"

#include <algorithm>

namespace velko::jobs {

namespace {

// Exactly one of result and error is non-null. A result sets completed with progress forced to 100
// and error cleared; otherwise the error text is stored as failed. It takes its own lease rather
// than using a caller's connection.
void finish(Database &database, std::int64_t jobId, std::int64_t now, const json *result, const std::string *error)
{
    auto db = database.lease();
    if (result)
        db->exec("UPDATE jobs SET status = 'completed', phase = 'completed', progress_percent = 100, result = ?,"
                 " error = NULL, updated_at = ?, finished_at = ? WHERE id = ?",
                 result->dump(), now, now, jobId);
    else
        db->exec("UPDATE jobs SET status = 'failed', phase = 'failed', error = ?, updated_at = ?, finished_at = ?"
                 " WHERE id = ?",
                 *error, now, now, jobId);
}

// Only owner, kind and times are written, so status, phase and progress take whatever defaults the
// table gives them.
std::int64_t createRow(Connection &db, Owner owner, const std::string &kind, std::int64_t now)
{
    db.exec("INSERT INTO jobs (tenant_id, user_id, kind, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
            owner.tenantId, owner.userId, kind, now, now);
    return db.lastInsertId();
}

// Runs the work and records its end; answers the result or the error text.
void execute(Server &server, std::int64_t jobId, const std::string &kind, const Work &work, bool paced,
             json *resultOut, std::string *errorOut)
{
    Progress progress(server, jobId, kind, paced);
    json result;
    std::string error;
    bool ok = false;
    // JobFailed text reaches the row as is. Any other exception is logged with its detail and
    // recorded only as a generic message.
    try {
        result = work(progress);
        ok = true;
    } catch (const JobFailed &e) {
        error = e.what();
    } catch (const std::exception &e) {
        log::error("job " + std::to_string(jobId) + " (" + kind + ") failed: " + e.what());
        error = "The job failed unexpectedly";
    }
    // A job cut short by the stop stays running; the next start marks it failed.
    if (!ok && server.stopping())
        return;
    const auto now = server.clock().now();
    finish(server.database(), jobId, now, ok ? &result : nullptr, ok ? nullptr : &error);
    // Outputs are filled only after the row is finished; on the early return above neither is
    // written.
    if (resultOut)
        *resultOut = result;
    if (errorOut)
        *errorOut = error;
}

} // namespace

Progress::Progress(Server &server, std::int64_t jobId, std::string kind, bool paced)
    : m_server(server), m_jobId(jobId), m_kind(std::move(kind)), m_paced(paced)
{
}

void Progress::phase(const std::string &name, int progressPercent)
{
    // A matching rule for "/api/jobs/<kind>/<phase>" may stall first. It then fails the phase with
    // its detail only when it carries a status, so a stall-only rule just delays the phase.
    if (auto rule = m_server.faults().take("JOB", "/api/jobs/" + m_kind + "/" + name)) {
        if (rule->stall.count() > 0)
            m_server.sleepUnlessStopping(rule->stall);
        if (rule->status)
            throw JobFailed(rule->detail);
    }
    const int stepMs = m_server.options().jobStepMs;
    // Paced jobs pause jobStepMs before each phase, and a false answer from the sleep is taken as
    // a stop. The separate stopping check below also covers unpaced runs and a stop arriving after
    // the pause.
    if (m_paced && stepMs > 0 && !m_server.sleepUnlessStopping(std::chrono::milliseconds(stepMs)))
        throw JobFailed(kInterruptedError);
    if (m_server.stopping())
        throw JobFailed(kInterruptedError);
    auto db = m_server.database().lease();
    // Every phase sets status to running. The percentage is clamped, so 130 is stored as 100 and
    // -5 as 0.
    db->exec("UPDATE jobs SET status = 'running', phase = ?, progress_percent = ?, updated_at = ? WHERE id = ?", name,
             std::clamp(progressPercent, 0, 100), m_server.clock().now(), m_jobId);
}

void Progress::progress(int progressPercent)
{
    auto db = m_server.database().lease();
    // Only the percentage changes here: no status, phase, fault rule or stop check.
    db->exec("UPDATE jobs SET progress_percent = ?, updated_at = ? WHERE id = ?", std::clamp(progressPercent, 0, 100),
             m_server.clock().now(), m_jobId);
}

void Progress::count(const std::string &key, std::int64_t value)
{
    // All keys accumulate and the whole object is rewritten on each call. count("pages", 3) then
    // count("errors", 1) stores both, and repeating a key overwrites its value.
    m_counts[key] = value;
    auto db = m_server.database().lease();
    db->exec("UPDATE jobs SET counts = ?, updated_at = ? WHERE id = ?", m_counts.dump(), m_server.clock().now(),
             m_jobId);
}

std::int64_t start(Server &server, Connection &db, Owner owner, const std::string &kind, Work work)
{
    const std::int64_t jobId = createRow(db, owner, kind, server.clock().now());
    // kind and work are captured by value because start returns the id while the work may still be
    // running. server is captured by reference and must outlive the job.
    server.runInBackground([&server, jobId, kind, work = std::move(work)] {
        execute(server, jobId, kind, work, true, nullptr, nullptr);
    });
    return jobId;
}

json runNow(Server &server, Connection &db, Owner owner, const std::string &kind, const Work &work)
{
    // runNow passes paced = false, so phases skip the step pause but still apply fault rules and
    // stop checks.
    const std::int64_t jobId = createRow(db, owner, kind, server.clock().now());
    json result;
    std::string error;
    execute(server, jobId, kind, work, false, &result, &error);
    // An empty error counts as success. A failure is rethrown as JobFailed carrying the same text
    // the row holds.
    if (!error.empty())
        throw JobFailed(error);
    return result;
}

std::optional<Job> find(Connection &db, Owner owner, const std::string &kind, std::int64_t id)
{
    // Filtering by user, tenant and kind makes another caller's id, or an id of another kind,
    // answer none.
    auto st = db.query("SELECT id, kind, status, phase, progress_percent, counts, result, error, created_at, updated_at"
                       " FROM jobs WHERE id = ? AND user_id = ? AND tenant_id = ? AND kind = ?",
                       id, owner.userId, owner.tenantId, kind);
    if (!st.step())
        return std::nullopt;
    Job job;
    job.id = st.int64(0);
    job.kind = st.text(1);
    job.status = st.text(2);
    job.phase = st.text(3);
    job.progressPercent = int(st.int64(4));
    // Parsing without exceptions turns unreadable text into a non-object, which the next line
    // replaces with {}.
    job.counts = json::parse(st.text(5), nullptr, false);
    if (!job.counts.is_object())
        job.counts = json::object();
    if (auto result = st.optText(6))
        job.result = json::parse(*result, nullptr, false);
    job.error = st.optText(7);
    job.createdAt = st.int64(8);
    job.updatedAt = st.int64(9);
    return job;
}

void failInterrupted(Connection &db, std::int64_t now)
{
    // This affects the rows of every tenant. exec answers the number of changed rows, which is
    // logged only when non-zero.
    const int changed = db.exec("UPDATE jobs SET status = 'failed', phase = 'failed', error = ?, updated_at = ?,"
                                " finished_at = ? WHERE status IN ('queued', 'running')",
                                kInterruptedError, now, now);
    if (changed > 0)
        log::warn(std::to_string(changed) + " interrupted job(s) marked failed");
}

} // namespace velko::jobs
