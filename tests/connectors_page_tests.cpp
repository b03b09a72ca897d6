// The Connectors page without widgets, on the simulated installation in
// virtual time: the grid's cells and row colours, the current row, the list
// buttons, the import of a configuration file, and the page's Program.
#include <gtest/gtest.h>

#include "core/conlayout.h"
#include "link_fixture.h"
#include "page_host.h"
#include "pages/configkeys/configkeysmodel.h"
#include "pages/connectors/connectorsmodel.h"
#include "pages/flow/stationactions.h"

namespace kelvane::connectors {
namespace {

using platform::DialogResult;
using test::SimRig;
using test::SimScenario;

// Owns a simulated installation, by default with ChargePoint firmware 0x430. It also owns a test
// host on that installation's link and dialogs, holding the Configuration Keys model and the
// Connectors model, so the station-wide read and program reach both pages.
struct PageRig {
  explicit PageRig(const sim::SimOptions& o = SimScenario(0x430)) : rig(o), host(rig.link, rig.dialogs) {
    settings = &host.Add<configkeys::ConfigKeysModel>();
    model = &host.Add<ConnectorsModel>();
  }
  // The simulated installation behind the link, used to check what programming left in its units
  // and memory.
  sim::Installation& Station() { return rig.backend.GetInstallation(); }
  // ASSERT_EQ inside this helper only returns from the helper. The calling test carries on, with
  // the failure recorded.
  void ReadKelvaneNow() {
    TextLabel main;
    ReadKelvane(host, &main, nullptr);
    ASSERT_EQ(main.Text(), u"Reading complete!");
  }
  // Gives one row's cells across kGridColumns. The cable-lock column is shown as [x] or [ ] from
  // CableLockChecked instead of its cell text.
  std::vector<std::u16string> Row(int row) const {
    std::vector<std::u16string> cells;
    for (int c = 0; c < kGridColumns; ++c)
      cells.push_back(c == kCableLockColumn ? (model->CableLockChecked(row) ? u"[x]" : u"[ ]") : model->CellText(row, c));
    return cells;
  }
  // The serials of rows kFirstRow to kLastRow, the 20 connector positions. Item 0, the
  // ChargePoint's, is left out.
  std::vector<std::uint32_t> Serials() const {
    std::vector<std::uint32_t> s;
    for (int r = kFirstRow; r <= kLastRow; ++r) s.push_back(model->ConList().Items(r).ConSerial);
    return s;
  }
  // The texts of every dialog shown so far, in the order they were shown.
  std::vector<std::u16string> Messages() const {
    std::vector<std::u16string> out;
    for (const auto& m : rig.dialogs.Messages()) out.push_back(m.text);
    return out;
  }

