// Diagnostics benchmark: the longest read the tool does, and the decoding.
//
// 1. Reads the whole 64 KiB event log of a ChargePoint on firmware 0x430
//    through the simulated LM adapter at 2 ms bus latency (1286 frames).
//    Targets: wall time within 1.05 x the bus time by the latency (and
//    within 1.01 x the bus time the installation actually spent, whose
//    timers overshoot), the tool's own turnaround at most 20 us a frame.
// 2. Decodes the 2048 records of that log into the export's lines and
//    bytes, best of 20 runs.  Target: well under one frame at that latency
//    (2 ms).
//
// Prints one sentence and its RATIO lines per measurement (bench/rig.h);
// the figures are for people, not tests.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "pages/diagnostics/diagnosticsrecord.h"
#include "pages/diagnostics/diagnosticsroutines.h"
#include "rig.h"

namespace {

using namespace kelvane;
using namespace kelvane::bench;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  constexpr int kFirmware = 0x430;
  constexpr double kLatencyMs = 2.0;
  sim::SimOptions options;
  options.cpFirmware = kFirmware;
  options.latencyMs = kLatencyMs;
  InProcessRig rig(options);

  const Counters from = rig.Now();
  const std::optional<std::string> log = diagnostics::ReadDiagnostics(rig.StationLink(), kFirmware);
  Span read = rig.Since(from);
  read.ok = log.has_value();
  PrintSpan("read the 64 KiB event log, 2 ms latency", read, 1.05, 1.01, 20);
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
  PrintRatio("decode the whole event log, against one 2 ms frame", best, kLatencyMs, 1.0, "ms");
  return 0;
}
