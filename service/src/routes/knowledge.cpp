// Knowledge documents (list, detail, content, switch, share, delete), uploads (the
// background job with its status, and the direct route), the search tester, the
// mailbox as a searchable document, and the mails answered with knowledge tools.

#include "jobs/runner.h"
#include "knowledge/ingest.h"
#include "knowledge/mailbox.h"
#include "knowledge/store.h"
#include "mail/store.h"
#include "routes/routes.h"
#include "server.h"

#include <memory>

namespace velko {

namespace {

using knowledge::Owner;

// One job kind for starting and for lookup, so the status route only finds upload jobs.
constexpr const char *kUploadJob = "knowledge-upload";
constexpr std::size_t kMaxUploadFiles = 100;

// Gives the caller's tenant and user as a knowledge::Owner.
Owner ownerOf(Request &req) { return {req.user().tenantId, req.user().userId}; }

// A switch the route cannot do without: absent is a 422 rather than a silent "false".
bool requiredFlag(Request &req, const char *name)
{
    // Absent and empty values are both rejected before queryFlag reads the value.
    if (!req.query(name) || req.query(name)->empty())
        throw HttpError(422, std::string("Query parameter '") + name + "' is required (true or false)");
    return req.queryFlag(name);
}

// 404 unless the document is the caller's own; 403 when a colleague shared it.
void requireOwnDocument(Connection &db, Owner me, std::int64_t id)
{
    // Looks up by id alone, so that a colleague's shared document can be told apart from a missing
    // one.
    auto st = db.query("SELECT user_id, tenant_id, organization_id FROM knowledge_documents WHERE id = ?", id);
    if (!st.step())
        throw HttpError(404, "Document not found");
    if (st.int64(0) == me.userId && st.int64(1) == me.tenantId)
        return;
    // The 403 applies only when the caller's organization matches the document's organization.
    // Every other foreign document gives the same 404 as a missing one.
    const auto org = knowledge::organizationOf(db, me.userId);
    if (org && !st.isNull(2) && st.int64(2) == *org)
        throw HttpError(403, "This document was shared by a colleague and can only be changed by them");
    throw HttpError(404, "Document not found");
}

// ---- Documents ------------------------------------------------------------------------

Response listDocuments(Request &req) { return Response::json(knowledge::listDocuments(req.db(), ownerOf(req))); }

Response getDocument(Request &req)
{
    Connection &db = req.db();
    // findDocument is scoped to the caller; an empty result gives 404.
    auto document = knowledge::findDocument(db, ownerOf(req), req.idParam(0));
    if (!document)
        throw HttpError(404, "Document not found");
    if (req.queryFlag("snippet")) {
        // The database cuts the content to 600 characters before mail::snippetOf trims it to 300,
        // so the whole document is not loaded.
        auto st = db.query("SELECT substr(content, 1, 600) FROM knowledge_documents WHERE id = ?", req.idParam(0));
        st.step();
        std::string snippet = mail::snippetOf(st.text(0), 300);
        (*document)["snippet"] = snippet;
    }
    return Response::json(*document);
}

Response getDocumentContent(Request &req)
{
    Connection &db = req.db();
    const auto id = req.idParam(0);
    // Visibility is checked through findDocument before the raw content is read by id alone.
    if (!knowledge::findDocument(db, ownerOf(req), id))
        throw HttpError(404, "Document not found");
    auto st = db.query("SELECT content FROM knowledge_documents WHERE id = ?", id);
    st.step();
    json chunks = json::array();
    // Chunks are returned in chunk_index order.
    auto ch = db.query("SELECT chunk_index, text FROM knowledge_chunks WHERE document_id = ? ORDER BY chunk_index", id);
    while (ch.step())
        chunks.push_back({{"chunk_index", ch.int64(0)}, {"text", ch.text(1)}});
    return Response::json({{"id", idText(id)}, {"content", st.text(0)}, {"chunks", chunks}});
}

Response deleteDocument(Request &req)
{
    Connection &db = req.db();
    const auto id = req.idParam(0);
    // The check and the change share one transaction, so both see the same row.
    Transaction tx(db);
    requireOwnDocument(db, ownerOf(req), id);
    db.exec("DELETE FROM knowledge_documents WHERE id = ?", id);
    tx.commit();
    return Response::json({{"success", true}});
}

Response setDocumentSharing(Request &req)
{
    const bool shared = requiredFlag(req, "shared_with_organization");
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto id = req.idParam(0);
    Transaction tx(db);
    requireOwnDocument(db, me, id);
    const auto org = knowledge::organizationOf(db, me.userId);
    // Sharing requires organization membership (409 otherwise). Unsharing always writes NULL, even
    // for users without an organization.
    if (shared && !org)
        throw HttpError(409, "You are not a member of an organization");
    db.exec("UPDATE knowledge_documents SET organization_id = ?, updated_at = ? WHERE id = ?",
            shared ? org : std::nullopt, req.server().clock().now(), id);
    tx.commit();
    return Response::json({{"success", true}, {"shared_with_organization", shared}});
}

Response setDocumentEnabled(Request &req)
{
    const bool enabled = requiredFlag(req, "enabled");
    Connection &db = req.db();
    const auto id = req.idParam(0);
    Transaction tx(db);
    requireOwnDocument(db, ownerOf(req), id);
    db.exec("UPDATE knowledge_documents SET enabled = ?, updated_at = ? WHERE id = ?", enabled,
            req.server().clock().now(), id);
    tx.commit();
    return Response::json({{"success", true}, {"enabled", enabled}});
}

// ---- Uploads ------------------------------------------------------------------------------

std::vector<knowledge::UploadedFile> uploadedFiles(Request &req)
{
    std::vector<knowledge::UploadedFile> files;
    // Form parts named "files" or "file" are taken; other parts are ignored.
    for (const auto &part : req.form) {
        if (part.name != "files" && part.name != "file")
            continue;
        // The check runs before each push, so exactly 100 files are allowed and the 101st gives
        // 413.
        if (files.size() == kMaxUploadFiles)
            throw HttpError(413, "At most " + std::to_string(kMaxUploadFiles) + " files per upload");
        files.push_back({part.filename, part.content});
    }
    if (files.empty())
        throw HttpError(422, "No files in the upload (form field 'files')");
    return files;
}

knowledge::UploadMode modeOf(Request &req)
{
    // Defaults to smart; "document" maps to DocumentsOnly.
    const auto mode = req.query("mode").value_or("smart");
    if (mode == "smart")
        return knowledge::UploadMode::Smart;
    if (mode == "document")
        return knowledge::UploadMode::DocumentsOnly;
    throw HttpError(422, "Query parameter 'mode' must be smart or document");
}

Response uploadAsync(Request &req)
{
    const auto mode = modeOf(req);
    // The files are held by a shared_ptr that the job lambda copies, so they outlive the request
    // while the job runs.
    auto files = std::make_shared<std::vector<knowledge::UploadedFile>>(uploadedFiles(req));
    const Owner me = ownerOf(req);
    const jobs::Owner owner{me.tenantId, me.userId};
    const auto jobId = jobs::start(req.server(), req.db(), owner, kUploadJob,
                                   [owner, files, mode](jobs::Progress &progress) {
                                       return knowledge::ingest(progress, owner, *files, mode);
                                   });
    // Replies 202 straight away with the job id and the file count.
    return Response::json({{"job_id", idText(jobId)}, {"status", "pending"}, {"files", files->size()}}, 202);
}

// Maps job states to upload states: queued becomes "pending", running becomes the job's current
// phase name, and other states pass through unchanged.
std::string uploadStatusOf(const jobs::Job &job)
{
    if (job.status == "queued")
        return "pending";
    if (job.status == "running")
        return job.phase;
    return job.status;  // completed, failed
}

Response uploadStatus(Request &req)
{
    const Owner me = ownerOf(req);
    // The lookup is scoped to the caller and to the upload kind, so any other job id gives 404.
    const auto job = jobs::find(req.db(), {me.tenantId, me.userId}, kUploadJob, req.idParam(0));
    if (!job)
        throw HttpError(404, "Upload job not found");
    json out = {{"job_id", idText(job->id)},
                {"status", uploadStatusOf(*job)},
                {"progress_percent", job->progressPercent},
                {"counts", job->counts},
                {"error", job->error ? json(*job->error) : json(nullptr)},
                {"created_at", isoTime(job->createdAt)},
                {"updated_at", isoTime(job->updatedAt)}};
    // The result is included only once the job has completed.
    if (job->status == "completed")
        out["result"] = job->result;
    return Response::json(out);
}

Response uploadDirect(Request &req)
{
    const auto mode = modeOf(req);
    const auto files = uploadedFiles(req);
    const Owner me = ownerOf(req);
    const jobs::Owner owner{me.tenantId, me.userId};
    try {
        // The lambda captures locals by reference, which relies on runNow finishing the work
        // before it returns.
        json result = jobs::runNow(req.server(), req.db(), owner, kUploadJob, [&](jobs::Progress &progress) {
            return knowledge::ingest(progress, owner, files, mode);
        });
        result["success"] = true;
        return Response::json(result);
    } catch (const jobs::JobFailed &e) {
        throw HttpError(422, e.what());
    }
}

// ---- Search, mailbox -------------------------------------------------------------------

Response searchKnowledge(Request &req)
{
    const json &body = req.json();
    rejectUnknownFields(body, {"query", "scope", "limit", "max_results"});
    const std::string query = requireString(body, "query", 1000);
    const std::string scope = optionalString(body, "scope", 20).value_or("all");
    // Accepts all, faq, documents and knowledge, defaulting to all.
    if (scope != "all" && scope != "faq" && scope != "documents" && scope != "knowledge")
        throw HttpError(422, "Field 'scope' must be all, faq or documents");
    std::size_t limit = 10;
    // Both field names are read in turn, so max_results wins when both are given. Example: limit 5
    // with max_results 20 gives 20. Each must be from 1 to 50.
    for (const char *field : {"limit", "max_results"}) {
        if (auto it = body.find(field); it != body.end() && !it->is_null()) {
            if (!it->is_number_integer() || it->get<std::int64_t>() < 1 || it->get<std::int64_t>() > 50)
                throw HttpError(422, std::string("Field '") + field + "' must be a whole number from 1 to 50");
            limit = it->get<std::size_t>();
        }
    }
    return Response::json(knowledge::search(req.db(), ownerOf(req), query, scope, limit));
}

Response mailboxToKnowledge(Request &req)
{
    const json &body = req.jsonOrEmpty();
    rejectUnknownFields(body, {"provider", "num_emails"});
    const std::string provider = optionalString(body, "provider", 20).value_or("gmail");
    if (provider != "gmail" && provider != "outlook" && provider != "imap")
        throw HttpError(422, "Field 'provider' must be gmail, outlook or imap");
    int numEmails = 200;
    // Defaults to 200, allowed from 1 to 1000.
    if (auto it = body.find("num_emails"); it != body.end() && !it->is_null()) {
        if (!it->is_number_integer() || it->get<std::int64_t>() < 1 || it->get<std::int64_t>() > 1000)
            throw HttpError(422, "Field 'num_emails' must be a whole number from 1 to 1000");
        numEmails = it->get<int>();
    }
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto mailbox = knowledge::connectedMailbox(db, me, provider);
    // A missing mailbox gives 400 with success false and the same text in both "error" and
    // "detail".
    if (!mailbox) {
        const std::string error = "No " + provider + " mailbox is connected";
        return Response::json({{"success", false}, {"error", error}, {"detail", error}}, 400);
    }
    // The mailbox document is stored inside one transaction.
    Transaction tx(db);
    const auto made = knowledge::storeMailboxDocument(db, me, *mailbox, numEmails, req.server().clock().now());
    tx.commit();
    return Response::json({{"success", true},
                           {"emails_included", made.emailsIncluded},
                           {"chunk_count", made.chunks},
                           {"document_id", idText(made.documentId)},
                           {"error", nullptr}});
}

// ---- Mails answered with knowledge tools ---------------------------------------------------

Response resolvedEmails(Request &req)
{
    const Owner me = ownerOf(req);
    const std::int64_t days = req.queryInt("days", 30, 1, 3650);
    const std::int64_t limit = req.queryInt("limit", 100, 1, 500);
    const auto status = req.query("status");
    // An empty value or "all" means no filter and is accepted along with the listed values.
    if (status && !status->empty() && *status != "sent" && *status != "draft" && *status != "all")
        throw HttpError(422, "Query parameter 'status' must be sent or draft");
    const auto tool = req.query("tool_type");
    if (tool && !tool->empty() && *tool != "faq" && *tool != "knowledge" && *tool != "website" && *tool != "all")
        throw HttpError(422, "Query parameter 'tool_type' must be faq, knowledge or website");
    // No filter is bound as NULL, which turns the matching "? IS NULL OR" clause off.
    const std::optional<std::string> statusFilter =
        status && !status->empty() && *status != "all" ? status : std::nullopt;
    const std::optional<std::string> toolFilter = tool && !tool->empty() && *tool != "all" ? tool : std::nullopt;
    // Example: days 30 gives a window of 30 × 86,400 = 2,592,000 seconds back from now.
    const auto since = req.server().clock().now() - days * 24 * 3600;

    Connection &db = req.db();
    // Drafts written with a knowledge tool, waiting or sent, within the window.
    const std::string base =
        " FROM drafts d JOIN emails e ON e.id = d.email_id WHERE d.user_id = ? AND d.tenant_id = ?"
        " AND d.status IN ('draft', 'sent') AND COALESCE(d.sent_at, d.updated_at) >= ?"
        " AND (json_extract(d.metadata, '$.faq_tool_used') = 1 OR json_extract(d.metadata, '$.knowledge_tool_used') = 1"
        " OR json_extract(d.metadata, '$.website_tool_used') = 1)";
    // The counts apply the status filter but not the tool filter, so all three kinds are always
    // broken down. A draft that used two tools is counted under both.
    json counts = {{"faq", 0}, {"knowledge", 0}, {"website", 0}};
    {
        auto st = db.query("SELECT SUM(json_extract(d.metadata, '$.faq_tool_used') = 1),"
                           " SUM(json_extract(d.metadata, '$.knowledge_tool_used') = 1),"
                           " SUM(json_extract(d.metadata, '$.website_tool_used') = 1)"
                               + base + " AND (? IS NULL OR d.status = ?)",
                           me.userId, me.tenantId, since, statusFilter, statusFilter);
        // SUM over no rows yields NULL, hence value_or(0).
        if (st.step())
            counts = {{"faq", st.optInt64(0).value_or(0)},
                      {"knowledge", st.optInt64(1).value_or(0)},
                      {"website", st.optInt64(2).value_or(0)}};
    }
    // The tool name is joined into the JSON path. Example: "faq" gives '$.faq_tool_used'. Each
    // filter value is bound twice.
    const std::string filters = " AND (? IS NULL OR d.status = ?) AND (? IS NULL OR json_extract(d.metadata, '$.' || ? ||"
                                " '_tool_used') = 1)";
    std::int64_t total = 0;
    {
        // The total ignores the limit.
        auto st = db.query("SELECT COUNT(*)" + base + filters, me.userId, me.tenantId, since, statusFilter, statusFilter,
                           toolFilter, toolFilter);
        st.step();
        total = st.int64(0);
    }
    // The subquery fetches the question of the FAQ template named in the metadata, restricted to
    // the same user. Column 9 is NULL when there is none.
    auto st = db.query("SELECT d.id, d.email_id, d.status, d.metadata, d.confidence_score,"
                       " COALESCE(d.sent_at, d.updated_at) AS resolved, e.subject, e.from_email, e.received_at,"
                       " (SELECT f.question FROM faq_templates f WHERE f.id = CAST(json_extract(d.metadata,"
                       " '$.faq_template_id') AS INTEGER) AND f.user_id = d.user_id)"
                           + base + filters + " ORDER BY resolved DESC, d.id DESC LIMIT ?",
                       me.userId, me.tenantId, since, statusFilter, statusFilter, toolFilter, toolFilter, limit);
    json emails = json::array();
    while (st.step()) {
        const json metadata = json::parse(st.text(3), nullptr, false);
        // A flag is true only when the metadata is an object whose value equals true.
        auto flag = [&](const char *name) { return metadata.is_object() && metadata.value(name, false) == true; };
        json faq = nullptr;
        // The faq object is sent only when the template id is present and its question was found.
        if (metadata.is_object() && metadata.contains("faq_template_id") && !st.isNull(9))
            faq = {{"id", metadata["faq_template_id"]}, {"question", st.text(9)}};
        emails.push_back({{"email_id", idText(st.int64(1))},
                          {"draft_id", idText(st.int64(0))},
                          {"draft_status", st.text(2)},
                          {"subject", st.text(6)},
                          {"from_email", st.text(7)},
                          {"received_at", isoTime(st.int64(8))},
                          {"faq_tool_used", flag("faq_tool_used")},
                          {"faq", faq},
                          {"knowledge_tool_used", flag("knowledge_tool_used")},
                          {"website_tool_used", flag("website_tool_used")},
                          {"confidence_score", st.isNull(4) ? json(nullptr) : json(st.real(4))},
                          {"resolved_at", isoTime(st.int64(5))}});
    }
    return Response::json({{"total", total}, {"emails", emails}, {"counts_by_type", counts}});
}

} // namespace

void registerKnowledgeRoutes(Server &server)
{
    server.route(Method::Get, "/knowledge/documents", Access::User, listDocuments);
    server.route(Method::Get, "/knowledge/documents/{id}", Access::User, getDocument);
    server.route(Method::Get, "/knowledge/documents/{id}/content", Access::User, getDocumentContent);
    server.route(Method::Delete, "/knowledge/documents/{id}", Access::User, deleteDocument);
    server.route(Method::Put, "/knowledge/documents/{id}/sharing", Access::User, setDocumentSharing);
    server.route(Method::Put, "/knowledge/documents/{id}/enabled", Access::User, setDocumentEnabled);

    // The message states whole megabytes by integer division. Example: 52,428,800 bytes reads "max
    // 50 MB".
    const std::size_t limit = server.options().maxKnowledgeUploadBytes;
    const std::string tooLarge = "The upload is too large (max " + std::to_string(limit / (1024 * 1024)) + " MB in all)";
    // Room for the form's own lines around the files.
    for (const char *path : {"/knowledge/upload-async", "/knowledge/upload-v2", "/knowledge/upload"})
        server.allowLargeBody(path, limit + 256 * 1024, tooLarge);
    server.route(Method::Post, "/knowledge/upload-async", Access::User, uploadAsync);
    server.route(Method::Get, "/knowledge/upload-status/{id}", Access::User, uploadStatus);
    // Both direct paths use the same synchronous handler.
    server.route(Method::Post, "/knowledge/upload-v2", Access::User, uploadDirect);
    server.route(Method::Post, "/knowledge/upload", Access::User, uploadDirect);

    server.route(Method::Post, "/knowledge/search", Access::User, searchKnowledge);
    server.route(Method::Post, "/knowledge/from-mailbox", Access::User, mailboxToKnowledge);
    server.route(Method::Get, "/faq-resolved-emails", Access::User, resolvedEmails);
}

} // namespace velko
