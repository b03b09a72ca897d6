// Get Diagnostic on the simulated installation, in virtual time: the log
// read of each firmware generation, the export file, cancel, a silent or
// failing station, the save dialog and its folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/atomicfile.h"
#include "core/inistore.h"
#include "core/settingsfile.h"
#include "core/text.h"
#include "link_fixture.h"
#include "pages/diagnostics/diagnosticsmodel.h"
#include "pages/diagnostics/diagnosticsroutines.h"
#include "sim/eventlog.h"
#include "test_util.h"

namespace kelvane::test {
namespace {

using diagnostics::DiagnosticsModel;

// The action host of the tests: the rig's link and dialogs, a settings
// file in a fresh folder, and a count of the lock.
struct Host : ActionHost {
  // ResetAll and StopAction only count calls, so tests can check that a run takes the lock once
  // and releases it once. The settings file lives in the test's own folder.
  explicit Host(SimRig& r, const std::filesystem::path& dir) : rig(r), settings(dir) {}
  TComKelvane& StationLink() override { return rig.link; }
  platform::Dialogs& Dialogs() override { return rig.dialogs; }
  void ResetAll() override { ++locks; }
  void StopAction() override { ++unlocks; }
  SettingsFile& Settings() override { return settings; }
  IniStore& Configuration() override { return configuration; }
  const std::vector<PageModel*>& Models() const override { return models; }

  SimRig& rig;
  SettingsFile settings;
  IniStore configuration;
  std::vector<PageModel*> models;
  int locks = 0, unlocks = 0;
};

struct Diag {
  // Members are built in declaration order, so dir exists before host reads its path, and rig
  // exists before host and model use it. The loop then runs for 200 before any test step.
  explicit Diag(const sim::SimOptions& o) : rig(o), host(rig, dir.path()), model(host) { rig.loop.RunFor(200); }
  // The simulated charge point whose flash holds the log and whose silent flag the tests set.
  sim::Unit& ChargePoint() { return rig.backend.GetInstallation().ChargePoint(); }
  std::u16string File(const char* name) { return FromUtf8((dir.path() / name).string()); }

  TempDir dir;
  SimRig rig;
  Host host;
  DiagnosticsModel model;
  platform::CountingProgressBar bar;
};

// The date field of a slot, written out from its bytes.
std::string DateOf(const sim::Memory& flash, std::uint32_t at) {
  char s[32];
  std::snprintf(s, sizeof s, "%04u-%02u-%02uT%02u:%02u:%02uZ", 2000 + flash.Read(at), flash.Read(at + 1),
                flash.Read(at + 2), flash.Read(at + 3), flash.Read(at + 4), flash.Read(at + 5));
  return s;
}

// Splits on CR LF. Text after the last CR LF is dropped, so a final line without its line end
// shows as one line fewer.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Every TAB ends a field, empty ones kept, so a line with n TABs gives n + 1 fields.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::size_t at = 0;
  for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) f.push_back(line.substr(at, tab - at));
  f.push_back(line.substr(at));
  return f;
}

