// The station identity record: its codecs for the three firmware layouts,
// and reading, programming and verifying it against the simulated
// installation.
#include "link_fixture.h"

#include "core/conversie.h"
#include "pages/station/stationrecord.h"
#include "pages/station/stationroutines.h"

namespace kelvane {
namespace {

using namespace station;
using test::SimRig;
using test::SimScenario;

std::string Hex(std::u16string_view text, int length) {
  std::u16string t(text);
  t.resize(static_cast<std::size_t>(length), u'\0');
  return StrToHexText(t);
}

TEST(StationRecord, DecodesTheReadLines) {
  struct Case {
    const char* name;
    std::string serial, model, identity, build;
    std::u16string expSerial, expModel, expIdentity;
  };
  const std::u16string full64(64, u'I');
  const std::u16string nulFirst = std::u16string(1, u'\0') + u"XY" + std::u16string(61, u'\0');
  const Case cases[] = {
      {"padded texts", Hex(u"KV-1", 32), Hex(u"QBX", 32), Hex(u"AMQ-P1", 64), "23", u"KV-1", u"QBX", u"AMQ-P1"},
      {"areas full without NUL", StrToHexText(std::u16string(32, u'S')), StrToHexText(std::u16string(32, u'M')),
       StrToHexText(full64), "", u"", u"", full64},
      {"identity starting with NUL keeps everything", Hex(u"S", 32), Hex(u"M", 32), StrToHexText(nulFirst), "", u"S",
       u"M", nulFirst},
  };
  for (const auto& c : cases) {
    IniStore store;
    MemDataFromStation({c.serial, c.model, c.identity, c.build}, store);
    EXPECT_EQ(store.ReadString(kSection, kKeySerial), c.expSerial) << c.name;
    EXPECT_EQ(store.ReadString(kSection, kKeyModel), c.expModel) << c.name;
    EXPECT_EQ(store.ReadString(kSection, kKeyIdentity), c.expIdentity) << c.name;
    EXPECT_EQ(store.ReadString(kSection, kKeyBuildNr), Widen(c.build)) << c.name;
  }
}

TEST(StationRecord, EncodesByFirmwareLayout) {
  IniStore store;
  store.WriteString(kSection, kKeyModel, u"AB");
  store.WriteString(kSection, kKeyIdentity, u"X");
  StationData lines = MemDataToStation(store, 0x100);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "4142" + std::string(60, '0')) << "32 bytes: 41 42 and 30 NULs";
  EXPECT_EQ(lines[1].size(), 128u) << "64 bytes from firmware 0x100";
  EXPECT_EQ(MemDataToStation(store, 0xFF)[1].size(), 64u) << "32 bytes below 0x100";
  store.WriteString(kSection, kKeyIdentity, std::u16string(40, u'L'));
  EXPECT_EQ(MemDataToStation(store, 0xFF)[1].size(), 80u) << "not cut here";
  IniStore empty;
  lines = MemDataToStation(empty, 0x430);
  EXPECT_EQ(HexTextToStr(lines[0]).substr(0, 4), std::u16string(u"QBX") + u'\0');
  EXPECT_EQ(HexTextToStr(lines[1]).substr(0, 13), u"AMQ-P00000430") << "8 digits from 1024";
  EXPECT_EQ(HexTextToStr(MemDataToStation(empty, 0x300)[1]).substr(0, 12), u"AMQ-P0000300") << "7 below";
}

TEST(StationRecord, VersionTextAndBuildNumberRule) {
  const std::tuple<int, bool, const char16_t*> cases[] = {
      {0x0124, false, u"0124"}, {0x0137, false, u"0137"}, {0x0138, true, u"0138.7"}, {0x0140, true, u"0140.7"},
      {0x03FF, true, u"03FF.7"}, {0x0400, false, u"0400"}, {0x0421, false, u"0421"}, {0x0422, true, u"0422.7"},
  };
  for (const auto& [version, has, text] : cases) {
    EXPECT_EQ(HasBuildNumber(version), has) << version;
    EXPECT_EQ(VersionText(version, u"7"), text) << version;
  }
}

TEST(StationRecord, TextChecks) {
  EXPECT_TRUE(ValidText(u"AMQ-P 123~\x7F"));
  EXPECT_FALSE(ValidText(u""));
  EXPECT_FALSE(ValidText(u"tab\there"));
  EXPECT_FALSE(ValidText(u"caf\u00E9"));
  EXPECT_EQ(CheckFits(std::u16string(32, u'm'), std::u16string(64, u'i'), 0x430), u"");
  EXPECT_NE(CheckFits(std::u16string(33, u'm'), u"i", 0x430).find(u"model"), std::u16string::npos);
  const std::u16string tooLong = CheckFits(u"m", std::u16string(33, u'i'), 0xFF);
  EXPECT_NE(tooLong.find(u"identity"), std::u16string::npos);
  EXPECT_NE(tooLong.find(u"32"), std::u16string::npos);
  EXPECT_EQ(CheckFits(u"m", std::u16string(33, u'i'), 0x100), u"");
}

TEST(StationRoutines, ReadProgramVerifyPerGeneration) {
  for (const int fw : {0x0050, 0x0140, 0x0300, 0x0424, 0x0430}) {
    SimRig rig(SimScenario(fw));
    StationData read;
    ASSERT_TRUE(ReadStation(rig.link, read, fw)) << fw;
    ASSERT_EQ(read.size(), 4u);
    IniStore store;
    MemDataFromStation(read, store);
    EXPECT_EQ(store.ReadString(kSection, kKeyIdentity), DefaultIdentity(fw)) << fw;
    EXPECT_EQ(store.ReadString(kSection, kKeyBuildNr), HasBuildNumber(fw) ? u"23" : u"") << fw;

    store.WriteString(kSection, kKeyModel, u"QBX-2");
    store.WriteString(kSection, kKeyIdentity, u"SITE-7");
    const StationData program = MemDataToStation(store, fw);
    ASSERT_TRUE(ProgramStation(rig.link, program, fw)) << fw;
    EXPECT_TRUE(VerifyStation(rig.link, program, fw)) << fw;
    const Area identity = IdentityArea(fw);
    EXPECT_EQ(rig.backend.GetInstallation().ChargePoint().eeprom.ReadHex(identity.address, identity.length),
              program[1]) << fw;
    StationData other = program;
    other[0][1] = other[0][1] == '0' ? '1' : '0';
    EXPECT_FALSE(VerifyStation(rig.link, other, fw)) << fw;
    EXPECT_TRUE(rig.dialogs.Messages().empty());
  }
}

TEST(StationRoutines, ProgressCountsTheFramesThatFollow) {
  for (const int fw : {0x0050, 0x0300}) {
    SimRig rig(SimScenario(fw));
    platform::CountingProgressBar bar;
    bar.SetMax(0);
    rig.link.ComProgressBar(&bar);
    ProgressbarStation(rig.link, true, true, fw);
    StationData read;
    const long long before = rig.link.FramesSent();
    ASSERT_TRUE(ReadStation(rig.link, read, fw));
    const long long memoryFrames = rig.link.FramesSent() - before - (HasBuildNumber(fw) ? 1 : 0);
    EXPECT_EQ(bar.Max(), memoryFrames) << fw;
    EXPECT_EQ(bar.Position(), bar.Max()) << fw;
  }
}

TEST(StationRoutines, SilentStationFailsTheRead) {
  sim::SimOptions o = SimScenario(0x430);
  o.silentUnits = {128};
  SimRig rig(o);
  StationData read;
  EXPECT_FALSE(ReadStation(rig.link, read, 0x430));
  EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace kelvane
