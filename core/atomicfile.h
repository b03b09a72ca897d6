// Writing a file so that a crash or a full disk never leaves a half-written
// file behind: the content goes to a temporary file in the same folder, is
// flushed to the disk, and only then renamed over the old file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// Returns the reason when the file could not be written; the old file is then
// unchanged.
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace kelvane
