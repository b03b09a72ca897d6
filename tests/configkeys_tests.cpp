// The configuration keys: the memory map per series, decoding and encoding
// (the worked values of the documents and hand-built blocks), the routines
// against the simulated installation in virtual time, and the model's
// checks before programming.
#include <gmock/gmock.h>

#include "core/conversie.h"
#include "link_fixture.h"
#include "page_host.h"
#include "pages/configkeys/configkeysmodel.h"
#include "pages/configkeys/configkeysroutines.h"
#include "pages/flow/stationactions.h"

namespace kelvane::configkeys {
namespace {

using sim::AdapterKind;
using test::SimRig;
using test::SimScenario;
using ::testing::HasSubstr;

// A flag block of zeros but for the bytes given (offset, hex); the times
// 05:00:00 and 19:00:00 unless replaced.
std::string Flags(std::initializer_list<std::pair<int, std::string>> bytes, char fill = '0') {
  // 128 hex digits is the 64-byte flag block. A fill of 'F' gives an erased block that still
  // carries valid times, because the first eight bytes are always rewritten.
  std::string block(128, fill);
  // The times are stored as hour, minute, second and a pad byte. LedIdleTimeOn is at byte 0 (05 00
  // 00) and LedIdleTimeOff is at byte 4 (0x13 = 19).
  block.replace(0, 16, "0500000013000000");
  // Offsets are in bytes, so they are doubled to hex-digit positions, and the hex replaces exactly
  // its own length. For example, {8, "02"} overwrites digits 16 and 17.
  for (const auto& [at, hex] : bytes) block.replace(2 * static_cast<std::size_t>(at), hex.size(), hex);
  return block;
}

// Hex digits of a text, one byte per character.
std::string HexOf(const std::string& text) { return StrToHexText(Widen(text)); }

// The StationData order is vendor word, flag block, value block (36 bytes) and tag block (24
// bytes). Indexes 0 to 3 are used that way throughout these tests.
StationData Lines(std::string flags, std::string values = std::string(72, '0'), std::string tag = std::string(48, '0'),
                  std::string word = "FFFFFFFF") {
  return {std::move(word), std::move(flags), std::move(values), std::move(tag)};
}

std::u16string Key(const IniStore& s, std::u16string_view key) { return s.ReadString(kSection, key, u"<none>"); }

// ---------------------------------------------------------------------------
// Memory map

TEST(SettingsMap, SeriesAndProgrammedBlocks) {
  // SettingsMapFor picks the map by firmware version: anything below 256 has none, 256 to 1023 use
  // series 1, and 1024 upward use series 2.
  EXPECT_EQ(SettingsMapFor(255), nullptr);
  EXPECT_EQ(SettingsMapFor(256), &kSeries1);
  EXPECT_EQ(SettingsMapFor(1023), &kSeries1);
  EXPECT_EQ(SettingsMapFor(1024), &kSeries2);
  // Each list holds the address and length, in bytes, of the nine targets in kProgramOrder order.
  // Flag, value and tag targets of series 2 sit 0x1D00 higher; for example 9728 − 2304 = 7424. The
  // first target (752 against 1136) and the last (2052 against 9220, 0x1C00 apart) do not follow
  // that shift.
  const std::pair<const SettingsMap*, std::vector<std::pair<int, int>>> cases[] = {
      {&kSeries1, {{752, 4}, {2304, 9}, {2324, 9}, {2356, 1}, {2366, 1}, {2339, 2}, {2380, 4}, {2416, 24}, {2052, 4}}},
      {&kSeries2, {{1136, 4}, {9728, 9}, {9748, 9}, {9780, 1}, {9790, 1}, {9763, 2}, {9804, 4}, {9840, 24}, {9220, 4}}},
  };
  for (const auto& [map, targets] : cases) {
    std::vector<std::pair<int, int>> got;
    // The targets are collected into one vector so that a mismatch prints the whole list for the
    // series, not just the first wrong entry.
    for (const ProgrammedLine& p : kProgramOrder) got.emplace_back(TargetOf(p, *map).address, TargetOf(p, *map).length);
    EXPECT_EQ(got, targets);
  }
  // The blocks of series 2 lie 0x1D00 above those of series 1.
  for (const auto& [a, b] : {std::pair{kSeries1.flagBlock, kSeries2.flagBlock},
                             std::pair{kSeries1.valueBlock, kSeries2.valueBlock},
                             std::pair{kSeries1.tagBlock, kSeries2.tagBlock}})
    EXPECT_EQ(b.address - a.address, 0x1D00);
}

// ---------------------------------------------------------------------------
// Decoding

struct DecodeCase {
  const char* name;
  // The firmware version decides which optional keys and sources are decoded.
  int version;
  StationData lines;
  std::vector<std::pair<std::u16string_view, std::u16string_view>> expected;  // "<none>": not in the store
};

TEST(SettingsRecord, DecodesTheWorkedCases) {
  const std::string erasedTimesValid = Flags({}, 'F');
  // Worked values: 0x015E = 350 tenths reads 35.0, and 0x3C = 60 reads 6.0. A connector count of 0
  // reads 8 and 21 is capped to 20. An LED state of 7 falls back to 2 and a current loss of 7
  // falls back to 0. Value-block words are little-endian: 40 38 00 00 is 14400, and an erased word
  // is −1. Version 290 adds the clock-aligned interval and the tag. The amqFunction comes from the
  // vendor word at 296 and 1035, while amqSerialAsConnId comes from byte 52 at 304 and 1040.
  const DecodeCase cases[] = {
      {"times and lighting state", 1100, Lines(Flags({{8, "02"}})),
       {{u"LedIdleTimeOn", u"05:00"}, {u"LedIdleTimeOff", u"19:00"}, {u"LedIdleState", u"2"}}},
      {"phase currents", 1100, Lines(Flags({{20, "5E0100003C000000"}})),
       {{u"PhaseCurrentMaximum", u"35.0"}, {u"PhaseCurrentMinimum", u"6.0"}}},
      {"connectors 0 reads 8", 1100, Lines(Flags({{37, "00"}})), {{u"AmountOfConnectors", u"8"}}},
      {"connectors 21 reads 20", 1100, Lines(Flags({{37, "15"}})), {{u"AmountOfConnectors", u"20"}}},
      {"connectors 20 stays", 1100, Lines(Flags({{37, "14"}})), {{u"AmountOfConnectors", u"20"}}},
      {"led state 7 reads 2, current loss 7 reads 0", 1100, Lines(Flags({{8, "0707"}})),
       {{u"LedIdleState", u"2"}, {u"ExternCurrentLoss", u"0"}}},
      {"erased but valid times", 1100, Lines(erasedTimesValid),
       {{u"VirtualCardId", u"0"}, {u"UseModem", u"0"}, {u"MinimizeServerLoad", u"0"}, {u"ConnectionInfo", u"0"},
        {u"CarReconnectCharge", u"1"}, {u"LedIdleState", u"2"}, {u"ExternCurrentLoss", u"0"},
        {u"AmountOfConnectors", u"20"}, {u"PhaseCurrentMaximum", u"-0.1"}}},
      {"inverted switches are on at 0", 1100, Lines(Flags({{42, "000001"}, {58, "00"}})),
       {{u"MinimizeServerLoad", u"1"}, {u"StopOnInvalidId", u"1"}, {u"WebSocketPong", u"0"},
        {u"UnlockEVDisconnect", u"1"}, {u"CarReconnectCharge", u"1"}}},
      {"value block erased", 1100, Lines(Flags({}), std::string(72, 'F')),
       {{u"HeartBeatInterval", u"-1"}, {u"MeterValueSampleInterval", u"-1"}, {u"ConnectionTimeOut", u"-1"},
        {u"LightIntensity", u"-1"}, {u"DefaultChargingDelay", u"-1"}, {u"ClockAllignMeterValues", u"-1"}}},
      {"value block, least significant byte first", 1100,
       Lines(Flags({}), "40380000" "84030000" + std::string(16, '0') + std::string(32, '0') + "84030000"),
       {{u"HeartBeatInterval", u"14400"}, {u"MeterValueSampleInterval", u"900"}, {u"ClockAllignMeterValues", u"900"}}},
      {"a tag of eight characters", 1100, Lines(Flags({}), std::string(72, '0'), "08" + HexOf("0A1B2C3D") + "00" + std::string(28, '0')),
       {{u"TagIdAutoStart", u"0A1B2C3D"}}},
      {"tag length 0", 1100, Lines(Flags({}), std::string(72, '0'), "00" + HexOf("ABCD") + std::string(38, '0')),
       {{u"TagIdAutoStart", u""}}},
      {"tag length FF", 1100, Lines(Flags({}), std::string(72, '0'), std::string(48, 'F')), {{u"TagIdAutoStart", u""}}},
      {"289: no clock-aligned interval, no tag", 289,
       Lines(Flags({}), std::string(64, '0') + "84030000", "02" + HexOf("AB") + std::string(42, '0')),
       {{u"ClockAllignMeterValues", u"0"}, {u"TagIdAutoStart", u""}}},
      {"290: both", 290, Lines(Flags({}), std::string(64, '0') + "84030000", "02" + HexOf("AB") + std::string(42, '0')),
       {{u"ClockAllignMeterValues", u"900"}, {u"TagIdAutoStart", u"AB"}}},
      {"296: the vendor word is amqFunction", 296, Lines(Flags({{52, "01"}}), std::string(72, '0'), std::string(48, '0'), "00000000"),
       {{u"amqFunction", u"0"}, {u"amqSerialAsConnId", u"<none>"}}},
      {"300: neither", 300, Lines(Flags({{52, "01"}})), {{u"amqFunction", u"<none>"}, {u"amqSerialAsConnId", u"<none>"}}},
      {"304: serial as id from byte 52", 304, Lines(Flags({{52, "01"}})),
       {{u"amqFunction", u"<none>"}, {u"amqSerialAsConnId", u"1"}}},
      {"1035: amqFunction from the word", 1035, Lines(Flags({{52, "01"}})),
       {{u"amqFunction", u"1"}, {u"amqSerialAsConnId", u"<none>"}}},
      {"1040: serial as id from byte 52", 1040, Lines(Flags({{52, "00"}})),
       {{u"amqFunction", u"<none>"}, {u"amqSerialAsConnId", u"0"}}},
  };
  for (const DecodeCase& c : cases) {
    IniStore store;
    store.WriteString(kSection, kKeySerialAsConnId, u"1");  // from an earlier read
    // An empty error string is success.
    EXPECT_EQ(MemDataFromStation(c.lines, c.version, store), u"") << c.name;
    for (const auto& [key, value] : c.expected) EXPECT_EQ(Key(store, key), value) << c.name << ": " << Narrow(key);
  }
}

TEST(SettingsRecord, AnInvalidTimeEndsTheDecodingNamingItsBytes) {
  // Hour 0x18 = 24, minute 0x3C = 60, second 0x3C = 60 and erased FF FF FF are each rejected. The
  // message quotes the raw bytes of whichever time field failed.
  const std::tuple<const char*, std::string, const char*, std::u16string_view> cases[] = {
      {"hour 24", Flags({{0, "180000"}}), "LedIdleTimeOn holds the bytes 18 00 00", u"<none>"},
      {"minute 60", Flags({{4, "133C00"}}), "LedIdleTimeOff holds the bytes 13 3C 00", u"05:00"},
      {"second 60", Flags({{0, "05003C"}}), "LedIdleTimeOn holds the bytes 05 00 3C", u"<none>"},
      {"erased", std::string(128, 'F'), "LedIdleTimeOn holds the bytes FF FF FF", u"<none>"},
  };
  for (const auto& [name, flags, message, timeOn] : cases) {
    IniStore store;
    // Version 1035 reads amqFunction from the default vendor word FFFFFFFF before the times. That
    // makes it the witness that earlier results survive the failure.
    const std::u16string error = MemDataFromStation(Lines(flags), 1035, store);
    EXPECT_THAT(Narrow(error), HasSubstr(message)) << name;
    EXPECT_EQ(Key(store, u"amqFunction"), u"1") << name << ": what was decoded before stays";
    // A bad LedIdleTimeOff leaves the already decoded LedIdleTimeOn of 05:00, while a bad
    // LedIdleTimeOn leaves nothing.
    EXPECT_EQ(Key(store, u"LedIdleTimeOn"), timeOn) << name;
    EXPECT_EQ(Key(store, u"LedIdleState"), u"<none>") << name << ": nothing after it";
  }
}

// ---------------------------------------------------------------------------
// Encoding

TEST(SettingsRecord, EncodesTheProgrammedLines) {
  IniStore empty;
  // An empty store still encodes: every key falls back to its default, giving all eleven lines and
  // no error.
  const Encoded defaults = MemDataToStation(empty);
  ASSERT_EQ(defaults.lines.size(), 11u);
  std::string box(86, '0');
  box.replace(0, 2, "32");   // light intensity 50
  box.replace(80, 2, "01");  // smart charge ramp-up
  box.replace(84, 2, "01");  // serial as connector id
  EXPECT_EQ(defaults.lines, (StationData{"FFFFFFFF", "000000000000000000", "5E0100003C00000000", "", "0101", "32000000",
                                         box, "01000000", "01", "01", std::string(48, '0')}));

  IniStore s;
  s.WriteString(kSection, u"LedIdleTimeOn", u"05:00");
  s.WriteString(kSection, u"LedIdleTimeOff", u"19:00");
  s.WriteInteger(kSection, u"LedIdleState", 2);
  s.WriteString(kSection, u"PhaseCurrentMaximum", u"35.0");
  s.WriteString(kSection, u"PhaseCurrentMinimum", u"6.0");
  s.WriteInteger(kSection, u"AutoStart", 1);
  s.WriteInteger(kSection, u"amqSerialAsConnId", 0);
  s.WriteInteger(kSection, u"LightIntensity", 100);
  s.WriteString(kSection, kKeyTag, u"0A1B2C3D");
  Encoded e = MemDataToStation(s);
  EXPECT_EQ(e.lines[0], "00000000");
  // 05:00 and 19:00 become 05 00 00 00 and 13 00 00 00, followed by LedIdleState 02.
  EXPECT_EQ(e.lines[1], "050000001300000002");
  // The currents are 35.0 → 350 = 0x015E and 6.0 → 60 = 0x3C, least significant byte first.
  // Against the defaults, only the ninth byte changes, from 00 to 01.
  EXPECT_EQ(e.lines[2], "5E0100003C00000001");
  EXPECT_EQ(e.lines[5], "64000000");
  EXPECT_EQ(e.lines[6].substr(0, 2), "64");
  EXPECT_EQ(e.lines[6].substr(30, 2), "01");
  EXPECT_EQ(e.lines[6].substr(84, 2), "00");
  EXPECT_EQ(e.lines[8], "00");
  // The tag is written as a length byte 08, one ASCII byte per character (the '0' is 0x30, the 'A'
  // is 0x41, and so on), a 00 terminator, then zeros to fill 24 bytes: 2 + 16 + 2 + 28 = 48
  // digits.
  EXPECT_EQ(e.lines[10], "08" "3041314232433344" "00" + std::string(28, '0'));

  s.WriteString(kSection, kKeyTag, u"0123456789ABCDEF0123");
  // Twenty characters give length 0x14, 20 bytes, the terminator and two pad bytes, still 24 bytes
  // in all. Twenty-three characters are refused further down.
  EXPECT_EQ(MemDataToStation(s).lines[10], "14" + HexOf("0123456789ABCDEF0123") + "00" "0000");
  // Currents in tenths, truncated toward zero without binary fractions.
  const std::pair<std::u16string_view, const char*> currents[] = {
      {u"2.3", "17000000"}, {u"12.37", "7B000000"}, {u"16", "A0000000"}, {u"0.7", "07000000"}};
  // The conversion works in tenths: 2.3 → 23 = 0x17, 12.37 → 123 = 0x7B with the 0.07 dropped, 16
  // → 160 = 0xA0, and 0.7 → 7. A plain double multiplied by 10 and truncated could turn 2.3 into
  // 22.
  for (const auto& [text, hex] : currents) {
    s.WriteString(kSection, u"PhaseCurrentMaximum", text);
    EXPECT_EQ(MemDataToStation(s).lines[2].substr(0, 8), hex) << Narrow(text);
  }
}

// Any value that cannot be encoded empties the whole result and names the key and its text. The
// cases are a non-number, a comma decimal, hour 25, intensity over a byte, a negative state, a
// 23-character tag and a character above one byte.
TEST(SettingsRecord, RefusesWhatDoesNotFitNamingTheKey) {
  const std::tuple<std::u16string_view, std::u16string, const char*> cases[] = {
      {u"PhaseCurrentMaximum", u"abc", "PhaseCurrentMaximum = \"abc\""},
      {u"PhaseCurrentMinimum", u"6,0", "PhaseCurrentMinimum = \"6,0\""},
      {u"LedIdleTimeOn", u"25:00", "LedIdleTimeOn = \"25:00\""},
      {u"LightIntensity", u"300", "LightIntensity = \"300\""},
      {u"LedIdleState", u"-1", "LedIdleState = \"-1\""},
      {kKeyTag, std::u16string(23, u'A'), "TagIdAutoStart"},
      {kKeyTag, u"AB\u0100", "TagIdAutoStart"},
  };
  for (const auto& [key, value, message] : cases) {
    IniStore s;
    s.WriteString(kSection, key, value);
    const Encoded e = MemDataToStation(s);
    EXPECT_TRUE(e.lines.empty()) << message;
    EXPECT_THAT(Narrow(e.error), HasSubstr(message));
  }
}

// The blocks as a station holds them; encoding what was decoded gives the
// bytes of every programmed block back.
TEST(SettingsRecord, RoundTripGivesTheStationsBytes) {
  // Every programmed byte is given a distinct non-default value, so a lost or shifted byte would
  // show up in the comparison.
  const std::string flags = Flags({{8, "02"}, {9, "01"}, {20, "5E0100003C000000"}, {28, "00000101"}, {32, "01010001"},
                                   {36, "01030000"}, {42, "01"}, {49, "010001"}, {52, "01"}, {56, "0101"},
                                   {60, "01000101"}});
  // The value-block words, least significant byte first, are 14400, 900, 60, 50, 0, eight zero
  // bytes, then 900.
  const std::string values = "40380000" "84030000" "3C000000" "32000000" "00000000" + std::string(24, '0') + "84030000";
  const std::string tag = "08" + HexOf("A1B2C3D4") + "00" + std::string(28, '0');
  // Version 304 and version 1100 take different decoding branches for the optional keys, and both
  // must still reproduce the bytes.
  for (const int version : {304, 1100}) {
    const StationData read{"FFFFFFFF", flags, values, tag};
    IniStore store;
    ASSERT_EQ(MemDataFromStation(read, version, store), u"");
    const Encoded e = MemDataToStation(store);
    ASSERT_EQ(e.lines.size(), 11u);
    // Lines whose source is none of the four read blocks are compared against this fixed four-byte
    // value.
    const std::string backend = "01000000";
    for (const ProgrammedLine& p : kProgramOrder) {
      // Each programmed line must equal its source block's slice, with the byte offset and length
      // doubled to hex digits.
      const std::string& block = p.block == Block::VendorWord ? read[0]
                                 : p.block == Block::Flag      ? read[1]
                                 : p.block == Block::Value     ? read[2]
                                 : p.block == Block::Tag       ? read[3]
                                                               : backend;
      EXPECT_EQ(e.lines[static_cast<std::size_t>(p.line)], block.substr(2 * static_cast<std::size_t>(p.offset),
                                                                         2 * static_cast<std::size_t>(p.length)))
          << version << " line " << p.line;
    }
  }
}

// ---------------------------------------------------------------------------
// Routines on the simulated installation

TEST(SettingsRoutines, ReadProgramVerifyPerSeriesAndAdapter) {
  // 0x130 = 304 selects series 1 and 0x430 = 1072 selects series 2. Each is run through both
  // adapter kinds.
  for (const int fw : {0x130, 0x430}) {
    for (const AdapterKind adapter : {AdapterKind::LM, AdapterKind::Standard}) {
      SimRig rig(SimScenario(fw, adapter));
      platform::CountingProgressBar bar;
      // The maximum starts at 0 so that progressbarSettings alone sets the announced step count.
      // The read must then end exactly at that maximum.
      bar.SetMax(0);
      rig.link.ComProgressBar(&bar);
      progressbarSettings(rig.link, true, true, fw);
      StationData read;
      ASSERT_TRUE(ReadSettings(rig.link, read, fw)) << fw;
      EXPECT_EQ(bar.Position(), bar.Max()) << fw << ": the bar announced what the read stepped";
      ASSERT_EQ(read.size(), 4u);
      // The simulated station starts with the worked flag bytes: 05:00, 19:00 and LED state 2.
      EXPECT_EQ(read[1].substr(0, 18), "050000001300000002") << fw;

      IniStore store;
      ASSERT_EQ(MemDataFromStation(read, fw, store), u"");
      // Two edited keys give visible targets in the station afterwards: 16.0 → 160 → A0 00 00 00
      // at flag byte 20, and the new tag.
      store.WriteString(kSection, u"PhaseCurrentMaximum", u"16.0");
      store.WriteString(kSection, kKeyTag, u"99887766");
      const Encoded e = MemDataToStation(store);
      // The bar is reset, then the program pass and the verify pass are announced together, so
      // that both runs sum to the maximum.
      bar.SetMax(0);
      bar.SetPosition(0);
      progressbarSettings(rig.link, false, false, fw);
      progressbarSettings(rig.link, true, false, fw);
      ASSERT_TRUE(ProgramSettings(rig.link, e.lines, fw)) << fw;
      ASSERT_TRUE(VerifySettings(rig.link, e.lines, fw)) << fw;
      EXPECT_EQ(bar.Position(), bar.Max()) << fw << ": writes and reads back as announced";

      sim::Unit& cp = rig.backend.GetInstallation().ChargePoint();
      const SettingsMap& map = *SettingsMapFor(fw);
      EXPECT_EQ(cp.eeprom.ReadHex(map.flagBlock.address + 20, 4), "A0000000") << fw;
      EXPECT_EQ(cp.eeprom.ReadHex(map.tagBlock.address, 10), "08" + HexOf("99887766") + "00") << fw;

      // One byte changed in the station: every block is still read back.
      cp.eeprom.Write(map.flagBlock.address + 35, 0);
      // A mismatch does not stop verification. The whole record is still read back, which takes 9
      // frames over the LM adapter and 10 over the Standard one.
      const long long frames = rig.link.FramesSent();
      EXPECT_FALSE(VerifySettings(rig.link, e.lines, fw)) << fw;
      EXPECT_EQ(rig.link.FramesSent() - frames, adapter == AdapterKind::LM ? 9 : 10) << fw;
    }
  }
}

TEST(SettingsRoutines, OlderFirmwareAndLostLinks) {
  // Version 0x80 = 128 has no settings map, so all three routines fail before sending anything.
  SimRig old(SimScenario(0x80));
  StationData data;
  EXPECT_FALSE(ReadSettings(old.link, data, 0x80));
  EXPECT_FALSE(ProgramSettings(old.link, MemDataToStation(IniStore()).lines, 0x80));
  EXPECT_FALSE(VerifySettings(old.link, MemDataToStation(IniStore()).lines, 0x80));
  EXPECT_EQ(old.link.FramesSent(), 0) << "nothing is sent for firmware below 256";

  sim::SimOptions o = SimScenario(0x430);
  o.unplugAfter = 2;  // the word and the first half of the flag block
  SimRig lost(o);
  EXPECT_FALSE(ReadSettings(lost.link, data, 0x430));
  // The vendor word read before the link was lost is kept, and the flag block is not appended.
  EXPECT_EQ(data, StationData{"FFFFFFFF"}) << "the lines read before stay";
  ASSERT_EQ(lost.dialogs.Messages().size(), 1u);
  EXPECT_EQ(lost.dialogs.Messages()[0].text, kStationFailedMessage);
}

// ---------------------------------------------------------------------------
// The model

struct ModelRig {
  // Both models are hosted so that decoding the settings can mark the Connectors page's store.
  ModelRig() : rig(SimScenario(0x430)), host(rig.link, rig.dialogs) {
    model = &host.Add<ConfigKeysModel>();
    connectors = &host.Add<connectors::ConnectorsModel>();
  }
  std::vector<std::u16string> Messages() const {
    std::vector<std::u16string> out;
    for (const auto& m : rig.dialogs.Messages()) out.push_back(m.text);
    return out;
  }
  SimRig rig;
  test::TestHost host;
  ConfigKeysModel* model;
  connectors::ConnectorsModel* connectors;
};

TEST(SettingsModel, ShowsTheDisplayDefaultsAndTheNumberingCaption) {
  ModelRig m;
  // With an empty store, the shown values are the display defaults, not anything decoded.
  m.model->MemDataToUI();
  const std::pair<std::u16string_view, std::u16string_view> shown[] = {
      {u"LightIntensity", u"50"}, {u"LedIdleState", u"2"},      {u"LedIdleTimeOn", u"05:00"},
      {u"PhaseCurrentMinimum", u"6.0"}, {u"HeartBeatInterval", u"14400"}, {u"amqSerialAsConnId", u"1"},
      {u"CarReconnectCharge", u"1"},    {u"AutoStart", u"0"},           {u"TagIdAutoStart", u""}};
  for (const auto& [key, value] : shown) EXPECT_EQ(m.model->Shown().value.at(std::u16string(key)), value) << Narrow(key);
  EXPECT_EQ(m.model->Shown().numberingCaption, u"amq Function:");

  // An erased heartbeat of −1 is shown as 900.
  m.model->MemData().WriteInteger(kSection, u"HeartBeatInterval", -1);
  // With no serial-as-id key, the amqSerialAsConnId field shows the amqFunction value, and the
  // caption follows whichever key is present.
  m.model->MemData().WriteInteger(kSection, kKeyAmqFunction, 0);
  m.model->MemDataToUI();
  EXPECT_EQ(m.model->Shown().value.at(u"HeartBeatInterval"), u"900");
  EXPECT_EQ(m.model->Shown().value.at(u"amqSerialAsConnId"), u"0") << "the vendor function of older firmware";
  m.model->MemData().WriteInteger(kSection, kKeySerialAsConnId, 1);
  m.model->MemDataToUI();
  EXPECT_EQ(m.model->Shown().value.at(u"amqSerialAsConnId"), u"1");
  EXPECT_EQ(m.model->Shown().numberingCaption, u"Serial as connectorId:");

  // Decoding marks the Connectors page's store.
  StationData read;
  ASSERT_TRUE(m.model->ReadSettings(read, 0x430));
  EXPECT_EQ(m.model->MemDataFromStation(read, 0x430), u"");
  EXPECT_TRUE(m.model->SettingsRead());
  // Decoding marks the Connectors page's store: the flag is written under Connector0 in the other
  // model's store.
  EXPECT_TRUE(m.connectors->MemData().ReadBool(u"Connector0", u"SettingsReadPoint", false));
}

TEST(SettingsModel, ChecksBeforeStoring) {
  struct Case {
    const char* name;
    int version;
    std::vector<std::pair<std::u16string_view, std::u16string>> set;
    // stored is MemDataFromUI's result. When it is false, the expected invalid list names the
    // fields in the order the model reports them.
    bool stored;
    std::vector<std::u16string> invalid;
    std::vector<std::pair<std::u16string_view, std::u16string_view>> store;
  };
  // Equal minimum and maximum currents mark both fields. Lighting times that are equal store
  // LedIdleState as 0. A 6-character tag blocks AutoStart on 1045 but is stored as empty on 1030.
  // HeartBeatInterval is never written from the form.
  const Case cases[] = {
      {"minimum equal to maximum", 1100, {{u"PhaseCurrentMinimum", u"16.0"}, {u"PhaseCurrentMaximum", u"16.0"}}, false,
       {u"PhaseCurrentMaximum", u"PhaseCurrentMinimum"}, {}},
      {"light intensity not a number", 1100, {{u"LightIntensity", u"fifty"}}, false, {u"LightIntensity"}, {}},
      {"lighting by time on at the moment it goes off", 1100,
       {{u"LedIdleTimeOn", u"07:30"}, {u"LedIdleTimeOff", u"07:30"}}, true, {}, {{u"LedIdleState", u"0"}}},
      {"auto start with a 6-character tag, firmware with the tag", 1045,
       {{u"AutoStart", u"1"}, {kKeyTag, u"ABCDEF"}}, false, {u"TagIdAutoStart"}, {}},
      {"auto start with a 6-character tag, firmware without it", 1030,
       {{u"AutoStart", u"1"}, {kKeyTag, u"ABCDEF"}}, true, {}, {{u"TagIdAutoStart", u""}, {u"AutoStart", u"1"}}},
      {"the programmable values", 1100,
       {{u"PhaseCurrentMinimum", u"10.5"}, {u"SmartChargeRampUp", u"0"}, {u"UseBackend", u"0"}}, true, {},
       {{u"PhaseCurrentMinimum", u"10.5"}, {u"SmartChargeRampUp", u"0"}, {u"UseBackend", u"0"}, {u"LedIdleState", u"2"},
        {u"LedIdleTimeOff", u"19:00"}, {u"amqSerialAsConnId", u"1"}, {u"HeartBeatInterval", u"<none>"}}},
  };
  for (const Case& c : cases) {
    ModelRig m;
    for (const auto& [key, value] : c.set) m.model->SetValue(key, value);
    EXPECT_EQ(m.model->MemDataFromUI(c.version), c.stored) << c.name;
    // The invalid set is copied into a vector so that it can be compared as an ordered list.
    const std::vector<std::u16string> invalid(m.model->Shown().invalid.begin(), m.model->Shown().invalid.end());
    EXPECT_EQ(invalid, c.invalid) << c.name;
    // A refusal shows exactly one kInvalidMessage, and success shows no dialog.
    EXPECT_EQ(m.Messages(), c.stored ? std::vector<std::u16string>{} : std::vector<std::u16string>{std::u16string(kInvalidMessage)})
        << c.name;
    if (!c.stored) {
      // On refusal, nothing is written, not even the section.
      EXPECT_FALSE(m.model->MemData().SectionExists(kSection)) << c.name << ": the store untouched";
    }
    for (const auto& [key, value] : c.store) EXPECT_EQ(Key(m.model->MemData(), key), value) << c.name;
  }
}

// Read Kelvane over a station whose lighting time is no time of day: the
// read fails with the message that names it, and the settings do not count
// as read.
TEST(SettingsModel, AnInvalidTimeFailsTheRead) {
  ModelRig m;
  // Writing hour 0x18 = 24 at flag byte 4 makes LedIdleTimeOff invalid, while LedIdleTimeOn stays
  // valid.
  m.rig.backend.GetInstallation().ChargePoint().eeprom.Write(kSeries2.flagBlock.address + 4, 0x18);
  TextLabel label;
  // ReadKelvane decodes the connectors before the settings, so that part succeeds even though the
  // settings read fails.
  ReadKelvane(m.host, &label, nullptr);
  EXPECT_EQ(label.Text(), u"Reading failed!");
  ASSERT_EQ(m.Messages().size(), 1u);
  EXPECT_EQ(m.Messages()[0],
            u"The ChargePoint's LedIdleTimeOff holds the bytes 18 00 00 (hour, minute, second), which are no time of "
            u"day.\r\n\r\nThe configuration keys were not read.");
  EXPECT_FALSE(m.model->SettingsRead());
  // LedIdleTimeOn was decoded before the failure, so the form shows it.
  EXPECT_EQ(m.model->Shown().value.at(u"LedIdleTimeOn"), u"05:00") << "what was decoded is shown";
  EXPECT_TRUE(m.connectors->ConnectorRead()) << "the connectors were decoded before";
}

TEST(SettingsModel, AsksBeforeAMinimumCurrentBelow12_5OnOlderFirmware) {
  const std::tuple<int, std::u16string_view, bool> cases[] = {
      {0x124, u"10.0", true}, {0x125, u"10.0", false}, {0x124, u"12.5", false}, {0x124, u"12.4", true}};
  for (const auto& [version, minimum, asks] : cases) {
    ModelRig m;
    m.model->SetValue(u"PhaseCurrentMinimum", std::u16string(minimum));
    Action a(m.host, nullptr, nullptr, nullptr);
    a.swVersion = version;
    if (asks) {
      // The dialog's unanswered default ends the action with SilentAbort.
      EXPECT_THROW(m.model->ConfirmProgram(a), SilentAbort) << version << " No ends the action";
    } else {
      EXPECT_NO_THROW(m.model->ConfirmProgram(a)) << version;
    }
    EXPECT_EQ(m.rig.dialogs.Messages().size(), asks ? 1u : 0u) << version;
    // A queued Yes lets the second call continue, whether or not the first one asked.
    m.rig.dialogs.AnswerNext(platform::DialogResult::Yes);
    EXPECT_NO_THROW(m.model->ConfirmProgram(a)) << version << " Yes goes on";
  }
}

}  // namespace
}  // namespace kelvane::configkeys
