#pragma once

// An upload's way through the knowledge base, in the phases a client follows:
// uploading, analyzing (reading the files), routing (FAQ, chunks or both), processing
// (storing). Used by the background job route and the direct route alike.

#include "jobs/runner.h"
#include "knowledge/extract.h"

#include <string>
#include <vector>

namespace velko::knowledge {

enum class UploadMode { Smart, DocumentsOnly };

// The job's work: reads the files, stores what they hold for `owner`, answers the
// result (faq_count, document_count, total_chunks, errors, documents, faqs). Fails
// the job when no file could be read.
jobs::json ingest(jobs::Progress &progress, jobs::Owner owner, const std::vector<UploadedFile> &files,
                  UploadMode mode);

} // namespace velko::knowledge
