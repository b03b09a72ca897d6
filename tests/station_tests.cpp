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
using sim::AdapterKind;

// Hex digits padded with NUL bytes ("00") to an area of `bytes` bytes.
std::string Padded(std::string hex, std::size_t bytes) {
  // Each byte is two hex digits, so padding with '0' characters appends "00" pairs. For example,
  // Padded("4142", 32) is "4142" followed by 60 zeros: 64 digits for a 32-byte area. A longer
  // input is cut to the area.
  hex.resize(2 * bytes, '0');
  return hex;
}

// Builds an area with no NUL in it. For example, Repeat("4C", 40) is 80 digits, so 40 bytes.
std::string Repeat(const std::string& byte, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += byte;
  return out;
}

// Each case feeds MemDataFromStation four hex lines in the order serial, model, identity, build,
// and checks the texts it writes to the store. A padded area yields the text before its NULs.
// Serial and model areas of 32 bytes without any NUL are expected to decode to empty text, while a
// full 64-byte identity is kept whole. An identity whose first byte is NUL keeps all 64
// characters, NULs included.
TEST(StationRecord, DecodesTheReadLines) {
  struct Case {
    const char* name;
    std::string serial, model, identity, build;
    std::u16string expSerial, expModel, expIdentity;
  };
  const std::u16string full64(64, u'I');
  // One NUL, "XY" and 61 NULs: 64 characters, the size of the identity area.
  const std::u16string nulFirst = std::u16string(1, u'\0') + u"XY" + std::u16string(61, u'\0');
  const Case cases[] = {
      {"padded texts", Padded("4B562D31", 32), Padded("514258", 32), Padded("414D512D5031", 64), "23", u"KV-1", u"QBX",
       u"AMQ-P1"},
      {"areas full without NUL", Repeat("53", 32), Repeat("4D", 32), Repeat("49", 64), "", u"", u"", full64},
      {"identity starting with NUL keeps everything", Padded("53", 32), Padded("4D", 32), Padded("005859", 64), "",
       u"S", u"M", nulFirst},
  };
  for (const auto& c : cases) {
    IniStore store;
    MemDataFromStation({c.serial, c.model, c.identity, c.build}, store);
    EXPECT_EQ(store.ReadString(kSection, kKeySerial), c.expSerial) << c.name;
    EXPECT_EQ(store.ReadString(kSection, kKeyModel), c.expModel) << c.name;
    EXPECT_EQ(store.ReadString(kSection, kKeyIdentity), c.expIdentity) << c.name;
    // The build number arrives as narrow text, so it is widened before comparing.
    EXPECT_EQ(store.ReadString(kSection, kKeyBuildNr), Widen(c.build)) << c.name;
  }
}

// MemDataToStation yields two lines: the model, then the identity. The serial is not among them.
// The identity area is 64 bytes from firmware 0x100 and 32 bytes below it. An empty store falls
// back to the defaults named in the messages below.
TEST(StationRecord, EncodesByFirmwareLayout) {
  IniStore store;
  store.WriteString(kSection, kKeyModel, u"AB");
  store.WriteString(kSection, kKeyIdentity, u"X");
  StationData lines = MemDataToStation(store, 0x100);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], Padded("4142", 32)) << "32 bytes: 41 42 and 30 NULs";
  EXPECT_EQ(lines[1], Padded("58", 64)) << "64 bytes from firmware 0x100";
  EXPECT_EQ(MemDataToStation(store, 0xFF)[1], Padded("58", 32)) << "32 bytes below 0x100";
  store.WriteString(kSection, kKeyIdentity, std::u16string(40, u'L'));
  // A 40-character identity under the 32-byte layout gives 80 digits. Only Padded cuts; the
  // encoder here does not.
  EXPECT_EQ(MemDataToStation(store, 0xFF)[1], Repeat("4C", 40)) << "not cut here";
  IniStore empty;
  lines = MemDataToStation(empty, 0x430);
  EXPECT_EQ(lines[0], Padded("514258", 32)) << "model QBX";
  // 0x430 is 1072, at or above 1024, so the version takes eight digits. 0x300 is 768, so the next
  // line expects seven.
  EXPECT_EQ(lines[1], Padded("414D512D503030303030343330", 64)) << "AMQ-P00000430: 8 digits from 1024";
  EXPECT_EQ(MemDataToStation(empty, 0x300)[1], Padded("414D512D5030303030333030", 64)) << "AMQ-P0000300: 7 below";
}

// The cases pin the boundaries of HasBuildNumber: false up to 0x137, true from 0x138 to 0x3FF,
// false from 0x400 to 0x421, and true again at 0x422. VersionText gives four uppercase hex digits,
// plus "." and the build number exactly where HasBuildNumber holds.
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
  // Printable ASCII from space through 0x7F passes. Empty text, a tab and a non-ASCII letter are
  // refused.
  EXPECT_TRUE(ValidText(u"AMQ-P 123~\x7F"));
  EXPECT_FALSE(ValidText(u""));
  EXPECT_FALSE(ValidText(u"tab\there"));
  EXPECT_FALSE(ValidText(u"caf\u00E9"));
  // CheckFits returns empty text when both fit. Otherwise it returns a message naming the field;
  // for the identity, the message also names its limit.
  EXPECT_EQ(CheckFits(std::u16string(32, u'm'), std::u16string(64, u'i'), 0x430), u"");
  EXPECT_NE(CheckFits(std::u16string(33, u'm'), u"i", 0x430).find(u"model"), std::u16string::npos);
  const std::u16string tooLong = CheckFits(u"m", std::u16string(33, u'i'), 0xFF);
  EXPECT_NE(tooLong.find(u"identity"), std::u16string::npos);
  EXPECT_NE(tooLong.find(u"32"), std::u16string::npos);
  // From 0x100 the identity limit is 64, so 33 characters fit.
  EXPECT_EQ(CheckFits(u"m", std::u16string(33, u'i'), 0x100), u"");
}

