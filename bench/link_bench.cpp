// Link benchmark: the tool's own overhead on a real clock.
//
// 1. Reads a 5376-byte EEPROM area of the ChargePoint through the simulated
//    LM adapter at 2 ms bus latency and compares the wall time with the time
//    the simulated bus itself needed.  Target: the tool's overhead per frame
//    under 5 % of the latency.
// 2. Reads through a 50 ms-latency station and measures the processor time
//    the process used meanwhile.  Target: under 5 % of one core.
//
// Prints one line per measurement; exit status 0 when both targets hold.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"
#include "sim/simhid.h"

namespace {

using namespace kelvane;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Result {
  double wallMs, busMs, cpuS;
  long long frames;
  bool ok;
};

Result ReadThrough(double latencyMs, int bytes) {
  platform::StdEventLoop loop(platform::StdEventLoop::Clock::Real);
  platform::ScriptedDialogs dialogs;
  sim::SimOptions options;
  options.cpFirmware = 0x430;
  options.latencyMs = latencyMs;
  sim::SimHidBackend backend(loop, options);
  TUSB_HID_Control hid(loop, backend, dialogs);
  TComKelvane link(loop, hid, dialogs);
  hid.Scan();
  link.WaitBusQuiet();  // the first 100 ms after start-up are not the transfer's

  const long long busBefore = backend.GetInstallation().Counters().busTimeMs;
  const long long framesBefore = link.FramesSent();
  const double cpuBefore = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  const std::string hex = link.ReadEEPROM(128, 0x430, 0x1000, bytes);
  const auto t1 = std::chrono::steady_clock::now();
  Result r;
  r.wallMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  r.busMs = static_cast<double>(backend.GetInstallation().Counters().busTimeMs - busBefore);
  r.cpuS = CpuSeconds() - cpuBefore;
  r.frames = link.FramesSent() - framesBefore;
  r.ok = hex.size() == 2 * static_cast<std::size_t>(bytes);
  return r;
}

}  // namespace

int main() {
  bool pass = true;

  const Result fast = ReadThrough(2.0, 5376);
  const double overheadPerFrame = (fast.wallMs - fast.busMs) / static_cast<double>(fast.frames);
  const double overheadShare = overheadPerFrame / 2.0;
  std::printf("read 5376 bytes, LM adapter, 2 ms latency: frames=%lld wall_ms=%.1f bus_ms=%.0f "
              "overhead_per_frame_ms=%.3f (%.1f %% of the latency; target < 5 %%) cpu_ms=%.1f%s\n",
              fast.frames, fast.wallMs, fast.busMs, overheadPerFrame, 100 * overheadShare, fast.cpuS * 1000,
              fast.ok ? "" : " READ FAILED");
  pass = pass && fast.ok && overheadShare < 0.05;

  const Result slow = ReadThrough(50.0, 51 * 20);
  const double cpuShare = slow.cpuS * 1000 / slow.wallMs;
  std::printf("read 1020 bytes, 50 ms latency: frames=%lld wall_ms=%.0f cpu_ms=%.1f "
              "(%.2f %% of one core while waiting; target < 5 %%)%s\n",
              slow.frames, slow.wallMs, slow.cpuS * 1000, 100 * cpuShare, slow.ok ? "" : " READ FAILED");
  pass = pass && slow.ok && cpuShare < 0.05;
  return pass ? 0 : 1;
}
