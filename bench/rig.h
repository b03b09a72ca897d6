// What the benchmarks share: the link on a real clock over the simulated
// installation (in this process, or kelvane-sim behind the socket form),
// the figures of one measured span, and how a figure is printed.
//
// A span's wall time is split into what the tool cannot shorten and what
// is its own:
//   bus, nominal   the latency the installation is set to, per request
//   bus, actual    what the installation actually spent from a request
//                  complete to its answer handed over (its timers overshoot)
//   pauses         the pauses the protocol mandates (the engine counts them)
//   turnaround     wall - actual bus - pauses, per frame: the tool's own time
// The floor of a span is its nominal bus time plus its pauses.
//
// Each figure is printed twice: a sentence for people, and its RATIO line
// (bench/ratio.h) that bench/run-all gathers into one table.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/inistore.h"
#include "ratio.h"
#include "core/settingsfile.h"
#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "pages/flow/actionhost.h"
#include "pages/flow/pagemodel.h"
#include "platform/socket/sockethid.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"
#include "sim/simhid.h"

namespace kelvane::bench {

using Clock = std::chrono::steady_clock;

inline double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The figures of one measured span.
struct Span {
  long long frames = 0;
  double wallMs = 0;
  double busMs = 0;        // nominal: latency per request
  double busActualMs = 0;  // actually spent by the installation
  double pausesMs = 0;     // mandated pauses
  double cpuMs = 0;
  bool ok = true;

  double FloorMs() const { return busMs + pausesMs; }
  double Ratio() const { return FloorMs() > 0 ? wallMs / FloorMs() : 0; }
  double RatioToActual() const { return busActualMs + pausesMs > 0 ? wallMs / (busActualMs + pausesMs) : 0; }
  // The tool's own time per frame, microseconds.
  double TurnaroundUs() const {
    return frames > 0 ? 1000 * (wallMs - busActualMs - pausesMs) / static_cast<double>(frames) : 0;
  }
  double CpuShare() const { return wallMs > 0 ? cpuMs / wallMs : 0; }
};

// The usual three figures of a transfer: wall against its floor (nominal
// bus and pauses), wall against the bus time actually spent, and the
// tool's own turnaround per frame against its budget.
inline void PrintSpan(const std::string& name, const Span& s, double floorTarget, double actualTarget,
                      double turnaroundBudgetUs) {
  std::printf("%s: frames=%lld wall_ms=%.1f bus_ms=%.1f bus_actual_ms=%.1f pauses_ms=%.1f cpu_ms=%.1f "
              "turnaround_us=%.1f per frame%s\n",
              name.c_str(), s.frames, s.wallMs, s.busMs, s.busActualMs, s.pausesMs, s.cpuMs, s.TurnaroundUs(),
              s.ok ? "" : " FAILED");
  if (!s.ok) return;
  if (floorTarget > 0) PrintRatio(name + ": wall / floor", s.wallMs, s.FloorMs(), floorTarget, "ms");
  if (actualTarget > 0)
    PrintRatio(name + ": wall / actual bus", s.wallMs, s.busActualMs + s.pausesMs, actualTarget, "ms");
  if (turnaroundBudgetUs > 0)
    PrintRatio(name + ": tool turnaround per frame", s.TurnaroundUs(), turnaroundBudgetUs, 1.0, "us");
}

// The counters a span is the difference of.
struct Counters {
  Clock::time_point at;
  long long frames;
  double busMs, busActualMs, pausesMs, cpuS;
};

// The link over the simulated installation in this process, on a real clock.
class InProcessRig : public ActionHost {
 public:
  explicit InProcessRig(const sim::SimOptions& options)
      : backend_(loop_, options), hid_(loop_, backend_, dialogs_), link_(loop_, hid_, dialogs_),
        settings_(std::filesystem::temp_directory_path()) {
    hid_.Scan();
    link_.WaitBusQuiet();  // the first 100 ms after start-up are no transfer's
  }

  // The pages' models, as the window and the command line create them.
  void CreateModels(const ModelRegistry& registry) {
    models_ = registry.Create(*this);
    for (const auto& m : models_) pointers_.push_back(m.get());
  }

