// What the tool trusts and what it touches on a machine shared with other
// users: the socket adapter uses only a socket (and a peer) of its own
// user; kelvane-sim listens on a socket only its user may reach, and never
// takes over another's; ending the old tool at close ends only the user's
// own processes.  The cases with a second user need root (the tests switch
// to uid 65534); without root they are skipped.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/processes.h"
#include "platform/socket/sockethid.h"
#include "test_util.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr uid_t kOtherUser = 65534;

sockaddr_un Address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// A socket that listens at path (nothing ever answers on it).
int ListenAt(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un addr = Address(path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool Listening(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un addr = Address(path);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A child process that runs argv, as another user when asked.
pid_t Spawn(const std::vector<std::string>& args, bool asOtherUser = false, const fs::path& errFile = {}) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!errFile.empty()) {
      const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 2);
    }
    if (asOtherUser && (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
                        ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0))
      ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status of a child, or -signal when a signal ended it.
int Reap(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

bool StillRunning(pid_t child) {
  int status = 0;
  return ::waitpid(child, &status, WNOHANG) == 0;
}

// ---- The socket adapter ------------------------------------------------------

TEST(SocketAdapter, RefusesASocketOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a socket to another user";
  TempDir dir;
  const fs::path path = dir / "adapter.sock";
  const int fd = ListenAt(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
  platform::SocketHidBackend backend(path.string());
  EXPECT_TRUE(backend.Enumerate().empty());
  EXPECT_EQ(backend.Problem(), "The socket " + path.string() +
                                   " belongs to another user (uid 65534); only a socket of your own is used.");
  ::close(fd);
}

TEST(SocketAdapter, RefusesAPeerOfAnotherUserBehindASocketOfItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  TempDir dir;
  const fs::path path = dir / "adapter.sock";
  // The socket file is root's (ours), but the process that listens on it
  // has become another user before it listened.
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = Address(path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) ::_exit(1);
    if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
      ::_exit(1);
    if (::listen(fd, 4) != 0) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ASSERT_TRUE(WaitFor([&] { return Listening(path); }));
  platform::SocketHidBackend backend(path.string());
  EXPECT_TRUE(backend.Enumerate().empty());
  EXPECT_EQ(backend.Problem(), "The peer on " + path.string() +
                                   " runs as another user (uid 65534); only a peer of your own is used.");
  ::kill(child, SIGKILL);
  Reap(child);
}

// ---- kelvane-sim's socket ---------------------------------------------------

TEST(SimulatorSocket, IsOwnerOnlyAndNeverTakesOverAnotherPath) {
  TempDir dir;
  const fs::path path = dir / "sim.sock";
  const pid_t sim = Spawn({KELVANE_SIM, "--listen", path.string()});
  ASSERT_TRUE(WaitFor([&] { return Listening(path); }));
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  struct Case {
    const char* name;
    std::function<fs::path()> prepare;  // the path a second kelvane-sim is asked to listen on
    int status;
    std::string said;
  };
  const Case cases[] = {
      {"a socket somebody listens on", [&] { return path; }, 1, "another process listens on"},
      {"a regular file", [&] { test::WriteBytes(dir / "file", "x"); return dir / "file"; }, 1, "is not a socket"},
      {"another user's socket",
       [&] {
         const int fd = ListenAt(dir / "other.sock");
         ::close(fd);
         EXPECT_EQ(::chown((dir / "other.sock").c_str(), kOtherUser, kOtherUser), 0);
         return dir / "other.sock";
       },
       1, "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "another user's socket" && ::geteuid() != 0) continue;
    const fs::path target = c.prepare();
    const std::string before = test::ReadBytes(target);
    const pid_t second = Spawn({KELVANE_SIM, "--listen", target.string()}, false, dir / "err");
    EXPECT_EQ(Reap(second), c.status);
    EXPECT_NE(test::ReadBytes(dir / "err").find(c.said), std::string::npos) << test::ReadBytes(dir / "err");
    EXPECT_TRUE(fs::exists(fs::symlink_status(target)));
  }
  EXPECT_TRUE(Listening(path)) << "the first kelvane-sim lost its socket";

  // A socket of its own that nobody listens on any more (left by a run that
  // was killed) is replaced.
  ::kill(sim, SIGKILL);
  Reap(sim);
  ASSERT_TRUE(fs::exists(fs::symlink_status(path)));
  const pid_t again = Spawn({KELVANE_SIM, "--listen", path.string()});
  EXPECT_TRUE(WaitFor([&] { return Listening(path); }));
  ::kill(again, SIGTERM);
  EXPECT_EQ(Reap(again), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

// ---- Ending the old tool's processes ----------------------------------------

TEST(Processes, EndsOnlyTheUsersOwnOfThatName) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
  // A name of this test run alone, so that nothing else on the machine is hit.
  const std::string name = "kelvane-" + std::to_string(::getpid()) + ".exe";
  fs::copy_file("/bin/sleep", dir / name);
  fs::copy_file("/bin/sleep", dir / "other-name");
  fs::permissions(dir / name, fs::perms::all, fs::perm_options::replace);

  const pid_t mine = Spawn({(dir / name).string(), "60"});
  const pid_t otherName = Spawn({(dir / "other-name").string(), "60"});
  const bool root = ::geteuid() == 0;
  const pid_t otherUser = root ? Spawn({(dir / name).string(), "60"}, true) : -1;
  // Each has become its program once its executable is no longer this test.
  ASSERT_TRUE(WaitFor([&] {
    for (const pid_t p : {mine, otherName, otherUser}) {
      std::error_code ec;
      const fs::path exe = fs::read_symlink("/proc/" + std::to_string(p) + "/exe", ec);
      if (p > 0 && (ec || exe.parent_path() != dir.path())) return false;
    }
    return true;
  }));

  EXPECT_TRUE(platform::TerminateProcessesByName(name));
  EXPECT_EQ(Reap(mine), -SIGTERM);
  EXPECT_TRUE(StillRunning(otherName));
  if (root) {
    EXPECT_TRUE(StillRunning(otherUser)) << "another user's process was ended";
  }

  for (const pid_t p : {otherName, otherUser})
    if (p > 0) {
      ::kill(p, SIGKILL);
      Reap(p);
    }
}

}  // namespace
}  // namespace kelvane
