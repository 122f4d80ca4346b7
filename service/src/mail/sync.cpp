/*
 * Runs mailbox synchronisations and reports them from sync_history rows. start() reuses the
 * integration's newest active run, or creates a history row and runs runJob in the background.
 * runJob moves through phases, each after a pause that aborts when the server stops. It checks
 * IMAP credentials, fills the mailbox through fillDemoMailbox, records customers, deals and tasks
 * found, and judges tone-profile readiness before marking completion; any exception marks the row
 * failed. runNow does the same work at once on the caller's connection. The JSON readers select
 * kHistoryColumns and read them by position.
 */
#include "mail/sync.h"

#include "log.h"
#include "mail/demo_mailbox.h"
#include "mail/imap.h"
#include "mail/secrets.h"
#include "server.h"

namespace velko::mail::sync {

namespace {

// One integration row plus its owner's name. The port falls back to 993 when NULL, and `secret`
// holds the sealed IMAP password.
struct Mailbox {
    std::string type;
    std::string address;
    std::string ownerName;
    std::optional<std::string> imapHost;
    std::int64_t imapPort = 993;
    std::optional<std::string> secret;
};

// Scoped by integration, user and tenant; any mismatch answers 404.
Mailbox mailboxOf(Connection &db, Owner owner, std::int64_t integrationId)
{
    auto st = db.query("SELECT i.integration_type, i.email, u.name, i.imap_host, i.imap_port, i.secret"
                       " FROM integrations i JOIN users u ON u.id = i.user_id"
                       " WHERE i.id = ? AND i.user_id = ? AND i.tenant_id = ?",
                       integrationId, owner.userId, owner.tenantId);
    if (!st.step())
        throw HttpError(404, "Integration not found");
    return {st.text(0), st.text(1), st.text(2), st.optText(3), st.optInt64(4).value_or(993), st.optText(5)};
}

// The phase "connecting" is stored with status "syncing"; every other phase doubles as the status.
// Each phase runJob writes is listed in isActive(), so a running job keeps start() from launching
// a second one.
void setPhase(Connection &db, std::int64_t historyId, const std::string &phase, int percent,
              std::optional<std::string> step = std::nullopt)
{
    const std::string status = phase == "connecting" ? "syncing" : phase;
    db.exec("UPDATE sync_history SET phase = ?, sync_status = ?, progress_percent = ?, current_step = ? WHERE id = ?",
            phase, status, percent, step, historyId);
}

int count(Connection &db, std::string_view sql, std::int64_t a, std::int64_t b = 0)
{
    // A second value of 0 counts as absent, and the query then binds only `a`. A query with no row
    // counts 0.
    auto st = b ? db.query(sql, a, b) : db.query(sql, a);
    return st.step() ? int(st.int64(0)) : 0;
}

// An entity found before by this user keeps its "ignored" mark in later runs.
std::optional<std::int64_t> previouslyIgnored(Connection &db, Owner owner, const std::string &type,
                                              const std::string &name, std::int64_t historyId)
{
    auto st = db.query("SELECT ignored_at FROM sync_entities WHERE user_id = ? AND entity_type = ? AND name = ?"
                       " AND sync_history_id < ? ORDER BY id DESC LIMIT 1",
                       owner.userId, type, name, historyId);
    if (!st.step())
        return std::nullopt;
    return st.optInt64(0);
}

// Looks across all of the user's earlier runs, not only this integration's.
bool seenBefore(Connection &db, Owner owner, const std::string &type, const std::string &name, std::int64_t historyId)
{
    auto st = db.query("SELECT 1 FROM sync_entities WHERE user_id = ? AND entity_type = ? AND name = ?"
                       " AND sync_history_id < ? LIMIT 1",
                       owner.userId, type, name, historyId);
    return st.step();
}

struct Found {
    int total = 0;
    int created = 0;
};

// `found` is taken by value and returned updated, so callers assign the result back. Entities are
// identified by user, type and name, so two senders with the same name count as one known
// customer.
Found record(Connection &db, Owner owner, std::int64_t historyId, const std::string &type, const std::string &name,
             const std::optional<std::string> &email, const json &details, Found found)
{
    const bool isNew = !seenBefore(db, owner, type, name, historyId);
    const auto ignored = previouslyIgnored(db, owner, type, name, historyId);
    db.exec("INSERT INTO sync_entities (tenant_id, user_id, sync_history_id, entity_type, name, email, details,"
            " is_new, ignored_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            owner.tenantId, owner.userId, historyId, type, name, email, details.dump(), isNew,
            ignored ? ignored : std::nullopt);
    ++found.total;
    if (isNew)
        ++found.created;
    return found;
}

// Customers, deals and tasks read out of the mailbox.
void recordFindings(Connection &db, Owner owner, std::int64_t historyId, std::int64_t integrationId)
{
    Found customers, deals, tasks;
    {
        // Customers are senders of incoming mail labelled 'Kunde', newest contact first. The name
        // is MAX(from_name), the greatest name among that sender's mails.
        auto st = db.query("SELECT e.from_email, MAX(e.from_name), COUNT(*), MAX(e.received_at) FROM emails e"
                           " JOIN email_labels l ON l.email_id = e.id AND l.label = 'Kunde'"
                           " WHERE e.integration_id = ? AND e.user_id = ? AND e.direction = 'incoming'"
                           " GROUP BY e.from_email ORDER BY MAX(e.received_at) DESC",
                           integrationId, owner.userId);
        while (st.step()) {
            customers = record(db, owner, historyId, "customer", st.text(1), st.text(0),
                               {{"email_count", st.int64(2)}, {"last_contact_at", isoTime(st.int64(3))}}, customers);
        }
    }
    {
        auto st = db.query("SELECT s.id, s.kind, s.data, e.id, e.subject, e.from_email FROM email_suggestions s"
                           " JOIN emails e ON e.id = s.email_id WHERE e.integration_id = ? AND s.user_id = ?"
                           " AND s.kind = 'deal' ORDER BY s.id",
                           integrationId, owner.userId);
        while (st.step()) {
            // Deal data that fails to parse or is not an object is skipped. A deal without "title"
            // is recorded under an empty name.
            json data = json::parse(st.text(2), nullptr, false);
            if (!data.is_object())
                continue;
            data["suggestion_id"] = idText(st.int64(0));
            data["email_id"] = idText(st.int64(3));
            data["email_subject"] = st.text(4);
            deals = record(db, owner, historyId, "deal", data.value("title", ""), st.text(5), data, deals);
        }
    }
    {
        // Only tasks with source 'email' that are linked to this integration's mails are counted.
        auto st = db.query("SELECT t.id, t.description, t.due_date, t.priority, t.category, e.id, e.subject,"
                           " e.from_email FROM tasks t JOIN emails e ON e.id = t.email_id WHERE e.integration_id = ?"
                           " AND t.user_id = ? AND t.source = 'email' ORDER BY t.id",
                           integrationId, owner.userId);
        while (st.step()) {
            const json data = {{"task_id", idText(st.int64(0))},
                               {"task_description", st.text(1)},
                               {"due_date", st.isNull(2) ? json(nullptr) : json(st.text(2))},
                               {"priority", st.text(3)},
                               {"category", st.isNull(4) ? json(nullptr) : json(st.text(4))},
                               {"email_id", idText(st.int64(5))},
                               {"email_subject", st.text(6)}};
            tasks = record(db, owner, historyId, "task", st.text(1), st.text(7), data, tasks);
        }
    }
    // Counts every distinct incoming sender, not only the labelled customers.
    const int relationships = count(db, "SELECT COUNT(DISTINCT from_email) FROM emails WHERE integration_id = ?"
                                        " AND direction = 'incoming' AND user_id = ?",
                                    integrationId, owner.userId);
    db.exec("UPDATE sync_history SET customers_found = ?, customers_created_new = ?, deals_found = ?,"
            " deals_created_new = ?, tasks_extracted = ?, tasks_created_new = ?, relationships_analyzed = ?"
            " WHERE id = ?",
            customers.total, customers.created, deals.total, deals.created, tasks.total, tasks.created, relationships,
            historyId);
}

// `extra` is passed on to the demo fill: runJob passes 0 and runNow passes the seed size.
// `emails_analyzed` is every mail this integration now holds, while `emails_created_new` counts
// only those the fill inserted.
void fillMailbox(Connection &db, const Options &options, Owner owner, std::int64_t integrationId,
                 std::int64_t historyId, std::int64_t now, int extra)
{
    const Mailbox box = mailboxOf(db, owner, integrationId);
    MailboxSpec spec;
    spec.owner = owner;
    spec.integrationId = integrationId;
    spec.provider = box.type;
    spec.address = box.address;
    spec.ownerName = box.ownerName;
    spec.extra = extra;
    const auto filled = fillDemoMailbox(db, spec, now);
    addDemoContacts(db, owner, now);
    (void)options;
    const int analysed = count(db, "SELECT COUNT(*) FROM emails WHERE integration_id = ? AND user_id = ?",
                               integrationId, owner.userId);
    db.exec("UPDATE sync_history SET emails_analyzed = ?, emails_created_new = ?, days = 30 WHERE id = ?", analysed,
            filled.inserted, historyId);
}

// Marks the run either as having a tone profile, whose id is built from the history id, or as
// lacking the mails for one.
void finishToneProfile(Connection &db, Owner owner, std::int64_t historyId, std::int64_t integrationId)
{
    const int sent = count(db, "SELECT COUNT(*) FROM emails WHERE integration_id = ? AND user_id = ?"
                               " AND direction = 'outgoing'",
                           integrationId, owner.userId);
    // A writing style needs a few of the user's own mails to learn from.
    if (sent >= 5)
        db.exec("UPDATE sync_history SET tone_profile_created = 1, tone_profile_id = ? WHERE id = ?",
                "tp-" + idText(historyId), historyId);
    else
        db.exec("UPDATE sync_history SET insufficient_emails_for_tone_profile = 1 WHERE id = ?", historyId);
}

// The detected industry falls back to 'carpentry' when the tenant has none. Current and previous
// both take the tenant's value, which may be NULL. The integration's last_sync_at is set in the
// same call.
void complete(Connection &db, Owner owner, std::int64_t historyId, std::int64_t integrationId, std::int64_t now)
{
    std::optional<std::string> industry;
    {
        auto st = db.query("SELECT industry_category FROM tenants WHERE id = ?", owner.tenantId);
        if (st.step())
            industry = st.optText(0);
    }
    db.exec("UPDATE sync_history SET phase = 'completed', sync_status = 'completed', progress_percent = 100,"
            " current_step = NULL, sync_completed_at = ?, industry_category_detected = COALESCE(?, 'carpentry'),"
            " industry_category_current = ?, industry_category_previous = ? WHERE id = ?",
            now, industry, industry, industry, historyId);
    db.exec("UPDATE integrations SET last_sync_at = ? WHERE id = ?", now, integrationId);
}

// Checks that the integration belongs to the caller (404 otherwise). It copies the integration's
// type and address into the new row and answers the row's id.
std::int64_t createHistory(Connection &db, Owner owner, std::int64_t integrationId, const std::string &syncType,
                           std::int64_t now)
{
    auto st = db.query("SELECT integration_type, email FROM integrations WHERE id = ? AND user_id = ?"
                       " AND tenant_id = ?",
                       integrationId, owner.userId, owner.tenantId);
    if (!st.step())
        throw HttpError(404, "Integration not found");
    db.exec("INSERT INTO sync_history (tenant_id, user_id, integration_id, integration_type, integration_email,"
            " sync_type, started_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
            owner.tenantId, owner.userId, integrationId, st.text(0), st.text(1), syncType, now);
    return db.lastInsertId();
}

// Takes its own lease because it runs from runJob's catch, after the failing step's lease has been
// released.
void fail(Database &database, std::int64_t historyId, const std::string &error)
{
    auto db = database.lease();
    db->exec("UPDATE sync_history SET phase = 'failed', sync_status = 'failed', error = ? WHERE id = ?", error,
             historyId);
}

// Each step first waits `pause`; when the server is stopping, the wait fails and the run is marked
// failed. Connections are leased per step and never held across a pause.
void runJob(Server &server, Owner owner, std::int64_t integrationId, std::int64_t historyId)
{
    Database &database = server.database();
    const auto pause = std::chrono::milliseconds(server.options().syncStepMs);
    auto step = [&](const std::string &phase, int percent, std::optional<std::string> text = std::nullopt) {
        if (!server.sleepUnlessStopping(pause))
            throw std::runtime_error("Synkroniseringen blev afbrudt");
        auto db = database.lease();
        setPhase(*db, historyId, phase, percent, text);
    };
    try {
        // The address for the step text is read with a lease of its own, released before the
        // step's pause.
        step("connecting", 5, "Forbinder til " + [&] {
            auto db = database.lease();
            return mailboxOf(*db, owner, integrationId).address;
        }());
        {
            Mailbox box;
            {
                auto db = database.lease();
                box = mailboxOf(*db, owner, integrationId);
            }
            // The login check runs only for IMAP integrations that have both a host and a stored
            // secret; other mailboxes skip it. The secret opens only with the same tenant, user
            // and address it was sealed for.
            if (box.type == "imap" && box.imapHost && box.secret) {
                const auto password = secrets::open(server.options(), *box.secret, secrets::context(owner.tenantId, owner.userId, box.address));
                if (!password)
                    throw std::runtime_error("Den gemte adgangskode kunne ikke læses; forbind kontoen igen");
                const auto check = imap::login(server.options(), {*box.imapHost, int(box.imapPort)}, box.address,
                                               *password);
                if (!check.ok)
                    throw std::runtime_error(check.error);
            }
        }
        step("syncing_emails", 15, "Henter e-mails");
        {
            auto db = database.lease();
            // Filling the mailbox and moving the progress to 45 percent commit together, or
            // neither is kept.
            Transaction tx(*db);
            fillMailbox(*db, server.options(), owner, integrationId, historyId, server.clock().now(), 0);
            setPhase(*db, historyId, "syncing_emails", 45, "Henter e-mails");
            tx.commit();
        }
        step("counting", 60, "Tæller kunder og deals");
        // With fault injection on, a queued fault for this path that carries a status aborts the
        // run with the fault's detail.
        if (server.options().faultInjection) {
            if (auto fault = server.faults().take("SYNC", "/api/integrations/" + idText(integrationId) + "/sync-job");
                fault && fault->status)
                throw std::runtime_error(fault->detail);
        }
        step("processing", 75, "Udtrækker opgaver fra e-mails");
        {
            auto db = database.lease();
            Transaction tx(*db);
            recordFindings(*db, owner, historyId, integrationId);
            tx.commit();
        }
        step("tone_profile", 90, "Genererer toneprofil");
        {
            auto db = database.lease();
            finishToneProfile(*db, owner, historyId, integrationId);
        }
        // A final pause, so a stop requested here still ends the run as failed rather than
        // completed.
        if (!server.sleepUnlessStopping(pause))
            throw std::runtime_error("Synkroniseringen blev afbrudt");
        auto db = database.lease();
        complete(*db, owner, historyId, integrationId, server.clock().now());
    } catch (const std::exception &e) {
        log::warn("synchronisation " + idText(historyId) + " failed");
        fail(database, historyId, e.what());
    }
}

// 29 columns, positions 0 to 28, which historyRow reads by index.
const char *const kHistoryColumns =
    "id, sync_status, sync_completed_at, emails_analyzed, emails_created_new, customers_found, customers_created_new,"
    " deals_found, deals_created_new, tasks_extracted, tasks_created_new, tone_profile_created, tone_profile_id,"
    " insufficient_emails_for_tone_profile, relationships_analyzed, industry_category_detected,"
    " industry_category_current, industry_category_previous, integration_email, integration_type, integration_id,"
    " started_at, phase, progress_percent, days, current_step, error, sync_type, summary_viewed_at";

json historyRow(const Statement &st)
{
    // Nullable text columns become JSON null. `summary_viewed` reports only whether its timestamp
    // is set.
    auto opt = [&](int column) { return st.isNull(column) ? json(nullptr) : json(st.text(column)); };
    return {
        {"id", idText(st.int64(0))},
        {"sync_status", st.text(1)},
        {"sync_completed_at", isoTimeOrNull(st.optInt64(2))},
        {"emails_analyzed", st.int64(3)},
        {"emails_created_new", st.int64(4)},
        {"customers_found", st.int64(5)},
        {"customers_created_new", st.int64(6)},
        {"deals_found", st.int64(7)},
        {"deals_created_new", st.int64(8)},
        {"tasks_extracted", st.int64(9)},
        {"tasks_created_new", st.int64(10)},
        {"tone_profile_created", st.int64(11) != 0},
        {"tone_profile_id", opt(12)},
        {"insufficient_emails_for_tone_profile", st.int64(13) != 0},
        {"relationships_analyzed", st.int64(14)},
        {"industry_category_detected", opt(15)},
        {"industry_category_current", opt(16)},
        {"industry_category_previous", opt(17)},
        {"integration_email", st.text(18)},
        {"integration_type", st.text(19)},
        {"integration_id", st.isNull(20) ? json(nullptr) : json(idText(st.int64(20)))},
        {"sync_started_at", isoTime(st.int64(21))},
        {"phase", st.text(22)},
        {"progress_percent", st.int64(23)},
        {"days", st.isNull(24) ? json(nullptr) : json(st.int64(24))},
        {"current_step", opt(25)},
        {"error", opt(26)},
        {"sync_type", st.text(27)},
        {"summary_viewed", !st.isNull(28)},
    };
}

} // namespace

// The statuses that count as a run in progress. Any other status, such as completed, failed or an
// unknown one, lets start() create a new run.
bool isActive(const std::string &status)
{
    for (const char *active : {"queued", "syncing", "pending", "processing", "syncing_emails", "counting",
                               "tone_profile", "finalizing", "analyzing_relationships", "completing"}) {
        if (status == active)
            return true;
    }
    return false;
}

// The check and the insert share one transaction, and only the integration's newest row is
// examined. The background job is launched only after commit, so it finds its history row. The job
// takes `server` by reference and the other values by copy.
Started start(Server &server, Connection &db, Owner owner, std::int64_t integrationId, const std::string &syncType)
{
    Started started;
    {
        Transaction tx(db);
        std::optional<std::int64_t> running;
        {
            auto st = db.query("SELECT id, sync_status FROM sync_history WHERE integration_id = ? AND user_id = ?"
                               " ORDER BY id DESC LIMIT 1",
                               integrationId, owner.userId);
            if (st.step() && isActive(st.text(1)))
                running = st.int64(0);
        }
        if (running)
            started = {*running, true};
        else
            started.historyId = createHistory(db, owner, integrationId, syncType, server.clock().now());
        tx.commit();
    }
    if (!started.alreadyRunning) {
        const auto historyId = started.historyId;
        server.runInBackground(
            [&server, owner, integrationId, historyId] { runJob(server, owner, integrationId, historyId); });
    }
    return started;
}

// Does the whole run at once on the caller's connection, in no transaction of its own, with no
// pauses and no phase updates before completion. Unlike runJob, it skips the IMAP login check.
std::int64_t runNow(Connection &db, const Options &options, Owner owner, std::int64_t integrationId,
                    std::int64_t now)
{
    const auto historyId = createHistory(db, owner, integrationId, "full", now);
    fillMailbox(db, options, owner, integrationId, historyId, now, options.seedSize);
    recordFindings(db, owner, historyId, integrationId);
    finishToneProfile(db, owner, historyId, integrationId);
    complete(db, owner, historyId, integrationId, now);
    return historyId;
}

// Marks every unfinished row in the table as failed, for all users. `now` is not used.
void failInterrupted(Database &database, std::int64_t now)
{
    (void)now;
    auto db = database.lease();
    db->exec("UPDATE sync_history SET phase = 'failed', sync_status = 'failed',"
             " error = 'Synkroniseringen blev afbrudt' WHERE sync_status NOT IN ('completed', 'failed')");
}

// Answers null when no row has this id.
json historyJson(Connection &db, std::int64_t historyId)
{
    auto st = db.query(std::string("SELECT ") + kHistoryColumns + " FROM sync_history WHERE id = ?", historyId);
    return st.step() ? historyRow(st) : json(nullptr);
}

// Reports the integration's newest run. Without any run, it answers status "pending" with zero
// counts.
json metadata(Connection &db, std::int64_t integrationId)
{
    auto st = db.query(std::string("SELECT ") + kHistoryColumns
                           + " FROM sync_history WHERE integration_id = ? ORDER BY id DESC LIMIT 1",
                       integrationId);
    if (!st.step())
        return {{"sync_status", "pending"}, {"emails_analyzed", 0}, {"customers_found", 0}, {"deals_found", 0},
                {"tasks_extracted", 0}, {"tone_profile_id", nullptr}, {"insufficient_emails_for_tone_profile", false}};
    const json h = historyRow(st);
    return {{"sync_status", h["sync_status"]},
            {"sync_history_id", h["id"]},
            {"emails_analyzed", h["emails_analyzed"]},
            {"customers_found", h["customers_found"]},
            {"deals_found", h["deals_found"]},
            {"tasks_extracted", h["tasks_extracted"]},
            {"tone_profile_id", h["tone_profile_id"]},
            {"insufficient_emails_for_tone_profile", h["insufficient_emails_for_tone_profile"]},
            {"sync_completed_at", h["sync_completed_at"]},
            {"sync_error", h["error"]}};
}

// Without any run, it answers phase "queued" at 0 percent. `emails_found` is taken from
// emails_analyzed.
json progressJson(Connection &db, std::int64_t integrationId)
{
    auto st = db.query(std::string("SELECT ") + kHistoryColumns
                           + " FROM sync_history WHERE integration_id = ? ORDER BY id DESC LIMIT 1",
                       integrationId);
    if (!st.step())
        return {{"phase", "queued"}, {"progress_percent", 0}, {"emails_found", 0}, {"customers_found", 0},
                {"deals_found", 0}, {"tasks_extracted", 0}, {"tone_profile_created", false}, {"error", nullptr},
                {"days", nullptr}, {"current_step", nullptr}};
    const json h = historyRow(st);
    return {{"sync_history_id", h["id"]},
            {"phase", h["phase"]},
            {"progress_percent", h["progress_percent"]},
            {"days", h["days"]},
            {"current_step", h["current_step"]},
            {"emails_found", h["emails_analyzed"]},
            {"customers_found", h["customers_found"]},
            {"deals_found", h["deals_found"]},
            {"tasks_extracted", h["tasks_extracted"]},
            {"tone_profile_created", h["tone_profile_created"]},
            {"error", h["error"]}};
}

} // namespace velko::mail::sync