// One firmware generation: the identity and build number the simulator starts with, and where the
// identity area sits in its eeprom and how long it is.
struct GenerationCase {
  int fw;
  std::u16string identity;  // as the simulated ChargePoint holds it
  std::u16string build;
  std::uint32_t identityAddress, identityLength;
};

// For each generation, the test reads and decodes the record, then programs a new model and
// identity. It checks the bytes directly in the simulated eeprom, so the check does not rest on
// ReadStation. It then verifies the record, both matching and with one digit changed. The build is
// empty exactly at the versions where HasBuildNumber is false.
TEST(StationRoutines, ReadProgramVerifyPerGeneration) {
  const GenerationCase cases[] = {
      {0x0050, u"AMQ-P0000050", u"", 0x920, 32},  {0x0140, u"AMQ-P0000140", u"23", 0x80, 64},
      {0x0300, u"AMQ-P0000300", u"23", 0x80, 64}, {0x0400, u"AMQ-P00000400", u"", 0x80, 64},
      {0x0424, u"AMQ-P00000424", u"23", 0x80, 64}, {0x0430, u"AMQ-P00000430", u"23", 0x80, 64},
  };
  for (const auto& c : cases) {
    SimRig rig(SimScenario(c.fw));
    StationData read;
    ASSERT_TRUE(ReadStation(rig.link, read, c.fw)) << c.fw;
    ASSERT_EQ(read.size(), 4u);
    IniStore store;
    MemDataFromStation(read, store);
    EXPECT_EQ(store.ReadString(kSection, kKeySerial), u"KV-2024-000128") << c.fw;
    EXPECT_EQ(store.ReadString(kSection, kKeyModel), u"QBX") << c.fw;
    EXPECT_EQ(store.ReadString(kSection, kKeyIdentity), c.identity) << c.fw;
    EXPECT_EQ(store.ReadString(kSection, kKeyBuildNr), c.build) << c.fw;

    store.WriteString(kSection, kKeyModel, u"QBX-2");
    store.WriteString(kSection, kKeyIdentity, u"SITE-7");
    const StationData program = MemDataToStation(store, c.fw);
    ASSERT_TRUE(ProgramStation(rig.link, program, c.fw)) << c.fw;
    const sim::Memory& eeprom = rig.backend.GetInstallation().ChargePoint().eeprom;
    // The model sits at address 64 in every generation; only the identity moves.
    EXPECT_EQ(eeprom.ReadHex(64, 32), Padded("5142582D32", 32)) << c.fw << ": QBX-2";
    EXPECT_EQ(eeprom.ReadHex(c.identityAddress, c.identityLength), Padded("534954452D37", c.identityLength))
        << c.fw << ": SITE-7";
    EXPECT_TRUE(VerifyStation(rig.link, program, c.fw)) << c.fw;
    StationData other = program;
    // Changes one hex digit of the model line, so one byte differs and verification has to fail.
    other[0][1] = other[0][1] == '0' ? '1' : '0';
    EXPECT_FALSE(VerifyStation(rig.link, other, c.fw)) << c.fw;
    // Read, program and verify must all complete without raising any message dialog.
    EXPECT_TRUE(rig.dialogs.Messages().empty());
  }
}

TEST(StationRoutines, ProgressCountsTheFramesThatFollow) {
  // Serial (32 bytes at 0), model (32 at 64), identity (32 at 0x920 below
  // 256, else 64 at 0x80): LM blocks of 31 (below 256) or 51 bytes, standard
  // blocks of 22; the build number's request is no memory frame.
  const std::tuple<int, AdapterKind, int, int> cases[] = {
      {0x0050, AdapterKind::LM, 6, 6},
      {0x0300, AdapterKind::LM, 4, 5},
      {0x0300, AdapterKind::Standard, 7, 8},
      {0x0400, AdapterKind::Standard, 7, 7},
  };
  // The bar counts only memory frames, but FramesSent also counts the build number's request. For
  // example, at 0x300 on LM: 1 + 1 + 2 blocks of 51 bytes make 4, plus the build request makes 5.
  // On Standard, 2 + 2 + 3 blocks of 22 make 7, plus 1 makes 8. At 0x400 there is no build
  // request, so the two counts match.
  for (const auto& [fw, adapter, frames, framesSent] : cases) {
    SimRig rig(SimScenario(fw, adapter));
    platform::CountingProgressBar bar;
    // Starting at zero lets Max afterwards show the count ProgressbarStation set.
    bar.SetMax(0);
    rig.link.ComProgressBar(&bar);
    ProgressbarStation(rig.link, true, true, fw);
    EXPECT_EQ(bar.Max(), frames) << fw;
    StationData read;
    // Frames sent while the rig was set up are subtracted.
    const long long before = rig.link.FramesSent();
    ASSERT_TRUE(ReadStation(rig.link, read, fw));
    EXPECT_EQ(rig.link.FramesSent() - before, framesSent) << fw;
    EXPECT_EQ(bar.Position(), frames) << fw;
  }
}

TEST(StationRoutines, SilentStationFailsTheRead) {
  sim::SimOptions o = SimScenario(0x430);
  o.silentUnits = {128};
  SimRig rig(o);
  StationData read;
  // A failed read leaves `read` with no lines at all, not a partial record.
  EXPECT_FALSE(ReadStation(rig.link, read, 0x430));
  EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace kelvane
