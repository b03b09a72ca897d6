#include "cli/files.h"

#include "core/inistore.h"

namespace kelvane::cli {

std::string FileProblem(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return "permission denied.";
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
      status.type() == fs::file_type::not_found)
    return "no such file.";
  if (ec) return "the file cannot be read: " + ec.message() + ".";
  if (fs::is_directory(status)) return "is a folder, not a file.";
  if (!fs::is_regular_file(status)) return "is no regular file.";
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > IniStore::kMaxFileBytes) return "is larger than 16 MiB; a configuration file is a few kilobytes.";
  return {};
}

}  // namespace kelvane::cli
