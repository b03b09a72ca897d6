// Diagnostics benchmark: the longest read the tool does, and the decoding.
//
// 1. Reads the whole 64 KiB event log of a ChargePoint on firmware 0x430
//    through the simulated LM adapter at 2 ms bus latency (1286 frames) and
//    compares the wall time with the time the simulated bus needed.
//    Target: wall / bus at most 1.05.
// 2. Decodes the 2048 records of that log into the export's lines and
//    bytes, best of 20 runs.  Target: well under one frame at that latency
//    (2 ms).
//
// Prints one line per measurement; the figures are for people, not tests.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "pages/diagnostics/diagnosticsrecord.h"
#include "pages/diagnostics/diagnosticsroutines.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"
#include "sim/simhid.h"

namespace {

using namespace kelvane;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  constexpr int kFirmware = 0x430;
  constexpr double kLatencyMs = 2.0;
  platform::StdEventLoop loop(platform::StdEventLoop::Clock::Real);
  platform::ScriptedDialogs dialogs;
  sim::SimOptions options;
  options.cpFirmware = kFirmware;
  options.latencyMs = kLatencyMs;
  sim::SimHidBackend backend(loop, options);
  TUSB_HID_Control hid(loop, backend, dialogs);
  TComKelvane link(loop, hid, dialogs);
  hid.Scan();
  link.WaitBusQuiet();

  const long long busBefore = backend.GetInstallation().Counters().busTimeMs;
  const long long framesBefore = link.FramesSent();
  const double cpuBefore = CpuSeconds();
  const auto t0 = Clock::now();
  const std::optional<std::string> log = diagnostics::ReadDiagnostics(link, kFirmware);
  const double wall = Ms(Clock::now() - t0);
  const double cpuMs = (CpuSeconds() - cpuBefore) * 1000;
  const double bus = static_cast<double>(backend.GetInstallation().Counters().busTimeMs - busBefore);
  std::printf("read the 64 KiB event log, LM adapter, 2 ms latency: frames=%lld wall_ms=%.0f bus_ms=%.0f "
              "wall/bus=%.3f (target <= 1.05) cpu_ms=%.0f%s\n",
              link.FramesSent() - framesBefore, wall, bus, bus > 0 ? wall / bus : 0.0, cpuMs, log ? "" : " READ FAILED");
  if (!log) return 1;

  const auto slots = diagnostics::SplitSlots(*log, diagnostics::LogAreaFor(kFirmware).slotSize);
  double best = 1e9;
  std::size_t lines = 0, bytes = 0;
  for (int run = 0; run < 20; ++run) {
    // Every slot decoded (also those the export leaves out), then the file.
    const auto t = Clock::now();
    std::vector<std::u16string> all;
    all.reserve(slots.size());
    for (const std::string_view slot : slots) all.push_back(diagnostics::RecordLine(slot));
    const std::string file = diagnostics::ExportFileBytes(all);
    best = std::min(best, Ms(Clock::now() - t));
    lines = all.size();
    bytes = file.size();
  }
  std::printf("decode %zu records (every slot) and build their file: best_ms=%.3f of one frame's %.0f ms "
              "(export %zu bytes)\n",
              lines, best, kLatencyMs, bytes);
  return 0;
}
