// Helpers shared by the test programs.
#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/atomicfile.h"

namespace kelvane::test {

inline std::filesystem::path DataFile(const std::string& name) {
  return std::filesystem::path(KELVANE_TEST_DATA) / name;
}

inline std::string ReadBytes(const std::filesystem::path& p) { return ReadWholeFile(p).value_or(std::string()); }

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A fresh empty folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("kelvane-test-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    // Windows removes no read-only file (the settings file is one).
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs a shell command; its exit status and what it printed.
struct CommandResult {
  int exitCode;
  std::string out;
};

// On Windows the shell is cmd.exe: the program is named by its native path,
// and the output is read in binary so that it arrives as written.
inline CommandResult RunCommandOnce(const std::string& command) {
  CommandResult r{-1, {}};
#ifdef _WIN32
  // cmd.exe /c drops the first and the last quote of its command line.
  std::FILE* p = _popen(("\"" + command + "\"").c_str(), "rb");
#else
  std::FILE* p = popen(command.c_str(), "r");
#endif
  if (p == nullptr) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
#ifdef _WIN32
  r.exitCode = _pclose(p);
#else
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return r;
}

inline CommandResult RunCommand(const std::string& command) {
#ifdef _WIN32
  // Under Wine on a loaded machine the shell now and then fails to start
  // (exit -1, nothing printed, the command never ran): such a launch is
  // tried again.  None of the programs under test ends with -1.
  for (int attempt = 1;; ++attempt) {
    CommandResult r = RunCommandOnce(command);
    if (r.exitCode != -1 || !r.out.empty() || attempt == 3) return r;
  }
#else
  return RunCommandOnce(command);
#endif
}

#ifndef _WIN32
// The prefix that runs a command as a user without privileges: the
// permission tests mean nothing to root, who may read and write anything.
// nullopt when running as root without setpriv (the test is skipped).
inline std::optional<std::string> UnprivilegedPrefix() {
  if (geteuid() != 0) return std::string();
  if (access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
  return std::string("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ");
}
#endif

// kelvane-cli as the shell names it.
inline std::string CliProgram() {
#ifdef _WIN32
  // With its drive, so that it is found from a folder on another drive.
  return "\"" + std::filesystem::absolute(KELVANE_CLI).make_preferred().string() + "\"";
#else
  return KELVANE_CLI;
#endif
}

// Where the shell discards output.
#ifdef _WIN32
inline constexpr const char* kNullDevice = "NUL";
#else
inline constexpr const char* kNullDevice = "/dev/null";
#endif

// A command run in folder dir.
inline std::string InFolder(const std::filesystem::path& dir, const std::string& command) {
#ifdef _WIN32
  return "cd /d \"" + dir.string() + "\" && " + command;
#else
  return "cd '" + dir.string() + "' && " + command;
#endif
}

// kelvane-cli with these arguments; standard error joins the output unless
// left out.
inline CommandResult RunCli(const std::string& args, bool withStderr = true) {
  return RunCommand(CliProgram() + " " + args + (withStderr ? " 2>&1" : std::string(" 2>") + kNullDevice));
}

// Several shell commands at the same time (each waiting on time-outs of its
// own); each one's exit status, output and error output, in the order given.
struct Outcome {
  int exitCode;
  std::string out, err;
};

inline std::vector<Outcome> RunTogether(const std::vector<std::string>& commands) {
  TempDir dir;
  std::string script;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string base = (dir / std::to_string(i)).string();
    script += "(" + commands[i] + " >" + base + ".out 2>" + base + ".err; echo $? >" + base + ".rc) &\n";
  }
  RunCommand(script + "wait");
  std::vector<Outcome> outcomes;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string base = (dir / std::to_string(i)).string();
    const std::string rc = ReadBytes(base + ".rc");
    outcomes.push_back({rc.empty() ? -1 : std::stoi(rc), ReadBytes(base + ".out"), ReadBytes(base + ".err")});
  }
  return outcomes;
}

}  // namespace kelvane::test
