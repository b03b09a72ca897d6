// The Configuration Keys page without widgets, on the simulated
// installation in virtual time: its controls' rules (typing, leaving an
// edit, change marking, enabling, markers), the import of a configuration
// file, Default from the default file (the one the build seals, too), and
// Program of the ChargePoint and every ChargeBox with verification and
// restart.
#include <gtest/gtest.h>

#include <set>

#include "core/conlayout.h"
#include "core/conversie.h"
#include "core/envelope.h"
#include "link_fixture.h"
#include "page_host.h"
#include "pages/configkeys/configkeysmodel.h"
#include "pages/configkeys/configkeysroutines.h"
#include "pages/flow/stationactions.h"
#include "test_util.h"

namespace kelvane::configkeys {
namespace {

using connectors::ConnectorsModel;
using platform::DialogResult;
using test::SimRig;
using test::SimScenario;
namespace fs = std::filesystem;
using Keys = std::set<std::u16string, std::less<>>;

// The rig is declared before the host, so it is built first and the host can take its link and
// dialogs. Both models sit on the same host, which is how a settings edit reaches the connectors
// page in the connector-list test. Without an argument the scenario is firmware 0x430.
struct PageRig {
  explicit PageRig(const sim::SimOptions& o = SimScenario(0x430)) : rig(o), host(rig.link, rig.dialogs) {
    model = &host.Add<ConfigKeysModel>();
    connectors = &host.Add<ConnectorsModel>();
  }
  sim::Installation& Station() { return rig.backend.GetInstallation(); }
  // The dialog texts in the order they were shown. Tests compare the whole list, so one extra or
  // missing dialog fails them.
  std::vector<std::u16string> Messages() const {
    std::vector<std::u16string> out;
    for (const auto& m : rig.dialogs.Messages()) out.push_back(m.text);
    return out;
  }
  // The settings as the station holds them, read and decoded afresh.
  IniStore StationSettings(int fw = 0x430) {
    StationData lines;
    EXPECT_TRUE(ReadSettings(rig.link, lines, fw));
    IniStore s;
    MemDataFromStation(lines, fw, s);
    return s;
  }
  // The ChargeBox configuration field of a box as the box holds it.
  std::string BoxField(int address, conlayout::ConField field) {
    // Gives an empty string when the unit's answer holds no configuration text, so a comparison
    // against a field value then fails.
    const auto text = conlayout::ConTextFromAnswer(Station().FindUnit(address)->configText);
    return text ? std::string(conlayout::FieldOf(*text, field)) : std::string();
  }
  // The commands sent to a unit (its command codes), from the history.
  std::vector<int> CommandsTo(int unit) const {
    std::vector<int> out;
    // The frame prefix is STX, the unit as two hex digits, then "FD". For unit 3 that is "\x02"
    // "03FD", and for the charge point at 128 it is "\x02" "80FD".
    const std::string start = std::string(1, '\x02') + Narrow(Widen(IntToHexWidth(unit, kHex2))) + "FD";
    for (const auto& line : rig.hid.History()) {
      const std::string l = Narrow(line);
      const std::size_t at = l.find(" WR ");
      // Only lines holding " WR " count. Without it `at` stays npos and so does `stx`, and the
      // line is skipped. Only the first matching frame after the marker is taken from each line.
      const std::size_t stx = at == std::string::npos ? at : l.find(start, at);
      // The command code is the two hex characters after STX (1 character), the address (2) and
      // "FD" (2), which puts it at offset 5. For example, "\x02" "03FD34" yields 0x34.
      if (stx != std::string::npos) out.push_back(static_cast<int>(HexToInt(l.substr(stx + 5, 2))));
    }
    return out;
  }
  bool HistoryHas(std::string_view text) const {
    for (const auto& line : rig.hid.History())
      if (Narrow(line).find(text) != std::string::npos) return true;
    return false;
  }
  void ReadKelvaneNow() {
    TextLabel main;
    // An ASSERT failure inside a helper only returns from the helper, not from the calling test.
    // The test still records the failure, and everything after the call then runs on a station
    // that was not read.
    ReadKelvane(host, &main, nullptr);
    ASSERT_EQ(main.Text(), u"Reading complete!");
  }
  const ConfigKeysModel::View& V() const { return model->Shown(); }

