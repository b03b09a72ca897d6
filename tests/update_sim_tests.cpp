// The simulated ChargePoint's part of a firmware update, at the frame
// level: what it answers to the announcement of an image and what it puts
// on the bus afterwards, by firmware generation, for a good and a bad
// image; its silence while it restarts; the version it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/conversie.h"
#include "core/frame.h"
#include "sim/installation.h"
#include "test_util.h"

namespace kelvane {
namespace {

struct Heard {
  int atMs;
  std::string body;  // destination, source, command, data
};

std::string BodyOf(const std::string& f) { return f.substr(1, f.size() - 7); }

// The installation with an image written into its download flash as the
// tool writes it (F7 frames of 44 characters).
struct Station {
  Station(int fw, int boxes, const std::string& image, std::uint32_t base) : installation(Options(fw, boxes)) {
    for (std::size_t at = 0; at < image.size(); at += 44)
      installation.OnBusFrame(frame::RequestFrame(
          frame::kChargePoint, 0xF7,
          IntToHexWidth(base + static_cast<std::uint32_t>(at), kHex6) + image.substr(at, 44)));
  }
  static sim::SimOptions Options(int fw, int boxes) {
    sim::SimOptions o;
    o.cpFirmware = fw;
    o.boxes = boxes;
    o.fwCheckS = 3;
    o.fwBoxS = 2;
    o.fwInstallS = 4;
    o.fwRestartS = 3;
    return o;
  }
  // The announcement EC: the bodies answered at once.
  std::vector<std::string> Announce(int kind, std::uint32_t base) {
    std::vector<std::string> bodies;
    for (const std::string& f : installation.OnBusFrame(
             frame::RequestFrame(frame::kChargePoint, 0xEC, IntToHexWidth(kind, kHex2) + IntToHexWidth(base, kHex8))))
      bodies.push_back(BodyOf(f));
    return bodies;
  }
  // Runs every event in time order, as the adapter would; `at` sees the
  // installation before each event.
  std::vector<Heard> RunEvents(const std::function<void(int atMs)>& at = {}) {
    std::vector<sim::TimedEvent> events = installation.TakeTimedEvents();
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.afterMs < b.afterMs; });
    std::vector<Heard> heard;
    for (const sim::TimedEvent& e : events) {
      if (at) at(e.afterMs);
      for (const std::string& f : e.run()) heard.push_back({e.afterMs, BodyOf(f)});
    }
    return heard;
  }
  std::vector<std::string> Versions() {
    std::vector<std::string> out;
    for (const std::string& f : installation.OnBusFrame(frame::RequestFrame(frame::kChargePoint, 0xEB, "")))
      out.push_back(BodyOf(f));
    return out;
  }

  sim::Installation installation;
};

std::vector<std::string> Bodies(const std::vector<Heard>& heard) {
  std::vector<std::string> out;
  for (const Heard& h : heard) out.push_back(h.body);
  return out;
}

std::vector<std::string> Times(int n, const std::string& body) { return std::vector<std::string>(n, body); }

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string File(const char* name) { return test::ReadBytes(test::DataFile(name)); }

TEST(SimFirmwareUpdate, WhatTheChargePointSaysByGeneration) {
  // One box; its data frames carry counters over the lines of the part the
  // box gets: the 31 lines of the class-B image's marked part, the whole
  // image otherwise (201 lines, 61 below 256).
  auto dataFrames = [](int lines) {
    std::vector<std::string> out;
    for (int i = 0; i < 20; ++i) out.push_back("7080E2" + IntToHexWidth(i * (lines - 1) / 19, kHex4));
    return out;
  };
  auto boxOf = [&](int lines) {
    return Join({Times(3, "BC80E001"), {"8070E1"}, dataFrames(lines), {"8070E3"}, {"8070E4AA00"}});
  };
  const std::vector<std::string> itself = Join({Times(3, "BC80E080"), Times(3, "BC80E5")});
  struct Case {
    const char* name;
    int fw;
    const char* file;
    int kind;
    std::uint32_t base;
    std::vector<std::string> now, later;
    int cpAfter, boxAfter;
  };
  const Case cases[] = {
      {"1061 and above", 0x430, "fw-c-0431.amq", 4, 0, {"FD80EC"}, {"FD80ED07", "FD80ED11"}, 0x431, 0x124},
      {"1025 to 1060", 0x410, "fw-c-0431.amq", 4, 0, {}, {"FD80EC", "FD80ED11"}, 0x431, 0x124},
      {"1024", 0x400, "fw-c-0431.amq", 4, 0, {}, Join({{"FD80EC"}, boxOf(201), itself}), 0x431, 0x124},
      {"256 to 1023", 0x130, "fw-b-0141.amq", 3, 0x200000, {"FD80EC"}, Join({boxOf(31), itself}), 0x141, 0x124},
      {"below 256, the ChargePoint", 0xF0, "chargepoint_v00F1.amq", 1, 0x80000, {"FD80EC"}, itself, 0xF1, 0x123},
      {"below 256, the ChargeBoxes", 0xF0, "chargebox_v0061.amq", 2, 0x50000, {"FD80EC"},
       Join({boxOf(61), Times(3, "BC80E5")}), 0xF0, 0x61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station s(c.fw, 1, File(c.file), c.base);
    EXPECT_EQ(s.Announce(c.kind, c.base), c.now);
    EXPECT_EQ(Bodies(s.RunEvents()), c.later);
    EXPECT_EQ(s.installation.ChargePoint().firmware, c.cpAfter);
    EXPECT_EQ(s.installation.FindUnit(1)->firmware, c.boxAfter);
  }
}

TEST(SimFirmwareUpdate, ABadImageFailsTheChargePointsCheck) {
  struct Case {
    const char* name;
    int fw;
    std::vector<std::string> now, later;
  };
  const Case cases[] = {
      {"1061 and above: its report says so", 0x430, {"FD80EC"}, {"FD80ED10"}},
      {"1024 to 1060: no answer at all", 0x410, {}, {}},
      {"257 to 1023: no start", 0x130, {"FD80EC"}, {}},
      {"below 256: the announcement unanswered", 0xF0, {}, {}},
  };
  std::string image = File("fw-c-0431.amq");
  image[300] ^= 0x01;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station s(c.fw, 2, image, 0);
    EXPECT_EQ(s.Announce(c.fw < 256 ? 1 : c.fw < 1024 ? 3 : 4, 0), c.now);
    EXPECT_EQ(Bodies(s.RunEvents()), c.later);
    EXPECT_EQ(s.installation.ChargePoint().firmware, c.fw);
  }
  // The image named for the other unit fails as well.
  Station s(0xF0, 1, File("chargebox_v0061.amq"), 0x80000);
  EXPECT_TRUE(s.Announce(1, 0x80000).empty());
}

