#pragma once

// Turning uploaded files into text: PDF, Word (.docx), plain text, Markdown, CSV,
// single mails (.eml), mailbox files (mbox) and zip archives of those. A file that
// cannot be read becomes an error naming it; the other files go on.

#include "knowledge/zip.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velko::knowledge {

struct UploadedFile {
    std::string filename;  // the sender's name for it: shown, never used as a path
    std::string content;
};

struct ExtractedText {
    std::string filename;
    std::string fileType;  // pdf, docx, txt, md, csv, eml, mbox
    std::uint64_t sizeBytes = 0;
    std::string text;
    // CSV rows with question and answer columns, when the header names them.
    std::vector<std::pair<std::string, std::string>> csvPairs;
};

struct FileError {
    std::string filename;
    std::string error;
};

struct Extraction {
    std::vector<ExtractedText> texts;
    std::vector<FileError> errors;
};

struct ExtractLimits {
    ZipLimits zip;
    int maxArchiveDepth = 2;  // a zip inside a zip is read; one more level is not
};

Extraction extractFiles(const std::vector<UploadedFile> &files, const ExtractLimits &limits = {});

// The file's kind from its name, else from its first bytes; empty when unknown.
std::string fileTypeOf(const std::string &filename, std::string_view content);

// The text of single formats, for tests and the seed. Each throws std::runtime_error
// with a user-facing reason when the bytes cannot be read.
std::string pdfText(std::string_view bytes);
std::string docxText(std::string_view bytes);

// The last segment of an archive entry name ("a/../b.txt" → "b.txt").
std::string baseName(std::string_view name);

} // namespace velko::knowledge
