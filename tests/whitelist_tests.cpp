// The whitelist panel's model on the simulated installation, in virtual
// time: Read, Program and Clear for each class, their questions, labels
// and bars, what they refuse before anything is sent, what ends them as
// failed, sorting by the header, and card list files.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "core/conversie.h"
#include "core/inistore.h"
#include "core/settingsfile.h"
#include "link_fixture.h"
#include "pages/whitelist/whitelistmodel.h"
#include "sim/whitelistcontent.h"
#include "test_util.h"

namespace kelvane::whitelist {
namespace {

using platform::DialogKind;
using platform::DialogResult;
namespace fs = std::filesystem;

// A label that lets a test act when a text is shown.
class HookLabel : public TextLabel {
 public:
  std::function<void(std::u16string_view)> onShow;
  // The base label shows the text before the hook runs, so a hook that reads the label sees the
  // new text. With no onShow set, the label behaves as a plain TextLabel.
  void Show(std::u16string_view text) override {
    TextLabel::Show(text);
    if (onShow) onShow(text);
  }
};

// A bar that lets a test act once it reaches a position.
class TripBar : public platform::CountingProgressBar {
 public:
  // The position at which trip fires. With the default -1 and an empty trip, the bar is a plain
  // counting bar.
  int tripAt = -1;
  std::function<void()> trip;
  void SetPosition(int position) override {
    CountingProgressBar::SetPosition(position);
    // std::exchange empties trip before calling it. The hook therefore fires at most once, and a
    // SetPosition made from inside the hook cannot fire it again.
    if (trip && Position() == tripAt) std::exchange(trip, nullptr)();
  }
};

// What the model needs of the program: the link on the simulated
// installation, scripted dialogs, the settings file in a folder of the
// test's own (Import and Export remember their folder).
class Host : public ActionHost {
 public:
  // The settings file lives in the test's own folder, so the folder that Import and Export
  // remember is written there. The rig is held by reference and must outlive the host.
  Host(test::SimRig& rig, const fs::path& dir) : rig_(rig), settings_(dir) {}
  TComKelvane& StationLink() override { return rig_.link; }
  platform::Dialogs& Dialogs() override { return rig_.dialogs; }
  // Both do nothing: the tests call the model directly and have no window whose buttons would need
  // locking or resetting.
  void ResetAll() override {}
  void StopAction() override {}
  SettingsFile& Settings() override { return settings_; }
  IniStore& Configuration() override { return configuration_; }
  // Returns the public list, which Station fills with its single model once that model exists.
  const std::vector<PageModel*>& Models() const override { return models; }

  std::vector<PageModel*> models;

 private:
  test::SimRig& rig_;
  SettingsFile settings_;
  IniStore configuration_;
};

// The model on a simulated installation of this firmware.
struct Station {
  explicit Station(int fw, sim::AdapterKind adapter = sim::AdapterKind::LM)
      : rig(test::SimScenario(fw, adapter, 1)), host(rig, dir.path()), model(host) {
    // Filled only after construction, because the model itself takes the host in its constructor.
    host.models = {&model};
  }

  sim::Installation& Inst() { return rig.backend.GetInstallation(); }
  sim::Unit& ChargePoint() { return Inst().ChargePoint(); }
  // Gives the area as hex text, two characters per byte. The comparisons below rely on that: 16000
  // erased bytes read as 32000 'F's.
  std::string Eeprom(const Area& a) { return ChargePoint().eeprom.ReadHex(a.address, a.length); }
  const WhitelistAreas& Areas() { return AreasFor(ChargePoint().firmware); }
  // Frames the installation has received. Tests compare this count before and after an action to
  // prove that nothing was sent.
  long long Frames() { return Inst().Counters().framesReceived; }
  // Only the texts of the dialogs shown, in the order they appeared.
  std::vector<std::u16string> Messages() {
    std::vector<std::u16string> m;
    for (const auto& s : rig.dialogs.Messages()) m.push_back(s.text);
    return m;
  }

