// The fault matrix: every station action of the tool, run against the
// simulated installation under each fault of the link, for fixed seeds.
//
// Rows are the actions (the footer's Read and Program Kelvane, each page's
// Read and Program, the whitelist's Read, Program and Clear, Get
// Diagnostic, the firmware update, the restart); columns are the faults
// (dropped replies, corrupted bytes, split replies, late replies, a silent
// ChargeBox, the adapter unplugged in the middle of the action and plugged
// in again).  Every run ends one of two ways:
//   - complete, with exactly the station memory and page contents that the
//     same action gives without faults;
//   - failed, with only the action's documented messages, the action lock
//     released, and - for an action that only reads - the station and the
//     pages as they were before it.
// A fault the retries cover must end complete, and the retries must show;
// split replies are joined without asking again.  Each run is bounded in
// wall time: a hang ends the program with the cell's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/atomicfile.h"
#include "core/conversie.h"
#include "core/text.h"
#include "link_fixture.h"
#include "page_host.h"
#include "pages/configkeys/configkeysmodel.h"
#include "pages/connectors/connectorsmodel.h"
#include "pages/diagnostics/diagnosticsmodel.h"
#include "pages/flow/stationactions.h"
#include "pages/installation/installationmodel.h"
#include "pages/network/networkmodel.h"
#include "pages/station/stationmodel.h"
#include "pages/update/updatemodel.h"
#include "pages/whitelist/whitelistmodel.h"
#include "sim/eventlog.h"
#include "test_util.h"

namespace kelvane::test {
namespace {

using platform::DialogKind;
using platform::DialogResult;

// A small installation on a fast bus: the faults hit the same kinds of
// frame as on a full one, and a cell stays short.
constexpr int kBoxes = 2;
constexpr int kSilentBox = 2;
// The versions of the firmware image the update row installs.
constexpr int kUpdatedCp = 0x431, kUpdatedCb = 0x124;
constexpr std::uint32_t kSeeds[] = {1, 2};
// Wall time one run may take before it counts as a hang.
constexpr auto kRunLimit = std::chrono::seconds(120);

sim::SimOptions Scenario() {
  sim::SimOptions o = SimScenario(0x430, sim::AdapterKind::LM, 1);
  o.boxes = kBoxes;
  o.fwCheckS = o.fwBoxS = o.fwInstallS = o.fwRestartS = 0.5;
  return o;
}

// ---------------------------------------------------------------------------
// One run: the pages prepared on a fault-free installation, then the action
// on an identical one with the fault.

struct Cell {
  explicit Cell(const sim::SimOptions& faulty) : prep(Scenario()), run(faulty), host(prep.link, prep.dialogs) {
    station = &host.Add<station::StationModel>();
    settings = &host.Add<configkeys::ConfigKeysModel>();
    connectors = &host.Add<connectors::ConnectorsModel>();
    network = &host.Add<network::NetworkModel>();
    update = &host.Add<update::UpdateModel>();
    diagnostics = &host.Add<diagnostics::DiagnosticsModel>();
    whitelist = &host.Add<whitelist::WhitelistModel>();
    footer = &host.Add<installation::InstallationModel>();
    update->SetUnattended(true);
    prep.loop.RunFor(200);  // the bus quiet after start-up
    run.loop.RunFor(200);
  }

  // The faults from here on: the actions talk to the installation under test.
  void Act() {
    host.UseLink(run.link, run.dialogs);
    label = TextLabel();
  }
  sim::Installation& Station() { return run.backend.GetInstallation(); }
  std::filesystem::path DiagnosticsFile() const { return dir / "diagnostics.xls"; }

