#pragma once

// Background jobs that move through named phases: a row per job with its status,
// phase, progress and counts, which the areas' status routes read. The work runs on
// its own thread; between phases it waits --job-step-ms so a client sees each step.
//
// Tests fail a job on purpose through the fault switch: a rule with method "JOB" and
// the path "/jobs/<kind>/<phase>" makes the next job of that kind fail on entering
// that phase, with the rule's `detail` as its error (a `stall_ms` delays the phase).

#include "db/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace velko {
class Server;
}

namespace velko::jobs {

using json = nlohmann::json;

struct Owner {
    std::int64_t tenantId = 0;
    std::int64_t userId = 0;
};

// Thrown by the work to end the job as failed with this text as its error.
class JobFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the work function uses to report. Every call writes through to the row at
// once, so a status poll sees it.
class Progress {
public:
    Progress(Server &server, std::int64_t jobId, std::string kind, bool paced = true);

    // Enters a phase: applies a fault rule for it, waits the step pause and records
    // the phase with its progress. Throws JobFailed for a rule, or when the service
    // is stopping (the row stays running and is marked failed at the next start).
    void phase(const std::string &name, int progressPercent);
    void progress(int progressPercent);
    // Sets one count (e.g. "pages_crawled") in the job's `counts` record.
    void count(const std::string &key, std::int64_t value);

    [[nodiscard]] std::int64_t jobId() const { return m_jobId; }
    [[nodiscard]] Server &server() const { return m_server; }

private:
    Server &m_server;
    std::int64_t m_jobId;
    std::string m_kind;
    bool m_paced;
    json m_counts = json::object();
};

// The work: answers the job's result record, or throws (JobFailed or anything else).
using Work = std::function<json(Progress &)>;

// Creates the job row (queued) and runs `work` in the background. Answers the job id.
std::int64_t start(Server &server, Connection &db, Owner owner, const std::string &kind, Work work);

// Runs `work` to its end on the calling thread without step pauses (the direct routes).
json runNow(Server &server, Connection &db, Owner owner, const std::string &kind, const Work &work);

struct Job {
    std::int64_t id = 0;
    std::string kind;
    std::string status;  // queued, running, completed, failed
    std::string phase;
    int progressPercent = 0;
    json counts = json::object();
    json result;          // null until completed
    std::optional<std::string> error;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

// The caller's job of that kind; none when it is someone else's or does not exist.
std::optional<Job> find(Connection &db, Owner owner, const std::string &kind, std::int64_t id);

// Jobs a stopped service left queued or running are marked failed with this text.
void failInterrupted(Connection &db, std::int64_t now);

inline constexpr const char *kInterruptedError = "The job was interrupted when the service stopped";

} // namespace velko::jobs
