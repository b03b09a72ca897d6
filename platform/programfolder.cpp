/*
 * Finds the running executable's folder from the module file name on Windows or the /proc/self/exe
 * link elsewhere, and falls back to the current folder.
 */
#include "platform/programfolder.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#endif

namespace kelvane::platform {

std::filesystem::path ProgramFolder() {
  std::error_code ec;
#ifdef _WIN32
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::filesystem::current_path(ec);
    if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
    // A count equal to the buffer size means the name was cut short, so the buffer doubles (260,
    // 520, ...) and the call repeats.
    buffer.resize(buffer.size() * 2);
  }
#else
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::filesystem::current_path(ec);
  return exe.parent_path();
#endif
}

}  // namespace kelvane::platform