TEST(GetDiagnostic, ExportsTheNewestRecordsOfEachGeneration) {
  struct Case {
    int fw;
    sim::AdapterKind adapter;
    int frames;  // of the 64 KiB read
  };
  // The bar's maximum is 3 plus the frames of the 64 KiB read: 65536 / 32 = 2048, 65536 / 20 =
  // 3276.8 rounded up to 3277, and 65536 / 51 = 1285.02 rounded up to 1286.
  const Case cases[] = {
      {0x00F0, sim::AdapterKind::LM, 2048},        // 32-byte flash frames, 16-byte slots
      {0x0130, sim::AdapterKind::Standard, 3277},  // 20-byte frames
      {0x0430, sim::AdapterKind::LM, 1286},        // 51-byte frames, log at the top of flash
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fw);
    Diag d(SimScenario(c.fw, c.adapter));
    const std::u16string file = d.File("log.xls");
    d.rig.dialogs.ChooseNextFile(file);
    d.model.GetDiagnostic(&d.bar);

    EXPECT_TRUE(d.rig.dialogs.Messages().empty());
    EXPECT_EQ(d.model.SavedRecords(), static_cast<int>(sim::kNewestRecords));
    EXPECT_EQ(d.model.Shown().label, file);
    EXPECT_TRUE(d.model.Shown().underlined);
    EXPECT_FALSE(d.model.Shown().cancelShown);
    EXPECT_EQ(d.bar.Max(), 3 + c.frames);
    EXPECT_EQ(d.bar.Position(), d.bar.Max());
    // A full read takes the host's lock once and releases it once.
    EXPECT_EQ(d.host.locks, 1);
    EXPECT_EQ(d.host.unlocks, 1);

    const std::optional<std::string> bytes = ReadWholeFile(std::filesystem::path(file));
    ASSERT_TRUE(bytes);
    // The first LF must directly follow a CR.
    EXPECT_EQ(bytes->find('\n'), bytes->find("\r\n") + 1) << "CR LF line ends";
    const std::vector<std::string> lines = Lines(*bytes);
    ASSERT_EQ(lines.size(), sim::kNewestRecords + 1);
    EXPECT_EQ(lines[0], "Date/Time\trssi cellular\trssi Wi-Fi\tOnline Type\tChargeBox\tError");
    // Newest first: slot 299 down to slot 0; the fields from the slot's bytes.
    const sim::EventLogLayout l = sim::EventLogLayoutFor(c.fw);
    const sim::Memory& flash = d.ChargePoint().flash;
    for (std::size_t k = 1; k < lines.size(); ++k) {
      const std::uint32_t at = l.address + static_cast<std::uint32_t>(sim::kNewestRecords - k) * l.slotSize;
      const std::vector<std::string> f = Fields(lines[k]);
      ASSERT_GE(f.size(), 6u) << lines[k];
      EXPECT_EQ(f[0], DateOf(flash, at)) << "line " << k;
      // ChargeBox is the low five bits of b8. With bit 7 of b8 set, the Wi-Fi field is b7 negated;
      // otherwise it is 0.
      EXPECT_EQ(f[4], std::to_string(flash.Read(at + 8) & 0x1F)) << "line " << k;
      const bool wifi = (flash.Read(at + 8) & 0x80) != 0;
      EXPECT_EQ(f[2], wifi ? "-" + std::to_string(flash.Read(at + 7)) : "0") << "line " << k;
      if (flash.Read(at + 9) == 241) EXPECT_EQ(f[5], "Hard reset.");
    }
      // Zero-padded fixed-width dates compare in time order as strings.
      EXPECT_GT(lines[1], lines[2]) << "the newest record (latest date) comes first";
  }
}

TEST(GetDiagnostic, SaveDialogAndItsFolder) {
  Diag d(SimScenario(0x430));
  // The stored folder opens the dialog, and after the save the new file's folder replaces it.
  d.host.settings.set_path(diagnostics::kDiagnosticDir, d.File("earlier.xls"));
  d.rig.dialogs.ChooseNextFile(d.File("new.xls"));
  d.model.GetDiagnostic(&d.bar);
  ASSERT_EQ(d.rig.dialogs.FileRequests().size(), 1u);
  const platform::FileDialogRequest r = d.rig.dialogs.FileRequests()[0];
  EXPECT_EQ(r.title, u"Save Diagnostics");
  EXPECT_EQ(r.filter, u"Diagnostics (*.xls)|*.xls");
  EXPECT_EQ(r.defaultExt, u"xls");
  EXPECT_TRUE(r.confirmOverwrite);
  EXPECT_EQ(r.initialDir, FolderPart(d.File("earlier.xls")));
  EXPECT_EQ(d.host.settings.get_path(diagnostics::kDiagnosticDir), FolderPart(d.File("new.xls")));
}

TEST(GetDiagnostic, CancelledDialogReadsNothing) {
  Diag d(SimScenario(0x430));
  const long long frames = d.rig.link.FramesSent();
  d.model.GetDiagnostic(&d.bar);  // no file chosen
  // Only the version request goes out before the dialog, so cancelling the dialog sends nothing
  // more and leaves the label empty.
  EXPECT_EQ(d.rig.link.FramesSent(), frames + 1) << "only the version was asked";
  EXPECT_EQ(d.model.Shown().label, u"");
  EXPECT_TRUE(d.model.Shown().underlined);
  EXPECT_FALSE(d.model.LabelOpensFile());
}

