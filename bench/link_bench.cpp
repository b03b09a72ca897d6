// Link benchmark: the tool's own time per frame, on a real clock.
//
// 1. Reads a 5376-byte EEPROM area of the ChargePoint through the simulated
//    LM adapter at 2 ms bus latency, in this process.  Targets: the tool's
//    own turnaround at most 20 us a frame (1 % of the exchange), wall time
//    at most 1.01 x the bus time the installation actually spent.
// 2. The same read through the socket form, kelvane-sim in a process of its
//    own.  Target: turnaround at most 20 us a frame.
// 3. Reads through a 50 ms-latency station and measures the processor time
//    the process used meanwhile.  Target: at most 2 % of one core.
//
// Prints one sentence and its RATIO lines per measurement (bench/rig.h);
// the figures are for people, not tests.
#include <cstdio>
#include <string>

#include "rig.h"

namespace {

using namespace kelvane;
using namespace kelvane::bench;

constexpr int kFirmware = 0x430;
constexpr int kBytes = 5376;
constexpr std::int64_t kAddress = 0x1000;
constexpr double kTurnaroundBudgetUs = 20;

sim::SimOptions Scenario(double latencyMs) {
  sim::SimOptions options;
  options.cpFirmware = kFirmware;
  options.latencyMs = latencyMs;
  return options;
}

bool ReadArea(TComKelvane& link, int bytes) {
  return link.ReadEEPROM(128, kFirmware, kAddress, bytes).size() == 2 * static_cast<std::size_t>(bytes);
}

Span InProcess(double latencyMs, int bytes) {
  InProcessRig rig(Scenario(latencyMs));
  const Counters from = rig.Now();
  const bool ok = ReadArea(rig.StationLink(), bytes);
  Span s = rig.Since(from);
  s.ok = ok;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string simulator = argc > 1 ? argv[1] : KELVANE_SIM;

  PrintSpan("read 5376 bytes in process, 2 ms latency", InProcess(2.0, kBytes), 0, 1.01, kTurnaroundBudgetUs);

  SocketRig socket(simulator, "fw=0x430,latency=2");
  const Span viaSocket = socket.Measure([](TComKelvane& link) { return ReadArea(link, kBytes); });
  PrintSpan("read 5376 bytes through the socket form, 2 ms latency", viaSocket, 0, 0, kTurnaroundBudgetUs);

  const Span slow = InProcess(50.0, 51 * 20);
  std::printf("read 1020 bytes at 50 ms latency: wall_ms=%.0f cpu_ms=%.1f (%.2f %% of one core while waiting)%s\n",
              slow.wallMs, slow.cpuMs, 100 * slow.CpuShare(), slow.ok ? "" : " FAILED");
  if (slow.ok) PrintRatio("CPU while waiting for a 50 ms station, % of one core", 100 * slow.CpuShare(), 2.0, 1.0, "%");
  return 0;
}