  TempDir dir;
  SimRig prep;
  SimRig run;
  TestHost host;
  station::StationModel* station;
  configkeys::ConfigKeysModel* settings;
  connectors::ConnectorsModel* connectors;
  network::NetworkModel* network;
  update::UpdateModel* update;
  diagnostics::DiagnosticsModel* diagnostics;
  whitelist::WhitelistModel* whitelist;
  installation::InstallationModel* footer;
  TextLabel label;
  platform::CountingProgressBar bar;
};

// ---------------------------------------------------------------------------
// Read Kelvane and Program Kelvane of the footer, as the matrix runs them.

void FooterReadKelvane(Cell& c) { c.footer->ReadKelvane(&c.label, &c.bar); }
void FooterProgramKelvane(Cell& c) { c.footer->ProgramKelvane(&c.label, &c.bar); }

// ---------------------------------------------------------------------------
// What a run leaves

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Every unit's firmware, configuration text and memories.
std::string StationImage(sim::Installation& inst) {
  std::ostringstream s;
  for (const sim::Unit& u : inst.Units()) {
    s << "unit " << u.address << " fw " << u.firmware << " serial " << u.serial << " text " << u.configText << "\n";
    for (const auto& [at, page] : u.eeprom.Pages()) s << " eeprom " << at << " " << Hex(page) << "\n";
    for (const auto& [at, page] : u.flash.Pages()) s << " flash " << at << " " << Hex(page) << "\n";
  }
  return s.str();
}

// What the pages hold of the station: the stores and what was read, the
// connector grid, the whitelist table, the diagnostics export, the
// update's result.
std::string PagesImage(Cell& c) {
  std::ostringstream s;
  s << "station read " << c.station->StationRead() << "\n" << c.station->MemData().Serialize();
  s << "settings read " << c.settings->SettingsRead() << "\n" << c.settings->MemData().Serialize();
  s << "connectors read " << c.connectors->ConnectorRead() << "\n" << c.connectors->MemData().Serialize();
  for (int row = connectors::kFirstRow; row <= connectors::kLastRow; ++row) {
    s << "row " << row;
    for (int col = 0; col < connectors::kGridColumns; ++col) s << "|" << ToUtf8(c.connectors->CellText(row, col));
    s << "\n";
  }
  s << "network read " << c.network->NetworkRead() << "\n" << c.network->MemData().Serialize();
  s << "whitelist " << c.whitelist->ListVersion() << " " << c.whitelist->LastEntry() << "\n";
  for (const whitelist::Row& r : c.whitelist->Rows())
    s << r.index << " " << ToUtf8(r.card.cardId) << " " << ToUtf8(r.card.groupId) << " " << r.card.expiry.year << "-"
      << r.card.expiry.month << "-" << r.card.expiry.day << " " << r.card.pause << " " << r.card.current << "\n";
  const std::optional<std::string> export_ = ReadWholeFile(c.DiagnosticsFile());
  s << "diagnostics " << c.diagnostics->SavedRecords() << " " << (export_ ? Hex(*export_) : "none") << "\n";
  s << "update " << c.update->Last().finished << " " << c.update->Last().versionAfter.value_or(-1) << " "
    << ToUtf8(c.update->Result().label) << "\n";
  return s.str();
}

// Where two images first differ, for the failure message.
std::string FirstDifference(const std::string& got, const std::string& want) {
  const auto at = static_cast<std::size_t>(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
                                           got.begin());
  const std::size_t from = at < 60 ? 0 : at - 60;
  return "at " + std::to_string(at) + ": got \"" + got.substr(from, 160) + "\", want \"" + want.substr(from, 160) +
         "\"";
}

// The error texts the action showed: its dialogs (not its questions).
std::vector<std::u16string> Errors(Cell& c) {
  std::vector<std::u16string> out;
  for (const auto& m : c.run.dialogs.Messages())
    if (m.kind != DialogKind::Confirmation) out.push_back(m.text);
  return out;
}

// ---------------------------------------------------------------------------
// The rows: the actions

// What an action does to the station: only reads it, writes its memory, or
// restarts it (and writes nothing).
enum class Kind { Reads, Writes, Restarts };

struct ActionRow {
  const char* name;
  Kind kind;
  // It asks the ChargeBoxes themselves (not only the ChargePoint, or all
  // units at once), or must reach each of them (the firmware update): a
  // silent ChargeBox fails it.
  bool talksToBoxes;
  // It waits for reports the ChargePoint sends on its own (the firmware
  // update): no retry brings a lost one back, so even a mild fault may fail
  // it - with its documented message - and it asks again by design.
  bool waitsForReports;
  std::function<void(Cell&)> prepare;  // on the fault-free installation
  std::function<void(Cell&)> act;
  std::function<bool(Cell&)> complete;  // besides: no error dialog
  // What else it shows when it fails (labels, the update dialog's texts),
  // and every text it may show then besides the link's own messages.
  std::function<std::vector<std::u16string>(Cell&)> results;
  std::vector<std::u16string> documented;
};

std::vector<std::u16string> LabelOf(Cell& c) {
  if (!c.label.Visible()) return {};
  return {c.label.Text()};
}

std::function<bool(Cell&)> LabelReads(std::u16string_view text) {
  return [text](Cell& c) { return c.label.Text() == text; };
}

// The pages read from the installation, with edits on three of them: what
// the Program actions write.
void ReadAndEdit(Cell& c) {
  FooterReadKelvane(c);
  ASSERT_EQ(c.label.Text(), u"Reading complete!");
  c.station->SetText(station::StationModel::kIdentityField, u"SITE-FAULTS");
  c.settings->SetValue(u"LightIntensity", u"55");
  c.network->SetText(network::NetworkModel::kUrlField, u"wss://faults.example:8443/ocpp/KV-2024-000128");
}

void ReadFirst(Cell& c) {
  FooterReadKelvane(c);
  ASSERT_EQ(c.label.Text(), u"Reading complete!");
}

void FiveCards(Cell& c) {
  std::vector<whitelist::Card> cards;
  for (int i = 0; i < 5; ++i) {
    const std::u16string id = u"FAULT" + FromUtf8(std::to_string(100 + i));
    cards.push_back({id, {2030, i + 1, 10 + i, 12, 0, 0}, i % 2 == 0 ? id : u"CREW", 60 * i, 100 + i});
  }
  c.whitelist->SetCards(cards);
}

const std::u16string kStationFailed(kStationFailedMessage);
const std::u16string kReading = u"Reading failed!", kProgramming = u"Programming failed!";

std::vector<ActionRow> Actions() {
  const std::u16string readStation(station::kReadStationFailed), programStation(station::kProgramStationFailed),
      verifyStation(station::kVerifyStationFailed), readSettings(configkeys::kReadSettingsFailed),
      programSettings(configkeys::kProgramSettingsFailed), verifySettings(configkeys::kVerifySettingsFailed),
      readNetwork(network::kReadNetworkFailed), programNetwork(network::kProgramNetworkFailed),
      verifyNetwork(network::kVerifyNetworkFailed), verifyAllNetwork(network::kVerifyAllNetworkFailed);
  auto pageRead = [](auto member) {
    return [member](Cell& c) { RunPageRead(c.host, *(c.*member), &c.label, &c.bar); };
  };
  auto noPrep = [](Cell&) {};
  const auto complete = LabelReads(kReadTexts.complete);
  const auto programmed = LabelReads(kProgramTexts.complete);
  return {
      {"Read Kelvane", Kind::Reads, true, false, noPrep, FooterReadKelvane, complete, LabelOf,
       {kReading, readStation, readSettings, readNetwork}},
      {"Program Kelvane", Kind::Writes, false, false, ReadAndEdit, FooterProgramKelvane, programmed, LabelOf,
       {kProgramming, programStation, programSettings, programNetwork, verifyStation, verifySettings,
        std::u16string(connectors::kVerifyConnectorsFailed), verifyAllNetwork}},
      {"Station page Read", Kind::Reads, false, false, noPrep, pageRead(&Cell::station), complete, LabelOf,
       {kReading, readStation}},
      {"Configuration Keys page Read", Kind::Reads, false, false, noPrep, pageRead(&Cell::settings), complete, LabelOf,
       {kReading, readSettings}},
      {"Connectors page Read", Kind::Reads, true, false, ReadFirst, pageRead(&Cell::connectors), complete, LabelOf,
       {kReading}},
      {"Network page Read", Kind::Reads, false, false, noPrep, pageRead(&Cell::network), complete, LabelOf,
       {kReading, readNetwork}},
      {"Station page Program", Kind::Writes, false, false, ReadAndEdit,
       [](Cell& c) { RunPageProgram(c.host, *c.station, &c.label, &c.bar); }, programmed, LabelOf,
       {kProgramming, programStation, verifyStation}},
      {"Configuration Keys page Program", Kind::Writes, true, false, ReadAndEdit,
       [](Cell& c) { c.settings->ProgramPage(&c.label, &c.bar); }, programmed, LabelOf,
       {kProgramming, std::u16string(configkeys::kProgramChargePointFailed), std::u16string(configkeys::kVerifyBoxFailed),
        verifySettings}},
      {"Connectors page Program", Kind::Writes, false, false, ReadAndEdit,
       [](Cell& c) { c.connectors->ProgramPage(&c.label, &c.bar); }, programmed, LabelOf,
       // A table that does not read back is said after the restart, under
       // the complete text.
       {kProgramming, std::u16string(kProgramTexts.complete), std::u16string(connectors::kVerifyPageFailed)}},
      {"Network page Program", Kind::Writes, false, false, ReadAndEdit,
       [](Cell& c) { c.network->ProgramPage(&c.label, &c.bar); }, programmed, LabelOf,
       {kProgramming, programNetwork, verifyNetwork}},
      {"whitelist Read", Kind::Reads, false, false, noPrep, [](Cell& c) { c.whitelist->ReadList(&c.label, &c.bar); },
       complete, LabelOf, {kReading}},
      {"whitelist Program", Kind::Writes, false, false, FiveCards,
       [](Cell& c) {
         c.run.dialogs.AnswerNext(DialogResult::Yes);
         c.whitelist->ProgramList(&c.label, &c.bar);
       },
       programmed, LabelOf, {kProgramming}},
      {"whitelist Clear", Kind::Writes, false, false, noPrep,
       [](Cell& c) {
         c.run.dialogs.AnswerNext(DialogResult::Yes);
         c.whitelist->ClearList(&c.label, &c.bar);
       },
       LabelReads(whitelist::kClearTexts.complete), LabelOf, {std::u16string(whitelist::kClearTexts.failed)}},
      {"Get Diagnostic", Kind::Reads, false, false, noPrep,
       [](Cell& c) { c.diagnostics->SaveDiagnostics(FromUtf8(c.DiagnosticsFile().string()), &c.bar); },
       [](Cell& c) { return c.diagnostics->SavedRecords() == static_cast<int>(sim::kNewestRecords); },
       [](Cell&) { return std::vector<std::u16string>{}; }, {}},
      {"firmware update", Kind::Writes, true, true, noPrep,
       [](Cell& c) { c.update->UpdateFromFile(FromUtf8(DataFile("fw-c-0431.amq").string()), &c.bar); },
       [](Cell& c) { return c.update->Result().label == update::kSucceededLabel; },
       [](Cell& c) {
         std::vector<std::u16string> shown;
         if (c.update->Shown().messageRed) shown.push_back(c.update->Shown().message);
         if (c.update->Result().shown) shown.push_back(c.update->Result().label);
         return shown;
       },
       {std::u16string(update::kNoConnection), std::u16string(update::kNoConnectionLabel),
        std::u16string(update::kTransferFailed), std::u16string(update::kEraseFailedLabel),
        std::u16string(update::kTransferFailedLabel), std::u16string(update::kCheckFailedLabel),
        std::u16string(update::kNoneUpdated), std::u16string(update::kNoneUpdatedLabel),
        std::u16string(update::kProgrammingFailed), std::u16string(update::kProgrammingFailedLabel),
        std::u16string(update::kNotConfirmedLabel), std::u16string(update::kNotReadBackLabel)}},
      {"restart", Kind::Restarts, false, false, noPrep,
       [](Cell& c) {
         c.run.dialogs.AnswerNext(DialogResult::Yes);
         c.station->Restart(&c.label, &c.bar);
       },
       [](Cell& c) { return !c.label.Visible() && c.Station().Counters().resets > 0; }, LabelOf,
       {std::u16string(station::kRestartNotAcknowledged)}},
  };
}

// The messages that name a ChargeBox, for every box of the installation:
// the link's, and the connector pages' (by serial).
std::vector<std::u16string> BoxMessages(Cell& c) {
  std::vector<std::u16string> out;
  for (sim::Unit& u : c.Station().Units()) {
    out.push_back(ChargeBoxFailedMessage(u.address));
    for (const std::uint32_t serial : {u.serial, c.connectors->ConList().Items(u.address % 128).ConSerial}) {
      out.push_back(connectors::ReadConnectorFailed(serial));
      out.push_back(connectors::ProgramConnectorFailed(serial));
      out.push_back(connectors::ProgramPageConnectorFailed(serial));
    }
    // The firmware update of the ChargePoint and its boxes with this box
    // left on its old firmware.
    const std::u16string serialText = FromUtf8(IntToHexWidth(u.serial, u.serial > 0x9999999 ? kHex8 : kHex7));
    out.push_back(std::u16string(update::kFinished) + u"\r\n" + update::RunsVersionText(kUpdatedCp) + u"\r\n" +
                  update::BoxBehindText(serialText, u.firmware, kUpdatedCb));
  }
  out.push_back(update::BoxesBehindLabel(1));
  return out;
}

// ---------------------------------------------------------------------------
// The columns: the faults

enum class Expect {
  Retried,    // covered by the retries: complete, and retries were made
  Joined,     // covered by joining the pieces: complete, no retry
  SilentBox,  // an action that talks to the boxes fails, the others complete
  Unplugged,  // fails; after the adapter is plugged in again, the action completes
};

struct Fault {
  const char* name;
  Expect expect;
  std::function<void(sim::SimOptions&, long long referenceFrames)> apply;
};

const Fault kFaults[] = {
    {"5 % dropped reports", Expect::Retried, [](sim::SimOptions& o, long long) { o.drop = 0.05; }},
    {"2 % corrupted bytes", Expect::Retried, [](sim::SimOptions& o, long long) { o.corrupt = 0.02; }},
    {"50 % split replies", Expect::Joined, [](sim::SimOptions& o, long long) { o.split = 0.5; }},
    {"5 % late replies", Expect::Retried, [](sim::SimOptions& o, long long) { o.late = 0.05; }},
    {"a silent ChargeBox", Expect::SilentBox, [](sim::SimOptions& o, long long) { o.silentUnits = {kSilentBox}; }},
    {"unplugged mid-transfer, then plugged in", Expect::Unplugged,
     [](sim::SimOptions& o, long long frames) { o.unplugAfter = frames / 2; }},
};

// ---------------------------------------------------------------------------
// The hang guard: a run that takes longer than its limit in wall time ends
// the program, naming the cell.

class Watchdog {
 public:
  Watchdog() : thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Start(std::string cell) {
    std::lock_guard<std::mutex> lock(mutex_);
    cell_ = std::move(cell);
    deadline_ = std::chrono::steady_clock::now() + kRunLimit;
    armed_ = true;
    wake_.notify_all();
  }
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      if (armed_ && std::chrono::steady_clock::now() >= deadline_) {
        std::fprintf(stderr, "HANG: %s ran longer than %lld s\n", cell_.c_str(),
                     static_cast<long long>(kRunLimit.count()));
        std::fflush(stderr);
        std::_Exit(3);
      }
      wake_.wait_for(lock, std::chrono::milliseconds(200));
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string cell_;
  std::chrono::steady_clock::time_point deadline_;
  bool armed_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// ---------------------------------------------------------------------------
// One run

struct Outcome {
  bool complete = false;
  std::string station, pages;
  long long retries = 0;
  long long frames = 0;
  long long spoiled = 0;  // replies dropped, corrupted or late
};

Outcome Act(Watchdog& dog, const std::string& where, const ActionRow& row, Cell& c) {
  dog.Start(where);
  const int locksBefore = c.host.locksTaken;
  row.act(c);
  dog.Stop();
  EXPECT_GT(c.host.locksTaken, locksBefore) << where << ": the action took the lock";
  EXPECT_FALSE(c.host.Locked()) << where << ": the action lock is released";
  EXPECT_FALSE(CancelRequested) << where;
  Outcome o;
  for (const std::u16string& e : Errors(c))
    EXPECT_EQ(e.find(u"virtual-time wait"), std::u16string::npos) << where << ": the action waits for ever";
  o.complete = row.complete(c) && Errors(c).empty();
  o.station = StationImage(c.Station());
  o.pages = PagesImage(c);
  o.retries = c.run.link.Retries();
  o.frames = c.run.backend.GetAdapter().FramesWritten();
  const sim::AdapterCounters& k = c.run.backend.GetAdapter().Counters();
  o.spoiled = k.repliesDropped + k.repliesCorrupted + k.repliesLate;
  return o;
}

// A failed run says only what the action documents, and an action that only
// reads leaves the station and the pages as they were.
void ExpectDocumentedFailure(const std::string& where, const ActionRow& row, Cell& c, const std::string& stationBefore,
                             const std::string& pagesBefore, const Outcome& o) {
  std::vector<std::u16string> allowed = row.documented;
  allowed.push_back(kStationFailed);
  for (std::u16string& m : BoxMessages(c)) allowed.push_back(std::move(m));
  std::vector<std::u16string> said = Errors(c);
  for (std::u16string& t : row.results(c)) said.push_back(std::move(t));
  EXPECT_FALSE(said.empty()) << where << ": a failure is said";
  bool errorSaid = !Errors(c).empty();
  for (const std::u16string& t : said) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), t), allowed.end())
        << where << ": undocumented text \"" << ToUtf8(t) << "\"";
    if (t != kProgramTexts.complete && t != kReadTexts.complete) errorSaid = true;
  }
  EXPECT_TRUE(errorSaid) << where << ": a failure is not said as success";
  if (row.kind == Kind::Reads) {
    EXPECT_TRUE(o.station == stationBefore) << where << ": a read changed the station "
                                            << FirstDifference(o.station, stationBefore);
    EXPECT_TRUE(o.pages == pagesBefore) << where << ": the pages show half-read data "
                                        << FirstDifference(o.pages, pagesBefore);
  }
}

