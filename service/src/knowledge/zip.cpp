/*
 * Reads and writes zip archives entirely in memory, with zlib doing deflate and CRC-32. readZip
 * finds the end record near the tail and walks the central directory. It checks each regular entry
 * against ZipLimits, then finds the entry's local header and expands its data. Any damage or
 * broken cap throws ZipError, while links, encrypted entries and unknown methods are listed in
 * `skipped`. writeZip lays out local headers and data, then the directory and end record, in a
 * form readZip accepts; all multi-byte fields are little-endian through the read and put helpers.
 */
#include "knowledge/zip.h"

#include <zlib.h>

#include <cstring>

namespace velko::knowledge {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;

// Every read of the archive passes through here, so an offset past the end throws ZipError instead
// of reading out of bounds; bytes 0x50 0x4b at `at` give 0x4b50.
std::uint32_t read16(std::string_view bytes, std::size_t at)
{
    if (at + 2 > bytes.size())
        throw ZipError("The archive is damaged (cut short)");
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
}

std::uint32_t read32(std::string_view bytes, std::size_t at)
{
    return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

void put16(std::string &out, std::uint32_t value)
{
    out.push_back(char(value & 0xff));
    out.push_back(char((value >> 8) & 0xff));
}

void put32(std::string &out, std::uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// Expands a deflated entry, refusing to grow past `limit` bytes.
std::string inflateRaw(std::string_view input, std::uint64_t limit, const std::string &name)
{
    z_stream stream{};
    // Negative window bits select raw deflate without a zlib header, which is the form zip stores
    // entries in.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw ZipError("Could not expand the archive");
    std::string out;
    // Output is taken 64 KiB at a time, so at most one buffer beyond `limit` is held before the
    // cap throws.
    char buffer[64 * 1024];
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
    stream.avail_in = uInt(input.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // Any status other than progress or end counts as damage; inflateEnd runs before each
        // throw so zlib's state is released.
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            throw ZipError("The archive entry \"" + name + "\" is damaged");
        }
        out.append(buffer, sizeof buffer - stream.avail_out);
        if (out.size() > limit) {
            inflateEnd(&stream);
            throw ZipError("The archive entry \"" + name + "\" expands beyond the allowed size");
        }
        // All input is consumed, no end marker has come and room is left in the buffer: the stream
        // stopped midway, and this is reported as cut short.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            throw ZipError("The archive entry \"" + name + "\" is damaged (cut short)");
        }
    }
    inflateEnd(&stream);
    return out;
}

std::uint32_t crcOf(std::string_view data)
{
    return std::uint32_t(crc32(0L, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
}

} // namespace

bool looksLikeZip(std::string_view bytes)
{
    // An empty archive is only an end record, so that signature counts too; the size test keeps
    // read32 from throwing on short input.
    return bytes.size() >= 4 && (read32(bytes, 0) == kLocalHeader || read32(bytes, 0) == kEndOfDirectory);
}

ZipContents readZip(std::string_view archive, const ZipLimits &limits)
{
    if (archive.size() < 22)
        throw ZipError("The archive is damaged (too short)");
    // The end record sits in the last 64 KiB + 22 bytes (after an optional comment).
    std::size_t end = std::string_view::npos;
    // The trailing comment is at most 65535 bytes, which bounds the backward search. For a
    // 1,000,000-byte archive the scan runs from offset 999,978 down to 934,443 inclusive, taking
    // the signature nearest the end; below 65,557 bytes it reaches 0.
    const std::size_t lowest = archive.size() > 22 + 65535 ? archive.size() - 22 - 65535 : 0;
    for (std::size_t at = archive.size() - 22 + 1; at-- > lowest;) {
        if (read32(archive, at) == kEndOfDirectory) {
            end = at;
            break;
        }
    }
    if (end == std::string_view::npos)
        throw ZipError("The file is not a readable zip archive");
    const std::uint32_t entryCount = read16(archive, end + 10);
    const std::uint32_t directorySize = read32(archive, end + 12);
    const std::uint32_t directoryOffset = read32(archive, end + 16);
    // An all-ones count or offset marks Zip64, whose real values sit in records that are not read
    // here.
    if (entryCount == 0xffff || directoryOffset == 0xffffffff)
        throw ZipError("Zip64 archives are not supported");
    if (entryCount > limits.maxEntries)
        throw ZipError("The archive has more than " + std::to_string(limits.maxEntries) + " entries");
    // Summed in 64 bits so offset plus size cannot wrap; the directory must end before the end
    // record starts.
    if (std::uint64_t(directoryOffset) + directorySize > end)
        throw ZipError("The archive is damaged (directory out of place)");

    ZipContents contents;
    std::uint64_t total = 0;
    std::size_t at = directoryOffset;
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        if (read32(archive, at) != kCentralHeader)
            throw ZipError("The archive is damaged (bad directory entry)");
        const std::uint32_t madeBy = read16(archive, at + 4);
        const std::uint32_t flags = read16(archive, at + 8);
        const std::uint32_t method = read16(archive, at + 10);
        const std::uint32_t crc = read32(archive, at + 16);
        const std::uint64_t compressedSize = read32(archive, at + 20);
        const std::uint64_t size = read32(archive, at + 24);
        const std::uint32_t nameLength = read16(archive, at + 28);
        const std::uint32_t extraLength = read16(archive, at + 30);
        const std::uint32_t commentLength = read16(archive, at + 32);
        const std::uint32_t externalAttributes = read32(archive, at + 38);
        const std::uint64_t localOffset = read32(archive, at + 42);
        // Only the name is checked here; a bad extra or comment length surfaces when the next read
        // at the advanced offset throws.
        if (at + 46 + nameLength > archive.size())
            throw ZipError("The archive is damaged (cut short)");
        std::string name(archive.substr(at + 46, nameLength));
        at += 46 + nameLength + extraLength + commentLength;

        if (name.empty() || name.back() == '/' || name.back() == '\\')
            continue;
        // Unix "made by" with a symbolic-link mode: the data is a link target.
        const bool unixHost = (madeBy >> 8) == 3;
        // For a Unix host the upper 16 bits of the external attributes are the file mode; 0170000
        // masks its type and 0120000 is a symbolic link.
        if (unixHost && ((externalAttributes >> 16) & 0170000) == 0120000) {
            contents.skipped.emplace_back(name, "Symbolic links are not read");
            continue;
        }
        if (flags & 1) {
            contents.skipped.emplace_back(name, "Encrypted entries cannot be read");
            continue;
        }
        if (method != 0 && method != 8) {
            contents.skipped.emplace_back(name, "Unsupported compression");
            continue;
        }
        // These caps use the directory's claimed sizes, so they reject an entry before any of its
        // data is touched.
        if (size > limits.maxEntryBytes)
            throw ZipError("The archive entry \"" + name + "\" is larger than allowed");
        // With the defaults, 2 MiB claimed from 10 KiB compressed exceeds 100 × 10 KiB and throws;
        // 500 KiB from 1 KiB is under the 1 MiB floor and passes.
        if (size >= limits.ratioFloorBytes && size > compressedSize * limits.maxRatio)
            throw ZipError("The archive entry \"" + name + "\" expands too much (possible zip bomb)");

        if (read32(archive, localOffset) != kLocalHeader)
            throw ZipError("The archive is damaged (bad entry header)");
        // Data follows the 30-byte local header plus its own name and extra lengths at +26 and
        // +28, which may differ from the directory's copies.
        const std::uint64_t dataStart =
            localOffset + 30 + read16(archive, localOffset + 26) + read16(archive, localOffset + 28);
        if (dataStart + compressedSize > archive.size())
            throw ZipError("The archive is damaged (entry out of bounds)");
        const std::string_view packed = archive.substr(dataStart, compressedSize);

        // The sizes in the directory are the archive's own claim: the expansion is
        // bounded by what the caps still allow, whatever it says.
        const std::uint64_t room = std::min<std::uint64_t>(limits.maxEntryBytes, limits.maxTotalBytes - total);
        std::string data;
        if (method == 0) {
            // A stored entry's bytes are its expansion, so its compressed size must fit the
            // remaining room.
            if (compressedSize > room)
                throw ZipError("The archive expands beyond the allowed size");
            data.assign(packed);
        } else {
            // The ratio allowance never falls below the floor: 5 KiB compressed gives max(1 MiB,
            // 500 KiB) = 1 MiB. The smaller of that and the room then bounds inflateRaw.
            const std::uint64_t ratioRoom =
                std::max<std::uint64_t>(limits.ratioFloorBytes, compressedSize * limits.maxRatio);
            data = inflateRaw(packed, std::min(room, ratioRoom), name);
        }
        // The real size and CRC must match the directory, so a header that lies yet stays under
        // the caps is still caught.
        if (data.size() != size || crcOf(data) != crc)
            throw ZipError("The archive entry \"" + name + "\" is damaged (size or checksum differ)");
        // Each kept entry is at most `room`, so maxTotalBytes - total never underflows.
        total += data.size();
        contents.files.push_back({std::move(name), std::move(data)});
    }
    return contents;
}

std::string writeZip(const std::vector<std::pair<std::string, std::string>> &files, bool compress)
{
    std::string out;
    std::string directory;
    // Each local header and its data go to `out` while the matching directory record builds up in
    // `directory`, which is appended once all files are written.
    for (const auto &[name, data] : files) {
        std::string packed;
        std::uint32_t method = 0;
        if (compress) {
            // compressBound covers zlib-wrapped output, which is larger than raw deflate, so one
            // Z_FINISH call fits and total_out is the exact length.
            uLongf bound = compressBound(uLong(data.size()));
            std::string deflated(bound, '\0');
            z_stream stream{};
            deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
            stream.avail_in = uInt(data.size());
            stream.next_out = reinterpret_cast<Bytef *>(deflated.data());
            stream.avail_out = uInt(deflated.size());
            deflate(&stream, Z_FINISH);
            deflated.resize(stream.total_out);
            deflateEnd(&stream);
            packed = std::move(deflated);
            method = 8;
        } else {
            packed = data;
        }
        const std::uint32_t offset = std::uint32_t(out.size());
        const std::uint32_t crc = crcOf(data);
        put32(out, kLocalHeader);
        put16(out, 20);
        put16(out, 0x0800);  // names are UTF-8
        put16(out, method);
        put32(out, 0);       // time and date
        put32(out, crc);
        put32(out, std::uint32_t(packed.size()));
        put32(out, std::uint32_t(data.size()));
        put16(out, std::uint32_t(name.size()));
        put16(out, 0);
        out += name;
        out += packed;

        put32(directory, kCentralHeader);
        // The made-by and needed versions are both 20; a zero high byte means not a Unix host, so
        // readZip's link test never applies to these entries.
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0x0800);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, std::uint32_t(packed.size()));
        put32(directory, std::uint32_t(data.size()));
        put16(directory, std::uint32_t(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    const std::uint32_t directoryOffset = std::uint32_t(out.size());
    out += directory;
    put32(out, kEndOfDirectory);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint32_t(files.size()));
    put16(out, std::uint32_t(files.size()));
    put32(out, std::uint32_t(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace velko::knowledge
