// Files the commands are given: what is wrong with one before it is opened.
#pragma once

#include <filesystem>
#include <string>

namespace kelvane::cli {

// Why FILE cannot be read as a configuration (or default) file, before it
// is opened: missing, behind a folder the user may not search, no regular
// file (a FIFO would block, a device may never end), or far larger than
// any configuration file.  "" when it can be read.
std::string FileProblem(const std::filesystem::path& path);

}  // namespace kelvane::cli
