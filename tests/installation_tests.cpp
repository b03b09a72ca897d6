// The whole installation without widgets, on simulated installations in
// virtual time: Read Kelvane and Program Kelvane over every page, Open,
// Save and Default Configuration with their files, the automatic backups,
// and the comparison of an installation with a configuration file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "core/envelope.h"
#include "link_fixture.h"
#include "page_host.h"
#include "pages/configkeys/configkeysmodel.h"
#include "pages/connectors/connectorsmodel.h"
#include "pages/installation/installationmodel.h"
#include "pages/network/networkmodel.h"
#include "pages/programcards/programcardsmodel.h"
#include "pages/station/stationmodel.h"
#include "test_util.h"

namespace kelvane::installation {
namespace {

namespace fs = std::filesystem;
using platform::DialogKind;
using platform::DialogResult;
using test::SimRig;
using test::SimScenario;

// One installation with every page's model that takes part, as the window
// and the command line create them (the footer's model last).
struct Site {
  // The models are added in the order the window and the command line use, InstallationModel last.
  // SetDefaultFile points Default Configuration at the test data's default.dat, which
  // DefaultFillsEveryPage later swaps for the build's own file.
  explicit Site(const sim::SimOptions& o = SimScenario(0x430, sim::AdapterKind::LM, 1))
      : rig(o), host(rig.link, rig.dialogs) {
    station = &host.Add<station::StationModel>();
    settings = &host.Add<configkeys::ConfigKeysModel>();
    connectors = &host.Add<connectors::ConnectorsModel>();
    network = &host.Add<network::NetworkModel>();
    cards = &host.Add<programcards::ProgramCardsModel>();
    model = &host.Add<InstallationModel>();
    model->SetDefaultFile(test::DataFile("default.dat"));
  }
  // The simulated installation behind the rig's backend. Tests read its frame counters through it
  // and silence its ChargePoint to make an action fail.
  sim::Installation& Station() { return rig.backend.GetInstallation(); }
  // Runs Read Kelvane with a fresh label and returns the text the label ends with, such as
  // "Reading complete!" or "Reading failed!". Callers compare the text at once, so the action has
  // ended, in virtual time, by the time ReadKelvane returns.
  std::u16string Read() {
    TextLabel label;
    model->ReadKelvane(&label, nullptr);
    return label.Text();
  }
  // The same for Program Kelvane, which ends in "Programming complete!" or "Programming failed!".
  std::u16string Program() {
    TextLabel label;
    model->ProgramKelvane(&label, nullptr);
    return label.Text();
  }
  // The texts of the error and warning dialogs shown so far.
  std::vector<std::u16string> Problems() const {
    // Questions and other dialog kinds are skipped here, so a test that expects a question, as
    // OpenOfAnOlderFileAsksFirst does, reads rig.dialogs.Messages() itself.
    std::vector<std::u16string> out;
    for (const auto& m : rig.dialogs.Messages())
      if (m.kind == DialogKind::Error || m.kind == DialogKind::Warning) out.push_back(m.text);
    return out;
  }
  // Counts the frames the simulated station has received. Tests take differences of it, so an
  // unchanged count shows that an action sent nothing.
  long long Frames() { return Station().Counters().framesReceived; }

