// Firmware update benchmark: the transfer phase, the longest the tool
// drives frame by frame.
//
// 1. Checks a 1 MiB image (its header, image and length checks) - the
//    time before anything is sent.
// 2. Transfers it into the download flash of a ChargePoint on firmware
//    0x430 through the simulated LM adapter at 2 ms bus latency, 44
//    characters a frame (23 832 frames).  Targets: wall time within 1.05 x
//    the bus time by the latency (and within 1.01 x the bus time actually
//    spent), the tool's own turnaround at most 20 us a frame.  Also the
//    processor time the process used meanwhile.
//
// Prints one sentence and its RATIO lines per measurement (bench/rig.h);
// the figures are for people, not tests.
#include <chrono>
#include <cstdio>

#include "pages/update/updaterecord.h"
#include "pages/update/updateroutines.h"
#include "rig.h"

namespace {

using namespace kelvane;
using namespace kelvane::bench;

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

  sim::SimOptions options;
  options.cpFirmware = kFirmware;
  options.latencyMs = kLatencyMs;
  InProcessRig rig(options);

  update::Watch watch(rig.StationLink(), [] { return false; });
  const Counters from = rig.Now();
  const update::Outcome o = update::TransferImage(watch, update::kModuleClassC, image.text, [](std::size_t) {});
  Span transfer = rig.Since(from);
  transfer.ok = o == update::Outcome::Done;
  PrintSpan("transfer 1 MiB into the download flash, 2 ms latency", transfer, 1.05, 1.01, 20);
  return transfer.ok ? 0 : 1;
}
