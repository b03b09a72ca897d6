// Helpers shared by the test programs.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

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
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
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

inline CommandResult RunCommand(const std::string& command) {
  CommandResult r{-1, {}};
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The prefix that runs a command as a user without privileges: the
// permission tests mean nothing to root, who may read and write anything.
// nullopt when running as root without setpriv (the test is skipped).
inline std::optional<std::string> UnprivilegedPrefix() {
  if (geteuid() != 0) return std::string();
  if (access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
  return std::string("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ");
}

// kelvane-cli with these arguments; standard error joins the output unless
// left out.
inline CommandResult RunCli(const std::string& args, bool withStderr = true) {
  return RunCommand(std::string(KELVANE_CLI) + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null"));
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
