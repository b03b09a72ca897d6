// Writing a file so that a crash or a full disk never leaves a half-written
// file behind: the content goes to a temporary file in the same folder, is
// flushed to the disk, and only then renamed over the old file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// Returns the reason when the file could not be written; the old file is then
// unchanged.  A path that is a symbolic link writes the file it points to
// (through every link of a chain): the link stays, and the user's file is
// the one replaced.
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The whole file, or nothing when it cannot be read, is no regular file (a
// FIFO would block, a device may never end) or is longer than maxBytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                         std::uintmax_t maxBytes = UINTMAX_MAX);

// The file a path names once its symbolic links are followed (a link whose
// target does not exist yet gives that target).
std::filesystem::path FollowLinks(const std::filesystem::path& path);

}  // namespace kelvane