  // Declared before host, so it is built first: members are initialised in declaration order, and
  // the host's constructor takes the rig's link and dialogs.
  SimRig rig;
  test::TestHost host;
  station::StationModel* station;
  configkeys::ConfigKeysModel* settings;
  connectors::ConnectorsModel* connectors;
  network::NetworkModel* network;
  programcards::ProgramCardsModel* cards;
  InstallationModel* model;
};

// A file's content without its envelope's name and code: what two files
// of the same settings share.
IniStore Settings(const fs::path& file) {
  // The two keys dropped here differ between files saved under different names, so two files
  // holding the same settings compare equal only without them.
  IniStore content = IniStore::Load(file);
  content.DeleteKey(u"File", u"Name");
  content.DeleteKey(u"File", u"Code");
  return content;
}

// Changes values of a saved file and seals it again under its name.
void Edit(const fs::path& file, const std::vector<std::array<std::u16string, 3>>& changes) {
  // An ASSERT that fails here returns from Edit alone, not from the calling test, though gtest
  // still records the failure. SealAndWrite gives an empty optional when it wrote the file.
  IniStore content = IniStore::Load(file);
  for (const auto& [section, key, value] : changes) content.WriteString(section, key, value);
  ASSERT_FALSE(SealAndWrite(content, file).has_value());
}

TEST(Installation, ReadSaveProgramElsewhereReadSaveGivesTheSameSettings) {
  test::TempDir dir;
  Site a;
  ASSERT_EQ(a.Read(), u"Reading complete!");
  ASSERT_TRUE(a.model->SaveFile(dir / "a.amq", nullptr));
  // Values that differ from what the second installation holds, on every
  // page that Program Kelvane writes (a ChargeBox's wiring - phase, relay,
  // inputs - is the box's own and is not written).
  Edit(dir / "a.amq", {{u"Settings", u"LightIntensity", u"70"},
                       {u"Settings", u"PhaseCurrentMinimum", u"8.0"},
                       {u"Settings", u"UseBackend", u"0"},
                       {u"ProgramCards", u"Backoffice", u"0"},
                       {u"Network", u"apnName", u"apn.elsewhere.example"},
                       {u"Network", u"URL", u"wss://elsewhere.example/ocpp"},
                       {u"Kelvane", u"Model", u"QBX-22"}});

  // Both sites are built from the same default scenario, so b starts with a's values. The edits
  // above are what make Program Kelvane's work visible in b.amq.
  Site b;
  ASSERT_EQ(b.Read(), u"Reading complete!");
  ASSERT_EQ(b.model->OpenFile(dir / "a.amq", nullptr, nullptr), InstallationModel::Opened::Legal);
  ASSERT_EQ(b.Program(), u"Programming complete!");
  // Reading back after programming shows what the station now holds, not merely what the pages
  // were given.
  ASSERT_EQ(b.Read(), u"Reading complete!");
  ASSERT_TRUE(b.model->SaveFile(dir / "b.amq", nullptr));

  // Both files have their names stripped. The serialized text and Differences must agree that
  // nothing differs.
  const IniStore wanted = Settings(dir / "a.amq"), got = Settings(dir / "b.amq");
  EXPECT_EQ(got.Serialize(), wanted.Serialize());
  EXPECT_TRUE(Differences(got, wanted).empty());
  // No error or warning dialog came up anywhere in b's read, open, program, second read and save.
  EXPECT_TRUE(b.Problems().empty());
}

TEST(Installation, AfterOpenEveryPageMarksWhatDiffersFromTheStation) {
  test::TempDir dir;
  Site s;
  ASSERT_EQ(s.Read(), u"Reading complete!");
  ASSERT_TRUE(s.model->SaveFile(dir / "site.amq", nullptr));
  Edit(dir / "site.amq", {{u"Settings", u"LightIntensity", u"70"},
                          {u"Network", u"apnName", u"apn.elsewhere.example"},
                          {u"Kelvane", u"Model", u"QBX-22"}});
  // Box 1 (version 0123) wired to another phase in the file.
  IniStore moved = IniStore::Load(dir / "site.amq");
  // The file's Connector1 gets L3, so row 1 differs from what the station read, while row 3 keeps
  // its read values.
  moved.WriteString(u"Connector1", u"PhaseConnected", u"L3");
  ASSERT_FALSE(SealAndWrite(moved, dir / "site.amq").has_value());

  ASSERT_EQ(s.model->OpenFile(dir / "site.amq", nullptr, nullptr), InstallationModel::Opened::Legal);
  using station::StationModel;
  using network::NetworkModel;
  // The model was edited in the file, so it is no longer shown as coming from the station. The
  // identity was not edited, so it still is.
  EXPECT_FALSE(s.station->FromStation(StationModel::kModelField));
  EXPECT_TRUE(s.station->FromStation(StationModel::kIdentityField));
  // apnName was edited and URL was not, which separates a changed mark from a normal one on the
  // same page.
  EXPECT_EQ(s.network->Shown().mark[NetworkModel::kApnNameField], NetworkModel::Mark::Changed);
  EXPECT_EQ(s.network->Shown().mark[NetworkModel::kUrlField], NetworkModel::Mark::Normal);
  // Of the Settings keys only LightIntensity was edited, so the changed set holds exactly that
  // key.
  EXPECT_EQ(s.settings->Shown().changed, (std::set<std::u16string, std::less<>>{u"LightIntensity"}));
  EXPECT_EQ(s.connectors->RowColour(1), connectors::RowMark::DiffersFromRead);
  EXPECT_EQ(s.connectors->RowColour(3), connectors::RowMark::Normal);
}

// ---------------------------------------------------------------------------
// Open: files that are refused leave the pages and the station alone

TEST(Installation, OpenRefusesBadFilesAndKeepsThePages) {
  test::TempDir dir;
  Site s;
  ASSERT_EQ(s.Read(), u"Reading complete!");
  ASSERT_TRUE(s.model->SaveFile(dir / "good.amq", nullptr));
  // The saved bytes are the source of the bad copies below. They also serve, at the end, as the
  // check that opening never rewrites the file.
  const std::string good = test::ReadBytes(dir / "good.amq");
  // The same sealed bytes under another name. The test expects Illegal, since the seal was made
  // under good.amq.
  test::WriteBytes(dir / "renamed.amq", good);
  // Half the bytes, cut off in the middle of the content.
  test::WriteBytes(dir / "truncated.amq", good.substr(0, good.size() / 2));
  std::string binary(4096, '\0');
  // 131 is odd, so every run of 256 bytes holds each byte value exactly once. The content is
  // neither text nor a configuration.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 131 + 7) % 256);
  test::WriteBytes(dir / "binary.amq", binary);
  test::WriteBytes(dir / "huge.amq", "");
  // One byte over kMaxFileBytes, made with resize_file, so the file is refused for its size as the
  // message says.
  fs::resize_file(dir / "huge.amq", IniStore::kMaxFileBytes + 1);
  // A folder with a configuration file's name. missing.amq is never created.
  fs::create_directory(dir / "folder.amq");

  using O = InstallationModel::Opened;
  // Each case gives the result OpenFile must return and the one error or warning it must show.
  const struct {
    const char* file;
    O result;
    std::u16string message;
  } cases[] = {
      {"renamed.amq", O::Illegal, std::u16string(kIllegalConfigMessage)},
      {"truncated.amq", O::Illegal, std::u16string(kIllegalConfigMessage)},
      {"binary.amq", O::Illegal, std::u16string(kIllegalConfigMessage)},
      {"huge.amq", O::Unreadable,
       UnreadableFile(u"huge.amq", u"it is larger than 16 MiB; a configuration file is a few kilobytes.")},
      {"folder.amq", O::Unreadable, UnreadableFile(u"folder.amq", u"it is a folder.")},
      {"missing.amq", O::Unreadable, UnreadableFile(u"missing.amq", u"the file does not exist.")},
  };
  // Taken after the save and before any refused open, for the comparisons after the loop.
  const std::u16string model = s.station->Shown().text[station::StationModel::kModelField];
  const std::u16string apn = s.network->Shown().text[network::NetworkModel::kApnNameField];
  const long long frames = s.Frames();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Cleared each round, so Problems lists only this case's dialog.
    s.rig.dialogs.Clear();
    // An unsaved edit on the page. A refused open must keep it rather than fill the page.
    s.station->SetText(station::StationModel::kModelField, u"edited");
    EXPECT_EQ(s.model->OpenFile(dir / c.file, nullptr, nullptr), c.result);
    EXPECT_EQ(s.Problems(), std::vector<std::u16string>{c.message});
    // A refused file leaves the host without a configuration in hand.
    EXPECT_TRUE(s.host.Configuration().Empty());
    EXPECT_EQ(s.station->Shown().text[station::StationModel::kModelField], u"edited");
    EXPECT_EQ(s.network->Shown().text[network::NetworkModel::kApnNameField], apn);
    // The path text shows the short form ending in "\...". It still names the last file saved, not
    // the refused one.
    EXPECT_EQ(s.model->Path().text, u"good.amq\\...") << "the file in hand is still the one saved";
  }
  // Measured across all six cases together.
  EXPECT_EQ(s.Frames(), frames) << "opening a file talks to no station";

