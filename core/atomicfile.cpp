#include "core/atomicfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>

#include "core/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvane {
namespace fs = std::filesystem;

namespace {

// More links than this in a chain is a loop.
constexpr int kMaxLinks = 40;
// Names tried for the temporary file before giving up; another name is
// taken when one exists already (a left-over, or a name planted there).
constexpr int kTempNameAttempts = 100;
constexpr unsigned kTempNameRange = 1000000;

std::mutex faultMutex;
std::optional<WriteFault> injectedFault;
std::atomic<bool> faultSet{false};

// The error a step fails with when a test made it fail; 0 otherwise.
int InjectedError(WriteStep step) {
  if (!faultSet.load(std::memory_order_relaxed)) return 0;
  std::lock_guard<std::mutex> lock(faultMutex);
  return injectedFault && injectedFault->step == step ? injectedFault->error : 0;
}

std::string Reason(int error) { return std::strerror(error); }

// A path in a message: UTF-8 on every platform.
std::string Shown(const fs::path& p) { return ToUtf8(PathText(p)); }

#ifdef _WIN32
int OpenExclusive(const fs::path& temp, bool) {
  return ::_wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long WriteSome(int fd, const char* data, std::size_t n) {
  return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
int Flush(int fd) { return ::_commit(fd); }
int Close(int fd) { return ::_close(fd); }
void KeepPermissions(int, const fs::path&) {}  // a file takes the rights of its folder
// Replaces the old file; the reason when it could not.
std::optional<std::string> Replace(const fs::path& temp, const fs::path& path) {
  if (::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  return std::system_category().message(static_cast<int>(::GetLastError()));
}
void SyncFolder(const fs::path&) {}  // MOVEFILE_WRITE_THROUGH has done it
#else
// O_EXCL never follows a link someone put in the temporary file's place.
// In place of an existing file, only the owner may touch the temporary file
// until it has that file's permissions; a new file gets what the user's
// file-creation mask allows.
int OpenExclusive(const fs::path& temp, bool replacing) {
  return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
}
long WriteSome(int fd, const char* data, std::size_t n) { return static_cast<long>(::write(fd, data, n)); }
int Flush(int fd) { return ::fsync(fd); }
int Close(int fd) { return ::close(fd); }

// The file that is replaced keeps its permissions (and, when root writes
// it, its owner).
void KeepPermissions(int fd, const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (::geteuid() == 0) {
    const int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    (void)ignored;  // best effort: the content matters more than the owner
  }
  ::fchmod(fd, st.st_mode & 07777);
}

std::optional<std::string> Replace(const fs::path& temp, const fs::path& path) {
  if (::rename(temp.c_str(), path.c_str()) == 0) return {};
  return Reason(errno);
}

// The rename itself reaches the disk only with its folder: without this a
// power cut right after a save could bring back the old file.
void SyncFolder(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // the file is in place already; a folder that cannot be flushed changes nothing of that
  ::close(fd);
}
#endif

// Creates the temporary file beside path; its name and handle, or the
// reason it could not be created.
struct Temp {
  fs::path name;
  int fd = -1;
  std::string error;
};

Temp CreateTemp(const fs::path& path) {
  std::error_code ec;
  const bool replacing = fs::is_regular_file(fs::status(path, ec));
  std::random_device rd;
  Temp t;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    t.name = path;
    t.name += ".tmp" + std::to_string(rd() % kTempNameRange);
    if (const int injected = InjectedError(WriteStep::Open)) {
      t.error = "cannot create " + Shown(t.name) + ": " + Reason(injected);
      return t;
    }
    t.fd = OpenExclusive(t.name, replacing);
    if (t.fd >= 0) return t;
    if (errno != EEXIST) break;
  }
  t.error = "cannot create " + Shown(t.name) + ": " + Reason(errno);
  return t;
}

// Writes all bytes; the error number when it cannot.
int WriteAll(int fd, std::string_view bytes) {
  if (const int injected = InjectedError(WriteStep::Write)) {
    // A disk that fills up takes part of the content first.
    const std::string_view part = bytes.substr(0, bytes.size() / 2);
    if (!part.empty() && WriteSome(fd, part.data(), part.size()) < 0) return errno;
    return injected;
  }
  while (!bytes.empty()) {
    const long n = WriteSome(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

void InjectWriteFault(std::optional<WriteFault> fault) {
  std::lock_guard<std::mutex> lock(faultMutex);
  injectedFault = fault;
  faultSet = fault.has_value();
}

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
  Temp temp = CreateTemp(path);
  if (temp.fd < 0) return temp.error;

  int error = WriteAll(temp.fd, bytes);
  if (error == 0) KeepPermissions(temp.fd, path);
  if (error == 0) error = InjectedError(WriteStep::Flush);
  if (error == 0 && Flush(temp.fd) != 0) error = errno;
  // Closed in every case; its error counts only when nothing failed before.
  const int closeFault = InjectedError(WriteStep::Close);
  const int closed = Close(temp.fd);
  if (error == 0) error = closeFault != 0 ? closeFault : closed != 0 ? errno : 0;
  std::error_code ignored;
  if (error != 0) {
    fs::remove(temp.name, ignored);
    return "cannot write " + Shown(path) + ": " + Reason(error);
  }

  std::optional<std::string> notReplaced;
  if (const int injected = InjectedError(WriteStep::Rename)) notReplaced = Reason(injected);
  else notReplaced = Replace(temp.name, path);
  if (notReplaced) {
    fs::remove(temp.name, ignored);
    return "cannot replace " + Shown(path) + ": " + *notReplaced;
  }
  SyncFolder(path);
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
