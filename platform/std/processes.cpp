#include "platform/processes.h"

#include <algorithm>
#include <cctype>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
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
bool TerminateProcessesByName(std::string_view name) {
  bool result = true;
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
    HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    result = p != nullptr && TerminateProcess(p, 0) != 0;
    if (p != nullptr) CloseHandle(p);
  }
  CloseHandle(snap);
  return result;
}
#else
bool TerminateProcessesByName(std::string_view name) {
  namespace fs = std::filesystem;
  bool result = true;
  const uid_t me = getuid();
  const pid_t self = getpid();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pidText = entry.path().filename().string();
    if (pidText.empty() || !std::all_of(pidText.begin(), pidText.end(), ::isdigit)) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    struct stat st{};
    if (pid == self || ::stat(entry.path().c_str(), &st) != 0 || st.st_uid != me) continue;
    std::error_code linkError;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
    std::string base = linkError ? std::string() : exe.filename().string();
    if (base.empty()) {  // an executable we may not resolve: its short name
      std::ifstream comm(entry.path() / "comm");
      std::getline(comm, base);
    }
    if (!SameName(base, name)) continue;
    result = ::kill(pid, SIGTERM) == 0;
  }
  return result;
}
#endif

}  // namespace kelvane::platform
