// The time a transfer takes, as the benchmarks split it: the bus time the
// latency gives, the bus time the simulated installation actually spent
// (from a request complete to the last report of its answer handed over),
// and the pauses the protocol mandates, which the engine counts.  In
// virtual time every figure is exact.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "link_fixture.h"
#include "test_util.h"

namespace kelvane {
namespace {

using test::SimRig;
using test::SimScenario;

TEST(BusTime, ActualTimeRunsFromTheRequestToTheLastReportOfItsAnswer) {
  const struct {
    const char* name;
    double latencyMs;
    bool splitAtEtx;  // every answer in two reports, the second kSplitGapMs later
    long long perFrameUs;
  } cases[] = {
      {"2 ms", 2, false, 2000},
      {"2 ms, answers split after their ETX", 2, true, 2000 + 1000 * sim::kSplitGapMs},
      {"no latency", 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimOptions o = SimScenario(0x430, sim::AdapterKind::LM, c.latencyMs);
    o.split = c.splitAtEtx ? 1 : 0;
    o.splitAtEtx = c.splitAtEtx;
    SimRig rig(o);
    rig.link.WaitBusQuiet();
    const sim::BusCounters before = rig.backend.GetInstallation().Counters();
    const long long framesBefore = rig.link.FramesSent();
    ASSERT_EQ(rig.link.ReadEEPROM(128, 0x430, 0x1000, 5376).size(), 2u * 5376);
    rig.loop.RunFor(10);  // the last answer's tail, after the read has what it needs
    const sim::BusCounters& after = rig.backend.GetInstallation().Counters();
    const long long frames = rig.link.FramesSent() - framesBefore;
    EXPECT_GT(frames, 50);
    EXPECT_EQ(after.framesReceived - before.framesReceived, frames);
    EXPECT_EQ(after.busActualUs - before.busActualUs, frames * c.perFrameUs);
    EXPECT_EQ(after.busTimeMs - before.busTimeMs, std::llround(frames * c.latencyMs));
  }
}

TEST(BusTime, ARequestWithoutAnAnswerAddsNoActualTime) {
  sim::SimOptions o = SimScenario(0x430);
  o.silentUnits = {128};
  SimRig rig(o);
  rig.link.WaitBusQuiet();
  EXPECT_EQ(rig.link.GetFirmwareVersions(false), 0u);
  EXPECT_GT(rig.backend.GetInstallation().Counters().busTimeMs, 0);
  EXPECT_EQ(rig.backend.GetInstallation().Counters().busActualUs, 0);
}

TEST(BusTime, TheEngineCountsTheMandatedPauses) {
  SimRig rig(SimScenario(0x430));
  EXPECT_EQ(rig.link.PausedUs(), 0);
  rig.link.WaitBusQuiet();  // the bus counts as busy for its first 100 ms
  EXPECT_EQ(rig.link.PausedUs(), 1000 * TComKelvane::kBusFreeMs);
  rig.link.WaitBusQuiet();  // free: no wait
  rig.link.Pause(TComKelvane::kRestartPauseMs);
  EXPECT_EQ(rig.link.PausedUs(), 2000 * TComKelvane::kBusFreeMs);
  // The time between requests and answers is no pause.
  ASSERT_FALSE(rig.link.ReadEEPROM(128, 0x430, 0, 64).empty());
  EXPECT_EQ(rig.link.PausedUs(), 2000 * TComKelvane::kBusFreeMs);
}

TEST(BusTime, StatsNameTheActualBusTimeLast) {
  // Scripts read the line: everything before bus_actual_ms= stays as it was.
  const test::CommandResult r = test::RunCommand(std::string(KELVANE_CLI) +
                                                 " read-eeprom 128 0 512 --simulator=latency=2 --stats 2>&1 >/dev/null");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::smatch m;
  const std::regex line(R"(frames=(\d+) retries=0 wall_ms=(\d+) bus_ms=(\d+) bus_actual_ms=(\d+)\n$)");
  ASSERT_TRUE(std::regex_search(r.out, m, line)) << r.out;
  const long long frames = std::stoll(m[1]), wall = std::stoll(m[2]), bus = std::stoll(m[3]), actual = std::stoll(m[4]);
  EXPECT_EQ(bus, 2 * frames);
  EXPECT_GE(actual, bus) << "a timer never fires early";
  EXPECT_LE(actual, wall);
}

}  // namespace
}  // namespace kelvane