  s.rig.dialogs.Clear();
  // The good file restores the model field that the loop kept overwriting with "edited".
  EXPECT_EQ(s.model->OpenFile(dir / "good.amq", nullptr, nullptr), O::Legal);
  EXPECT_TRUE(s.Problems().empty());
  EXPECT_EQ(s.station->Shown().text[station::StationModel::kModelField], model);
  EXPECT_EQ(s.model->Path().text, u"good.amq\\...");
  EXPECT_EQ(test::ReadBytes(dir / "good.amq"), good) << "a sealed file is never written back";
}

TEST(Installation, OpenOfAnOlderFileAsksFirst) {
  test::TempDir dir;
  fs::copy_file(test::DataFile("legacy.amq"), dir / "legacy.amq");
  // No is tried first. Each answer runs on a fresh Site, so neither run sees the other's opened
  // file.
  for (const DialogResult answer : {DialogResult::No, DialogResult::Yes}) {
    SCOPED_TRACE(answer == DialogResult::Yes ? "Yes" : "No");
    Site s;
    const std::u16string apn = s.network->Shown().text[network::NetworkModel::kApnNameField];
    // Queues the answer for the next question the dialogs ask.
    s.rig.dialogs.AnswerNext(answer);
    const auto opened = s.model->OpenFile(dir / "legacy.amq", nullptr, nullptr);
    // Exactly one message, the question. With Yes, no error or warning follows it either.
    ASSERT_EQ(s.rig.dialogs.Messages().size(), 1u);
    EXPECT_EQ(s.rig.dialogs.Messages()[0].text, kLegacyQuestion);
    if (answer == DialogResult::No) {
      EXPECT_EQ(opened, InstallationModel::Opened::Refused);
      EXPECT_EQ(s.network->Shown().text[network::NetworkModel::kApnNameField], apn);
      // The host releases one lock on refusal, the same count a finished action leaves.
      EXPECT_EQ(s.host.locksReleased, 1) << "the refusal ends as an action does";
    } else {
      EXPECT_EQ(opened, InstallationModel::Opened::Legal);
      // The hint holds the full path while the text shows the short form.
      EXPECT_EQ(s.model->Path().hint, PathText(dir / "legacy.amq"));
    }
  }
}

// ---------------------------------------------------------------------------
// Save and Default

TEST(Installation, SaveWritesAllOrNothing) {
  test::TempDir dir;
  Site s;
  ASSERT_EQ(s.Read(), u"Reading complete!");
  test::WriteBytes(dir / "kept.amq", "the user's old file");

  // A value that fails its check: nothing is written, the edit is marked.
  s.station->SetText(station::StationModel::kModelField, u"");
  EXPECT_FALSE(s.model->SaveFile(dir / "kept.amq", nullptr));
  EXPECT_EQ(s.Problems(), std::vector<std::u16string>{std::u16string(kNotSaved)});
  // The failing field is marked invalid on the page, which shows which value stopped the save.
  EXPECT_TRUE(s.station->Shown().invalid[station::StationModel::kModelField]);
  EXPECT_EQ(test::ReadBytes(dir / "kept.amq"), "the user's old file");

  // A file that cannot be written: the old one stays whole.
  s.rig.dialogs.Clear();
  s.station->SetText(station::StationModel::kModelField, u"QBX");
  // kept.amq is a regular file, so no path beneath it can be created. The write fails without
  // touching kept.amq.
  const fs::path blocked = dir / "kept.amq" / "x.amq";
  EXPECT_FALSE(s.model->SaveFile(blocked, nullptr));
  ASSERT_EQ(s.Problems().size(), 1u);
  // The message names the file by its last component only.
  EXPECT_NE(s.Problems()[0].find(u"could not be saved as x.amq"), std::u16string::npos);
  EXPECT_EQ(test::ReadBytes(dir / "kept.amq"), "the user's old file");

  // Written: legal under its own name, only the positions in use.
  s.rig.dialogs.Clear();
  // Legal now that Model holds QBX again. The old content of kept.amq is replaced.
  EXPECT_TRUE(s.model->SaveFile(dir / "kept.amq", nullptr));
  IniStore saved = IniStore::Load(dir / "kept.amq");
  EXPECT_TRUE(TestLegality(saved, u"kept.amq", EnvelopeKind::ConfigurationFile, nullptr).legal);
  // The site has a box at position 3 and none at 4. A position not in use gets no section.
  EXPECT_TRUE(saved.SectionExists(u"Connector3"));
  EXPECT_FALSE(saved.SectionExists(u"Connector4"));
  EXPECT_TRUE(s.host.Configuration().Empty()) << "the configuration in hand is released after a save";
}

TEST(Installation, DefaultFillsEveryPage) {
  test::TempDir dir;
  Site s;
  ASSERT_EQ(s.Read(), u"Reading complete!");
  // The build's default file, not the test data's one set in Site.
  s.model->SetDefaultFile(KELVANE_DEFAULT_DAT);
  ASSERT_TRUE(s.model->Default(nullptr, nullptr));
  EXPECT_TRUE(s.Problems().empty());
  EXPECT_EQ(s.station->Shown().text[station::StationModel::kModelField], u"QBX");
  // 35.0 is the value that the tampered copy below changes.
  EXPECT_EQ(s.settings->ShownValue(u"PhaseCurrentMaximum"), u"35.0");
  EXPECT_EQ(s.settings->ShownValue(u"AmountOfConnectors"), u"8");
  EXPECT_EQ(s.cards->Shown().usage, false);
  EXPECT_EQ(s.cards->Shown().backOffice, true);
  EXPECT_EQ(s.settings->ShownValue(u"UseBackend"), u"1") << "the back-office switch and Use Backend agree";

  // The defaults save as a legal file (what kelvane-cli default-config does).
  ASSERT_TRUE(s.model->SaveFile(dir / "defaults.amq", nullptr));
  IniStore saved = IniStore::Load(dir / "defaults.amq");
  EXPECT_TRUE(TestLegality(saved, u"defaults.amq", EnvelopeKind::ConfigurationFile, nullptr).legal);
  EXPECT_EQ(saved.ReadString(u"Kelvane", u"Model"), u"QBX");

  // Missing or tampered: said, and the configuration in hand released.
  std::string tampered = test::ReadBytes(KELVANE_DEFAULT_DAT);
  // The first "35.0" becomes "32.0". The length stays the same, so only the value changes and the
  // file must be refused as illegal. find relies on the shipped file holding "35.0", as the check
  // above shows.
  tampered.replace(tampered.find("35.0"), 4, "32.0");
  test::WriteBytes(dir / "default.dat", tampered);
  const struct {
    fs::path file;
    std::u16string_view message;
  } bad[] = {{dir / "none" / "default.dat", kDefaultMissing}, {dir / "default.dat", kIllegalDefaultMessage}};
  for (const auto& b : bad) {
    s.rig.dialogs.Clear();
    s.model->SetDefaultFile(b.file);
    // For both files, Default returns false, shows its message first among the problems, and
    // releases the configuration in hand.
    EXPECT_FALSE(s.model->Default(nullptr, nullptr));
    ASSERT_FALSE(s.Problems().empty());
    EXPECT_EQ(s.Problems()[0], b.message);
    EXPECT_TRUE(s.host.Configuration().Empty());
  }
}

// ---------------------------------------------------------------------------
// Program Kelvane on a station that stops answering

TEST(Installation, AStationThatStopsAnsweringEndsProgramKelvaneAsFailed) {
  // Counted on a separate site of the same scenario that programs all the way through, to find the
  // halfway point in frames.
  long long programFrames = 0;
  {
    Site whole;
    ASSERT_EQ(whole.Read(), u"Reading complete!");
    const long long before = whole.Frames();
    ASSERT_EQ(whole.Program(), u"Programming complete!");
    programFrames = whole.Frames() - before;
  }
  Site s;
  ASSERT_EQ(s.Read(), u"Reading complete!");
  const long long start = s.Frames();
  // Halfway through, the ChargePoint falls silent.
  std::function<void()> watch = [&] {
    if (s.Frames() - start >= programFrames / 2) {
      s.Station().ChargePoint().silent = true;
      return;
    }
    s.rig.loop.Post(watch, 1);
  };
  // Posted before Program starts, so the loop runs it while Program Kelvane is under way.
  s.rig.loop.Post(watch, 1);
  // The lock count so far, from the Read above.
  const int locks = s.host.locksReleased;
  EXPECT_EQ(s.Program(), u"Programming failed!");
  const std::vector<std::u16string> problems = s.Problems();
  // At least the link's message and the final one; others may come between them.
  ASSERT_GE(problems.size(), 2u);
  EXPECT_EQ(problems.front(), std::u16string(kStationFailedMessage)) << "the link's message first";
  // rfind at position 0 returns 0 only when the text starts with "Could not program".
  EXPECT_EQ(problems.back().rfind(u"Could not program", 0), 0u) << "then what could not be programmed";
  // A failed Program Kelvane still releases exactly one lock, and no lock stays taken.
  EXPECT_EQ(s.host.locksReleased, locks + 1);
  EXPECT_EQ(s.host.locksTaken, s.host.locksReleased);
}

// ---------------------------------------------------------------------------
// Backups

TEST(Installation, EveryReadKeepsABackupAndThe50Newest) {
  test::TempDir dir;
  Site s;
  // Backups go to this folder instead of the user's data folder.
  s.host.backupFolder = dir / "backups";
  ASSERT_EQ(s.Read(), u"Reading complete!");
  // LastBackup names the backup of the last read. It is empty after a failed read, as the end of
  // this test shows.
  const fs::path first = s.model->LastBackup();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.parent_path(), dir / "backups");
  const std::u16string name = first.filename().u16string();
  EXPECT_EQ(name.rfind(u"KV-2024-000128_", 0), 0u) << "named by the ChargePoint's serial";
  IniStore content = IniStore::Load(first);
  // Checked under its own file name, as Open Configuration would check it.
  EXPECT_TRUE(TestLegality(content, name, EnvelopeKind::ConfigurationFile, nullptr).legal)
      << "Open Configuration takes it back";
  // Some history line must hold the backup's full path text.
  const auto& history = s.rig.hid.History();
  EXPECT_TRUE(std::any_of(history.begin(), history.end(),
                          [&](const std::u16string& l) { return l.find(PathText(first)) != std::u16string::npos; }))
      << "the history says where";