  SimRig rig;
  test::TestHost host;
  ConfigKeysModel* model;
  ConnectorsModel* connectors;
  // Shared by the tests that pass a label and progress bar to Default and ProgramPage. Some tests
  // pass nullptr for the bar instead.
  TextLabel label;
  platform::CountingProgressBar bar;
};

// ---------------------------------------------------------------------------
// The controls

TEST(SettingsPage, WhatEachControlTakes) {
  // Each case is a key, the text typed into its control, and what the control then shows. nullopt
  // means the text is refused.
  const std::tuple<std::u16string_view, std::u16string_view, std::optional<std::u16string_view>> cases[] = {
      {u"PhaseCurrentMinimum", u"12,5", u"12.5"},  // a typed ',' is a '.'
      {u"PhaseCurrentMinimum", u"1.2.5", std::nullopt},
      {u"PhaseCurrentMaximum", u"-3", std::nullopt},
      {u"TagIdAutoStart", u"a1b2c3d4", u"A1B2C3D4"},
      {u"TagIdAutoStart", u"A1G2", std::nullopt},
      {u"TagIdAutoStart", u"0123456789ABCDEF01234", std::nullopt},  // 21 characters
      {u"LightIntensity", u"100", u"100"},
      {u"LightIntensity", u"1000", std::nullopt},
      {u"LightIntensity", u"5O", std::nullopt},
      {u"LedIdleState", u"time", u"2"},
      {u"LedIdleState", u"1", u"1"},
      {u"LedIdleState", u"3", std::nullopt},
      {u"AutoStart", u"Yes", u"1"},
      {u"AutoStart", u"0", u"0"},
      {u"AutoStart", u"2", std::nullopt},
      {u"AutoStart", u"+1", std::nullopt},
      {u"LedIdleTimeOn", u"7:05", u"07:05"},
      {u"LedIdleTimeOn", u"24:00", std::nullopt},
      {u"LedIdleTimeOn", u"07:05:30", std::nullopt},  // the picker shows hours and minutes
      {u"NoSuchKey", u"1", std::nullopt},
  };
  for (const auto& [key, text, shown] : cases) {
    const auto got = ConfigKeysModel::ControlValue(key, text);
    EXPECT_EQ(got.has_value(), shown.has_value()) << Narrow(key) << "=" << Narrow(text);
    // The values are compared only when both sides hold one. A mismatch in presence is already
    // reported by the line above.
    if (got && shown) EXPECT_EQ(*got, *shown) << Narrow(key) << "=" << Narrow(text);
  }
  // Typed key by key, a second '.' is dropped and backspace is left alone.
  EXPECT_EQ(ConfigKeysModel::AcceptKey(u"PhaseCurrentMinimum", u'.', u"12.5"), std::nullopt);
  // AcceptKey returns the character to insert, or nullopt to drop the keystroke. A ',' comes back
  // as '.'.
  EXPECT_EQ(ConfigKeysModel::AcceptKey(u"PhaseCurrentMinimum", u',', u"12"), u'.');
}

TEST(SettingsPage, LeavingAnEditChecksAndClampsIt) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::u16string_view, std::u16string_view>> typed;  // each then left
    std::vector<std::pair<std::u16string_view, std::u16string_view>> shown;
    Keys invalid;
  };
  // Each case's typed edits are applied in order, each followed by leaving its field. `shown`
  // lists the displayed values to check afterwards, and `invalid` must equal the marked set
  // exactly. For example, 40 for the minimum shows 32.0, and 0 or 21 connectors show 8. An empty
  // `shown` checks only the marks.
  const Case cases[] = {
      {"minimum above its ceiling", {{u"PhaseCurrentMinimum", u"40"}}, {{u"PhaseCurrentMinimum", u"32.0"}}, {}},
      {"maximum above its ceiling", {{u"PhaseCurrentMaximum", u"700"}}, {{u"PhaseCurrentMaximum", u"640.0"}}, {}},
      {"minimum below its floor", {{u"PhaseCurrentMinimum", u"3"}}, {{u"PhaseCurrentMinimum", u"6.0"}}, {}},
      {"maximum below its floor, then equal to the minimum",
       {{u"PhaseCurrentMaximum", u"3"}},
       {{u"PhaseCurrentMaximum", u"6.0"}},
       {u"PhaseCurrentMaximum", u"PhaseCurrentMinimum"}},
      {"equal currents", {{u"PhaseCurrentMinimum", u"16"}, {u"PhaseCurrentMaximum", u"16.0"}},
       {{u"PhaseCurrentMinimum", u"16.0"}}, {u"PhaseCurrentMaximum", u"PhaseCurrentMinimum"}},
      {"a current that is no number", {{u"PhaseCurrentMaximum", u"."}}, {}, {u"PhaseCurrentMaximum", u"PhaseCurrentMinimum"}},
      {"corrected currents clear the mark",
       {{u"PhaseCurrentMaximum", u"3"}, {u"PhaseCurrentMaximum", u"16"}},
       {{u"PhaseCurrentMaximum", u"16.0"}},
       {}},
      {"light intensity above 100", {{u"LightIntensity", u"150"}}, {{u"LightIntensity", u"150"}}, {u"LightIntensity"}},
      {"light intensity 0", {{u"LightIntensity", u"0"}}, {}, {u"LightIntensity"}},
      {"light intensity 100", {{u"LightIntensity", u"100"}}, {}, {}},
      {"no connectors", {{u"AmountOfConnectors", u"0"}}, {{u"AmountOfConnectors", u"8"}}, {}},
      {"21 connectors", {{u"AmountOfConnectors", u"21"}}, {{u"AmountOfConnectors", u"8"}}, {}},
      {"a short clock-aligned interval", {{u"ClockAllignMeterValues", u"5"}}, {{u"ClockAllignMeterValues", u"300"}}, {}},
      {"a long clock-aligned interval", {{u"ClockAllignMeterValues", u"90000"}},
       {{u"ClockAllignMeterValues", u"86400"}}, {}},
      {"a heartbeat that is no number", {{u"HeartBeatInterval", u"1h"}}, {}, {u"HeartBeatInterval"}},
  };
  for (const Case& c : cases) {
    // A fresh rig per case, so no edit or mark carries over from an earlier case.
    PageRig p;
    for (const auto& [key, text] : c.typed) {
      p.model->SetValue(key, std::u16string(text));
      p.model->LeaveField(key);
    }
    for (const auto& [key, text] : c.shown) EXPECT_EQ(p.model->ShownValue(key), text) << c.name;
    EXPECT_EQ(p.V().invalid, c.invalid) << c.name;
  }
}

