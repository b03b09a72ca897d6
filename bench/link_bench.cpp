// Link benchmark: the tool's own time per frame, on a real clock.
//
// 1. Reads a 5376-byte EEPROM area of the ChargePoint through the simulated
//    LM adapter at 2 ms bus latency, in this process.  Targets: the tool's
//    own turnaround at most 20 us a frame (1 % of the exchange), wall time
//    at most 1.01 x the bus time the installation actually spent.
// 2. The same read through the socket form, kelvane-sim in a process of its
//    own.  Target: turnaround at most 20 us a frame.  That turnaround holds
//    three wake-ups of a sleeping thread (the tool's reader, the tool's
//    event loop, the peer), so beside it the machine's own cost of the same
//    exchange without the tool is measured: a process that answers each
//    65-byte report after the latency, and a reader thread that hands each
//    answer to a waiting thread, which sends the next report at once.
// 3. Reads through a 50 ms-latency station and measures the processor time
//    the process used meanwhile.  Target: at most 2 % of one core.
//
// Prints one sentence and its RATIO lines per measurement (bench/rig.h);
// the figures are for people, not tests.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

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

// The machine's turnaround of the socket form without the tool, measured as
// kelvane-sim measures the tool's: a peer that answers each report after
// the bus latency and takes the time from its answer sent to the next
// report complete; on the other side a reader thread that hands each
// answer to a waiting thread, which sends the next report at once.
// Microseconds: the mean of kRounds (the tool's turnaround is a mean too),
// and their median.
struct Turnaround {
  double mean = -1, median = -1;
};

Turnaround BareSocketTurnaround(double latencyMs) {
  constexpr int kRounds = 500;
  constexpr std::size_t kReport = 66;  // a length byte and an output report
  int pair[2], result[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 || ::pipe(result) != 0) return {};
  const pid_t peer = ::fork();
  if (peer == 0) {
    ::close(pair[0]);
    std::vector<double> gaps;
    Clock::time_point sent{};
    char buf[kReport];
    for (int i = 0; i < kRounds; ++i) {
      std::size_t got = 0;
      while (got < kReport) {
        const ssize_t n = ::read(pair[1], buf + got, kReport - got);
        if (n <= 0) ::_exit(1);
        got += static_cast<std::size_t>(n);
      }
      if (i > 0) gaps.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(latencyMs * 1000)));
      if (::write(pair[1], buf, kReport - 1) < 0) ::_exit(1);
      sent = Clock::now();
    }
    std::sort(gaps.begin(), gaps.end());
    Turnaround t;
    t.median = gaps[gaps.size() / 2];
    t.mean = 0;
    for (const double g : gaps) t.mean += g / static_cast<double>(gaps.size());
    if (::write(result[1], &t, sizeof t) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(pair[1]);
  ::close(result[1]);
  std::mutex m;
  std::condition_variable cv;
  int answers = 0;
  std::thread reader([&] {  // as the tool's reader thread: read, then hand over
    char buf[4096];
    std::size_t pending = 0;
    for (;;) {
      const ssize_t n = ::read(pair[0], buf, sizeof buf);
      if (n <= 0) return;
      pending += static_cast<std::size_t>(n);
      int whole = 0;
      for (; pending >= kReport - 1; pending -= kReport - 1) ++whole;
      if (whole == 0) continue;
      {
        const std::lock_guard<std::mutex> lock(m);
        answers += whole;
      }
      cv.notify_one();
    }
  });
  char report[kReport] = {};
  for (int i = 0; i < kRounds; ++i) {
    if (::write(pair[0], report, kReport) < 0) break;
    std::unique_lock<std::mutex> lock(m);
    // A timed wait, as the event loop's while its timers run.
    while (answers <= i) cv.wait_until(lock, Clock::now() + std::chrono::milliseconds(100));
  }
  Turnaround measured;
  if (::read(result[0], &measured, sizeof measured) != static_cast<ssize_t>(sizeof measured)) measured = {};
  ::shutdown(pair[0], SHUT_RDWR);
  reader.join();
  ::close(pair[0]);
  ::close(result[0]);
  ::waitpid(peer, nullptr, 0);
  return measured;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string simulator = argc > 1 ? argv[1] : KELVANE_SIM;

  PrintSpan("read 5376 bytes in process, 2 ms latency", InProcess(2.0, kBytes), 0, 1.01, kTurnaroundBudgetUs);

  SocketRig socket(simulator, "fw=0x430,latency=2");
  const Span viaSocket = socket.Measure([](TComKelvane& link) { return ReadArea(link, kBytes); });
  PrintSpan("read 5376 bytes through the socket form, 2 ms latency", viaSocket, 0, 0, kTurnaroundBudgetUs);
  const Turnaround bare = BareSocketTurnaround(2.0);
  std::printf("the same exchange without the tool (a peer answering after 2 ms, a reader thread handing each answer "
              "to a waiting thread that sends the next): turnaround %.1f us a frame (median %.1f us)\n",
              bare.mean, bare.median);
  if (viaSocket.ok && bare.mean > 0)
    PrintRatio("socket form: tool turnaround per frame, against the same exchange without the tool",
               viaSocket.TurnaroundUs(), bare.mean, 1.0, "us");

  const Span slow = InProcess(50.0, 51 * 20);
  std::printf("read 1020 bytes at 50 ms latency: wall_ms=%.0f cpu_ms=%.1f (%.2f %% of one core while waiting)%s\n",
              slow.wallMs, slow.cpuMs, 100 * slow.CpuShare(), slow.ok ? "" : " FAILED");
  if (slow.ok) PrintRatio("CPU while waiting for a 50 ms station, % of one core", 100 * slow.CpuShare(), 2.0, 1.0, "%");
  return 0;
}
