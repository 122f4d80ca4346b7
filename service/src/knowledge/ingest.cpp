/*
 * Runs one upload through the phases a client follows: extractFiles reads the files, each readable
 * text gets a plan (FAQ pairs, a chunked document or both), and one transaction stores the whole
 * plan for the caller. Each Planned entry points into the local Extraction, which lives until
 * ingest returns. Counts go to Progress as each phase learns them. The returned JSON repeats those
 * counts alongside the per-file read errors.
 */
#include "knowledge/ingest.h"

#include "knowledge/store.h"
#include "knowledge/text.h"
#include "server.h"

namespace velko::knowledge {

namespace {

// Turns the per-file read errors into the result's errors array of filename and error objects; no
// errors give [].
json errorList(const std::vector<FileError> &errors)
{
    json out = json::array();
    for (const auto &e : errors)
        out.push_back({{"filename", e.filename}, {"error", e.error}});
    return out;
}

// The storage plan for one text. The route stays Knowledge and pairs stay empty unless Smart mode
// sets them.
struct Planned {
    const ExtractedText *text = nullptr;
    std::vector<QaPair> pairs;
    Route route = Route::Knowledge;
};

} // namespace

jobs::json ingest(jobs::Progress &progress, jobs::Owner owner, const std::vector<UploadedFile> &files,
                  UploadMode mode)
{
    Server &server = progress.server();
    progress.phase("uploading", 10);
    progress.count("files", std::int64_t(files.size()));

    progress.phase("analyzing", 25);
    const Extraction extraction = extractFiles(files);
    progress.count("texts", std::int64_t(extraction.texts.size()));
    if (extraction.texts.empty()) {
        std::string reason = "None of the files could be read";
        if (!extraction.errors.empty()) {
            reason += ": ";
            // At most five errors are named, so ten failed files give a reason listing the first
            // five, joined by semicolons.
            for (std::size_t i = 0; i < extraction.errors.size() && i < 5; ++i)
                reason += (i ? "; " : "") + extraction.errors[i].filename + " (" + extraction.errors[i].error + ")";
        }
        throw jobs::JobFailed(reason);
    }

    progress.phase("routing", 55);
    std::vector<Planned> plan;
    for (const auto &text : extraction.texts) {
        Planned p;
        // Points into extraction.texts, which no longer changes after extraction, so the pointer
        // stays valid through processing.
        p.text = &text;
        if (mode == UploadMode::Smart) {
            // A CSV whose header named question and answer columns goes to FAQs only, with its
            // rows used as they are. Other texts get pairs guessed from their words and a route
            // chosen from the text and those pairs.
            if (!text.csvPairs.empty()) {
                for (const auto &[q, a] : text.csvPairs)
                    p.pairs.push_back({q, a});
                p.route = Route::Faq;
            } else {
                p.pairs = qaPairs(text.text);
                p.route = routeOf(text.text, p.pairs);
            }
        }
        plan.push_back(std::move(p));
    }

    progress.phase("processing", 70);
    const Owner me{owner.tenantId, owner.userId};
    int faqCount = 0, documentCount = 0, chunkCount = 0;
    json documents = json::array();
    json faqIds = json::array();
    auto lease = server.database().lease();
    Connection &db = *lease;
    const auto now = server.clock().now();
    {
        // Every FAQ and document of the upload is committed together, so an exception before
        // commit stores none of them.
        Transaction tx(db);
        for (std::size_t i = 0; i < plan.size(); ++i) {
            const Planned &p = plan[i];
            if (p.route == Route::Faq || p.route == Route::Both) {
                for (const auto &pair : p.pairs) {
                    // Skips questions already stored. This includes ones inserted earlier in this
                    // same upload, since they are visible on the same connection inside the
                    // transaction.
                    if (hasFaq(db, me, pair.question))
                        continue;
                    NewFaq faq;
                    // Cut to 1000 and 10000 bytes before storing; the keywords still come from the
                    // full question.
                    faq.question = pair.question.substr(0, 1000);
                    faq.answer = pair.answer.substr(0, 10000);
                    faq.keywords = keywordsOf(pair.question, 5);
                    faq.source = "upload";
                    faqIds.push_back(idText(addFaq(db, me, faq, now)));
                    ++faqCount;
                }
            }
            if (p.route == Route::Knowledge || p.route == Route::Both) {
                NewDocument document;
                document.filename = p.text->filename;
                document.fileType = p.text->fileType;
                document.sizeBytes = p.text->sizeBytes;
                document.text = p.text->text;
                const AddedDocument added = addDocument(db, me, document, now);
                documents.push_back({{"id", idText(added.id)}, {"filename", document.filename},
                                     {"chunk_count", added.chunks}});
                ++documentCount;
                chunkCount += added.chunks;
            }
        }
        tx.commit();
    }
    // Written after the commit: the job row is another connection's write.
    progress.progress(95);
    progress.count("faq_count", faqCount);
    progress.count("document_count", documentCount);
    progress.count("total_chunks", chunkCount);
    return {{"faq_count", faqCount},        {"document_count", documentCount}, {"total_chunks", chunkCount},
            {"errors", errorList(extraction.errors)}, {"documents", documents}, {"faq_ids", faqIds}};
}

} // namespace velko::knowledge