TEST(SettingsPage, MarksWhatDiffersFromTheStationOnceRead) {
  PageRig p;
  p.model->SetValue(u"LedIdleState", u"0");
  // Before a read there is no station value to compare with, so even an edit leaves nothing
  // marked.
  EXPECT_TRUE(p.V().changed.empty()) << "nothing is marked before the settings were read";

  p.ReadKelvaneNow();
  EXPECT_TRUE(p.V().changed.empty()) << "the controls show what was read";
  const std::pair<std::u16string_view, std::u16string_view> edits[] = {
      {u"LedIdleState", u"0"}, {kKeySerialAsConnId, u"0"}, {u"LightIntensity", u"55"},
      {u"PhaseCurrentMinimum", u"6.5"}, {kKeyTag, u"A1B2C3D5"}};
  // Each edit must mark its key, and restoring the value shown before must clear the mark again.
  // The marks therefore compare against what was read, not against earlier edits.
  for (const auto& [key, value] : edits) {
    const std::u16string before = p.model->ShownValue(key);
    p.model->SetValue(key, std::u16string(value));
    EXPECT_TRUE(p.V().changed.contains(key)) << Narrow(key);
    p.model->SetValue(key, before);
    EXPECT_FALSE(p.V().changed.contains(key)) << Narrow(key) << " back to the station's value";
  }
  // The pickers are never marked.
  p.model->SetValue(u"LedIdleTimeOn", u"06:00");
  EXPECT_FALSE(p.V().changed.contains(u"LedIdleTimeOn"));
}

TEST(SettingsPage, EnablingFollowsTheLightingStateAutoStartAndTheFirmware) {
  PageRig p;
  // With auto start off, only the tag edit is disabled.
  EXPECT_EQ(p.V().disabled, (Keys{std::u16string(kKeyTag)})) << "auto start No: the tag edits are disabled";
  p.model->SetValue(u"LedIdleState", u"1");
  p.model->SetValue(u"AutoStart", u"1");
  // Lighting state 1 with auto start on leaves exactly the two time pickers disabled, and the tag
  // edit becomes enabled.
  EXPECT_EQ(p.V().disabled, (Keys{u"LedIdleTimeOff", u"LedIdleTimeOn"}));

  struct Case {
    int version;
    Keys markers;
    std::u16string_view caption;
    bool seriesControlsDisabled;
  };
  // Every case runs on the same rig, on top of the edits above. With the series controls enabled
  // the disabled count is 2, the same size as the picker set left by those edits. Version 0
  // disables SmartChargePause among 10 controls and marks a different set of keys than the other
  // versions.
  const Case cases[] = {
      {1025,
       {u"AuthorizeRemoteStart", u"AutoStopOffline", u"DebugPort", u"SecurityLayer", u"amqResumeAfterReset",
        u"TagIdAutoStart"},
       kCaptionAmqFunction, false},
      {1042, {}, kCaptionSerialAsConnId, false},
      {289, {u"ClockAllignMeterValues", u"AuthorizeRemoteStart", u"AutoStopOffline", u"DebugPort", u"SecurityLayer",
             u"amqResumeAfterReset", u"TagIdAutoStart"},
       kCaptionAmqFunction, false},
      {306, {}, kCaptionSerialAsConnId, false},
      {0,
       {u"ExternCurrentLoss", u"AutoStart", u"CablePlugIn", u"AutoStop", u"ConnectorList", u"ExtraMeterValues",
        u"GPSValues", u"OfflineOnlyListed"},
       kCaptionSerialAsConnId, true},
  };
  for (const Case& c : cases) {
    p.model->SetVersion(c.version);
    EXPECT_EQ(p.V().markers, c.markers) << c.version;
    EXPECT_EQ(p.V().numberingCaption, c.caption) << c.version;
    EXPECT_EQ(p.V().disabled.contains(u"SmartChargePause"), c.seriesControlsDisabled) << c.version;
    EXPECT_EQ(p.V().disabled.size(), c.seriesControlsDisabled ? 10u : 2u) << c.version;
  }
}