  // Older backups of this ChargePoint beyond 50 go; another's stay.
  std::tm old{};
  // tm_year counts from 1900. Year 120, with tm_mon 0 and tm_mday 1, dates these sixty backups,
  // one a minute, years before the read's own. Each minute gets one file for this serial and one
  // for OTHER-1.
  old.tm_year = 120;
  old.tm_mday = 1;
  for (int i = 0; i < 60; ++i) {
    old.tm_min = i;
    test::WriteBytes(dir / "backups" / fs::path(BackupFileName(u"KV-2024-000128", old)), "old");
    test::WriteBytes(dir / "backups" / fs::path(BackupFileName(u"OTHER-1", old)), "old");
  }
  // This read writes one more backup and then keeps only the newest kBackupsKept of this serial.
  ASSERT_EQ(s.Read(), u"Reading complete!");
  const std::vector<fs::path> kept = BackupsOf(dir / "backups", u"KV-2024-000128");
  EXPECT_EQ(kept.size(), kBackupsKept);
  // The newest backup, the one just written, comes last in the list BackupsOf returns.
  EXPECT_EQ(kept.back(), s.model->LastBackup());
  // With sixty old files, first and the new one, there are 62, so the 12 oldest go, all from the
  // sixty, and first stays.
  EXPECT_TRUE(std::find(kept.begin(), kept.end(), first) != kept.end());
  // OTHER-1's sixty stay, because pruning counts one serial at a time.
  EXPECT_EQ(BackupsOf(dir / "backups", u"OTHER-1").size(), 60u);