// Cancel, a silent station and a read that breaks off all leave no file
// (and an earlier export under that name as it was).
TEST(GetDiagnostic, NoFileUnlessTheWholeLogWasRead) {
  struct Case {
    const char* name;
    std::function<void(Diag&)> arrange;
    std::size_t messages;  // dialogs shown
  };
  // The second argument of Post sets when the step runs on the loop's clock. A cancel ends the run
  // without a message, while a silent station ends it with one error message.
  const Case cases[] = {
      {"cancel during the read",
       [](Diag& d) { d.rig.loop.Post([&d] { d.model.Cancel(); }, 300); }, 0},
      {"cancel while a reply is lost",
       [](Diag& d) {
         d.rig.loop.Post([&d] { d.ChargePoint().silent = true; }, 300);
         d.rig.loop.Post([&d] { d.model.Cancel(); }, 310);
       },
       0},
      {"silent station", [](Diag& d) { d.ChargePoint().silent = true; }, 1},
      {"station falls silent during the read",
       [](Diag& d) { d.rig.loop.Post([&d] { d.ChargePoint().silent = true; }, 300); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Diag d(SimScenario(0x430));
    const std::u16string file = d.File("log.xls");
    ASSERT_FALSE(WriteFileAtomically(std::filesystem::path(file), "earlier export\r\n"));
    d.rig.dialogs.ChooseNextFile(file);
    c.arrange(d);
    const std::int64_t start = d.rig.loop.NowMs();
    d.model.GetDiagnostic(&d.bar);
    EXPECT_EQ(ReadWholeFile(std::filesystem::path(file)), "earlier export\r\n");
    EXPECT_EQ(d.model.Shown().label, u"no diagnostics saved...");
    EXPECT_FALSE(d.model.Shown().underlined);
    EXPECT_FALSE(d.model.Shown().cancelShown);
    EXPECT_EQ(d.model.SavedRecords(), 0);
    // Cancel sets the global CancelRequested, and it must be cleared again by the end of every
    // run, whatever the outcome.
    EXPECT_FALSE(CancelRequested) << "the cancel request is cleared";
    EXPECT_EQ(d.rig.dialogs.Messages().size(), c.messages);
    if (c.messages == 1) EXPECT_EQ(d.rig.dialogs.Messages()[0].kind, platform::DialogKind::Error);
    EXPECT_EQ(d.host.unlocks, 1);
    // Cancelled runs must end within 400 of the start, not wait out the lost reply.
    if (c.messages == 0) EXPECT_LT(d.rig.loop.NowMs() - start, 400) << "stopped within a frame of the cancel";
  }
}

TEST(GetDiagnostic, CancelStopsAfterTheFrameInProgress) {
  Diag d(SimScenario(0x430));
  d.rig.dialogs.ChooseNextFile(d.File("log.xls"));
  long long framesAtCancel = 0;
  // Cancel fires at 500 from inside the read, after more than ten frames, and the frame count at
  // that moment must stay the final one.
  d.rig.loop.Post([&] {
    framesAtCancel = d.rig.link.FramesSent();
    d.model.Cancel();
  }, 500);
  d.model.GetDiagnostic(&d.bar);
  EXPECT_GT(framesAtCancel, 10);
  EXPECT_EQ(d.rig.link.FramesSent(), framesAtCancel) << "nothing sent after the cancel";
  const auto& history = d.rig.hid.History();
  // The last history entry records the read as cancelled.
  EXPECT_NE(ToUtf8(history.back()).find("Diagnostics: event log not read (cancelled"), std::string::npos)
      << ToUtf8(history.back());
}

TEST(GetDiagnostic, UnwritableFileIsSaidAndKeepsTheLabel) {
  Diag d(SimScenario(0x430));
  // The folder does not exist, so writing fails; the error message names the file and no records
  // count as saved.
  const std::u16string file = d.File("no-such-folder/log.xls");
  d.rig.dialogs.ChooseNextFile(file);
  d.model.GetDiagnostic(&d.bar);
  ASSERT_EQ(d.rig.dialogs.Messages().size(), 1u);
  EXPECT_EQ(d.rig.dialogs.Messages()[0].kind, platform::DialogKind::Error);
  EXPECT_NE(d.rig.dialogs.Messages()[0].text.find(file), std::u16string::npos);
  EXPECT_EQ(d.model.Shown().label, u"no diagnostics saved...");
  EXPECT_EQ(d.model.SavedRecords(), 0);
}

TEST(GetDiagnostic, NamedFileWithoutDialog) {
  Diag d(SimScenario(0x0130));
  const std::u16string file = d.File("named.xls");
  // SaveDiagnostics takes the file name directly and a null progress bar. No dialog is asked, and
  // the read still saves all records.
  d.model.SaveDiagnostics(file, nullptr);
  EXPECT_TRUE(d.rig.dialogs.FileRequests().empty());
  EXPECT_EQ(d.model.SavedFile(), file);
  EXPECT_EQ(d.model.SavedRecords(), static_cast<int>(sim::kNewestRecords));
}

}  // namespace
}  // namespace kelvane::test