TEST(SimFirmwareUpdate, SilentWhileItRestartsThenOnTheNewVersion) {
  Station s(0x430, 2, File("fw-c-0431.amq"), 0);
  s.Announce(4, 0);
  // Check 3 s and its report, two boxes 2 s each, itself 4 s: its report
  // at 11.1 s, the restart from 11.2 s for 3 s.
  std::vector<std::pair<int, std::vector<std::string>>> answers;
  const std::vector<Heard> heard = s.RunEvents([&](int atMs) { answers.emplace_back(atMs, s.Versions()); });
  EXPECT_EQ(heard.back().atMs, 11100);
  for (const auto& [atMs, a] : answers) {
    if (atMs <= 11200) EXPECT_EQ(a, (std::vector<std::string>{"FD80EB04300105" "17"})) << atMs;
    else EXPECT_TRUE(a.empty()) << "restarting at " << atMs;
  }
  EXPECT_EQ(s.Versions(), (std::vector<std::string>{"FD80EB04310105" "17"}));
  // The boxes' entries of the connector table say so too.
  EXPECT_EQ(s.installation.ChargePoint().eeprom.ReadHex(3328 + 256 + 4, 2), "2401");

  // A second announcement while nothing runs starts again; one during the
  // update starts nothing new.
  Station busy(0x430, 0, File("fw-c-0432-cponly.amq"), 0);
  busy.Announce(4, 0);
  EXPECT_EQ(busy.Announce(4, 0), (std::vector<std::string>{"FD80EC"}));
  EXPECT_EQ(busy.installation.TakeTimedEvents().size(), 4u) << "the first update's events only";
}

TEST(SimFirmwareUpdate, StateFileKeepsTheNewVersion) {
  test::TempDir dir;
  const std::string state = (dir / "station.ini").string();
  {
    Station s(0x130, 1, File("fw-b-0141.amq"), 0x200000);
    s.Announce(3, 0x200000);
    s.RunEvents();
    ASSERT_FALSE(s.installation.SaveState(state));
  }
  sim::Installation again(Station::Options(0x130, 1));
  std::string error;
  ASSERT_TRUE(again.LoadState(state, &error)) << error;
  EXPECT_EQ(again.ChargePoint().firmware, 0x141);
  EXPECT_EQ(again.FindUnit(1)->firmware, 0x124);
}

TEST(SimFirmwareUpdate, DurationsAndTheFaultAreScenarioKeys) {
  std::string error;
  const auto o = sim::ParseSimOptions("fw-check=0.5,fw-box=1,fw-install=2.5,fw-restart=0,fw-keep=1", &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->fwCheckS, 0.5);
  EXPECT_EQ(o->fwBoxS, 1);
  EXPECT_EQ(o->fwInstallS, 2.5);
  EXPECT_EQ(o->fwRestartS, 0);
  EXPECT_TRUE(o->fwKeepOld);
  for (const char* bad : {"fw-check=-1", "fw-box=x", "fw-install=4000", "fw-keep=2"}) {
    EXPECT_FALSE(sim::ParseSimOptions(bad, &error)) << bad;
    EXPECT_NE(error.find(std::string(bad).substr(0, std::string(bad).find('='))), std::string::npos) << error;
  }
  // The fault: installed, yet the old firmware runs after the restart.
  sim::SimOptions keep = Station::Options(0x430, 0);
  keep.fwKeepOld = true;
  sim::Installation s(keep);
  const std::string image = File("fw-c-0432-cponly.amq");
  for (std::size_t at = 0; at < image.size(); at += 44)
    s.OnBusFrame(frame::RequestFrame(128, 0xF7, IntToHexWidth(static_cast<std::int64_t>(at), kHex6) + image.substr(at, 44)));
  s.OnBusFrame(frame::RequestFrame(128, 0xEC, "0400000000"));
  for (const sim::TimedEvent& e : s.TakeTimedEvents()) e.run();
  EXPECT_EQ(s.ChargePoint().firmware, 0x430);
}

}  // namespace
}  // namespace kelvane