void ExpectRightData(const std::string& where, const Outcome& o, const Outcome& reference) {
  EXPECT_TRUE(o.station == reference.station) << where << ": the station differs from the run without faults "
                                              << FirstDifference(o.station, reference.station);
  EXPECT_TRUE(o.pages == reference.pages) << where << ": the pages differ from the run without faults "
                                          << FirstDifference(o.pages, reference.pages);
}

Outcome Reference(Watchdog& dog, const ActionRow& row) {
  Cell c(Scenario());
  row.prepare(c);
  c.Act();
  Outcome o = Act(dog, std::string(row.name) + " without faults", row, c);
  EXPECT_TRUE(o.complete) << row.name << " without faults: " << ToUtf8(c.label.Text());
  if (!row.waitsForReports) {
    EXPECT_EQ(o.retries, 0) << row.name;
  }
  return o;
}

class FaultMatrix : public testing::TestWithParam<std::size_t> {};

TEST_P(FaultMatrix, UnderEveryFault) {
  Watchdog dog;
  const auto start = std::chrono::steady_clock::now();
  std::ostringstream table;
  const ActionRow row = Actions().at(GetParam());
  {
    const Outcome reference = Reference(dog, row);
    table << row.name << " (" << reference.frames << " frames):";
    for (const Fault& fault : kFaults) {
      long long retries = 0, spoiled = 0;
      int completed = 0, failed = 0;
      for (const std::uint32_t seed : kSeeds) {
        const std::string where = std::string(row.name) + " / " + fault.name + " / seed " + std::to_string(seed);
        SCOPED_TRACE(where);
        sim::SimOptions o = Scenario();
        o.seed = seed;
        fault.apply(o, reference.frames);
        Cell c(o);
        row.prepare(c);
        c.Act();
        const std::string stationBefore = StationImage(c.Station());
        const std::string pagesBefore = PagesImage(c);
        const Outcome got = Act(dog, where, row, c);
        retries += got.retries;
        spoiled += got.spoiled;
        (got.complete ? completed : failed) += 1;
        if (got.complete) {
          ExpectRightData(where, got, reference);
        } else {
          ExpectDocumentedFailure(where, row, c, stationBefore, pagesBefore, got);
        }

        const bool mayFail = row.waitsForReports;
        switch (fault.expect) {
          case Expect::Retried:
            EXPECT_TRUE(got.complete || mayFail) << where << ": the retries cover this fault";
            break;
          case Expect::Joined:
            // The pieces come in the bus's order; the update may still ask
            // its restarting ChargePoint again (its waits shift with them).
            EXPECT_TRUE(got.complete || mayFail) << where << ": split replies are joined";
            if (!mayFail) EXPECT_EQ(got.retries, 0) << where << ": a split reply needs no retry";
            break;
          case Expect::SilentBox:
            if (row.talksToBoxes) {
              EXPECT_FALSE(got.complete) << where;
            } else {
              EXPECT_TRUE(got.complete) << where;
            }
            break;
          case Expect::Unplugged: {
            // A run may still complete when the adapter goes in its last
            // frames, whose answer the action does not need (the restart at
            // the end of Clear); it must then hold the right data.
            // Plugged in again: the same action completes with the right data.
            c.run.backend.Replug();
            c.run.hid.Scan();
            c.run.dialogs.Clear();
            c.label = TextLabel();
            const Outcome again = Act(dog, where + ", plugged in again", row, c);
            EXPECT_TRUE(again.complete) << where << ", plugged in again: " << ToUtf8(c.label.Text());
            if (again.complete) ExpectRightData(where + ", plugged in again", again, reference);
            break;
          }
        }
      }
      if (fault.expect == Expect::Retried && spoiled > 0) {
        EXPECT_GT(retries, 0) << row.name << " / " << fault.name << ": spoiled replies were asked again";
      }
      table << "\n  " << fault.name << ": " << completed << " complete, " << failed << " failed, " << retries
            << " retries";
    }
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() / 1000.0;
  std::printf("%s  %.1f s\n", table.str().c_str(), seconds);
}

std::string RowName(const testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (const char ch : std::string(Actions().at(info.param).name))
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Actions, FaultMatrix, testing::Range<std::size_t>(0, Actions().size()), RowName);

}  // namespace
}  // namespace kelvane::test
