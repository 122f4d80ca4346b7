#pragma once

#include <span>
#include <string_view>

namespace velko {

// A data file of the service tree compiled into the binary (migrations, seed data).
struct EmbeddedFile {
    std::string_view name;
    std::string_view content;
};

// Sorted by name.
std::span<const EmbeddedFile> embeddedFiles();

} // namespace velko
