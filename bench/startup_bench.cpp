// Start-up benchmark: kelvane-tool from its start to a drawn main window,
// against a bare Qt Widgets window (bench/bare_window) on the same machine
// and platform plugin.  Each program runs in a fresh folder, says "drawn"
// once its window has been painted (kelvane-tool --quit-when-drawn), and the
// time from its start to that word is taken, with the processor time it
// used in all; after one run each to warm the disk cache, they take turns,
// and the median of each counts.  kelvane-tool starts as an installer
// starts it: on the USB adapter (none is plugged in here), with its
// settings file in the current folder.  The bare window with one line of
// text shows what the font system's start costs any window with text.
//
// Without a display the offscreen platform plugin is used.  Target: the
// tool within 1.5 x the bare window.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ratio.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 11;

struct Run {
  double wallMs = -1;  // from the start to "drawn"; negative when it never said so
  double cpuMs = 0;    // the processor time of the whole run
};

Run TimeToDrawn(const std::vector<std::string>& command, const std::filesystem::path& folder) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe[1], 1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    ::close(pipe[0]);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe[1]);
  std::string out;
  char buf[256];
  double ms = -1;
  for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<std::size_t>(n));
    if (ms < 0 && out.find("drawn\n") != std::string::npos)
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  ::close(pipe[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double cpu = 1000.0 * static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  return {ms, cpu};
}

struct Series {
  std::vector<double> wall, cpu;
  void Add(const Run& r) {
    wall.push_back(r.wallMs);
    cpu.push_back(r.cpuMs);
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string toolPath = argc > 2 ? argv[1] : KELVANE_TOOL;
  const std::string barePath = argc > 2 ? argv[2] : KELVANE_BARE_WINDOW;
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const char* platform = std::getenv("QT_QPA_PLATFORM");

  std::random_device rd;
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("kelvane-startup-" + std::to_string(rd()));
  Series tool, bare, text;
  bool ok = true;
  for (int run = 0; run <= kRuns && ok; ++run) {
    const std::filesystem::path folder = root / std::to_string(run);
    std::filesystem::create_directories(folder);
    const Run t = TimeToDrawn({toolPath, "--quit-when-drawn"}, folder);
    const Run b = TimeToDrawn({barePath}, folder);
    const Run x = TimeToDrawn({barePath, "--text"}, folder);
    ok = t.wallMs > 0 && b.wallMs > 0 && x.wallMs > 0;
    if (run > 0) {  // the first run of each only warms the caches
      tool.Add(t);
      bare.Add(b);
      text.Add(x);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  if (!ok) {
    std::printf("start-up: a program never said it was drawn (%s, %s)\n", toolPath.c_str(), barePath.c_str());
    return 1;
  }
  const auto range = [](const std::vector<double>& v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f ms (%.0f..%.0f)", Median(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return std::string(buf);
  };
  std::printf("start-up to a drawn main window (%s platform, median of %d): kelvane-tool %s, bare Qt window %s, "
              "bare window with a line of text %s\n",
              platform != nullptr ? platform : "default", kRuns, range(tool.wall).c_str(), range(bare.wall).c_str(),
              range(text.wall).c_str());
  std::printf("processor time of the whole run (median): kelvane-tool %.0f ms, bare window %.0f ms, "
              "with a line of text %.0f ms\n",
              Median(tool.cpu), Median(bare.cpu), Median(text.cpu));
  kelvane::bench::PrintRatio("start-up of kelvane-tool to a drawn window, against a bare Qt window", Median(tool.wall),
                             Median(bare.wall), 1.5, "ms");
  return 0;
}