  Counters Now() {
    const sim::BusCounters& c = backend_.GetInstallation().Counters();
    return {Clock::now(), link_.FramesSent(), static_cast<double>(c.busTimeMs), c.busActualUs / 1000.0,
            link_.PausedUs() / 1000.0, CpuSeconds()};
  }
  Span Since(const Counters& from) {
    const Counters to = Now();
    Span s;
    s.frames = to.frames - from.frames;
    s.wallMs = std::chrono::duration<double, std::milli>(to.at - from.at).count();
    s.busMs = to.busMs - from.busMs;
    s.busActualMs = to.busActualMs - from.busActualMs;
    s.pausesMs = to.pausesMs - from.pausesMs;
    s.cpuMs = 1000 * (to.cpuS - from.cpuS);
    return s;
  }

  platform::ScriptedDialogs& Scripted() { return dialogs_; }
  sim::Installation& Installation() { return backend_.GetInstallation(); }

  // ActionHost: the page flows run here as on the command line.
  TComKelvane& StationLink() override { return link_; }
  platform::Dialogs& Dialogs() override { return dialogs_; }
  void ResetAll() override {}
  void StopAction() override {}
  SettingsFile& Settings() override { return settings_; }
  IniStore& Configuration() override { return configuration_; }
  const std::vector<PageModel*>& Models() const override { return pointers_; }

 private:
  platform::StdEventLoop loop_{platform::StdEventLoop::Clock::Real};
  platform::ScriptedDialogs dialogs_;
  sim::SimHidBackend backend_;
  TUSB_HID_Control hid_;
  TComKelvane link_;
  SettingsFile settings_;
  IniStore configuration_;
  std::vector<std::unique_ptr<PageModel>> models_;
  std::vector<PageModel*> pointers_;
};

// The link through the socket form to kelvane-sim in a process of its own,
// which counts the bus time of the connection (kelvane-sim --stats).
class SocketRig {
 public:
  SocketRig(const std::string& simulator, const std::string& scenario) {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("kelvane-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    socket_ = (dir_ / "sim.sock").string();
    const std::string log = (dir_ / "sim.log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      std::FILE* err = std::freopen(log.c_str(), "w", stderr);
      (void)err;
      ::execl(simulator.c_str(), simulator.c_str(), "--listen", socket_.c_str(), "--stats",
              ("--simulator=" + scenario).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 500 && !std::filesystem::exists(socket_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    backend_ = std::make_unique<platform::SocketHidBackend>(socket_);
    hid_ = std::make_unique<TUSB_HID_Control>(loop_, *backend_, dialogs_);
    link_ = std::make_unique<TComKelvane>(loop_, *hid_, dialogs_);
    hid_->Scan();
    link_->WaitBusQuiet();
  }
  ~SocketRig() {
    link_.reset();
    hid_.reset();
    backend_.reset();
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  TComKelvane& Link() { return *link_; }

  // Runs work on the link, and the span it took with kelvane-sim's count
  // of the whole connection (nothing but work travels on it).
  template <class Work>
  Span Measure(Work work) {
    const long long frames0 = link_->FramesSent();
    const double paused0 = link_->PausedUs() / 1000.0;
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    Span s;
    s.ok = work(*link_);
    s.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    s.cpuMs = 1000 * (CpuSeconds() - cpu0);
    s.frames = link_->FramesSent() - frames0;
    s.pausesMs = link_->PausedUs() / 1000.0 - paused0;
    // The connection ends: kelvane-sim prints its count.
    link_.reset();
    hid_.reset();
    backend_.reset();
    const std::string line = WaitForStats();
    std::smatch m;
    static const std::regex stats(R"(frames=(\d+) bus_ms=(\d+) bus_actual_ms=\d+ bus_actual_us=(\d+))");
    if (!std::regex_search(line, m, stats) || std::stoll(m[1]) != s.frames) {
      std::printf("kelvane-sim counted otherwise: %s\n", line.c_str());
      s.ok = false;
      return s;
    }
    s.busMs = std::stod(m[2]);
    s.busActualMs = std::stod(m[3]) / 1000.0;
    return s;
  }

 private:
  std::string WaitForStats() {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(dir_ / "sim.log");
      std::string line, last;
      while (std::getline(in, line))
        if (line.rfind("frames=", 0) == 0) last = line;
      if (!last.empty()) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "(no count)";
  }

  std::filesystem::path dir_;
  std::string socket_;
  pid_t pid_ = -1;
  platform::StdEventLoop loop_{platform::StdEventLoop::Clock::Real};
  platform::ScriptedDialogs dialogs_;
  std::unique_ptr<platform::SocketHidBackend> backend_;
  std::unique_ptr<TUSB_HID_Control> hid_;
  std::unique_ptr<TComKelvane> link_;
};

}  // namespace kelvane::bench