TEST(SettingsPage, TheConnectorListSwitchEnablesTheConnectorsButtons) {
  PageRig p;
  p.model->SetValue(u"ConnectorList", u"0");
  EXPECT_FALSE(p.connectors->StaticButtonsEnabled());
  p.model->SetValue(u"ConnectorList", u"1");
  EXPECT_TRUE(p.connectors->StaticButtonsEnabled());
  // Read from a station that has it off.
  p.Station().ChargePoint().eeprom.Write(kSeries2.flagBlock.address + 30, 0);
  p.ReadKelvaneNow();
  EXPECT_FALSE(p.connectors->StaticButtonsEnabled());
}

TEST(SettingsPage, AConfigurationFileFillsTheControlsNotTheStore) {
  // This file holds PhaseCurrentMinimum both under [Settings] (8.0) and under [Phase] (9.0). The
  // expected 8.0 shows that a current file is read from [Settings].
  const std::string current =
      "[Settings]\r\nPhaseCurrentMinimum=8.0\r\nLightIntensity=70\r\nLedIdleState=1\r\nLedIdleTimeOn=06:30\r\n"
      "AutoStart=1\r\nTagIdAutoStart=ABCDEF12\r\namqSerialAsConnId=0\r\nUseBackend=0\r\n"
      "[Phase]\r\nPhaseCurrentMinimum=9.0\r\n";
  // Read as an older tool's file, the values come from [Phase], [LEDS] and [Ampliq]. The
  // [Settings] LightIntensity=70 is ignored, and 40 from [LEDS] is shown.
  const std::string old =
      "[Phase]\r\nPhaseCurrentMinimum=9.0\r\nPhaseCurrentMaximum=20.0\r\n[LEDS]\r\nLightIntensity=40\r\n"
      "LedIdleState=0\r\n[Ampliq]\r\nAutoStart=1\r\namqFunction=0\r\nConnectorList=1\r\n"
      "[Settings]\r\nLightIntensity=70\r\n";
  struct Case {
    const char* name;
    std::string file;
    bool oldTool;
    std::vector<std::pair<std::u16string_view, std::u16string_view>> shown;
    std::u16string_view caption;
  };
  // Keys absent from the file show their defaults, for example PhaseCurrentMaximum 35.0 and
  // LedIdleTimeOff 00:00 in the current file. The empty file, read as current, still shows the
  // amqFunction caption, so the caption is not decided by the oldTool flag alone.
  const Case cases[] = {
      {"a current file", current, false,
       {{u"PhaseCurrentMinimum", u"8.0"}, {u"PhaseCurrentMaximum", u"35.0"}, {u"LightIntensity", u"70"},
        {u"LedIdleState", u"1"}, {u"LedIdleTimeOn", u"06:30"}, {u"LedIdleTimeOff", u"00:00"}, {u"AutoStart", u"1"},
        {kKeyTag, u"ABCDEF12"}, {kKeySerialAsConnId, u"0"}, {u"UseBackend", u"0"}, {u"ConnectorList", u"0"},
        {u"SmartChargePause", u"1"}},
       kCaptionSerialAsConnId},
      {"an older file", old, true,
       {{u"PhaseCurrentMinimum", u"9.0"}, {u"PhaseCurrentMaximum", u"20.0"}, {u"LightIntensity", u"40"},
        {u"LedIdleState", u"0"}, {u"AutoStart", u"1"}, {kKeySerialAsConnId, u"0"}, {u"ConnectorList", u"1"}},
       kCaptionAmqFunction},
      {"no settings at all", "", false,
       {{u"PhaseCurrentMinimum", u"6.0"}, {u"LightIntensity", u"50"}, {u"LedIdleState", u"2"},
        {kKeySerialAsConnId, u"1"}, {u"ConnectorList", u"0"}, {u"UseBackend", u"1"}},
       kCaptionAmqFunction},
  };
  for (const Case& c : cases) {
    PageRig p;
    p.model->ConFileToSettings(IniStore::Parse(c.file), c.oldTool);
    for (const auto& [key, value] : c.shown) EXPECT_EQ(p.model->ShownValue(key), value) << c.name << " " << Narrow(key);
    EXPECT_EQ(p.V().numberingCaption, c.caption) << c.name;
    // Importing changes only the controls. The settings store stays empty until a read or Default
    // fills it.
    EXPECT_TRUE(p.model->MemData().Empty()) << c.name;
    // Whatever the file sets, the tag edit is disabled exactly when auto start does not show "1".
    EXPECT_EQ(p.V().disabled.contains(kKeyTag), p.model->ShownValue(u"AutoStart") != u"1") << c.name;
  }
}

