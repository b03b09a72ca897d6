// The Network page's model on the simulated installation, without widgets:
// presets and their file, the list buttons, Default, change marking,
// validation, the page's Program, configuration files, and its part in
// Read and Program Kelvane.
#include <gtest/gtest.h>

#include "core/conversie.h"
#include "core/settingsfile.h"
#include "link_fixture.h"
#include "pages/flow/stationactions.h"
#include "pages/network/networkmodel.h"
#include "test_util.h"

namespace kelvane {
namespace {

using namespace network;
using platform::DialogKind;
using platform::DialogResult;
namespace fs = std::filesystem;
using M = NetworkModel;

// What the model needs of the program: the link on the simulated
// installation, scripted dialogs, the settings in a folder of the test's.
class TestHost : public ActionHost {
 public:
  // Settings live in the test's folder; the configuration store is a separate, initially empty
  // IniStore.
  TestHost(test::SimRig& rig, const fs::path& dir) : rig_(rig), settings_(dir) {}
  TComKelvane& StationLink() override { return rig_.link; }
  platform::Dialogs& Dialogs() override { return rig_.dialogs; }
  void ResetAll() override {}
  void StopAction() override {}
  // Counted so a test can check that each button also hides the main window's label.
  void HideMainInfoLabel() override { ++mainLabelHidden; }
  SettingsFile& Settings() override { return settings_; }
  IniStore& Configuration() override { return configuration_; }
  // The Page puts only its one network model here, so ReadKelvane and ProgramKelvane act on that
  // page alone.
  const std::vector<PageModel*>& Models() const override { return models; }

  std::vector<PageModel*> models;
  int mainLabelHidden = 0;

 private:
  test::SimRig& rig_;
  SettingsFile settings_;
  IniStore configuration_;
};

// The model on a station of this firmware, its preset file in a folder of
// its own holding these bytes (none: no file).
struct Page {
  explicit Page(int fw = 0x430, std::optional<std::string> presetFile = std::nullopt)
      : Page(test::SimScenario(fw), std::move(presetFile)) {}
  // Members are built in declaration order, so dir exists before rig and host need its path. label
  // is used only in the body, after every member is built.
  Page(const sim::SimOptions& o, std::optional<std::string> presetFile)
      : rig(o), host(rig, dir.path()), model(host) {
    host.models = {&model};
    // The settings point at network.dat before the bytes are written and loaded, so
    // LoadNetworkFile reads this folder's file.
    host.Settings().set_path(kNetworkFileSection, File().u16string());
    host.Settings().set_name(kNetworkFileSection, File().u16string());
    // With no bytes given no file is written, and the load below then meets a missing file.
    if (presetFile) test::WriteBytes(File(), *presetFile);
    model.LoadNetworkFile(&label);
  }
  fs::path File() const { return dir / "network.dat"; }
  sim::Installation& Station() { return rig.backend.GetInstallation(); }
  const M::View& V() const { return model.Shown(); }
  std::vector<std::u16string> Texts() const { return {std::begin(V().text), std::end(V().text)}; }
  // Runs the whole Read action through the host, with a throwaway label and progress bar.
  void ReadKelvaneNow() {
    TextLabel main;
    platform::CountingProgressBar bar;
    ReadKelvane(host, &main, &bar);
  }
  // Texts of every dialog shown so far, oldest first.
  std::vector<std::u16string> Questions() const {
    std::vector<std::u16string> q;
    for (const auto& m : rig.dialogs.Messages()) q.push_back(m.text);
    return q;
  }
  // True when any line of the transport's history contains the text.
  bool InHistory(std::u16string_view text) {
    for (const auto& line : rig.link.Transport().History())
      if (line.find(text) != std::u16string::npos) return true;
    return false;
  }
  // User and password are left as they are. Item 3 stores as "1.6 JSON", as the valid case of
  // InvalidFieldsAreRefusedWithThePagesMessage shows.
  void Fill(std::u16string name, std::u16string apn, std::u16string url, int ocpp = 3) {
    model.SetText(M::kNameField, std::move(name));
    model.SetText(M::kApnNameField, std::move(apn));
    model.SetText(M::kPortField, u"80");
    model.SetText(M::kUrlField, std::move(url));
    model.SelectOcpp(ocpp);
  }

