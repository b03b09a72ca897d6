// The firmware update on the simulated installation, in virtual time: every
// generation installs a good image and then runs its version; a bad file
// is refused before anything is sent; Cancel and the kill switch stop the
// sending at once; a ChargePoint that falls silent, or finds the image bad,
// ends the update with its message; the version asked afterwards tells a
// confirmed update from one that is not.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "core/conversie.h"
#include "core/inistore.h"
#include "core/settingsfile.h"
#include "core/text.h"
#include "link_fixture.h"
#include "pages/update/updatemodel.h"
#include "pages/update/updateroutines.h"
#include "test_util.h"

namespace kelvane::test {
namespace {

using update::UpdateModel;
namespace upd = update;

// The action host of the tests: the rig's link and dialogs, a settings
// file in a fresh folder, and a count of the lock.
struct Host : ActionHost {
  // The settings file lives in the test's fresh folder, so a folder remembered in one test does
  // not reach another.
  Host(SimRig& r, const std::filesystem::path& dir) : rig(r), settings(dir) {}
  TComKelvane& StationLink() override { return rig.link; }
  platform::Dialogs& Dialogs() override { return rig.dialogs; }
  // ResetAll and StopAction are counted as lock and unlock. The tests compare these counts after
  // updates that finish, fail or are refused.
  void ResetAll() override { ++locks; }
  void StopAction() override { ++unlocks; }
  SettingsFile& Settings() override { return settings; }
  IniStore& Configuration() override { return configuration; }
  const std::vector<PageModel*>& Models() const override { return models; }

  SimRig& rig;
  SettingsFile settings;
  IniStore configuration;
  // Stays empty, so Models() hands the model no pages.
  std::vector<PageModel*> models;
  int locks = 0, unlocks = 0;
};

// Sees every change of the model: what the dialog showed along the way,
// and a test's trigger.
struct Watcher : PageView {
  explicit Watcher(const UpdateModel& m) : model(m) {}
  // Runs on every change the model reports while the update is under way, so onChange can cancel,
  // close or silence the simulation at an exact step.
  void ModelChanged() override {
    const UpdateModel::Dialog& d = model.Shown();
    // Sticky: records whether the dialog was shown at any change, since it is hidden again by the
    // end.
    everVisible = everVisible || d.visible;
    for (const UpdateModel::BoxLine& line : d.boxes)
      if (line.shown) boxStatuses.insert(line.status);
    if (onChange) onChange(d);
  }
  const UpdateModel& model;
  bool everVisible = false;
  std::set<std::u16string> boxStatuses;
  std::function<void(const UpdateModel::Dialog&)> onChange;
};

// The LM adapter by default; boxes replaces the count the base scenario sets.
sim::SimOptions Scenario(int fw, int boxes = 3) {
  sim::SimOptions o = SimScenario(fw, sim::AdapterKind::LM, 2);
  o.boxes = boxes;
  return o;
}

struct Update {
  // Members are built in declaration order: dir first, so the host's settings folder exists, then
  // the model on the host, then the watcher on the model.
  explicit Update(const sim::SimOptions& o) : rig(o), host(rig, dir.path()), model(host), watch(model) {
    model.SetView(&watch);
    // When unattended, the update ends without a click on Close. Tests that click it themselves
    // turn this off.
    model.SetUnattended(true);
    // Lets the simulated installation run 200 ms of virtual time before the update begins.
    rig.loop.RunFor(200);
  }
  // Detaches the watcher first, because members are destroyed in reverse order and the watcher
  // goes before the model.
  ~Update() { model.SetView(nullptr); }

  sim::Installation& Sim() { return rig.backend.GetInstallation(); }
  // Counts the frames the simulated installation received; an unchanged count after Cancel shows
  // nothing more went out.
  long long Frames() { return Sim().Counters().framesReceived; }
  // Returns only when the update has ended, so results are read right after it.
  void Run(const std::string& file) { model.UpdateFromFile(FromUtf8(DataFile(file).string()), &bar); }
  void RunPath(const std::filesystem::path& p) { model.UpdateFromFile(FromUtf8(p.string()), &bar); }
  const UpdateModel::RowView& Row(UpdateModel::Row r) { return model.Shown().rows[static_cast<std::size_t>(r)]; }
  // The request frames written, counted by command code (history "WR" lines).
  std::map<std::string, int> Sent() {
    std::map<std::string, int> sent;
    for (const std::u16string& line : rig.hid.History()) {
      // The frame text follows the 9-character marker "  WR 00  ".
      const std::size_t at = line.find(u"  WR 00  ");
      if (at == std::u16string::npos) continue;
      const std::string piece = Narrow(line.substr(at + 9));
      // A frame is STX, destination, source, then the command, so the command sits at 5 and 6: for
      // "80FDF7" after STX it is F7.
      if (piece.size() > 7 && piece[0] == frame::kStx) ++sent[piece.substr(5, 2)];
    }
    return sent;
  }