// ---------------------------------------------------------------------------
// Default

TEST(SettingsPage, DefaultTakesTheSettingsOfALegalDefaultFile) {
  const std::string sealed = test::ReadBytes(KELVANE_DEFAULT_DAT);
  std::string renamed = sealed;
  // "Name=default.dat" and "Name=other.dat!!" are both 16 characters long, so only the name
  // differs while the rest of the sealed file is kept.
  renamed.replace(renamed.find("Name=default.dat"), 16, "Name=other.dat!!");
  std::string magic = sealed;
  magic.replace(magic.find("LightIntensity=50"), 17, "LightIntensity=60");
  // Everything from "Code=" to the end is replaced by a code line holding the magic value.
  // Together with the changed intensity, this file is no longer the one the build sealed.
  magic.replace(magic.find("Code="), std::string::npos, "Code=5678kwastjesopdeluf\r\n\r\n");
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::vector<std::u16string> messages;
    std::u16string_view light;  // shown afterwards
  };
  // Legal files replace the store and show their own intensity (50 or 60). A file with another
  // name, or no file at all, shows a message and leaves the store, so its 77 is shown.
  const Case cases[] = {
      {"the file the build seals", sealed, {}, u"50"},
      {"a file sealed with the magic value", magic, {}, u"60"},
      {"a file under another name", renamed, {std::u16string(kDefaultIllegal)}, u"77"},
      {"no file", std::nullopt, {std::u16string(kDefaultMissing)}, u"77"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    PageRig p;
    p.model->SetDefaultFile(dir / "default.dat");
    if (c.file) test::WriteBytes(dir / "default.dat", *c.file);
    // The store is seeded with 77 and an extra section. Whether "Other" survives tells whether
    // Default replaced the whole store.
    p.model->MemData().WriteInteger(kSection, u"LightIntensity", 77);
    p.model->MemData().WriteInteger(u"Other", u"Key", 1);
    p.model->SetValue(u"LightIntensity", u"12");  // refreshed from the store in every case
    // The label is shown first, so the later check proves that Default hides it in every case,
    // including failures.
    p.label.Show(u"Programming complete!");
    p.model->Default(&p.label);
    EXPECT_EQ(p.Messages(), c.messages) << c.name;
    EXPECT_FALSE(p.label.Visible()) << c.name;
    EXPECT_EQ(p.model->ShownValue(u"LightIntensity"), c.light) << c.name;
    EXPECT_EQ(p.model->MemData().SectionExists(u"Other"), !c.messages.empty()) << c.name << ": the whole store replaced";
    if (c.file == magic) {
      IniStore onDisk = IniStore::Load(dir / "default.dat");
      // Only the magic case is checked on disk, because only that file is written back by Default.
      EXPECT_TRUE(TestLegality(onDisk, kDefaultFileName, EnvelopeKind::DefaultFile, nullptr).legal)
          << "the magic value was replaced by the code on disk";
    }
  }
}

