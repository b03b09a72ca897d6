#include "core/atomicfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "core/text.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kelvane {
namespace fs = std::filesystem;
namespace {

// A path in a message: UTF-8 on every platform.
std::string Shown(const fs::path& p) { return ToUtf8(PathText(p)); }

std::FILE* CreateForWriting(const fs::path& p) {
#ifdef _WIN32
  return _wfopen(p.c_str(), L"wb");  // the path as Windows names it, whatever the code page
#else
  return std::fopen(p.c_str(), "wb");
#endif
}

// Makes what was written reach the disk before the file takes the old
// one's place.
bool FlushToDisk(std::FILE* f) {
  if (std::fflush(f) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return fsync(fileno(f)) == 0;
#endif
}

// Puts temp in place of path in one step: readers see the old file or the
// new one, never a mix.  The reason on failure.
std::optional<std::string> ReplaceWith(const fs::path& temp, const fs::path& path) {
#ifdef _WIN32
  // Atomic on one volume; WRITE_THROUGH returns only once the rename is on
  // the disk.  A read-only target is refused (its owner protects it).
  if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return std::nullopt;
  return std::system_category().message(static_cast<int>(GetLastError()));
#else
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (!ec) return std::nullopt;
  return ec.message();
#endif
}

}  // namespace

namespace {

// More links than this in a chain is a loop.
constexpr int kMaxLinks = 40;

}  // namespace

fs::path FollowLinks(const fs::path& path) {
  fs::path p = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) return p;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p;
}

std::optional<std::string> WriteFileAtomically(const fs::path& linkOrPath, std::string_view bytes) {
  // The temporary file goes beside the file itself, so that the rename
  // replaces the file and not a link to it.
  const fs::path path = FollowLinks(linkOrPath);
  std::random_device rd;
  fs::path temp = path;
  temp += ".tmp" + std::to_string(rd() % 1000000);

  std::FILE* f = CreateForWriting(temp);
  if (f == nullptr) return "cannot create " + Shown(temp) + ": " + std::strerror(errno);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = ok && FlushToDisk(f);
  const int writeErrno = errno;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return "cannot write " + Shown(path) + ": " + std::strerror(writeErrno);
  }
  if (auto error = ReplaceWith(temp, path)) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return "cannot replace " + Shown(path) + ": " + *error;
  }
  return std::nullopt;
}

std::optional<std::string> ReadWholeFile(const fs::path& path, std::uintmax_t maxBytes) {
  // Looked at before it is opened: opening a FIFO without a writer blocks.
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(path, ec))) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > maxBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content;
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    // A file that grows while it is read is cut off at the limit too.
    if (static_cast<std::uintmax_t>(in.gcount()) > maxBytes - content.size()) return std::nullopt;
    content.append(buf, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return content;
}

}  // namespace kelvane