  TempDir dir;
  SimRig rig;
  Host host;
  UpdateModel model;
  Watcher watch;
  platform::CountingProgressBar bar;
};

// Reads length bytes of the simulated flash from address at, one character per byte.
std::string FlashText(const sim::Memory& flash, std::uint32_t at, std::size_t length) {
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s.push_back(static_cast<char>(flash.Read(at + static_cast<std::uint32_t>(i))));
  return s;
}

// ---------------------------------------------------------------------------

TEST(FirmwareUpdate, EveryGenerationInstallsTheImageAndRunsItsVersion) {
  struct Case {
    const char* name;
    int fw;
    const char* file;
    int cpAfter, boxAfter;  // 0: unchanged
    std::u16string cbStatus, cpStatus;
    int height;  // the dialog's at the end
    bool standardAdapter = false;  // 63 characters a report: a transfer frame just fits
  };
  // The dialog grows by 44, from 305 to 349, where ChargeBoxes are followed line by line.
  const Case cases[] = {
      {"1061 and above", 0x430, "fw-c-0431.amq", 0x431, 0x124, u"OK", u"OK", 305},
      {"1025 to 1060", 0x410, "fw-c-0431.amq", 0x431, 0x124, u"OK", u"OK", 305},
      {"1024: followed box by box", 0x400, "fw-c-0431.amq", 0x431, 0x124, u"100 %", u"OK", 305 + 44},
      {"256 to 1023", 0x130, "fw-b-0141.amq", 0x141, 0x124, u"100 %", u"OK", 305 + 44},
      {"256 to 1023, standard adapter", 0x130, "fw-b-0141.amq", 0x141, 0x124, u"100 %", u"OK", 305 + 44, true},
      {"256", 0x100, "fw-b-0141.amq", 0x141, 0x124, u"100 %", u"OK", 305 + 44},
      {"below 256, the ChargePoint", 0xF0, "chargepoint_v00F1.amq", 0xF1, 0, u"n/a", u"OK", 305},
      {"below 256, the ChargeBoxes", 0xF0, "chargebox_v0061.amq", 0, 0x61, u"100 %", u"n/a", 305 + 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimOptions o = Scenario(c.fw);
    if (c.standardAdapter) o.adapter = sim::AdapterKind::Standard;
    Update u(o);
    std::vector<int> boxesBefore;
    // Index 0 is kept only so the indices line up; the check below starts at 1.
    for (const sim::Unit& unit : u.Sim().Units()) boxesBefore.push_back(unit.firmware);
    u.Run(c.file);

    const UpdateModel::Summary& s = u.model.Last();
    EXPECT_TRUE(s.finished);
    EXPECT_FALSE(s.cancelled);
    EXPECT_TRUE(u.rig.dialogs.Messages().empty());
    // A zero in the case means the version is expected to be unchanged.
    EXPECT_EQ(u.Sim().ChargePoint().firmware, c.cpAfter != 0 ? c.cpAfter : c.fw);
    for (std::size_t i = 1; i < u.Sim().Units().size(); ++i)
      EXPECT_EQ(u.Sim().Units()[i].firmware, c.boxAfter != 0 ? c.boxAfter : boxesBefore[i]) << "box " << i;
    // The download flash holds the file's text as it was checked.
    const std::string text = upd::RebuiltText(upd::ImageLines(ReadBytes(DataFile(c.file))));
    // Where the text goes depends on the chosen module; the class-B base is 0x200000, as the
    // transfer test shows.
    const std::uint32_t base = upd::ParamsFor(s.module).flashBase;
    EXPECT_EQ(FlashText(u.Sim().ChargePoint().flash, base, text.size()), text);

    const UpdateModel::Dialog& d = u.model.Shown();
    // The version is named only when the ChargePoint itself was updated.
    const std::u16string finished =
        c.cpAfter != 0 ? u"Update finished.\r\nThe ChargePoint now runs firmware " + upd::VersionText(c.cpAfter) + u"."
                       : u"Update finished.";
    EXPECT_EQ(d.message, finished);
    EXPECT_FALSE(d.messageRed);
    EXPECT_EQ(u.Row(UpdateModel::kPrepare).status, u"100 %");
    EXPECT_EQ(u.Row(UpdateModel::kSendFile).status, u"100 %");
    EXPECT_EQ(u.Row(UpdateModel::kCheck).status, u"OK");
    EXPECT_EQ(u.Row(UpdateModel::kProgramCB).status, c.cbStatus);
    EXPECT_EQ(u.Row(UpdateModel::kProgramCP).status, c.cpStatus);
    EXPECT_EQ(d.height, c.height);
    // The dialog is raised by half its growth: 44 extra gives 22.
    EXPECT_EQ(d.raisedBy, (c.height - 305) / 2);
    EXPECT_FALSE(d.visible);
    EXPECT_TRUE(u.watch.everVisible);
    EXPECT_EQ(u.model.Result().label, u"Update succeeded!");
    EXPECT_TRUE(u.model.Result().shown);
    // 8 of 8: the Station page's bar completes.
    EXPECT_EQ(u.bar.Position(), 8);
    EXPECT_EQ(u.bar.Max(), 8);
    EXPECT_EQ(u.host.locks, 1);
    EXPECT_EQ(u.host.unlocks, 1);
    // The cancel flag is left clear for the next update.
    EXPECT_FALSE(CancelRequested);
  }
}

TEST(FirmwareUpdate, EachChargeBoxFollowedOnALineOfItsOwn) {
  Update u(Scenario(0x130));
  u.Run("fw-b-0141.amq");
  const UpdateModel::Dialog& d = u.model.Shown();
  // The first box takes the ChargeBox row's place; the next two grow the
  // dialog a line each; the serials come from the connector table.
  const std::pair<std::u16string, int> lines[] = {
      {u"Programming ChargeBox : 2024001", 104}, {u"Programming ChargeBox : 2024002", 126},
      {u"Programming ChargeBox : 0240003", 148}};
  // The three boxes sit at indices 1 to 3, 22 apart from y 104.
  for (std::size_t i = 0; i < 3; ++i) {
    const UpdateModel::BoxLine& line = d.boxes[i + 1];
    EXPECT_TRUE(line.shown);
    EXPECT_EQ(line.name, lines[i].first);
    EXPECT_EQ(line.y, lines[i].second);
    EXPECT_EQ(line.status, u"100 %");
  }
  // The first box line replaces the ChargeBox row, so the row's caption is hidden.
  EXPECT_FALSE(d.rows[UpdateModel::kProgramCB].captionShown);
  // The ChargePoint row moves below the last box line: 148 + 22.
  EXPECT_EQ(d.ProgramCPY(), 170);
  // 349 is the grown height, 305 + 44.
  EXPECT_EQ(d.ButtonY(), 349 - 64);
  // Percentages on the way: the data frames' counters over the part's 35.
  EXPECT_TRUE(u.watch.boxStatuses.count(u"2 %")) << "the box's answer: 200 / 35";
  // More than ten different statuses show the percentage moved in steps, not only from 0 to 100.
  EXPECT_GT(u.watch.boxStatuses.size(), 10u);
}

TEST(FirmwareUpdate, BadFileRefusedBeforeAnythingIsSent) {
  TempDir files;
  WriteBytes(files / "empty.amq", "");
  std::string changed = ReadBytes(DataFile("fw-c-0431.amq"));
  // Index 200 lies past the header values, and the new character always differs from the old.
  changed[200] = changed[200] == 'A' ? 'B' : 'A';
  WriteBytes(files / "changed.amq", changed);
  std::string old = ReadBytes(DataFile("chargepoint_v00F1.amq"));
  old[100] = old[100] == 'A' ? 'B' : 'A';
  // A below-256 image with one character changed, so the refusal is also checked on the path
  // chosen by the header name.
  WriteBytes(files / "chargepoint_v00F2.amq", old);
  struct Case {
    const char* name;
    int fw;
    std::filesystem::path file;
    std::u16string_view message, label;
  };
  const Case cases[] = {
      {"missing", 0x430, files / "missing.amq", upd::kNoFile, upd::kNoFileLabel},
      {"empty", 0x430, files / "empty.amq", upd::kNoFile, upd::kNoFileLabel},
      {"a character changed", 0x430, files / "changed.amq", upd::kWrongFile, upd::kWrongFileLabel},
      {"a character changed, below 256", 0xF0, files / "chargepoint_v00F2.amq", upd::kWrongFile,
       upd::kWrongFileLabel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Update u(Scenario(c.fw));
    u.RunPath(c.file);
    EXPECT_EQ(u.model.Shown().message, c.message);
    EXPECT_TRUE(u.model.Shown().messageRed);
    EXPECT_EQ(u.model.Result().label, c.label);
    EXPECT_FALSE(u.model.Last().finished);
    EXPECT_EQ(u.Sent(), (std::map<std::string, int>{{"EB", 1}})) << "only the version was asked";
    // The bar stops at 2 when the file is refused.
    EXPECT_EQ(u.bar.Position(), 2);
  }
}

TEST(FirmwareUpdate, FileBelow256NamingNeitherUnitEndsSilently) {
  Update u(Scenario(0xF0));
  // This file is refused as naming neither unit: no dialog, no message, no result label, only the
  // version query, and still one unlock.
  u.Run("chargeboxG3_v0062.amq");
  EXPECT_TRUE(u.model.Last().refusedNeither);
  EXPECT_FALSE(u.watch.everVisible);
  EXPECT_TRUE(u.rig.dialogs.Messages().empty());
  EXPECT_FALSE(u.model.Result().shown);
  EXPECT_EQ(u.Sent(), (std::map<std::string, int>{{"EB", 1}}));
  EXPECT_EQ(u.host.unlocks, 1);
}

TEST(FirmwareUpdate, FileChosenInTheOpenDialogItsFolderRemembered) {
  Update u(Scenario(0xF0));
  const std::filesystem::path file = u.dir / "chargepoint_v00F1.amq";
  WriteBytes(file, ReadBytes(DataFile("chargepoint_v00F1.amq")));
  // The dialog double hands back this path on the next file request.
  u.rig.dialogs.ChooseNextFile(FromUtf8(file.string()));
  u.model.UploadFirmware(&u.bar);
  ASSERT_EQ(u.rig.dialogs.FileRequests().size(), 1u);
  const platform::FileDialogRequest r = u.rig.dialogs.FileRequests()[0];
  EXPECT_EQ(r.title, u"Open firmware file");
  EXPECT_EQ(r.filter, upd::FileFilter(0xF0));
  EXPECT_EQ(r.defaultExt, u"amq");
  EXPECT_TRUE(u.model.Last().finished);
  // The folder of the chosen file is stored under update_dir.
  EXPECT_EQ(u.host.settings.get_path(u"update_dir"), FromUtf8(u.dir.path().string()));

  // The dialog cancelled: nothing more happens.
  u.model.UploadFirmware(&u.bar);
  // With no file queued the dialog is cancelled, yet the lock is released again, which makes two
  // unlocks.
  EXPECT_FALSE(u.model.Last().dialogShown);
  EXPECT_FALSE(u.model.Result().shown);
  EXPECT_EQ(u.host.unlocks, 2);
}

// ---------------------------------------------------------------------------
// Stopping

TEST(FirmwareUpdate, CancelStopsSendingAtOnce) {
  using Dialog = UpdateModel::Dialog;
  struct Case {
    const char* name;
    int fw;
    const char* file;
    std::function<bool(const Dialog&)> moment;
  };
  // Each moment is a dialog state reached once during the update; the first change that matches
  // triggers the cancel.
  const Case cases[] = {
      {"reading the connector table", 0x430, "fw-c-0431.amq",
       [](const Dialog& d) { return d.readFileEnabled && d.barPosition == 8; }},
      {"erasing", 0x430, "fw-c-0431.amq", [](const Dialog& d) { return d.rows[UpdateModel::kPrepare].status == u"10 %"; }},
      {"transferring", 0x430, "fw-c-0431.amq",
       [](const Dialog& d) { return d.rows[UpdateModel::kSendFile].status == u"37 %"; }},
      {"while the ChargePoint checks", 0x130, "fw-b-0141.amq",
       [](const Dialog& d) { return d.rows[UpdateModel::kCheck].status == u"01:29"; }},
      {"while a ChargeBox is installed", 0x130, "fw-b-0141.amq",
       [](const Dialog& d) { return d.boxes[2].status == u"31 %"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Update u(Scenario(c.fw));
    long long framesAtCancel = -1;
    // The callback runs inside the model's change report, so Cancel is clicked at that exact step.
    u.watch.onChange = [&](const Dialog& d) {
      if (framesAtCancel < 0 && c.moment(d)) {
        framesAtCancel = u.Frames();
        u.model.CancelClick();
      }
    };
    u.Run(c.file);
    ASSERT_GE(framesAtCancel, 0) << "the moment never came";
    // Read when Run returns, to check that nothing went out between the click and the end.
    EXPECT_EQ(u.Frames(), framesAtCancel) << "nothing sent after Cancel";
    // 5 s more of virtual time would show any frame retransmitted after a time-out.
    u.rig.loop.RunFor(5000);
    EXPECT_EQ(u.Frames(), framesAtCancel) << "not even a retransmission";
    EXPECT_TRUE(u.model.Last().cancelled);
    EXPECT_FALSE(u.model.Last().finished);
    EXPECT_EQ(u.model.Result().label, u"Update cancelled!");
    EXPECT_NE(u.model.Shown().message, u"Update finished.");
    EXPECT_FALSE(u.model.Shown().visible);
    // The cancel flag is cleared again when the update ends.
    EXPECT_FALSE(CancelRequested);
    EXPECT_TRUE(u.rig.dialogs.Messages().empty());
  }
}

TEST(FirmwareUpdate, CancelWhileAFrameAwaitsItsReplyStopsItsRetransmission) {
  Update u(Scenario(0x430));
  long long framesAtCancel = -1;
  bool silenced = false;
  u.watch.onChange = [&](const UpdateModel::Dialog& d) {
    // Only the first change showing 30 % triggers, and only once.
    if (silenced || d.rows[UpdateModel::kSendFile].status != u"30 %") return;
    silenced = true;
    // The ChargePoint stops answering, so the frame in flight waits on its time-out.
    u.Sim().ChargePoint().silent = true;
    // Half-way through the engine's first time-out.
    u.rig.loop.Post([&] {
      framesAtCancel = u.Frames();
      u.model.CancelClick();
    }, 500);
  };
  u.Run("fw-c-0431.amq");
  // Runs well past every time-out and retry the frame would have had.
  u.rig.loop.RunFor(5000);
  ASSERT_GE(framesAtCancel, 0);
  EXPECT_EQ(u.Frames(), framesAtCancel);
  EXPECT_EQ(u.model.Result().label, u"Update cancelled!");
  EXPECT_FALSE(CancelRequested);
}

TEST(FirmwareUpdate, CancelDuringTheConnectorTableSendsNoEraseTransferOrAnnouncement) {
  Update u(Scenario(0x430));
  u.watch.onChange = [&](const UpdateModel::Dialog& d) {
    // barPosition 10 is reached while the connector table is read, before any erase.
    if (d.barPosition == 10) u.model.CancelClick();
  };
  u.Run("fw-c-0431.amq");
  const auto sent = u.Sent();
  // No erase, transfer or announcement frame was sent, while F0 frames were, so the table read had
  // begun.
  EXPECT_EQ(sent.count("F5") + sent.count("F7") + sent.count("EC"), 0u);
  EXPECT_GT(sent.at("F0"), 0);
  EXPECT_EQ(u.model.Result().label, u"Update cancelled!");
}

TEST(FirmwareUpdate, ClosingTheProgramStopsTheUpdate) {
  Update u(Scenario(0x430));
  long long framesAtKill = -1;
  u.watch.onChange = [&](const UpdateModel::Dialog& d) {
    if (framesAtKill < 0 && d.rows[UpdateModel::kSendFile].status == u"50 %") {
      framesAtKill = u.Frames();
      // The kill switch, called from within the change report at 50 % of the transfer.
      u.model.ProgramClosing();
    }
  };
  u.model.SetUnattended(false);  // nobody needs to press close
  u.Run("fw-c-0431.amq");
  u.rig.loop.RunFor(5000);
  EXPECT_EQ(u.Frames(), framesAtKill);
  EXPECT_FALSE(u.model.Shown().visible);
  EXPECT_FALSE(u.model.Last().finished);
  // Closing the program still releases the lock once.
  EXPECT_EQ(u.host.unlocks, 1);
}

// ---------------------------------------------------------------------------
// Failures

TEST(FirmwareUpdate, ChargePointFallingSilentEndsThePhaseWithItsMessage) {
  using Dialog = UpdateModel::Dialog;
  struct Case {
    const char* name;
    int fw;
    std::function<bool(const Dialog&)> moment;
    std::u16string_view message, label;
    int barBeforeClose, barAfterClose;  // the Station page's
  };
  // The failing phase fixes both the message and the label. Only the connector table failure
  // leaves the bar at 2 after Close; after the other phases it goes to 0.
  const Case cases[] = {
      {"reading the connector table", 0x430, [](const Dialog& d) { return d.readFileEnabled && d.barPosition == 8; },
       upd::kNoConnection, upd::kNoConnectionLabel, 2, 2},
      {"erasing", 0x430, [](const Dialog& d) { return d.rows[UpdateModel::kPrepare].status == u"50 %"; },
       upd::kTransferFailed, upd::kEraseFailedLabel, 3, 0},
      {"transferring", 0x430, [](const Dialog& d) { return d.rows[UpdateModel::kSendFile].status == u"30 %"; },
       upd::kTransferFailed, upd::kTransferFailedLabel, 4, 0},
      {"announcing the image", 0x430, [](const Dialog& d) { return d.rows[UpdateModel::kCheck].enabled; },
       upd::kTransferFailed, upd::kCheckFailedLabel, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Update u(Scenario(c.fw));
    u.model.SetUnattended(false);
    std::int64_t silentAt = -1, failedAt = -1;
    int barBeforeClose = -1;
    u.watch.onChange = [&](const Dialog& d) {
      // Silenced once, at the moment the case picks.
      if (silentAt < 0 && c.moment(d)) {
        silentAt = u.rig.loop.NowMs();
        u.Sim().ChargePoint().silent = true;
      }
      // A failure shows the message and the Close button. The bar is read then, and Close is
      // clicked 10 ms later because the update is attended.
      if (failedAt < 0 && d.closeShown && d.messageShown) {
        failedAt = u.rig.loop.NowMs();
        barBeforeClose = u.bar.Position();
        u.rig.loop.Post([&] { u.model.CloseClick(); }, 10);
      }
    };
    u.Run("fw-c-0431.amq");
    EXPECT_EQ(u.model.Shown().message, c.message);
    EXPECT_TRUE(u.model.Shown().messageRed);
    EXPECT_EQ(u.model.Result().label, c.label);
    EXPECT_FALSE(u.model.Last().finished);
    // The engine's time-out and two retries.
    EXPECT_GE(failedAt - silentAt, 2000);
    EXPECT_LE(failedAt - silentAt, 3100);
    // Closing after "Data transfer failed." takes the Station page's bar
    // back to 0.
    EXPECT_EQ(barBeforeClose, c.barBeforeClose);
    // After Close the Station page's bar shows the case's value.
    EXPECT_EQ(u.bar.Position(), c.barAfterClose);
  }
}

TEST(FirmwareUpdate, AnInstalledReportLostOnTheBusEndsThePhaseAsFailed) {
  // Newer firmware: the phase counts up until the ChargePoint reports its
  // installation.  With this seed the dropped replies take that report
  // away; the phase ends after half an hour, failed, instead of waiting
  // for ever.
  sim::SimOptions o = Scenario(0x430, 2);
  // Short phase durations keep the update brief in virtual time.
  o.latencyMs = 1;
  o.fwCheckS = o.fwBoxS = o.fwInstallS = o.fwRestartS = 0.5;
  // A 5 % drop with seed 1 repeats the same losses on every run.
  o.drop = 0.05;
  o.seed = 1;
  Update u(o);
  const std::int64_t start = u.rig.loop.NowMs();
  u.Run("fw-c-0431.amq");
  EXPECT_EQ(u.model.Shown().message, upd::kProgrammingFailed);
  EXPECT_EQ(u.model.Result().label, upd::kProgrammingFailedLabel);
  EXPECT_FALSE(u.model.Last().finished);
  // Half an hour of virtual time, with two minutes of margin.
  EXPECT_GE(u.rig.loop.NowMs() - start, 30 * 60 * 1000);
  EXPECT_LE(u.rig.loop.NowMs() - start, 32 * 60 * 1000);
  // Lock and unlock stay paired on this failure too.
  EXPECT_EQ(u.host.unlocks, u.host.locks);
}

TEST(FirmwareUpdate, ChargePointFindingTheImageBadFailsTheCheck) {
  struct Case {
    const char* name;
    int fw;
    const char* file;
    int atLeastMs, atMostMs;  // from the announcement to the failure
  };
  // Newer firmware reports the bad image within 3 to 4 s. The middle generations fail at the 90 s
  // wait. Below 256 the announcement meets the time-out and retries.
  const Case cases[] = {
      {"1061 and above: its report says so", 0x430, "fw-c-0431.amq", 3000, 4000},
      {"1025 to 1060: no answer within 90 s", 0x410, "fw-c-0431.amq", 91000, 92000},
      {"257 to 1024: no start within 90 s", 0x130, "fw-b-0141.amq", 91000, 92000},
      {"below 256: the announcement unanswered", 0xF0, "chargepoint_v00F1.amq", 2000, 3100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Update u(Scenario(c.fw));
    std::int64_t announcedAt = -1, failedAt = -1;
    u.watch.onChange = [&](const UpdateModel::Dialog& d) {
      // An enabled kCheck row marks the announcement; only its first appearance counts.
      if (announcedAt < 0 && d.rows[UpdateModel::kCheck].enabled) {
        // Between the transfer and the announcement a character of the
        // image in the ChargePoint's flash turns bad.
        announcedAt = u.rig.loop.NowMs();
        sim::Memory& flash = u.Sim().ChargePoint().flash;
        // The chosen module's flash base plus 200: the file passed the tool's own checks before
        // the transfer.
        const std::uint32_t at = upd::ParamsFor(u.model.Last().module).flashBase + 200;
        // One bit is flipped in the ChargePoint's copy only.
        flash.Write(at, flash.Read(at) ^ 0x01);
      }
      if (failedAt < 0 && d.messageShown) failedAt = u.rig.loop.NowMs();
    };
    u.Run(c.file);
    EXPECT_EQ(u.model.Shown().message, upd::kTransferFailed);
    EXPECT_EQ(u.model.Result().label, upd::kCheckFailedLabel);
    EXPECT_GE(failedAt - announcedAt, c.atLeastMs);
    EXPECT_LE(failedAt - announcedAt, c.atMostMs);
    // The image is announced once, with no second announcement after the failure.
    EXPECT_EQ(u.Sent().count("EC"), 1u);
  }
}

TEST(FirmwareUpdate, ChargeBoxPhaseWithoutScaleOrWithoutBoxes) {
  {
    SCOPED_TRACE("a class-B image without a marked ChargeBox part: no percentage, no division by 0");
    Update u(Scenario(0x130));
    u.Run("fw-b-0141-nocb.amq");
    EXPECT_TRUE(u.model.Last().finished);
    // Without a scale, the box line shows only Installing and then 100 %.
    EXPECT_EQ(u.watch.boxStatuses, (std::set<std::u16string>{u"Installing", u"100 %"}));
    EXPECT_EQ(u.Sim().Units()[1].firmware, 0x124);
  }
  {
    SCOPED_TRACE("ChargeBoxes only, and none on the bus");
    // No ChargeBoxes on the bus, with a ChargeBox-only image.
    Update u(Scenario(0xF0, 0));
    u.Run("chargebox_v0061.amq");
    EXPECT_EQ(u.model.Shown().message, upd::kNoneUpdated);
    EXPECT_EQ(u.model.Result().label, upd::kNoneUpdatedLabel);
    EXPECT_FALSE(u.model.Shown().rows[UpdateModel::kProgramCP].enabled) << "the ChargePoint phase does not run";
    EXPECT_TRUE(u.model.Shown().rows[UpdateModel::kProgramCP].status.empty());
  }
}

// ---------------------------------------------------------------------------
// The version afterwards

TEST(FirmwareUpdate, VersionAfterTheUpdateDecidesTheResult) {
  struct Case {
    const char* name;
    const char* sim;  // extra scenario keys
    std::optional<int> after;
    std::u16string message, label;
  };
  // Every result message here begins "Update finished." with CR LF; what follows depends on the
  // version read after the restart.
  const std::u16string finished = u"Update finished.\r\n";
  // fw-keep=1 restarts on 0430 after installing. fw-restart=200 keeps the ChargePoint silent, so
  // no version is read back.
  const Case cases[] = {
      {"the image's version", "", 0x431, finished + u"The ChargePoint now runs firmware 0431.", u"Update succeeded!"},
      {"restarted on the old firmware", "fw-keep=1", 0x430,
       finished + u"But the ChargePoint runs firmware 0430, not 0431 of the file.\r\nReset the Kelvane and update again.",
       u"Update failed, ChargePoint runs 0430."},
      {"still silent at the end", "fw-restart=200", std::nullopt, finished + upd::kNoAnswerText,
       std::u16string(upd::kNotConfirmedLabel)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // The extra keys are appended to the base ones, and the parse is assumed to succeed.
    sim::SimOptions o = *sim::ParseSimOptions(std::string("fw=0x430,latency=2,") + c.sim, &error);
    Update u(o);
    u.Run("fw-c-0431.amq");
    EXPECT_TRUE(u.model.Last().finished);
    EXPECT_EQ(u.model.Last().versionAfter, c.after);
    EXPECT_EQ(u.model.Shown().message, c.message);
    // Red for every label except success.
    EXPECT_EQ(u.model.Shown().messageRed, c.label != u"Update succeeded!");
    EXPECT_EQ(u.model.Result().label, c.label);
  }
}

TEST(FirmwareUpdate, AChargeBoxLeftOnItsOldFirmwareFailsTheUpdate) {
  // The ChargePoint cannot reach a silent box and installs the others; the
  // connector table read again after the update names the box left behind.
  struct Case {
    const char* name;
    const char* sim;
    int behind;
    std::u16string message, label;
  };
  const std::u16string runs = u"Update finished.\r\nThe ChargePoint now runs firmware 0141.";
  // Silent boxes are named by number, joined with '+'. Each box left behind adds a line with its
  // serial, its old version and the file's version.
  const Case cases[] = {
      {"every box reached", "", 0, runs, u"Update succeeded!"},
      {"box 2 silent", "silent=2", 1,
       runs + u"\r\nBut ChargeBox 2024002 runs firmware 0117, not 0124 of the file.",
       u"Update failed, 1 ChargeBox not updated."},
      {"boxes 1 and 3 silent", "silent=1+3", 2,
       runs + u"\r\nBut ChargeBox 2024001 runs firmware 0123, not 0124 of the file."
              u"\r\nBut ChargeBox 10240003 runs firmware 0115, not 0124 of the file.",
       u"Update failed, 2 ChargeBoxes not updated."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::optional<sim::SimOptions> o =
        sim::ParseSimOptions(std::string("fw=0x130,boxes=3,latency=2,") + c.sim, &error);
    ASSERT_TRUE(o.has_value()) << error;
    Update u(*o);
    u.Run("fw-b-0141.amq");
    EXPECT_TRUE(u.model.Last().finished);
    EXPECT_EQ(u.model.Last().boxesBehind, c.behind);
    EXPECT_EQ(u.model.Shown().message, c.message);
    // Red exactly when a box was left behind.
    EXPECT_EQ(u.model.Shown().messageRed, c.behind != 0);
    EXPECT_EQ(u.model.Result().label, c.label);
  }
}

TEST(FirmwareUpdate, CloseWhileTheVersionIsAskedEndsTheQuestion) {
  std::string error;
  // A 60 s restart keeps the version question running long enough to close during it.
  Update u(*sim::ParseSimOptions("fw=0x430,fw-restart=60", &error));
  u.model.SetUnattended(false);
  long long framesAtClose = -1;
  u.watch.onChange = [&](const UpdateModel::Dialog& d) {
    // Posts a Close 5 s after the asking text first appears.
    if (framesAtClose < 0 && d.message.find(upd::kAskingVersion) != std::u16string::npos) {
      u.rig.loop.Post([&] {
        framesAtClose = u.Frames();
        u.model.CloseClick();
      }, 5000);
    }
  };
  u.Run("fw-c-0431.amq");
  u.rig.loop.RunFor(5000);
  // No frame is sent after Close.
  EXPECT_EQ(u.Frames(), framesAtClose);
  EXPECT_EQ(u.model.Result().label, upd::kNotReadBackLabel);
  // No version was read back.
  EXPECT_FALSE(u.model.Last().versionAfter);
}

// ---------------------------------------------------------------------------
// The routines

TEST(UpdateRoutines, TransferSplitsTheTextIn44CharacterPiecesAtAdvancingAddresses) {
  SimRig rig(Scenario(0x430));
  rig.loop.RunFor(200);
  const std::string text = ReadBytes(DataFile("fw-c-0431.amq"));
  ASSERT_EQ(text.size(), 10000u);
  // The cancel check always answers no, so the transfer runs to the end.
  upd::Watch w(rig.link, [] { return false; });
  std::vector<std::size_t> progress;
  // The progress callback gets the characters sent so far: 44 after the first frame, 10000 after
  // the last.
  EXPECT_EQ(upd::TransferImage(w, upd::kModuleClassB, text, [&](std::size_t sent) { progress.push_back(sent); }),
            upd::Outcome::Done);
  std::vector<std::string> frames;
  for (const std::u16string& line : rig.hid.History()) {
    const std::size_t at = line.find(u"  WR 00  ");
    if (at != std::u16string::npos) frames.push_back(Narrow(line.substr(at + 9)));
  }
  // 228 = 227 frames of 44 characters, which cover 9988 of the 10000, plus one frame of 12.
  ASSERT_EQ(frames.size(), 228u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string& f = frames[i];
    const std::size_t data = i + 1 < frames.size() ? 44 : 12;
    // Every frame but the last carries 44 data characters between the 6-digit address and the
    // closing characters.
    EXPECT_EQ(f.size(), 1 + 6 + 6 + data + 4 + 1 + 1) << i;
    EXPECT_EQ(f.substr(1, 6), "80FDF7");
    // Addresses advance by 44 from 0x200000, the class-B base, so the second frame starts at
    // 0x20002C.
    EXPECT_EQ(f.substr(7, 6), IntToHexWidth(0x200000 + 44 * static_cast<std::int64_t>(i), kHex6)) << i;
    EXPECT_EQ(f.substr(13, data), text.substr(44 * i, data)) << i;
  }
  EXPECT_EQ(progress.back(), 10000u);
  EXPECT_EQ(progress[0], 44u);
  // The ChargePoint's flash holds the whole text at that base.
  EXPECT_EQ(FlashText(rig.backend.GetInstallation().ChargePoint().flash, 0x200000, text.size()), text);
}

TEST(UpdateRoutines, ConnectorTableOfTheChargePoint) {
  SimRig rig(Scenario(0x130));
  rig.loop.RunFor(200);
  upd::Watch w(rig.link, [] { return false; });
  upd::ConList list{};
  int steps = 0;
  ASSERT_EQ(upd::ReadConnectorTable(w, upd::kModuleClassB, list, [&] { ++steps; }), upd::Outcome::Done);
  // The step callback is called 21 times during the read.
  EXPECT_EQ(steps, 21);
  // The simulated boxes: serials 2024001, 2024002, 10240003 (written as
  // hex nibbles), firmware 0x0123, 0x0117, 0x0115.
  EXPECT_EQ(list[1].serial, 0x2024001u);
  EXPECT_EQ(list[1].version, 0x0123u);
  EXPECT_EQ(list[2].serial, 0x2024002u);
  EXPECT_EQ(list[2].version, 0x0117u);
  EXPECT_EQ(list[3].serial, 0x10240003u);
  EXPECT_EQ(list[3].version, 0x0115u);
  // There are only 3 boxes, so entry 4 onwards is empty and reads as 0.
  EXPECT_EQ(list[4].serial, 0u);
  EXPECT_EQ(list[20].version, 0u);
}

}  // namespace
}  // namespace kelvane::test
