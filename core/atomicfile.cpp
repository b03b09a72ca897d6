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

std::optional<std::string> WriteFileAtomically(const fs::path& path, std::string_view bytes) {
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

std::optional<std::string> ReadWholeFile(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

}  // namespace kelvane
