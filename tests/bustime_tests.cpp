// The time a transfer takes, as the benchmarks split it: the bus time the
// latency gives, the bus time the simulated installation actually spent
// (from a request complete to the report that completes its answer),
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

TEST(BusTime, AnAnswerEndsWithItsLastEtx) {
  const std::string frame = "\x02" "FD80EB04300105176E08" "\x03";
  const std::string piece = "\x02" "FD80EB0430";
  const struct {
    const char* name;
    std::vector<sim::Adapter::Delivery> deliveries;
    std::size_t end;
  } cases[] = {
      {"one report", {{2, frame + "\xFF"}}, 0},
      {"its tail in a later report", {{2, frame}, {4, "\xFF"}}, 0},
      {"split before its ETX", {{2, piece}, {4, "0105176E08\x03\xFF"}}, 1},
      {"two answers at once", {{2, frame + "\xFF"}, {2, frame + "\xFF"}}, 1},
      {"no ETX at all", {{2, piece}, {5, piece}}, 1},
      {"only what a broadcast made a unit say", {{2, frame + "\xFF", false}}, 1},
      {"an answer and an overheard frame after it", {{2, frame + "\xFF"}, {3, frame + "\xFF", false}}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::AnswerEnd(c.deliveries), c.end) << c.name;
}

TEST(BusTime, ActualTimeRunsFromTheRequestToTheEndOfItsAnswer) {
  const struct {
    const char* name;
    double latencyMs;
    bool splitAtEtx;  // every answer in two reports, its 0xFF tail kSplitGapMs later
    long long perFrameUs;
  } cases[] = {
      {"2 ms", 2, false, 2000},
      {"2 ms, the tail after the ETX later: not waited for", 2, true, 2000},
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
  // Nor does a broadcast, also when a unit speaks up after it (a box that
  // took a new address announces itself): that time is the units', and
  // the engine counts waiting for it as a mandated pause.
  const struct {
    const char* name;
    int boxVersion;
    long long pausedUs;
  } changes[] = {
      {"a box that announces in time: waited for", 300, 1000 * 5},  // its announcement after the latency
      {"an older box: a pause of 50 ms", 100, 1000 * 50},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    SimRig boxes(SimScenario(0x430));
    boxes.link.WaitBusQuiet();
    const long long pausedBefore = boxes.link.PausedUs();
    boxes.link.ChangeAdress(boxes.backend.GetInstallation().FindUnit(3)->serial, 7, c.boxVersion);
    EXPECT_EQ(boxes.link.PausedUs() - pausedBefore, c.pausedUs);
    boxes.loop.RunFor(50);
    EXPECT_NE(boxes.backend.GetInstallation().FindUnit(7), nullptr);
    EXPECT_EQ(boxes.backend.GetInstallation().Counters().busActualUs, 0);
  }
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
  // The bus held for one reply interval after the broadcast reset, which
  // nobody answers, is.
  rig.link.ResetConnectors(csstHard);
  rig.link.WaitReplyDone();
  EXPECT_EQ(rig.link.PausedUs(), 2000 * TComKelvane::kBusFreeMs + 1000 * TComKelvane::kReplyTimeOutMs);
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
