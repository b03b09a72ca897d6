// Files the commands are given: what is wrong with one before it is opened.
#pragma once

#include <filesystem>
#include <string>

namespace kelvane::cli {

// Why FILE cannot be read as a configuration (or default) file, before it
// is opened (IniStore::Check), as the command line says it after the
// file's name.  "" when it can be read.
std::string FileProblem(const std::filesystem::path& path);

}  // namespace kelvane::cli
