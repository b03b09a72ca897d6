// Firmware update benchmark: the transfer phase, the longest the tool
// drives frame by frame.
//
// 1. Checks a 1 MiB image (its header, image and length checks) - the
//    time before anything is sent.
// 2. Transfers it into the download flash of a ChargePoint on firmware
//    0x430 through the simulated LM adapter at 2 ms bus latency, 44
//    characters a frame (23 832 frames), and compares the wall time with
//    the time the simulated bus itself needed.  Target: wall / bus at most
//    1.05.  Also the processor time the process used meanwhile.
//
// Prints one line per measurement; the figures are for people, not tests.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "pages/update/updaterecord.h"
#include "pages/update/updateroutines.h"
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

// A 1 MiB image: lines of 62 hex characters (64 with their CR LF) after
// its header, the last line shortened to make the whole exactly 1 MiB.
std::string MebibyteImage() {
  constexpr std::size_t kSize = 1 << 20;
  constexpr std::string_view kFields = "04310124";
  const std::size_t headerLine = 28 + 2;
  std::vector<std::string> lines;
  std::size_t size = headerLine;
  for (int n = 0; size + 64 <= kSize; ++n, size += 64) {
    char line[64];
    std::snprintf(line, sizeof line, ":1F%06X%053X", (n * 31) & 0xFFFFFF, n);
    lines.emplace_back(line, 62);
  }
  if (size < kSize) lines.emplace_back(kSize - size - 2, '0');
  return update::SealHeader(lines, kFields) + "\r\n" + update::RebuiltText(lines);
}

}  // namespace

int main() {
  constexpr int kFirmware = 0x430;
  constexpr double kLatencyMs = 2.0;
  const std::string file = MebibyteImage();

  const auto c0 = Clock::now();
  const update::ImageCheck image = update::CheckImage(file, update::kModuleClassC);
  std::printf("check a %zu-byte image: ms=%.1f %s\n", file.size(), Ms(Clock::now() - c0),
              image.status == update::ImageStatus::Good ? "(good)" : "BAD IMAGE");
  if (image.status != update::ImageStatus::Good) return 1;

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

  update::Watch watch(link, [] { return false; });
  const long long busBefore = backend.GetInstallation().Counters().busTimeMs;
  const long long framesBefore = link.FramesSent();
  const double cpuBefore = CpuSeconds();
  const auto t0 = Clock::now();
  const update::Outcome o = update::TransferImage(watch, update::kModuleClassC, image.text, [](std::size_t) {});
  const double wall = Ms(Clock::now() - t0);
  const double cpuMs = (CpuSeconds() - cpuBefore) * 1000;
  const double bus = static_cast<double>(backend.GetInstallation().Counters().busTimeMs - busBefore);
  std::printf("transfer 1 MiB into the download flash, LM adapter, 2 ms latency: frames=%lld wall_ms=%.0f "
              "bus_ms=%.0f wall/bus=%.3f (target <= 1.05) cpu_ms=%.0f (%.1f %% of the wall time)%s\n",
              link.FramesSent() - framesBefore, wall, bus, bus > 0 ? wall / bus : 0.0, cpuMs,
              wall > 0 ? 100 * cpuMs / wall : 0.0, o == update::Outcome::Done ? "" : " TRANSFER FAILED");
  return o == update::Outcome::Done ? 0 : 1;
}