  // rig is declared before host because host is built from rig.link and rig.dialogs, and members
  // are initialised in declaration order.
  SimRig rig;
  test::TestHost host;
  configkeys::ConfigKeysModel* settings;
  ConnectorsModel* model;
  // The label each list button is handed. The list-button test expects it hidden after every
  // press.
  TextLabel label;
};

using Cells = std::vector<std::u16string>;

TEST(ConnectorsPage, TheGridShowsEachPosition) {
  sim::SimOptions o = SimScenario(0x430);
  // Five boxes, so that rows 3 and 5 show the two eight-digit serial forms and row 6 is the first
  // empty position.
  o.boxes = 5;
  PageRig p(o);
  EXPECT_EQ(p.Row(1), (Cells{u"1", u"", u"", u"", u"", u"", u"[ ]", u"", u""})) << "a new page: 20 empty rows";
  EXPECT_EQ(p.model->Row_position(), 1);

  p.ReadKelvaneNow();
  EXPECT_EQ(p.Row(1), (Cells{u"1", u"2024001", u"0123", u"L1", u"DIG", u"16/32A", u"[x]", u"Not Connected",
                             u"Not Connected"}));
  EXPECT_EQ(p.Row(3)[1], u"10240003") << "a serial above 9999999 takes 8 digits";
  EXPECT_EQ(p.Row(5)[1], u"02024005") << "a box of version 0400 and up shows 8 digits";
  EXPECT_EQ(p.Row(6), (Cells{u"6", u"", u"", u"", u"", u"", u"[ ]", u"", u""}));

  // With rows 1-5 holding boxes, Add takes row 6.
  p.model->Add(&p.label);
  EXPECT_EQ(p.Row(6), (Cells{u"6", u"", u"", u"L1", u"DIG", u"16A", u"[x]", u"Not Connected", u"Not Connected"}))
      << "a position for a box not known yet";
  EXPECT_EQ(p.model->ConList().Items(6).ConSerial, kUnknownBoxSerial);
  EXPECT_EQ(p.model->ConList().Items(0).ConVersion, 0x430) << "Add asks the ChargePoint's version";
}

TEST(ConnectorsPage, TheListButtonsActOnTheCurrentRow) {
  // Positions 1-7 hold boxes with the serials 1001..1007.
  auto filled = [](PageRig& p, int count) {
    // Only the serials of rows 1 to count are set; every other field keeps the new page's values.
    for (int r = 1; r <= count; ++r) p.model->ConList().Items(r).ConSerial = 1000 + static_cast<std::uint32_t>(r);
  };
  // first holds only the leading serials that are compared, and rowAfter is the current row after
  // the press.
  struct Case {
    const char* name;
    int boxes;
    int row;
    std::function<void(PageRig&)> press;
    std::vector<std::uint32_t> first;  // the serials of rows 1.. afterwards
    int rowAfter;
  };
  // Worked through the cases: To Top from row 7 lifts 1007 to row 1 and shifts 1001-1006 down one.
  // To Bottom from row 2 closes the gap, leaving 1001, 1003 and then zeros. Remove empties row 2
  // in place, shifts nothing, and keeps row 2 current.
  const Case cases[] = {
      {"Add fills the first empty position", 3, 1, [](PageRig& p) { p.model->Add(&p.label); },
       {1001, 1002, 1003, 1, 0}, 1},
      {"Add with all 20 in use changes nothing", 20, 1, [](PageRig& p) { p.model->Add(&p.label); },
       {1001, 1002, 1003}, 1},
      {"Move Up on row 1 changes nothing", 3, 1, [](PageRig& p) { p.model->MoveUp(&p.label); }, {1001, 1002, 1003}, 1},
      {"Move Down on row 20 changes nothing", 20, 20, [](PageRig& p) { p.model->MoveDown(&p.label); },
       {1001, 1002, 1003}, 20},
      {"Move Up", 3, 3, [](PageRig& p) { p.model->MoveUp(&p.label); }, {1001, 1003, 1002}, 2},
      {"Move Down", 3, 1, [](PageRig& p) { p.model->MoveDown(&p.label); }, {1002, 1001, 1003}, 2},
      {"To Top from row 7", 7, 7, [](PageRig& p) { p.model->ToTop(&p.label); },
       {1007, 1001, 1002, 1003, 1004, 1005, 1006, 0}, 1},
      {"To Bottom from row 2", 3, 2, [](PageRig& p) { p.model->ToBottom(&p.label); }, {1001, 1003, 0, 0}, 20},
      {"Remove", 3, 2, [](PageRig& p) { p.model->Remove(&p.label); }, {1001, 0, 1003}, 2},
  };
  for (const Case& c : cases) {
    // A fresh page per case, so no press sees the list an earlier case left.
    PageRig p;
    filled(p, c.boxes);
    p.model->SelectRow(c.row);
    // Showing the label first lets the last check prove that each press hides it, even a press
    // that changes nothing.
    p.label.Show(u"Programming complete!");
    c.press(p);
    const std::vector<std::uint32_t> serials = p.Serials();
    // Only the first c.first.size() serials are compared; the rows after them are not checked
    // here.
    EXPECT_EQ(std::vector<std::uint32_t>(serials.begin(), serials.begin() + static_cast<std::ptrdiff_t>(c.first.size())),
              c.first)
        << c.name;
    EXPECT_EQ(p.model->Row_position(), c.rowAfter) << c.name;
    EXPECT_FALSE(p.label.Visible()) << c.name;
  }
  // To Bottom carried row 2's box to row 20.
  PageRig bottom;
  filled(bottom, 3);
  bottom.model->SelectRow(2);
  bottom.model->ToBottom(nullptr);
  EXPECT_EQ(bottom.model->ConList().Items(20).ConSerial, 1002u);

  // Remove marks the position no longer available, also an empty one.
  PageRig remove;
  remove.model->SelectRow(9);
  remove.model->MemData().WriteBool(Section(9), kKeyAvailable, true);
  remove.model->Remove(nullptr);
  // ReadBool's default here is true, so false can only come from Remove writing the key.
  EXPECT_FALSE(remove.model->MemData().ReadBool(Section(9), kKeyAvailable, true));
  EXPECT_EQ(remove.Serials(), std::vector<std::uint32_t>(20, 0));
}

TEST(ConnectorsPage, TheWheelAndTheKeysMoveTheCurrentRowWithinTheGrid) {
  PageRig p;
  // MoveSelection stays within rows 1 to 20: +1 on row 20 and -1 on row 1 change nothing.
  // SelectRow(0) also ends on row 1.
  p.model->SelectRow(20);
  p.model->MoveSelection(1);
  EXPECT_EQ(p.model->Row_position(), 20);
  p.model->MoveSelection(-1);
  EXPECT_EQ(p.model->Row_position(), 19);
  p.model->SelectRow(1);
  p.model->MoveSelection(-1);
  EXPECT_EQ(p.model->Row_position(), 1);
  p.model->SelectRow(0);
  EXPECT_EQ(p.model->Row_position(), 1);
}

TEST(ConnectorsPage, RowColoursMarkStationWideSettingsAndMovedBoxes) {
  PageRig p;
  p.ReadKelvaneNow();
  // Right after a read every position matches what the station holds, so no row is marked.
  for (int r = kFirstRow; r <= kLastRow; ++r) EXPECT_EQ(p.model->RowColour(r), RowMark::Normal) << r;

  // A box whose light intensity is not the station's, except on the current row.
  p.model->ConList().Items(2).ConLightIntensity = 10;
  EXPECT_EQ(p.model->RowColour(2), RowMark::StationSettingDiffers);
  p.model->SelectRow(2);
  EXPECT_EQ(p.model->RowColour(2), RowMark::Normal);
  // The intensity is restored so the rows below are coloured only by the move.
  p.model->ConList().Items(2).ConLightIntensity = p.model->ConList().Items(0).ConLightIntensity;

  // Boxes 1 (version 0123) and 2 (0117) change places: only a box above
  // version 280 is held against its new position's section.
  p.model->SelectRow(1);
  p.model->MoveDown(nullptr);
  // 0x0117 is 279 and 0x0123 is 291, so only box 1, now on row 2, is above 280 and marked after
  // MoveDown.
  EXPECT_EQ(p.model->RowColour(1), RowMark::Normal) << "version 0117";
  EXPECT_EQ(p.model->RowColour(2), RowMark::DiffersFromRead) << "version 0123";
}

TEST(ConnectorsPage, AConfigurationFileSetsPositionsNotBoxes) {
  // A configuration file with CRLF line ends. It holds station settings, changes position 1, makes
  // position 4 available with kWhMeterAddress=0 and relay index 2, and marks position 5 not
  // available.
  const std::string file =
      "[Settings]\r\nLightIntensity=70\r\nAutoStart=1\r\n"
      "[Connector1]\r\nAvailable=1\r\nPhaseConnected=L3\r\nRelay32A=32A\r\nCableLock=0\r\nInput1=Tilt Sensor\r\n"
      "[Connector4]\r\nAvailable=1\r\nkWhMeterAddress=0\r\nRelay32A=2\r\n"
      "[Connector5]\r\nAvailable=0\r\nPhaseConnected=L2\r\n";
  // A file in the other form: [LEDS] and [Ampliq] sections, the key Relais32A, and inputs given as
  // numbers.
  const std::string old =
      "[LEDS]\r\nLightIntensity=40\r\n[Ampliq]\r\nAutoStart=0\r\n"
      "[Connector2]\r\nAvailable=1\r\nRelais32A=3\r\nInput1=9\r\nInput2=2\r\n";
  PageRig p;
  p.ReadKelvaneNow();
  p.model->ConList().Items(5).ConPhase = 2;  // an empty position with leftovers
  // As a configuration is opened: the settings first, whose light intensity
  // and auto start every position takes.
  p.settings->ConFileToSettings(IniStore::Parse(file), false);
  p.model->ConFileToConnectors(IniStore::Parse(file), false);
  EXPECT_EQ(p.Row(1), (Cells{u"1", u"2024001", u"0123", u"L3", u"DIG", u"32A", u"[ ]", u"Tilt Sensor", u"Not Connected"}))
      << "a known box keeps its serial and version";
  // PULS comes from kWhMeterAddress=0, and 20A from Relay32A=2, index 2 of RelayNames.
  EXPECT_EQ(p.Row(4), (Cells{u"4", u"", u"", u"L1", u"PULS", u"20A", u"[x]", u"Not Connected", u"Not Connected"}))
      << "an available position without a box gets one not known yet";
  EXPECT_EQ(p.model->ConList().Items(5).ConPhase, 0) << "an empty position not in the file is reset";
  EXPECT_EQ(p.model->ConList().Items(2).ConPhase, 1) << "a known box not in the file is left alone";
  EXPECT_EQ(p.model->ConList().Items(1).ConLightIntensity, 70);
  EXPECT_TRUE(p.model->ConList().Items(1).ConAutoStart);
  EXPECT_TRUE(p.model->ConList().Items(0).ConSettingsReadPoint);
  EXPECT_EQ(p.model->MemData().ReadString(Section(1), u"Relay32A"), u"32A") << "into the store, without a question";
  EXPECT_TRUE(p.Messages().empty());

  PageRig q;
  q.settings->ConFileToSettings(IniStore::Parse(old), true);
  // Relais32A=3 reads as 32A and Input2=2 as Tilt Sensor, the same as their named forms would.
  q.model->ConFileToConnectors(IniStore::Parse(old), true);
  EXPECT_EQ(q.Row(2), (Cells{u"2", u"", u"", u"L1", u"DIG", u"32A", u"[x]", u"Not Connected", u"Tilt Sensor"}))
      << "an input outside the table is Not Connected";
  // The [LEDS] intensity of 40 reaches position 2 as well.
  EXPECT_EQ(q.model->ConList().Items(2).ConLightIntensity, 40);
}

TEST(ConnectorsPage, ProgramMovesEachBoxToItsPositionAndRestarts) {
  PageRig p;
  p.ReadKelvaneNow();
  // ToTop on row 3 gives rows 1-3 the order 10240003, 2024001, 2024002.
  p.model->SelectRow(3);
  p.model->ToTop(nullptr);
  platform::CountingProgressBar bar;
  p.model->ProgramPage(&p.label, &bar);
  EXPECT_EQ(p.label.Text(), u"Programming complete!");
  EXPECT_TRUE(p.Messages().empty());
  EXPECT_EQ(p.Station().FindUnit(1)->serial, 0x10240003u) << "the box of row 3 now answers on address 1";
  // The box first read on row 1 now answers on address 2.
  EXPECT_EQ(p.Station().FindUnit(2)->serial, 0x02024001u);
  EXPECT_EQ(p.Station().Counters().connectorResets, 2);
  EXPECT_EQ(bar.Position(), bar.Max());

  // Read again, the grid shows the new order as the station holds it.
  p.ReadKelvaneNow();
  EXPECT_EQ(p.Row(1)[1], u"10240003");
  // Row 3 holds box 2024002, shown with 7 digits like the other boxes below version 0400.
  EXPECT_EQ(p.Row(3)[1], u"2024002");
  for (int r = kFirstRow; r <= kLastRow; ++r) EXPECT_EQ(p.model->RowColour(r), RowMark::Normal) << r;
}

TEST(ConnectorsPage, TheRelayQuestionBeforeAnythingIsWritten) {
  sim::SimOptions o = SimScenario(0x430);
  o.boxes = 4;  // box 4 has version 00F0
  for (const DialogResult answer : {DialogResult::No, DialogResult::Yes}) {
    PageRig p(o);
    p.ReadKelvaneNow();
    p.model->ConList().Items(4).ConRelay = 2;  // 20A
    // The first 0x4000 bytes of ChargePoint memory as hex, so that the No answer can be shown to
    // write nothing.
    const std::string before = p.Station().ChargePoint().eeprom.ReadHex(0, 0x4000);
    // The next dialog gets the case's answer. Either way, the relay question must be the only
    // message.
    p.rig.dialogs.AnswerNext(answer);
    p.model->ProgramPage(&p.label, nullptr);
    EXPECT_EQ(p.Messages(), (std::vector<std::u16string>{std::u16string(kRelayQuestion)}));
    if (answer == DialogResult::No) {
      EXPECT_EQ(p.label.Text(), u"Programming failed!");
      EXPECT_EQ(p.Station().ChargePoint().eeprom.ReadHex(0, 0x4000), before);
    } else {
      EXPECT_EQ(p.label.Text(), u"Programming complete!");
      // With Yes the store holds 16/32A for position 4, while the list item stays at index 2, 20A.
      EXPECT_EQ(p.model->MemData().ReadString(Section(4), u"Relay32A"), u"16/32A");
      EXPECT_EQ(p.model->ConList().Items(4).ConRelay, 2) << "the item keeps its choice";
    }
  }
}

TEST(ConnectorsPage, ProgramFailures) {
  // An RF table that does not read back: programming completes, restarts,
  // and says so.
  PageRig worn;
  // 12800 is where the class C RF table area starts. Marking that byte worn keeps it from reading
  // back as written.
  worn.Station().ChargePoint().eeprom.Write(12800, 0x55);
  worn.Station().ChargePoint().wornEeprom.push_back({12800, 12800});
  worn.model->ProgramPage(&worn.label, nullptr);
  EXPECT_EQ(worn.label.Text(), u"Programming complete!");
  EXPECT_EQ(worn.Messages(), (std::vector<std::u16string>{std::u16string(kVerifyPageFailed)}));
  EXPECT_EQ(worn.Station().Counters().connectorResets, 2);

  // The table cannot be written: the ChargePoint's serial in the message.
  sim::SimOptions o = SimScenario(0x430);
  o.unplugAfter = 2;  // the version gets through, the table does not
  PageRig lost(o);
  // Serial digits are held as hex nibbles, so 0x20240128 prints as 20240128 in the message.
  lost.model->ConList().Items(0).ConSerial = 0x20240128;
  lost.model->ProgramPage(&lost.label, nullptr);
  EXPECT_EQ(lost.label.Text(), u"Programming failed!");
  ASSERT_FALSE(lost.Messages().empty());
  EXPECT_EQ(lost.Messages().back(),
            u"Could not program the configuration of connector 20240128.\r\n\r\nCheck the connection.");
}

}  // namespace
}  // namespace kelvane::connectors
