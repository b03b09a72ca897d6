#include "core/atomicfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#define KELVANE_FSYNC(fd) _commit(fd)
#define KELVANE_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define KELVANE_FSYNC(fd) fsync(fd)
#define KELVANE_FILENO(f) fileno(f)
#endif

namespace kelvane {
namespace fs = std::filesystem;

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

  std::FILE* f = std::fopen(temp.string().c_str(), "wb");
  if (f == nullptr) return "cannot create " + temp.string() + ": " + std::strerror(errno);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = ok && std::fflush(f) == 0;
  ok = ok && KELVANE_FSYNC(KELVANE_FILENO(f)) == 0;
  const int writeErrno = errno;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return "cannot write " + path.string() + ": " + std::strerror(writeErrno);
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return "cannot replace " + path.string() + ": " + ec.message();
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
