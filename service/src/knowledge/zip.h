#pragma once

// Reading zip archives in memory, with caps that keep a hostile archive from taking
// the service's memory or time. Entry names are only data: nothing is ever written to
// disk, so "../" or absolute names cannot reach a path.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velko::knowledge {

struct ZipLimits {
    std::size_t maxEntries = 2000;
    std::uint64_t maxEntryBytes = 50ull * 1024 * 1024;   // one expanded entry
    std::uint64_t maxTotalBytes = 200ull * 1024 * 1024;  // all expanded entries together
    // Expanded size over compressed size; entries that expand to less than
    // `ratioFloorBytes` are not held to it (tiny text compresses very well).
    std::uint64_t maxRatio = 100;
    std::uint64_t ratioFloorBytes = 1024 * 1024;
};

// The archive as a whole cannot be read, or breaks a cap.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ZipEntry {
    std::string name;  // as the archive spells it
    std::string data;
};

struct ZipContents {
    std::vector<ZipEntry> files;
    // Entries left out, with the reason (links, encrypted or unknown compression).
    std::vector<std::pair<std::string, std::string>> skipped;
};

// Directories are left out. Throws ZipError for a damaged archive or a broken cap.
ZipContents readZip(std::string_view archive, const ZipLimits &limits = {});

// True when the bytes start like a zip archive.
bool looksLikeZip(std::string_view bytes);

// Writes an archive of the files (deflated when `compress`), for generated documents
// and tests.
std::string writeZip(const std::vector<std::pair<std::string, std::string>> &files, bool compress = true);

} // namespace velko::knowledge