  test::TempDir dir;
  test::SimRig rig;
  TestHost host;
  M model;
  TextLabel label;
};

std::string PresetFile(std::vector<std::u16string> records) { return PresetFileBytes(std::move(records)); }

// Harbour has the same configuration the 0x430 simulated station starts with. Depot has both ticks
// set, port 8080, OCPP 1.5 SOAP and a quoted URL with a comma.
const std::u16string kHarbour = u"Harbour,m2m.operator.example,,0,,0,80,1.6 JSON,wss://cs.backoffice.example:8443/ocpp/KV-2024-000128";
const std::u16string kDepot = u"depot,apn.example,user,1,secret,1,8080,1.5 SOAP,\"http://cs.example/a,b\"";

// ---------------------------------------------------------------------------
// Presets

TEST(NetworkModel, PresetListSortedThenAddANetwork) {
  // depot is listed before Harbour. In plain byte order 'd' (0x64) would sort after 'H' (0x48), so
  // the sort ignores case. "add a network" always comes last.
  Page p(0x430, PresetFile({kHarbour, kDepot}));
  EXPECT_EQ(p.V().networks, (std::vector<std::u16string>{u"depot", u"Harbour", u"add a network"}));
  EXPECT_EQ(p.V().network, -1) << "nothing selected: the list reads \"select a network\"";
  EXPECT_TRUE(p.V().removeEnabled);

  // Item 1 is 1.5 SOAP, depot's version; depot's ticks of 1 make the user and password adjustable.
  p.model.SelectNetwork(0);
  EXPECT_EQ(p.Texts(), (std::vector<std::u16string>{u"depot", u"apn.example", u"user", u"secret", u"8080",
                                                    u"http://cs.example/a,b"}));
  EXPECT_TRUE(p.V().adjustable[M::kUserTick]);
  EXPECT_TRUE(p.V().adjustable[M::kPassTick]);
  EXPECT_EQ(p.V().ocpp, 1);

  p.model.SelectNetwork(2);  // "add a network": the empty record
  EXPECT_EQ(p.Texts(), std::vector<std::u16string>(6));
  EXPECT_FALSE(p.V().adjustable[M::kUserTick]);
  EXPECT_EQ(p.V().ocpp, 0) << "a version not in the list selects the first";
}

TEST(NetworkModel, EmptyOrDamagedFileStartsAnEmptyList) {
  Page none;
  EXPECT_TRUE(fs::exists(none.File())) << "a missing file is created empty";
  EXPECT_EQ(none.V().networks, std::vector<std::u16string>{u"add a network"});
  EXPECT_FALSE(none.V().removeEnabled);
  EXPECT_FALSE(none.label.Visible());

  std::string damaged = PresetFile({kHarbour, kDepot});
  // Flipping the low bit of byte 30 is enough to make the file fail its check.
  damaged[30] ^= 1;
  Page bad(0x430, damaged);
  EXPECT_EQ(bad.V().networks, std::vector<std::u16string>{u"add a network"});
  // Said once, on the label and in the history; the file is kept aside.
  const std::u16string said = u"The network file \"network.dat\" failed its check; it was kept as \"network.dat.bad\" "
                              u"and the list of networks starts empty.";
  EXPECT_EQ(bad.label.Text(), said);
  EXPECT_TRUE(bad.InHistory(said));
  EXPECT_EQ(test::ReadBytes(bad.dir / "network.dat.bad"), damaged);
  // The next Add writes a new file and leaves the damaged one alone.
  bad.Fill(u"New", u"apn.example", u"ws://cs.example/");
  bad.model.Add(&bad.label);
  EXPECT_FALSE(bad.label.Visible());
  // The new file holds only the added record; nothing of the damaged file is carried over.
  EXPECT_EQ(LoadPresetFile(bad.File()).records.size(), 1u);
  EXPECT_EQ(test::ReadBytes(bad.dir / "network.dat.bad"), damaged);
}

TEST(NetworkModel, AddAsksBeforeOverwritingAName) {
  // Each answer gets a fresh Page, so the No case leaves nothing behind for the Yes case.
  for (const DialogResult answer : {DialogResult::No, DialogResult::Yes}) {
    Page p(0x430, PresetFile({kHarbour, kDepot}));
    const std::string before = test::ReadBytes(p.File());
    p.Fill(u"Harbour", u"other.apn", u"ws://cs.example/");
    // The answer is queued before Add, which uses it for its confirmation.
    p.rig.dialogs.AnswerNext(answer);
    p.model.Add(&p.label);
    ASSERT_EQ(p.Questions().size(), 1u);
    EXPECT_EQ(p.Questions()[0], u"A network with the name: \"Harbour\" already exists.\r\nOverwrite the existing network?");
    EXPECT_EQ(p.rig.dialogs.Messages()[0].kind, DialogKind::Confirmation);
    const std::vector<std::u16string> records = LoadPresetFile(p.File()).records;
    if (answer == DialogResult::No) {
      EXPECT_EQ(test::ReadBytes(p.File()), before);
      continue;
    }
    // Still two records, and the new Harbour is the second. Its user and password are empty with
    // ticks 0 because Fill sets neither, and item 3 is stored as 1.6 JSON.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], u"Harbour,other.apn,,0,,0,80,1.6 JSON,ws://cs.example/");
    EXPECT_EQ(p.V().networks[static_cast<std::size_t>(p.V().network)], u"Harbour");
  }
}

// Selecting Harbour and changing only its name leaves a configuration equal to Harbour's, which is
// what raises the rename question.
TEST(NetworkModel, AddOfTheSameConfigurationOffersToRename) {
  for (const DialogResult answer : {DialogResult::No, DialogResult::Yes}) {
    Page p(0x430, PresetFile({kHarbour, kDepot}));
    p.model.SelectNetwork(1);  // Harbour
    p.model.SetText(M::kNameField, u"Quay");
    p.rig.dialogs.AnswerNext(answer);
    p.model.Add(&p.label);
    ASSERT_EQ(p.Questions().size(), 1u);
    EXPECT_EQ(p.Questions()[0], u"\"Harbour\" has the same network configuration.\r\nRename \"Harbour\" to \"Quay\"?");
    // Yes renames Harbour in place; No adds Quay as a further entry. Either way Quay is selected,
    // and the file holds one record per entry except "add a network".
    const std::vector<std::u16string> expected = answer == DialogResult::Yes
                                                     ? std::vector<std::u16string>{u"depot", u"Quay", u"add a network"}
                                                     : std::vector<std::u16string>{u"depot", u"Harbour", u"Quay",
                                                                                   u"add a network"};
    EXPECT_EQ(p.V().networks, expected);
    EXPECT_EQ(p.V().networks[static_cast<std::size_t>(p.V().network)], u"Quay");
    EXPECT_EQ(LoadPresetFile(p.File()).records.size(), expected.size() - 1);
  }
}

TEST(NetworkModel, AdjustRemoveNewClear) {
  Page p(0x430, PresetFile({kHarbour, kDepot}));
  p.model.SelectNetwork(1);
  p.model.SetText(M::kApnNameField, u"changed.apn");
  // Adjust overwrites the selected record in place and keeps it selected.
  p.model.Adjust(&p.label);
  EXPECT_TRUE(p.rig.dialogs.Messages().empty()) << "Adjust asks nothing";
  EXPECT_EQ(LoadPresetFile(p.File()).records[1],
            u"Harbour,changed.apn,,0,,0,80,1.6 JSON,wss://cs.backoffice.example:8443/ocpp/KV-2024-000128");
  EXPECT_EQ(p.V().network, 1);

  p.model.SetText(M::kNameField, u"Renamed");
  p.model.Adjust(&p.label);
  EXPECT_EQ(p.V().networks, (std::vector<std::u16string>{u"depot", u"Renamed", u"add a network"}));

  // New selects "add a network" (item 2 of depot, Harbour and the entry) but keeps the typed
  // fields.
  p.model.New(&p.label);
  EXPECT_EQ(p.V().network, 2);
  EXPECT_EQ(p.V().text[M::kNameField], u"Renamed") << "New keeps the fields";
  p.model.SetText(M::kNameField, u"Third");
  // Three presets plus "add a network" give four entries.
  p.model.Adjust(&p.label);  // on "add a network": an Add
  EXPECT_EQ(p.V().networks.size(), 4u);

  p.model.SelectNetwork(0);
  // Removing depot at index 0 shifts the others and clears the selection to -1.
  p.model.Remove(&p.label);
  EXPECT_EQ(p.V().networks, (std::vector<std::u16string>{u"Renamed", u"Third", u"add a network"}));
  EXPECT_EQ(p.V().network, -1);
  EXPECT_EQ(LoadPresetFile(p.File()).records.size(), 2u);
  p.model.Remove(&p.label);  // nothing selected: nothing removed
  EXPECT_EQ(LoadPresetFile(p.File()).records.size(), 2u);

  p.model.Clear(&p.label);
  EXPECT_EQ(p.Texts(), std::vector<std::u16string>(6));
  EXPECT_EQ(p.V().ocpp, -1);
  EXPECT_EQ(p.V().network, -1);
  // Seven button calls above are Adjust three times, New, Remove twice and Clear, so at least six
  // label hides are expected.
  EXPECT_GE(p.host.mainLabelHidden, 6) << "each button hides the main window's label too";
}

TEST(NetworkModel, BrowseSwitchesToAnotherPresetFile) {
  Page p;
  test::WriteBytes(p.dir / "other.dat", PresetFile({kDepot}));
  // The chosen path has no extension and the model adds .dat. The junk file "other" is written
  // only to show that it is not the file loaded.
  p.rig.dialogs.ChooseNextFile((p.dir / "other").u16string());  // the extension is added
  test::WriteBytes(p.dir / "other", "not this one");
  p.model.Browse(&p.label);
  const auto request = p.rig.dialogs.FileRequests().back();
  EXPECT_EQ(request.title, u"Load network file");
  EXPECT_EQ(request.filter, u"Ampliq Network file (*.dat)|*.dat");
  EXPECT_EQ(request.defaultExt, u"dat");
  EXPECT_EQ(request.initialDir, p.dir.path().u16string());
  EXPECT_EQ(p.V().networks, (std::vector<std::u16string>{u"depot", u"add a network"}));
  // The settings keep only the file name; the full path comes back from NetworkFile.
  EXPECT_EQ(p.host.Settings().get_name(kNetworkFileSection), u"other.dat");
  EXPECT_EQ(p.model.NetworkFile(), p.dir / "other.dat");

  // No file is queued for this Browse, so the dialog returns nothing chosen.
  p.model.Browse(&p.label);  // cancelled: nothing changes
  EXPECT_EQ(p.model.NetworkFile(), p.dir / "other.dat");
}

// ---------------------------------------------------------------------------
// The station's values

TEST(NetworkModel, ReadSelectsThePresetWithTheStationsConfiguration) {
  // The 0x430 station's configuration equals Harbour's, so the read selects that preset and fills
  // its name.
  Page p(0x430, PresetFile({kHarbour, kDepot}));
  p.ReadKelvaneNow();
  EXPECT_TRUE(p.model.NetworkRead());
  EXPECT_EQ(p.V().networks[static_cast<std::size_t>(p.V().network)], u"Harbour");
  EXPECT_EQ(p.V().text[M::kNameField], u"Harbour");
  EXPECT_EQ(p.V().text[M::kApnNameField], u"m2m.operator.example");
  EXPECT_EQ(p.V().ocpp, 3);

  // No preset of that configuration: "add a network", no name.
  Page other(0x300, PresetFile({kHarbour, kDepot}));
  other.ReadKelvaneNow();
  EXPECT_EQ(other.V().network, 2);
  EXPECT_EQ(other.V().text[M::kNameField], u"");
  EXPECT_EQ(other.V().text[M::kUrlField], u"https://cs.backoffice.example/ocpp16/");
  EXPECT_EQ(other.V().ocpp, 4);
}

TEST(NetworkModel, DefaultShowsTheBuiltInNetwork) {
  // The leading comma leaves the name empty, so "Same" plus this gives a preset with exactly the
  // built-in configuration.
  const std::u16string builtInConfig = u"," + std::u16string(BuiltIn().apn) + u",,0,,0,80,1.6 JSON,ws://" +
                                       std::u16string(BuiltIn().host) + u"/ocpp/";
  Page p(0x430, PresetFile({u"Same" + builtInConfig}));
  p.label.Show(u"Programming complete!");
  p.model.Default(&p.label);
  EXPECT_FALSE(p.label.Visible());
  EXPECT_TRUE(p.model.NetworkRead());
  // The list holds "Same" and "add a network", so index 1 is the latter even though Same's
  // configuration matches.
  EXPECT_EQ(p.V().network, 1) << "a name in the store: no preset is selected";
  EXPECT_EQ(p.V().text[M::kNameField], u"Ampliq Ostrel_16J_WS_AmpliqSIM_Tele2SIM");
  EXPECT_EQ(p.V().text[M::kApnNameField], BuiltIn().apn);
  EXPECT_EQ(p.V().text[M::kPortField], u"80");
  EXPECT_EQ(p.V().ocpp, 3);
  // Default makes the shown values the reference, so nothing counts as changed.
  for (const M::Mark m : p.V().mark) EXPECT_EQ(m, M::Mark::Normal);
}

TEST(NetworkModel, ChangesFromTheStationAreMarked) {
  Page p;
  p.model.SetText(M::kApnNameField, u"typed");
  // Without a read there is no reference to compare against, so typing marks nothing.
  EXPECT_EQ(p.V().mark[M::kApnNameField], M::Mark::Normal) << "nothing read yet";
  p.ReadKelvaneNow();
  for (const M::Mark m : p.V().mark) EXPECT_EQ(m, M::Mark::Normal);
  p.model.SetText(M::kApnNameField, u"other.apn");
  p.model.SetText(M::kNameField, u"a name");
  EXPECT_EQ(p.V().mark[M::kApnNameField], M::Mark::Changed);
  EXPECT_EQ(p.V().mark[M::kNameField], M::Mark::Normal) << "the name is never marked";
  p.model.SelectOcpp(0);
  EXPECT_EQ(p.V().ocppMark, M::Mark::Changed);
  // Going back to the read version (item 3) clears the mark.
  p.model.SelectOcpp(3);
  EXPECT_EQ(p.V().ocppMark, M::Mark::Normal);
  // Typing back the read value clears the change mark as well.
  p.model.SetText(M::kApnNameField, u"m2m.operator.example");
  EXPECT_EQ(p.V().mark[M::kApnNameField], M::Mark::Normal);

  // Leaving an edit with a character above 127 marks it invalid; a
  // changed edit keeps its mark otherwise.
  p.model.SetText(M::kUrlField, u"ws://caf\u00E9.example/");
  EXPECT_EQ(p.V().mark[M::kUrlField], M::Mark::Changed);
  p.model.LeaveField(M::kUrlField);
  EXPECT_EQ(p.V().mark[M::kUrlField], M::Mark::Invalid);
  p.model.SetText(M::kUrlField, u"ws://cafe.example/");
  p.model.LeaveField(M::kUrlField);
  EXPECT_EQ(p.V().mark[M::kUrlField], M::Mark::Changed);
  // The name can still be marked invalid, though it is never marked changed.
  p.model.SetText(M::kNameField, u"\u00E9");
  p.model.LeaveField(M::kNameField);
  EXPECT_EQ(p.V().mark[M::kNameField], M::Mark::Invalid);
}

TEST(NetworkModel, InvalidFieldsAreRefusedWithThePagesMessage) {
  struct Case {
    const char* name;
    std::function<void(M&)> spoil;
    M::Field field;  // kFieldCount: the OCPP version
  };
  const Case cases[] = {
      {"empty URL", [](M& m) { m.SetText(M::kUrlField, u""); }, M::kUrlField},
      {"ftp URL", [](M& m) { m.SetText(M::kUrlField, u"ftp://cs.example/"); }, M::kUrlField},
      {"URL beyond 255", [](M& m) { m.SetText(M::kUrlField, u"ws://\u0100.example/"); }, M::kUrlField},
      {"empty APN", [](M& m) { m.SetText(M::kApnNameField, u""); }, M::kApnNameField},
      {"user beyond 255", [](M& m) { m.SetText(M::kApnUserField, u"\u20AC"); }, M::kApnUserField},
      {"port no number", [](M& m) { m.SetText(M::kPortField, u"8o"); }, M::kPortField},
      {"empty port", [](M& m) { m.SetText(M::kPortField, u""); }, M::kPortField},
      {"no OCPP version", [](M& m) { m.SelectOcpp(-1); }, M::kFieldCount},
  };
  for (const Case& c : cases) {
    Page p;
    // A valid baseline. The upper-case scheme WSS is accepted and stored as typed, as the case
    // below shows.
    p.Fill(u"n", u"apn.example", u"WSS://cs.example/");
    c.spoil(p.model);
    // Each refusal shows exactly one Error dialog, marks the spoiled field invalid and leaves the
    // store without the section.
    EXPECT_FALSE(p.model.MemDataFromUI(0x430)) << c.name;
    ASSERT_EQ(p.Questions().size(), 1u) << c.name;
    EXPECT_EQ(p.Questions()[0], u"Not all submitted values in network are valid.\r\n\r\nCheck the values and retry.");
    EXPECT_EQ(p.rig.dialogs.Messages()[0].kind, DialogKind::Error);
    if (c.field == M::kFieldCount) EXPECT_EQ(p.V().ocppMark, M::Mark::Invalid) << c.name;
    else EXPECT_EQ(p.V().mark[c.field], M::Mark::Invalid) << c.name;
    EXPECT_FALSE(p.model.MemData().SectionExists(kSection)) << c.name << ": the store is not touched";
  }
  Page ok;
  ok.Fill(u"n", u"apn.example", u"WSS://cs.example/");
  EXPECT_TRUE(ok.model.MemDataFromUI(0x430));
  EXPECT_EQ(ok.model.MemData().ReadString(kSection, kKeyUrl), u"WSS://cs.example/");
  EXPECT_EQ(ok.model.MemData().ReadString(kSection, kKeyOcpp), u"1.6 JSON");
  EXPECT_EQ(ok.model.MemData().ReadString(kSection, kKeyName), u"n");
}

TEST(NetworkModel, OlderAndCurrentConfigurationFiles) {
  struct Case {
    const char16_t* ocpp;  // nullptr: no key
    int item;
  };
  // Older OCPP values map to list items, for example "1.6s" to item 4, the same item "1.6 SOAP"
  // selects. A missing key selects item 0.
  const Case older[] = {{u"1.5", 1}, {u"1.6s", 4}, {u"1.6j", 0}, {u"1.5+", 2}, {nullptr, 0}};
  for (const Case& c : older) {
    Page p(0x430, PresetFile({kHarbour}));
    p.model.SetText(M::kNameField, u"kept");
    IniStore file;
    // The older layout splits the record over an APN section and a Server section.
    file.WriteString(u"APN", u"Name", u"old.apn");
    file.WriteString(u"APN", u"User", u"u");
    file.WriteString(u"Server", u"URL", u"ws://old.example/");
    file.WriteString(u"Server", u"PortModem", u"81");
    if (c.ocpp != nullptr) file.WriteString(u"Server", u"OCPP", c.ocpp);
    p.model.ConFileToNetwork(file, true);
    EXPECT_EQ(p.V().ocpp, c.item) << (c.ocpp ? ToUtf8(c.ocpp) : "none");
    // The older file has no name, so the typed "kept" stays. There is no password, so that field
    // is empty, and the port is 81.
    EXPECT_EQ(p.Texts(), (std::vector<std::u16string>{u"kept", u"old.apn", u"u", u"", u"81", u"ws://old.example/"}));
    EXPECT_FALSE(p.model.MemData().SectionExists(kSection)) << "the fields, not the store";
  }
  // The current layout uses the page's own section and keys.
  Page p(0x430, PresetFile({kHarbour, kDepot}));
  IniStore file;
  file.WriteString(kSection, kKeyName, u"harbour");
  file.WriteString(kSection, kKeyApnName, u"m2m.operator.example");
  file.WriteString(kSection, kKeyOcpp, u"1.6 SOAP");
  p.model.ConFileToNetwork(file, false);
  // The file says "harbour" but the preset is "Harbour", so the name match ignores case. The field
  // shows the file's spelling.
  EXPECT_EQ(p.V().network, 1) << "the preset of that name";
  EXPECT_EQ(p.V().text[M::kNameField], u"harbour");
  EXPECT_EQ(p.V().ocpp, 4);
}

// ---------------------------------------------------------------------------
// Program

TEST(NetworkModel, ProgramWritesVerifiesAndRestartsPerGeneration) {
  // One run per firmware generation, each on its own layout.
  for (const int fw : {0x0080, 0x0300, 0x0430}) {
    Page p(fw);
    p.ReadKelvaneNow();
    p.model.SetText(M::kApnNameField, u"internet");
    p.model.SetText(M::kUrlField, u"ws://cs.example:9000/ocpp/");
    ASSERT_EQ(p.V().mark[M::kUrlField], M::Mark::Changed);
    platform::CountingProgressBar bar;
    // A full Program writes, verifies and restarts. That is one station reset, two connector
    // resets, no dialog and a full progress bar.
    p.model.ProgramPage(&p.label, &bar);
    EXPECT_EQ(p.label.Text(), u"Programming complete!") << fw;
    EXPECT_TRUE(p.rig.dialogs.Messages().empty()) << fw;
    EXPECT_EQ(bar.Position(), bar.Max()) << fw;
    EXPECT_EQ(p.Station().Counters().resets, 1) << fw;
    EXPECT_EQ(p.Station().Counters().connectorResets, 2) << fw;
    EXPECT_EQ(p.V().mark[M::kUrlField], M::Mark::Normal) << fw << ": verified, so no longer a change";

    const NetworkLayout& l = LayoutFor(fw);
    // Entry 2 of the encoded lines is the server block; the station's EEPROM must hold exactly
    // those bytes.
    const StationData lines = MemDataToStation(p.model.MemData(), fw);
    EXPECT_EQ(p.Station().ChargePoint().eeprom.ReadHex(l.server.address, l.server.length), lines[2]) << fw;
    // A new page reading the copied EEPROM gets the values back, so writing and reading agree for
    // this layout.
    Page again(fw);
    again.Station().ChargePoint().eeprom = p.Station().ChargePoint().eeprom;
    again.ReadKelvaneNow();
    EXPECT_EQ(again.V().text[M::kApnNameField], u"internet") << fw;
    EXPECT_EQ(again.V().text[M::kUrlField], u"ws://cs.example:9000/ocpp/") << fw;
  }
}

TEST(NetworkModel, ProgramRefusesAValueTooLongBeforeWritingAnything) {
  Page p(0x0080);
  p.ReadKelvaneNow();
  const NetworkLayout& l = LayoutFor(0x0080);
  // The access block is saved before programming so the test can show later that nothing was
  // written.
  const std::string before = p.Station().ChargePoint().eeprom.ReadHex(l.access.address, l.access.length);
  // 62 characters is one more than the 61 the 0x80 layout holds.
  p.model.SetText(M::kApnNameField, std::u16string(62, u'a'));
  p.model.ProgramPage(&p.label, nullptr);
  ASSERT_EQ(p.Questions().size(), 1u);
  EXPECT_EQ(p.Questions()[0],
            u"The APN name is longer than this station can hold (61 characters).\r\n\r\nShorten the APN name and retry.");
  EXPECT_EQ(p.V().mark[M::kApnNameField], M::Mark::Invalid);
  EXPECT_EQ(p.label.Text(), u"Programming failed!");
  EXPECT_EQ(p.Station().ChargePoint().eeprom.ReadHex(l.access.address, l.access.length), before);
  // The store keeps the value read from the station; the refused text never reaches it.
  EXPECT_EQ(p.model.MemData().ReadString(kSection, kKeyApnName), u"m2m.operator.example");
}

TEST(NetworkModel, ProgramFailuresSayWhichStepFailed) {
  // A worn server block: every write is acknowledged, but the block keeps
  // what it held, so only the verification finds it.
  {
    Page p;
    p.ReadKelvaneNow();
    p.model.SetText(M::kUrlField, u"ws://cs.example/");
    // The worn range covers the server block from its first to its last byte, inclusive.
    const Area server = LayoutFor(0x430).server;
    p.Station().ChargePoint().wornEeprom = {{static_cast<std::uint32_t>(server.address),
                                             static_cast<std::uint32_t>(server.address + server.length - 1)}};
    p.model.ProgramPage(&p.label, nullptr);
    ASSERT_EQ(p.Questions().size(), 1u);
    EXPECT_EQ(p.Questions()[0], u"The network configuration is different from the station.\r\n\r\nPlease program again.");
    EXPECT_EQ(p.label.Text(), u"Programming failed!");
    EXPECT_EQ(p.Station().Counters().resets, 0) << "no restart after a failed verification";

    // Program Kelvane words it in plural.
    p.rig.dialogs.Clear();
    TextLabel main;
    ProgramKelvane(p.host, &main, nullptr);
    ASSERT_EQ(p.Questions().size(), 1u);
    EXPECT_EQ(p.Questions()[0], u"The network configurations are different from the station.\r\n\r\nPlease program again.");
  }
  {
    sim::SimOptions o = test::SimScenario(0x430);
    o.unplugAfter = 2;  // the version query passes, the writes do not
    // No preset file is written here; Fill supplies every value.
    Page p(o, std::nullopt);
    p.Fill(u"n", u"apn.example", u"ws://cs.example/");
    p.model.ProgramPage(&p.label, nullptr);
    EXPECT_EQ(p.label.Text(), u"Programming failed!");
    // Later steps can show more than one dialog; the last one names the failed step.
    ASSERT_GE(p.Questions().size(), 1u);
    EXPECT_EQ(p.Questions().back(),
              u"Could not program the network configuration for the ChargePoint.\r\n\r\nCheck the connection.");
  }
}

}  // namespace
}  // namespace kelvane