// The sealed default file holds the display defaults of the page, and
// what a new connector position holds.
TEST(SettingsPage, TheDefaultFileHoldsTheFactorySettings) {
  IniStore file = IniStore::Load(KELVANE_DEFAULT_DAT);
  ASSERT_TRUE(TestLegality(file, kDefaultFileName, EnvelopeKind::DefaultFile, nullptr).legal);
  std::vector<std::u16string> expected, got;
  for (const ShownDefault& d : kShownDefaults) expected.push_back(std::u16string(d.key) + u"=" + std::u16string(d.value));
  // Both lists are sorted before comparing, so line order in the file does not matter. Any extra
  // or missing key in the section still fails.
  got = file.FindSection(kSection)->lines;
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);

  const connectors::TConItem fresh;
  const std::u16string section = u"ConnectorDefaults";
  // The fallback is true, so this passes only if the key exists and holds false.
  EXPECT_FALSE(file.ReadBool(section, u"Available", true));
  // Each connector default must name the value a default-constructed TConItem holds, looked up
  // through the same name tables the connectors page uses.
  EXPECT_EQ(file.ReadString(section, u"PhaseConnected"), connectors::NameAt(connectors::PhaseNames, fresh.ConPhase));
  EXPECT_EQ(file.ReadString(section, u"Relay32A"), connectors::NameAt(connectors::RelayNames, fresh.ConRelay));
  EXPECT_EQ(file.ReadString(section, u"Input1"), connectors::NameAt(connectors::InputNames, fresh.ConInput1));
  EXPECT_EQ(file.ReadString(section, u"Input2"), connectors::NameAt(connectors::InputNames, fresh.ConInput2));
  EXPECT_EQ(file.ReadString(section, u"CCID"), connectors::NameAt(connectors::CCIDNames, fresh.ConCCID));
  EXPECT_EQ(file.ReadBool(section, u"CableLock", false), fresh.ConCableLock);
  EXPECT_EQ(file.ReadBool(section, u"ProtectionRelay", true), fresh.ConProtectRelay);
  EXPECT_EQ(file.ReadBool(section, u"RFCommunication", true), fresh.ConRFCommunicatie != 0);
  EXPECT_EQ(file.ReadInteger(section, u"kWhMeterAddress", -1), fresh.ConMeterAddress);
  EXPECT_EQ(file.ReadInteger(section, u"TripCurrentAC", -1), fresh.ConCurrentAC);
  EXPECT_EQ(file.ReadInteger(section, u"TripCurrentDC", -1), fresh.ConCurrentDC);
  EXPECT_EQ(file.ReadInteger(section, u"PulsenkWh", -1), fresh.ConPulsenKWH);
}

// ---------------------------------------------------------------------------
// Program

TEST(SettingsPage, ProgramWritesTheChargePointAndEveryBoxThenRestarts) {
  PageRig p;
  // The station is read first, so the edits below are changes against what it holds. The read also
  // sends frames to the boxes, which is why the counts are taken before programming.
  p.ReadKelvaneNow();
  p.model->SetValue(u"LightIntensity", u"70");
  p.model->SetValue(u"AutoStart", u"1");
  p.model->SetValue(kKeyTag, u"00112233");
  p.model->SetValue(u"SmartChargeRampUp", u"0");
  p.model->SetValue(u"PhaseCurrentMaximum", u"16.0");
  const long long resets = p.Station().Counters().resets;
  std::vector<std::size_t> sentBefore;
  // The command counts per box before ProgramPage. The checks below look only at frames sent after
  // them.
  for (int box = 1; box <= 3; ++box) sentBefore.push_back(p.CommandsTo(box).size());
  p.model->ProgramPage(&p.label, &p.bar);

  EXPECT_EQ(p.label.Text(), u"Programming complete!");
  EXPECT_TRUE(p.Messages().empty());
  const IniStore station = p.StationSettings();
  EXPECT_EQ(station.ReadInteger(kSection, u"LightIntensity", 0), 70);
  EXPECT_EQ(station.ReadInteger(kSection, u"AutoStart", 0), 1);
  EXPECT_EQ(station.ReadString(kSection, kKeyTag), u"00112233");
  EXPECT_EQ(station.ReadString(kSection, u"PhaseCurrentMaximum"), u"16.0");
  for (int box = 1; box <= 3; ++box) {
    // Each box holds fields as two hex digits: the intensity of 70 becomes "46" and auto start 1
    // becomes "01".
    EXPECT_EQ(p.BoxField(box, conlayout::ConField::LightIntensity), "46") << box;
    EXPECT_EQ(p.BoxField(box, conlayout::ConField::AutoStart), "01") << box;
    EXPECT_EQ(p.BoxField(box, conlayout::ConField::VerifyByte40), "00") << box;
    // Written (34) and read back (33), nothing else sent to the box.
    const std::vector<int> sent = p.CommandsTo(box);
    // The slice starts at the count taken before programming, so frames from the earlier read are
    // not counted.
    EXPECT_EQ(std::vector<int>(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore[box - 1]), sent.end()),
              (std::vector<int>{0x34, 0x33}))
        << box;
  }
  EXPECT_TRUE(p.CommandsTo(4).empty()) << "an empty slot is left alone";
  // One charge point reset per Program. The connector-reset count is absolute, so it equals 2 only
  // because the rig starts from zero.
  EXPECT_EQ(p.Station().Counters().resets, resets + 1);
  EXPECT_EQ(p.Station().Counters().connectorResets, 2);
  EXPECT_EQ(p.bar.Position(), p.bar.Max()) << "every step and frame announced was taken";
  EXPECT_TRUE(p.V().changed.empty()) << "the controls show what the station now holds";
}