  // A read that fails keeps nothing.
  s.Station().ChargePoint().silent = true;
  EXPECT_EQ(s.Read(), u"Reading failed!");
  // A failed read clears LastBackup and writes no file, so the count stays at kBackupsKept.
  EXPECT_TRUE(s.model->LastBackup().empty());
  EXPECT_EQ(BackupsOf(dir / "backups", u"KV-2024-000128").size(), kBackupsKept);
}

// ---------------------------------------------------------------------------
// Comparing

TEST(Installation, CompareListsWhatDiffers) {
  test::TempDir dir;
  Site s;
  ASSERT_EQ(s.Read(), u"Reading complete!");
  ASSERT_TRUE(s.model->SaveFile(dir / "same.amq", nullptr));
  // A file saved from the read just done compares with no problem and no difference.
  EXPECT_FALSE(s.model->CompareWithFile(dir / "same.amq").problem);
  EXPECT_TRUE(s.model->CompareWithFile(dir / "same.amq").differences.empty());

  fs::copy_file(dir / "same.amq", dir / "other.amq");
  // Edit seals other.amq. The section removed next needs a second seal.
  Edit(dir / "other.amq", {{u"Settings", u"LightIntensity", u"70"}, {u"Connector2", u"PhaseConnected", u"L3"}});
  IniStore other = IniStore::Load(dir / "other.amq");
  // A Connector3 missing from the file compares as Available 0 there, as the third expected line
  // shows.
  other.EraseSection(u"Connector3");
  ASSERT_FALSE(SealAndWrite(other, dir / "other.amq").has_value());
  std::vector<std::u16string> lines;
  for (const Difference& d : s.model->CompareWithFile(dir / "other.amq").differences)
    lines.push_back(DifferenceLine(d));
  // In this case the differences come Settings first, then connectors by number. Each is written
  // as Section.Key with the station's value before the file's.
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Settings.LightIntensity: station=50 file=70",
                                                u"Connector2.PhaseConnected: station=L2 file=L3",
                                                u"Connector3.Available: station=1 file=0"}));

  fs::copy_file(dir / "same.amq", dir / "renamed.amq");
  // A renamed copy fails with the same illegal-configuration message that Open shows.
  EXPECT_EQ(s.model->CompareWithFile(dir / "renamed.amq").problem, std::u16string(kIllegalConfigMessage));
  fs::copy_file(test::DataFile("legacy.amq"), dir / "legacy.amq");
  // A legacy file and a missing file each give a problem rather than a list of differences.
  EXPECT_TRUE(s.model->CompareWithFile(dir / "legacy.amq").problem);
  EXPECT_TRUE(s.model->CompareWithFile(dir / "missing.amq").problem);
}

