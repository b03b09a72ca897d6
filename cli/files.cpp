/*
 * Turns the trouble IniStore::Check finds with a file into the phrase the command line prints
 * after the file's name.
 */
#include "cli/files.h"

#include "core/inistore.h"

namespace kelvane::cli {

// Each known trouble has a fixed phrase; only Other uses the reason Check wrote, as "the file
// cannot be read: REASON.".
std::string FileProblem(const std::filesystem::path& path) {
  using Trouble = IniStore::FileTrouble;
  std::string reason;
  switch (IniStore::Check(path, &reason)) {
    case Trouble::None: return {};
    case Trouble::Missing: return "no such file.";
    case Trouble::Denied: return "permission denied.";
    case Trouble::Folder: return "is a folder, not a file.";
    case Trouble::NotRegular: return "is no regular file.";
    case Trouble::TooLarge: return "is larger than 16 MiB; a configuration file is a few kilobytes.";
    case Trouble::Other: break;
  }
  return "the file cannot be read: " + reason + ".";
}

}  // namespace kelvane::cli