// A slot whose serial digits hold a letter counts as empty: neither written
// nor verified.
TEST(SettingsPage, ASlotWhoseSerialHoldsALetterIsLeftAlone) {
  PageRig p;
  const conlayout::ConTable& t = conlayout::kConTableC;
  // Writes 0x0A, a hex letter, into the serial digits of entry 2 of the connector table, so that
  // slot reads as empty.
  p.Station().ChargePoint().eeprom.Write(static_cast<std::uint32_t>(t.EntryAddress(2) + t.serialAt), 0x0A);
  // A null progress bar is accepted.
  p.model->ProgramPage(&p.label, nullptr);
  EXPECT_EQ(p.label.Text(), u"Programming complete!");
  EXPECT_TRUE(p.CommandsTo(2).empty());
  // Box 3, after the skipped slot, is still written and read back.
  EXPECT_EQ(p.CommandsTo(3), (std::vector<int>{0x34, 0x33}));

}

TEST(SettingsPage, ProgramRefusesBeforeWritingAnything) {
  struct Case {
    const char* name;
    int fw;
    std::function<void(PageRig&)> change;
    std::vector<std::u16string> messages;
  };
  // Each case builds its own rig for its firmware. Every case must fail with exactly its one
  // message and leave the station untouched.
  const Case cases[] = {
      {"a minimum current below 12.5 A on firmware 0124, answered No", 0x124,
       [](PageRig& p) { p.model->SetValue(u"PhaseCurrentMinimum", u"10.0"); }, {std::u16string(kMinimumCurrentQuestion)}},
      {"equal currents", 0x430,
       [](PageRig& p) {
         p.model->SetValue(u"PhaseCurrentMinimum", u"16.0");
         p.model->SetValue(u"PhaseCurrentMaximum", u"16.0");
       },
       {std::u16string(kInvalidMessage)}},
      {"a light intensity above 100", 0x430, [](PageRig& p) { p.model->SetValue(u"LightIntensity", u"150"); },
       {std::u16string(kInvalidMessage)}},
      {"auto start with a short tag on firmware that keeps one", 0x430,
       [](PageRig& p) {
         p.model->SetValue(u"AutoStart", u"1");
         p.model->SetValue(kKeyTag, u"ABC");
       },
       {std::u16string(kInvalidMessage)}},
  };
  for (const Case& c : cases) {
    PageRig p(SimScenario(c.fw));
    c.change(p);
    // The first 0x4000 bytes of the charge point's memory as text. Equal before and after means
    // nothing was written there.
    const std::string before = p.Station().ChargePoint().eeprom.ReadHex(0, 0x4000);
    p.model->ProgramPage(&p.label, &p.bar);
    EXPECT_EQ(p.label.Text(), u"Programming failed!") << c.name;
    EXPECT_EQ(p.Messages(), c.messages) << c.name;
    EXPECT_EQ(p.Station().ChargePoint().eeprom.ReadHex(0, 0x4000), before) << c.name;
    // Box 1 receives no frame either, so the refusal comes before any box is programmed.
    EXPECT_TRUE(p.CommandsTo(1).empty()) << c.name;
  }
  // Firmware 0124 asks and, answered Yes, programs.
  PageRig yes(SimScenario(0x124));
  yes.model->SetValue(u"PhaseCurrentMinimum", u"10.0");
  // The answer is queued before ProgramPage, where the minimum-current question is asked.
  yes.rig.dialogs.AnswerNext(DialogResult::Yes);
  yes.model->ProgramPage(&yes.label, nullptr);
  EXPECT_EQ(yes.label.Text(), u"Programming complete!");
  // Read back with the firmware's own decoding, since the default 0x430 would decode it
  // differently.
  EXPECT_EQ(yes.StationSettings(0x124).ReadString(kSection, u"PhaseCurrentMinimum"), u"10.0");
}

