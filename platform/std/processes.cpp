#include "platform/processes.h"

#include <algorithm>
#include <cctype>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>

#include <memory>
#include <vector>
#else
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#endif

namespace kelvane::platform {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

#ifdef _WIN32
namespace {

// The user a process runs as, as the bytes of its security identifier;
// empty when it cannot be told (then the process is not ours to end).
std::vector<unsigned char> ProcessUser(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::vector<unsigned char> sid;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    const PSID p = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (IsValidSid(p)) {
      const auto* bytes = static_cast<const unsigned char*>(p);
      sid.assign(bytes, bytes + GetLengthSid(p));
    }
  }
  CloseHandle(token);
  return sid;
}

}  // namespace

bool TerminateProcessesByName(std::string_view name) {
  bool result = true;
  const std::vector<unsigned char> me = ProcessUser(GetCurrentProcess());
  if (me.empty()) return false;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32First(snap, &entry); more; more = Process32Next(snap, &entry)) {
    std::string exe(entry.szExeFile);
    const std::size_t slash = exe.find_last_of("\\/");
    const std::string base = slash == std::string::npos ? exe : exe.substr(slash + 1);
    if (entry.th32ProcessID == self || !(SameName(exe, name) || SameName(base, name))) continue;
    // The handle holds the process: the owner checked is the one ended.
    HANDLE p = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (p == nullptr) continue;  // another user's, or gone
    if (ProcessUser(p) == me) result = TerminateProcess(p, 0) != 0;
    CloseHandle(p);
  }
  CloseHandle(snap);
  return result;
}
#else
namespace {

// A handle on a process that stays with it: once the process has ended its
// number may be given to another, but the handle then reaches nothing.
// Without such handles (kernels before 5.3) the number is used.
class ProcessHandle {
 public:
  explicit ProcessHandle(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd_ < 0 && errno != ENOSYS) gone_ = true;
#endif
  }
  ~ProcessHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  bool Gone() const { return gone_; }
  // Signal 0 asks only whether the process still runs.
  bool Signal(int signal) const {
#ifdef SYS_pidfd_send_signal
    if (fd_ >= 0) return ::syscall(SYS_pidfd_send_signal, fd_, signal, nullptr, 0) == 0;
#endif
    return ::kill(pid_, signal) == 0;
  }

 private:
  pid_t pid_;
  int fd_ = -1;
  bool gone_ = false;
};

// True when the process runs as this user: its real and its effective user
// are both ours.  The owner of /proc/PID is no answer: a process that
// cannot be dumped (a set-user-ID program, one that asked so) shows as
// root's there.
bool RunsAsMe(const std::filesystem::path& procEntry) {
  std::ifstream status(procEntry / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    long long real = -1, effective = -1;
    if (!(fields >> real >> effective)) return false;
    const long long me = ::getuid();
    return real == me && effective == me;
  }
  return false;
}

// The name of the process's executable file; its short name when the
// executable cannot be resolved.
std::string ExecutableName(const std::filesystem::path& procEntry) {
  std::error_code linkError;
  const std::filesystem::path exe = std::filesystem::read_symlink(procEntry / "exe", linkError);
  std::string base = linkError ? std::string() : exe.filename().string();
  if (base.empty()) {
    std::ifstream comm(procEntry / "comm");
    std::getline(comm, base);
  }
  return base;
}

}  // namespace

bool TerminateProcessesByName(std::string_view name) {
  namespace fs = std::filesystem;
  bool result = true;
  const pid_t self = getpid();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pidText = entry.path().filename().string();
    if (pidText.empty() || pidText.size() > 9 || !std::all_of(pidText.begin(), pidText.end(), ::isdigit)) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    if (pid == self) continue;
    const ProcessHandle process(pid);
    if (process.Gone() || !RunsAsMe(entry.path()) || !SameName(ExecutableName(entry.path()), name)) continue;
    // Still running after the checks: what was read is this process's.
    if (!process.Signal(0)) continue;
    result = process.Signal(SIGTERM);
  }
  return result;
}
#endif

}  // namespace kelvane::platform