// ---------------------------------------------------------------------------
// The file's content and the backups' names

TEST(InstallationRecord, FileNames) {
  const struct {
    std::u16string in, out;
  } extensions[] = {
      {u"site", u"site.amq"},     {u"site.amq", u"site.amq"},         {u"site.AMQ", u"site.AMQ"},
      {u"site.ini", u"site.ini.amq"}, {u"dir.v2/site", u"dir.v2/site.amq"},
  };
  // .amq is added unless the name already ends in .amq, in any letter case. Another extension such
  // as .ini stays and gets .amq after it, and a dot in a folder name does not count.
  for (const auto& e : extensions) EXPECT_EQ(WithConfigExtension(e.in), e.out);

  // tm_year counts from 1900 and tm_mon from zero, so 126 and 2 appear in the name as 2026 and 03.
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  // The slash and the space in the serial become dashes. Then come an underscore, the date and
  // time as digits, and .amq.
  EXPECT_EQ(BackupFileName(u"KV-2024/01 a", t), u"KV-2024-01-a_20260307-090503.amq");
  // An empty serial is written as unknown, and the third argument 2 adds _02 before the extension.
  EXPECT_EQ(BackupFileName(u"", t, 2), u"unknown_20260307-090503_02.amq");
}

TEST(InstallationRecord, ConnectorSectionsOnlyForBoxesInUse) {
  IniStore store;
  // Writes one box's section into store under the key RFCommunicatie. The file uses
  // RFCommunication with its own value, as checked below.
  auto box = [&](int n, const char16_t* serial, const char16_t* version, bool available) {
    store.WriteString(ConnectorSection(n), u"Serial", serial);
    store.WriteString(ConnectorSection(n), u"Version", version);
    store.WriteBool(ConnectorSection(n), u"Available", available);
    store.WriteString(ConnectorSection(n), u"RFCommunicatie", u"ORSA");
  };
  box(1, u"2024001", u"03FF", true);
  box(2, u"2024002", u"0400", true);
  box(3, u"0000000", u"0400", true);   // emptied by a later read: a stale "Available"
  box(4, u"2024004", u"0400", false);  // removed
  IniStore file;
  // Copies from store into file only the sections of boxes in use.
  WriteConnectorSections(store, file);
  EXPECT_TRUE(file.SectionExists(u"Connector1"));
  // Box 1's version 03FF comes before 0400, so it gets no RF key.
  EXPECT_FALSE(file.ValueExists(u"Connector1", u"RFCommunication")) << "no RF partner before version 0400";
  // The store's ORSA comes out as 1 in the file.
  EXPECT_EQ(file.ReadString(u"Connector2", u"RFCommunication"), u"1");
  EXPECT_EQ(file.ReadString(u"Connector2", u"PulsenkWh"), u"1000") << "a missing key takes its default";
  // Box 3 with its all-zero serial and box 4, not available, get no section.
  EXPECT_FALSE(file.SectionExists(u"Connector3"));
  EXPECT_FALSE(file.SectionExists(u"Connector4"));
}

}  // namespace
}  // namespace kelvane::installation