  void Read() { model.ReadList(&label, &bar); }
  void Program(DialogResult answer) {
    // The answer is queued before the call, because the model asks its question while the call
    // runs.
    rig.dialogs.AnswerNext(answer);
    model.ProgramList(&label, &bar);
  }
  void Clear(DialogResult answer) {
    rig.dialogs.AnswerNext(answer);
    model.ClearList(&label, &bar);
  }
  std::vector<Card> Cards() { return model.Cards(); }

  // Declared first of the members, since the constructor's initializers depend on dir and rig.
  test::TempDir dir;
  test::SimRig rig;
  Host host;
  WhitelistModel model;
  // The label and bar handed to every action, so that tests can hook them.
  HookLabel label;
  TripBar bar;
};

// Builds n distinct, deterministic cards with ids CARD1000 upward. Every third card's group id
// equals its card id; the others get G0 to G6. The pause is i*7 mod 65536, and every eleventh card
// has no limitation. For example, i = 5 gives CARD1005, expiry 2030-06-06 05:05:54, group G5,
// pause 35 and current 65.
std::vector<Card> ManyCards(int n) {
  std::vector<Card> cards;
  for (int i = 0; i < n; ++i) {
    const std::string id = "CARD" + std::to_string(1000 + i);
    cards.push_back({FromUtf8(id), {2025 + i % 30, i % 12 + 1, i % 28 + 1, i % 24, i % 60, 59 - i % 60},
                     i % 3 == 0 ? FromUtf8(id) : u"G" + FromUtf8(std::to_string(i % 7)), i * 7 % 65536,
                     i % 11 == 0 ? kNoLimitation : 60 + i});
  }
  return cards;
}

// The cards in the order Program writes them, as Read gives them back.
std::vector<Card> InWriteOrder(const std::vector<Card>& cards, std::uint32_t last) {
  std::vector<Card> out;
  // WriteOrder yields 1-based row numbers, hence row - 1. As the Program test states, with last 11
  // and 40 cards that is 12..40 and then 1..11.
  for (const int row : WriteOrder(static_cast<int>(cards.size()), last)) {
    Card c = cards[static_cast<std::size_t>(row - 1)];
    // Read returns a missing group id as the card id, so the expected card is given the same
    // value.
    if (c.groupId.empty()) c.groupId = c.cardId;
    out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Read

TEST(WhitelistRead, TheStationsCardsForEachClass) {
  // The simulator seeds each firmware's station with sim::WhitelistCards(fw) cards.
  for (const int fw : {0x46, 0x80, 0x130, 0x430}) {
    SCOPED_TRACE(fw);
    Station s(fw);
    s.Read();
    EXPECT_EQ(s.label.Text(), u"Reading complete!");
    EXPECT_TRUE(s.Messages().empty());
    const std::vector<Row>& rows = s.model.Rows();
    ASSERT_EQ(static_cast<int>(rows.size()), sim::WhitelistCards(fw));
    // Rows are numbered 1..n in the order they were read.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].index, static_cast<int>(i) + 1);
    // The seeded list: card 0 first, its group STAFF, 16.0 A, no pause;
    // card 4 without group id, card 6 without limitation, card 9 with an
    // expiry that is no date.
    EXPECT_EQ(rows[0].card, (Card{u"0451C7A4F79B97", {2025, 1, 1, 0, 0, 0}, u"STAFF", 0, 160}));
    EXPECT_EQ(rows[3].card.groupId, u"FLEET-SOUTH-DEPOT-042");
    EXPECT_EQ(rows[4].card.groupId, rows[4].card.cardId);
    EXPECT_EQ(rows[6].card.current, kNoLimitation);
    EXPECT_EQ(rows[9].card.expiry, kExpiryFallback);
    EXPECT_EQ(s.model.ListVersion(), 0x17u);
    // Slot 11 holds row 11: slot 7 is free.
    EXPECT_EQ(s.model.LastEntry(), 11u);
    EXPECT_EQ(s.bar.Position(), s.bar.Max()) << "the bar ends full";
  }
}

TEST(WhitelistRead, ASilentStationOrAFailedHeaderKeepsTheTable) {
  Station s(0x430);
  s.model.SetCards(ManyCards(3));
  // A silent charge point answers no frame, so the read fails at its first request.
  s.ChargePoint().silent = true;
  s.Read();
  EXPECT_EQ(s.label.Text(), u"Reading failed!");
  EXPECT_EQ(s.Messages().size(), 1u) << "the link's message alone";
  // The table set before the read is still in place.
  EXPECT_EQ(s.Cards(), ManyCards(3));
}

TEST(WhitelistRead, AFailedEntryReadFailsAndKeepsTheTable) {
  // The entries are not read: an empty table would pass for an empty list.
  Station s(0x430);
  s.model.SetCards(ManyCards(3));
  // After the version, the step, the header frame and its step.
  s.bar.tripAt = 3;
  // Silences the station once the bar reaches the trip position, so the first entry request gets
  // no answer.
  s.bar.trip = [&] { s.ChargePoint().silent = true; };
  s.Read();
  EXPECT_EQ(s.label.Text(), u"Reading failed!");
  ASSERT_EQ(s.Messages().size(), 1u);
  EXPECT_EQ(s.Messages()[0], kStationFailedMessage);
  EXPECT_EQ(s.Cards(), ManyCards(3));
  EXPECT_EQ(s.model.ListVersion(), 0u) << "nothing of this read is kept";
}

// ---------------------------------------------------------------------------
// Program

TEST(WhitelistProgram, ReadsBackInTheOrderOfTheWriteRule) {
  // Pairs each firmware with an adapter kind, so both adapters are covered, and 0x430 is run over
  // each.
  const struct {
    int fw;
    sim::AdapterKind adapter;
  } cases[] = {{0x46, sim::AdapterKind::LM},       {0x80, sim::AdapterKind::Standard},
               {0x130, sim::AdapterKind::LM},      {0x101, sim::AdapterKind::Standard},
               {0x430, sim::AdapterKind::LM},      {0x430, sim::AdapterKind::Standard}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fw);
    Station s(c.fw, c.adapter);
    s.Read();
    const std::vector<Card> read = s.Cards();
    // A last entry of 11 makes Program start writing at row 12.
    ASSERT_EQ(s.model.LastEntry(), 11u);
    s.model.HeaderClick(kCardIdColumn, -1);  // shown sorted; written in index order all the same
    s.Program(DialogResult::Yes);
    EXPECT_EQ(s.label.Text(), u"Programming complete!");
    // Exactly one dialog appeared, the program question; no error followed it.
    EXPECT_TRUE(s.Messages() == std::vector<std::u16string>{std::u16string(kProgramQuestion)});
    // Rows 12 .. n, then 1 .. 11; the header names row 11 less one, and
    // keeps the list version.
    EXPECT_EQ(s.Eeprom(s.Areas().header), "170000000A00" + std::string("0000"));
    Station back(c.fw);
    // A fresh station reads a copy of the written EEPROM, so the check sees only what was
    // programmed and not the model's own table.
    back.ChargePoint().eeprom = s.ChargePoint().eeprom;
    back.Read();
    EXPECT_EQ(back.Cards(), InWriteOrder(read, 11));
    EXPECT_EQ(s.Inst().Counters().resets, 1) << "the installation restarts";
    EXPECT_EQ(s.Inst().Counters().connectorResets, 2);
    // The table is sorted again as it was shown.
    std::vector<Row> shown = s.model.Rows();
    // Sorting a copy by the same column gives the order that was shown before programming.
    SortRows(shown, kCardIdColumn);
    EXPECT_EQ(s.model.Rows(), shown);
  }
}

TEST(WhitelistProgram, AFullAreaProgramsAndOneMoreIsRefused) {
  for (const int fw : {0x130, 0x430}) {
    SCOPED_TRACE(fw);
    // The 250-card limit is checked over the Standard adapter for both of these firmwares.
    Station s(fw, sim::AdapterKind::Standard);
    s.model.SetCards(ManyCards(250));
    s.Program(DialogResult::Yes);
    EXPECT_EQ(s.label.Text(), u"Programming complete!");
    s.Read();
    // The model has read nothing, so the expected order is taken with last entry 0.
    EXPECT_EQ(s.Cards(), InWriteOrder(ManyCards(250), 0));
  }
  Station s(0x430);
  s.model.SetCards(ManyCards(251));
  // With 251 cards the refusal comes before the question and before any frame.
  s.Program(DialogResult::Yes);
  EXPECT_EQ(s.label.Text(), u"Programming failed!");
  EXPECT_EQ(s.Messages(), (std::vector<std::u16string>{
                              u"Row 251: a white list holds at most 250 cards; the table has 251.\r\n\r\nCorrect the "
                              u"card list, import it and program again."}))
      << "refused before the question";
  EXPECT_EQ(s.Frames(), 0) << "nothing is sent";
}

TEST(WhitelistProgram, ClassAHoldsAHundredCards) {
  Station s(0x80);
  // A snapshot of the entries area, to prove below that no entry was written.
  const std::string before = s.Eeprom(s.Areas().entries);
  s.model.SetCards(ManyCards(101));
  s.Program(DialogResult::Yes);
  EXPECT_EQ(s.label.Text(), u"Programming failed!");
  ASSERT_EQ(s.Messages().size(), 2u);
  // Unlike the 251-card case, this refusal follows one frame, the version read, and the limit is
  // this class's 100.
  EXPECT_EQ(s.Messages()[1],
            u"Row 101: the white list of this ChargePoint holds at most 100 cards; the table has 101.\r\n\r\nCorrect "
            u"the card list, import it and program again.");
  EXPECT_EQ(s.Frames(), 1) << "the version alone";
  EXPECT_EQ(s.Eeprom(s.Areas().entries), before);

  Station full(0x80);
  // Exactly 100 cards fit, and they read back in write order.
  full.model.SetCards(ManyCards(100));
  full.Program(DialogResult::Yes);
  EXPECT_EQ(full.label.Text(), u"Programming complete!");
  full.Read();
  EXPECT_EQ(full.Cards(), InWriteOrder(ManyCards(100), 0));
}

TEST(WhitelistProgram, ACardThatDoesNotFitIsNamedAndNothingIsSent) {
  // An entry whose length byte reaches past its field reads as a long id.
  Station s(0x430);
  // Writes 30 into byte 64 of the entries area, the length byte of the entry that reads as row 2.
  // That value exceeds the 21 characters a card id may hold, so Program names row 2.
  s.ChargePoint().eeprom.Write(static_cast<std::uint32_t>(s.Areas().entries.address + 64), 30);
  s.Read();
  // Counted after the read, so the comparison shows that Program itself sent nothing.
  const long long frames = s.Frames();
  s.Program(DialogResult::Yes);
  EXPECT_EQ(s.label.Text(), u"Programming failed!");
  ASSERT_EQ(s.Messages().size(), 1u) << "no question";
  EXPECT_EQ(s.Messages()[0],
            u"Row 2: Card Id is 30 characters long; the station keeps at most 21.\r\n\r\nCorrect the card list, "
            u"import it and program again.");
  EXPECT_EQ(s.Frames(), frames);
}

TEST(WhitelistProgram, NoMeansNothingIsSentAndTheLabelStays) {
  Station s(0x430);
  s.Read();
  const long long frames = s.Frames();
  s.Program(DialogResult::No);
  // Answering No leaves the read's own result text in place.
  EXPECT_EQ(s.label.Text(), u"Reading complete!");
  EXPECT_EQ(s.Frames(), frames);
}

TEST(WhitelistProgram, AnEmptyTableClearsTheList) {
  Station s(0x430);
  s.Read();
  // An empty table makes Program clear the list instead of writing entries.
  s.model.SetCards({});
  s.Program(DialogResult::Yes);
  EXPECT_EQ(s.label.Text(), u"Clearing complete.");
  EXPECT_EQ(s.Eeprom(s.Areas().header), "1700000000000000") << "the version as read, no last entry";
  // All 16000 entry bytes are 0xFF afterwards.
  EXPECT_EQ(s.Eeprom(s.Areas().entries), std::string(2 * 16000, 'F'));
  EXPECT_EQ(s.bar.Position(), s.bar.Max());
  EXPECT_EQ(s.Inst().Counters().resets, 0) << "no restart";
}

TEST(WhitelistProgram, AFailedEntryWriteFailsWithTheLinksMessage) {
  // The described flow ignores this write and says "Programming complete!".
  Station s(0x430);
  s.Read();
  s.label.onShow = [&](std::u16string_view t) {
    // Silences the station once the program part starts, after the clear has succeeded, so the
    // entry writes go unanswered.
    if (t == kProgramTexts.running) s.ChargePoint().silent = true;
  };
  s.Program(DialogResult::Yes);
  EXPECT_EQ(s.label.Text(), u"Programming failed!");
  EXPECT_EQ(s.Messages(), (std::vector<std::u16string>{std::u16string(kProgramQuestion),
                                                       std::u16string(kStationFailedMessage)}));
  EXPECT_EQ(s.Eeprom(s.Areas().header), "1700000000000000") << "the cleared header, not a last entry";
}

TEST(WhitelistProgram, FailuresOfTheClearPart) {
  // A silent station, and a station that stops answering after the clear's
  // header: both end as failed.
  Station silent(0x430);
  // Silent from the start, so the clear part's first request already fails.
  silent.ChargePoint().silent = true;
  silent.Program(DialogResult::Yes);
  EXPECT_EQ(silent.label.Text(), u"Programming failed!");

  Station s(0x130);
  s.label.onShow = [&](std::u16string_view t) {
    if (t == kClearTexts.running) s.ChargePoint().silent = true;
  };
  s.Program(DialogResult::Yes);
  EXPECT_EQ(s.label.Text(), u"Programming failed!");
}

// ---------------------------------------------------------------------------
// Clear

TEST(WhitelistClear, AsksThenErasesAndRestarts) {
  for (const int fw : {0x46, 0x80, 0x101, 0x130, 0x430}) {
    SCOPED_TRACE(fw);
    Station s(fw);
    const WhitelistAreas& a = s.Areas();
    s.Clear(DialogResult::Yes);
    EXPECT_EQ(s.label.Text(), u"Clearing complete.");
    EXPECT_EQ(s.Messages(), std::vector<std::u16string>{std::u16string(kClearQuestion)});
    // The version is erased to FFFFFFFF, which ListVersion reports below.
    EXPECT_EQ(s.Eeprom(a.header), "FFFFFFFF00000000");
    // Reads eraseLength + 1 bytes from the start of the entries and expects each of them to be
    // 0xFF.
    EXPECT_EQ(s.ChargePoint().eeprom.ReadHex(static_cast<std::uint32_t>(a.entries.address),
                                             static_cast<std::uint32_t>(a.eraseLength + 1)),
              std::string(2 * (a.eraseLength + 1), 'F'));
    EXPECT_EQ(s.model.ListVersion(), 0xFFFFFFFFu);
    EXPECT_EQ(s.Inst().Counters().resets, 1);
    EXPECT_EQ(s.bar.Position(), s.bar.Max());
    s.Read();
    // A read after the clear finds no entries.
    EXPECT_TRUE(s.model.Rows().empty());
  }
}

TEST(WhitelistClear, NoOrASilentStationFails) {
  Station s(0x430);
  const std::string header = s.Eeprom(s.Areas().header);
  // Unlike Program, answering No here ends Clear as failed. It does so after the version frame
  // alone, and the header is left untouched.
  s.Clear(DialogResult::No);
  EXPECT_EQ(s.label.Text(), u"Clearing failed.");
  EXPECT_EQ(s.Frames(), 1) << "the version alone";
  EXPECT_EQ(s.Eeprom(s.Areas().header), header);

  Station silent(0x430);
  silent.ChargePoint().silent = true;
  silent.Clear(DialogResult::Yes);
  EXPECT_EQ(silent.label.Text(), u"Clearing failed.");
  // The failure comes before the question, so the link's message is the only dialog.
  EXPECT_EQ(silent.Messages().size(), 1u) << "the link's message, no question";
}

// ---------------------------------------------------------------------------
// Sorting by the header

TEST(WhitelistSort, HeaderClicksKeepTheSelectedCardAndTheHistory) {
  Station s(0x430);
  s.Read();
  const int index = s.model.Rows()[6].index;  // card 6: no limitation
  // The selected row, 6, is passed in; HeaderClick returns where that same card now sits.
  const int row = s.model.HeaderClick(kCurrentColumn, 6);
  EXPECT_EQ(s.model.Rows()[static_cast<std::size_t>(row)].index, index);
  EXPECT_EQ(s.model.Rows().back().card.current, kNoLimitation) << "no limitation sorts last";
  // With no selection (-1), the click returns -1.
  EXPECT_EQ(s.model.HeaderClick(kPauseColumn, -1), -1);
  // A click on an unknown column returns -1 and, as the next check shows, is not recorded.
  EXPECT_EQ(s.model.HeaderClick(9, 0), -1) << "no such column";
  // The history holds five columns, newest last, padded with zeros at the front.
  EXPECT_EQ(s.model.Sorts(), (SortHistory{0, 0, 0, kCurrentColumn, kPauseColumn}));
  for (int i = 0; i < 4; ++i) s.model.HeaderClick(kGroupIdColumn, -1);
  // The four group-id clicks push the older entries out, leaving only the pause column ahead of
  // them.
  EXPECT_EQ(s.model.Sorts(), (SortHistory{kPauseColumn, 3, 3, 3, 3}));
  s.Read();
  EXPECT_EQ(s.model.Sorts(), SortHistory{}) << "a read starts the history anew";
}

TEST(WhitelistSort, TheHeaderWaitsWhileAnActionRuns) {
  // The header is no button under the action lock: a click while Program
  // waits for the station must not reorder the rows it writes.
  Station s(0x430);
  s.Read();
  const std::vector<Card> read = s.Cards();
  int answered = 0;
  s.label.onShow = [&](std::u16string_view t) {
    // Clicks while the clear part runs, and keeps the return value; -1 means the click was
    // refused.
    if (t == kClearTexts.running) answered = s.model.HeaderClick(kCardIdColumn, 0);
  };
  s.Program(DialogResult::Yes);
  EXPECT_EQ(answered, -1);
  // The refused click left no trace in the history.
  EXPECT_EQ(s.model.Sorts(), SortHistory{});
  s.Read();
  // The cards were written in read order, unaffected by the click.
  EXPECT_EQ(s.Cards(), InWriteOrder(read, 11));
}

// ---------------------------------------------------------------------------
// Card list files

TEST(WhitelistFiles, ExportThenImportGivesTheSameTable) {
  // The file's folder is separate from the station's own folder, which holds the settings.
  test::TempDir dir;
  Station s(0x430);
  s.Read();
  // Sorted by expiry first, so the file must follow the shown order rather than the read order.
  s.model.HeaderClick(kExpiryColumn, -1);
  const std::vector<Card> shown = s.Cards();
  s.rig.dialogs.ChooseNextFile((dir / "cards.csv").u16string());
  s.model.Export(&s.label);
  // The seeded list of this firmware holds 40 cards.
  EXPECT_EQ(s.label.Text(), u"40 cards exported to cards.csv.");
  EXPECT_EQ(test::ReadBytes(dir / "cards.csv"), CardsToCsv(shown));
  ASSERT_EQ(s.rig.dialogs.FileRequests().size(), 1u);
  EXPECT_EQ(s.rig.dialogs.FileRequests()[0].title, u"Export card list");
  // The export's file dialog asks for confirmation before overwriting a file.
  EXPECT_TRUE(s.rig.dialogs.FileRequests()[0].confirmOverwrite);
  EXPECT_EQ(s.host.Settings().get_path(kCardListDir), dir.path().u16string()) << "the folder is remembered";

  // A station of another firmware imports the same file, so the check does not depend on the
  // firmware.
  Station other(0x130);
  other.rig.dialogs.ChooseNextFile((dir / "cards.csv").u16string());
  other.model.Import(&other.label);
  EXPECT_EQ(other.label.Text(), u"40 cards imported from cards.csv.");
  EXPECT_EQ(other.Cards(), shown);
  // Import numbers the rows afresh, from 1 to 40.
  EXPECT_EQ(other.model.Rows().back().index, 40) << "numbered in the file's order";
  EXPECT_TRUE(other.Messages().empty());
}

TEST(WhitelistFiles, ABadFileChangesNothingAndNamesItsLines) {
  test::TempDir dir;
  Station s(0x430);
  s.model.SetCards(ManyCards(2));
  std::string bad(kCsvHeader);
  bad += "\nOK,2025-01-01T00:00:00,,0,16.0\n";
  for (int i = 0; i < 22; ++i) bad += "X,2025-01-01T00:00:00,,70000,16.0\n";
  test::WriteBytes(dir / "bad.csv", bad);
  s.rig.dialogs.ChooseNextFile((dir / "bad.csv").u16string());
  s.model.Import(&s.label);
  // Any bad line rejects the whole file, so the table set before the import remains.
  EXPECT_EQ(s.Cards(), ManyCards(2));
  ASSERT_EQ(s.Messages().size(), 1u);
  const std::u16string text = s.Messages()[0];
  EXPECT_EQ(text.rfind(u"The card list \"bad.csv\" was not imported; the table is unchanged.\r\n\r\nline 3: pause_s "
                      u"must lie between 0 and 65535 seconds\r\nline 4: ",
                      0),
            0u);
  EXPECT_NE(text.find(u"\r\nline 22: "), std::u16string::npos);
  EXPECT_EQ(text.find(u"\r\nline 23: "), std::u16string::npos) << "twenty lines are named";
  EXPECT_NE(text.find(u"\r\nand 2 more lines\r\n\r\nCorrect the card list and import it again."), std::u16string::npos);

  // Empties the recorded dialogs, so the next check sees only the second import's message.
  s.rig.dialogs.Clear();
  s.rig.dialogs.ChooseNextFile((dir / "missing.csv").u16string());
  s.model.Import(&s.label);
  // This message names the full path, while the bad-file message above named only the file name.
  EXPECT_EQ(s.Messages(), std::vector<std::u16string>{u"The card list \"" + (dir / "missing.csv").u16string() +
                                                      u"\" does not exist.\r\n\r\nChoose another file and retry."});
  EXPECT_EQ(s.Cards(), ManyCards(2));
}

TEST(WhitelistFiles, AFailedExportIsSaid) {
  test::TempDir dir;
  Station s(0x430);
  s.model.SetCards(ManyCards(2));
  // The label is shown first, so that the check below can prove a failed Export hides it.
  s.label.Show(u"Reading complete!");
  s.rig.dialogs.ChooseNextFile((dir / "no-such-folder" / "a.csv").u16string());
  s.model.Export(&s.label);
  ASSERT_EQ(s.Messages().size(), 1u);
  const std::u16string target = (dir / "no-such-folder" / "a.csv").u16string();
  EXPECT_EQ(s.Messages()[0].rfind(u"The card list could not be saved to " + target + u".\r\n", 0), 0u);
  EXPECT_FALSE(s.label.Visible());
  // Export does not create the missing folder.
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

}  // namespace
}  // namespace kelvane::whitelist