TEST(SettingsPage, FirmwareWithoutSettingsReadsTheTableAndWritesNoBox) {
  PageRig p(SimScenario(0x80));
  // The queued Yes answers the minimum-current question, so the failure that follows comes from
  // the charge point step itself.
  p.rig.dialogs.AnswerNext(DialogResult::Yes);  // 6.0 A on firmware below 0125
  p.model->ProgramPage(&p.label, nullptr);
  EXPECT_EQ(p.label.Text(), u"Programming failed!");
  EXPECT_EQ(p.Messages(), (std::vector<std::u16string>{std::u16string(kMinimumCurrentQuestion),
                                                       std::u16string(kProgramChargePointFailed)}));
  // The charge point is unit 128, and its commands are counted by code: 0xF0 for the table read,
  // 0xF1 for a write.
  const std::vector<int> toChargePoint = p.CommandsTo(128);
  EXPECT_GT(std::count(toChargePoint.begin(), toChargePoint.end(), 0xF0), 0) << "the table was read";
  EXPECT_EQ(std::count(toChargePoint.begin(), toChargePoint.end(), 0xF1), 0) << "nothing written";
  EXPECT_TRUE(p.CommandsTo(1).empty());
}

TEST(SettingsPage, ABoxThatFailsItsCheckDoesNotStopTheOthers) {
  sim::SimOptions o = SimScenario(0x430);
  // Unit 2 does not answer, so its check fails while boxes 1 and 3 do answer.
  o.silentUnits = {2};
  PageRig p(o);
  p.model->SetValue(u"LightIntensity", u"70");
  p.model->ProgramPage(&p.label, nullptr);
  EXPECT_EQ(p.label.Text(), u"Programming failed!");
  // The communication message for box 2 comes before the general box verification message, and no
  // other dialog is shown.
  EXPECT_EQ(p.Messages(), (std::vector<std::u16string>{u"Communication with charge box 2 failed.\r\n\r\nCheck the connection.",
                                                       std::u16string(kVerifyBoxFailed)}));
  EXPECT_EQ(p.BoxField(3, conlayout::ConField::LightIntensity), "46") << "the box after it was written";
  EXPECT_EQ(p.CommandsTo(3), (std::vector<int>{0x34, 0x33})) << "and checked";
  EXPECT_EQ(p.StationSettings().ReadInteger(kSection, u"LightIntensity", 0), 70);
  // The restart happens even though a box failed, giving the same count of 2 as a successful
  // Program.
  EXPECT_EQ(p.Station().Counters().connectorResets, 2) << "the installation is restarted all the same";

  // A settings block that does not verify replaces the box's message.
  PageRig worn(o);
  // Marks the byte at offset 12 of the value block as worn, so the settings written there fail
  // their verification.
  const auto light = static_cast<std::uint32_t>(kSeries2.valueBlock.address + 12);
  worn.Station().ChargePoint().wornEeprom.push_back({light, light});
  worn.model->SetValue(u"LightIntensity", u"70");
  worn.model->ProgramPage(&worn.label, nullptr);
  EXPECT_EQ(worn.label.Text(), u"Programming failed!");
  // Only the last message is checked. This rig also has unit 2 silent, so a box message comes
  // before it.
  EXPECT_EQ(worn.Messages().back(), kVerifySettingsFailed);
}

// Through the standard adapter WriteConConfig sends a box nothing: there is
// nothing to check on the box, and the history says so.
TEST(SettingsPage, TheStandardAdapterWritesAndChecksNoBox) {
  // A rig whose adapter is the standard kind instead of the default.
  PageRig p(SimScenario(0x430, sim::AdapterKind::Standard));
  p.model->SetValue(u"LightIntensity", u"70");
  p.model->ProgramPage(&p.label, nullptr);
  EXPECT_EQ(p.label.Text(), u"Programming complete!");
  EXPECT_TRUE(p.Messages().empty());
  for (int box = 1; box <= 3; ++box) {
    EXPECT_TRUE(p.CommandsTo(box).empty()) << box;
    // Each of the three boxes leaves a history line stating that the adapter cannot carry its
    // configuration, and no frame to it.
    EXPECT_TRUE(p.HistoryHas("ChargeBox " + std::to_string(box) + ": this adapter does not carry")) << box;
  }
  // The charge point's own settings are still written through this adapter.
  EXPECT_EQ(p.StationSettings().ReadInteger(kSection, u"LightIntensity", 0), 70);
}

}  // namespace
}  // namespace kelvane::configkeys
