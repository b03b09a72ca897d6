// Ending processes by their executable's name (what the window does to
// other running copies when it closes), on a real process: a copy of this
// test program under a name of its own, kept waiting in a test that runs
// only when asked for.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/processes.h"
#include "test_util.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kWaitingTest = "Processes.DISABLED_WaitsUntilEnded";

// Run only as the child below: waits far longer than any test takes.
TEST(Processes, DISABLED_WaitsUntilEnded) { std::this_thread::sleep_for(120s); }

// This test program, as the operating system names its file.
fs::path ThisProgram() {
#ifdef _WIN32
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, n));
#else
  return fs::read_symlink("/proc/self/exe");
#endif
}

// A running copy of this program, waiting in kWaitingTest.
class Child {
 public:
  explicit Child(const fs::path& exe) {
    const std::string filter = std::string("--gtest_filter=") + kWaitingTest;
#ifdef _WIN32
    std::wstring line = L"\"" + exe.wstring() + L"\" --gtest_also_run_disabled_tests " +
                        std::wstring(filter.begin(), filter.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                       &pi)) {
      CloseHandle(pi.hThread);
      process_ = pi.hProcess;
    }
#else
    const std::string path = exe.string();
    std::string also = "--gtest_also_run_disabled_tests";
    char* argv[] = {const_cast<char*>(path.c_str()), also.data(), const_cast<char*>(filter.c_str()), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, path.c_str(), &quiet, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&quiet);
#endif
  }
  ~Child() {
#ifdef _WIN32
    if (process_ == nullptr) return;
    TerminateProcess(process_, 1);
    CloseHandle(process_);
#else
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
#endif
  }

  bool Started() const {
#ifdef _WIN32
    return process_ != nullptr;
#else
    return pid_ > 0;
#endif
  }

  // Whether it ended within the time given.
  bool EndsWithin(std::chrono::milliseconds limit) {
#ifdef _WIN32
    return WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
#else
    for (auto waited = 0ms; waited < limit; waited += 10ms) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return ended_ = true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
#endif
  }

 private:
#ifdef _WIN32
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = -1;
  bool ended_ = false;
#endif
};

TEST(Processes, EndsEveryProcessOfTheNameWithoutRegardToCase) {
  test::TempDir dir;
  std::random_device rd;
  const std::string name = "kelvane-child-" + std::to_string(rd() % 1000000) +
#ifdef _WIN32
                           ".exe";
#else
                           "";
#endif
  const fs::path copy = dir / name;
  fs::copy_file(ThisProgram(), copy);
  fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);

  Child first(copy), second(copy);
  ASSERT_TRUE(first.Started() && second.Started());
  EXPECT_FALSE(first.EndsWithin(200ms)) << "the child waits until it is ended";

  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(platform::TerminateProcessesByName(upper));
  EXPECT_TRUE(first.EndsWithin(10s));
  EXPECT_TRUE(second.EndsWithin(10s));

  EXPECT_TRUE(platform::TerminateProcessesByName(name)) << "nothing left to end";
}

}  // namespace
}  // namespace kelvane
