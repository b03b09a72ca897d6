// The main window and the Station page, offscreen, with the link on a
// virtual clock against the simulated installation: the action lock, the
// page flow's labels and dialogs, reading, programming and verifying the
// station record, the edit colours, and the restart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/allmodels.h"
#include "app/allpages.h"
#include "ui/colours.h"
#include "ui/mainwindow.h"
#include "ui/page.h"
#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "ui/usbhidctrl_window.h"
#include "pages/network/networkmodel.h"
#include "pages/station/formstation.h"
#include "pages/station/stationrecord.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"
#include "sim/simhid.h"
#include "test_util.h"

namespace kelvane {
namespace {

using platform::DialogKind;
using platform::DialogResult;

// Only the ChargePoint firmware and the bus latency differ from the default scenario; for example,
// Scenario(0x430) is firmware 0x430 with 5 ms per request and its answer.
sim::SimOptions Scenario(int fw, double latency = 5) {
  sim::SimOptions o;
  o.cpFirmware = fw;
  o.latencyMs = latency;
  return o;
}

// The main window over the simulated installation, its link on a virtual
// clock; the dialogs answer from a script.
struct Tool {
  // Members are built in declaration order, not initializer order: loop and dialogs come before
  // backend and window, which take them by reference. Reordering the fields below would hand those
  // constructors unbuilt objects. The scan runs once here, so each test begins after it.
  explicit Tool(const sim::SimOptions& o) : backend(loop, o), window(loop, backend, dialogs, Options(), AllModels(), AllPages()) {
    window.USB_HID_Control().Scan();
  }
  // With simulated set, the caption gains the "simulated installation" suffix that
  // CaptionIsExactlyTheToolsOwn checks.
  static TFormMain::Options Options() {
    TFormMain::Options options;
    options.simulated = true;
    return options;
  }
  // Gives tests direct access to the installation behind the backend, to make units silent or to
  // read counters and EEPROM after an action.
  sim::Installation& Station() { return backend.GetInstallation(); }
  // Dereferenced without a check, so it relies on AllPages including the Station page.
  TFormStation& Page() { return *window.FindPage<TFormStation>(); }

  // Every push button of the footer and of every page, with its state.
  std::vector<QPushButton*> ActionButtons() {
    // Footer buttons are taken whether or not they are visible. Page buttons are kept only when
    // visible relative to their own page, so a page's hidden buttons are never sampled.
    const QList<QPushButton*> footer = window.Main_Footer_Panel->findChildren<QPushButton*>();
    std::vector<QPushButton*> all(footer.begin(), footer.end());
    for (TPage* p : window.Pages())
      for (QPushButton* b : p->findChildren<QPushButton*>())
        if (b->isVisibleTo(p)) all.push_back(b);
    return all;
  }
  // The enabled state of every action button, sampled while the link waits.
  std::vector<std::pair<QString, bool>> SampleDuringAction(int atMs) {
    // The task is posted atMs into the virtual clock. It runs only if the loop is driven that far,
    // which happens while an action waits on the link.
    std::vector<std::pair<QString, bool>> sample;
    loop.Post([this, &sample] {
      for (QPushButton* b : ActionButtons()) sample.emplace_back(b->text(), b->isEnabled());
    }, atMs);
    return sample;
  }

  platform::StdEventLoop loop{platform::StdEventLoop::Clock::Virtual};
  platform::ScriptedDialogs dialogs;
  sim::SimHidBackend backend;
  TFormMain window;
};

// Despite the name, no button is exempt: after any action every action button must be enabled
// again.
void ExpectAllEnabledExceptNone(Tool& t, const char* when) {
  for (QPushButton* b : t.ActionButtons())
    EXPECT_TRUE(b->isEnabled()) << b->text().toStdString() << " after " << when;
}

// setUp runs before the sample is posted; run is the action whose lock is checked.
struct LockCase {
  const char* name;
  std::function<void(Tool&)> setUp;
  std::function<void(Tool&)> run;
};

TEST(ActionLock, EveryButtonLockedDuringEveryActionAndFreedAfter) {
  // The cases cover a normal read, a silent ChargePoint, a successful program, a program refused
  // by validation, and a confirmed restart.
  const LockCase cases[] = {
      {"read, success", [](Tool&) {}, [](Tool& t) { t.window.Main_ReadDefault_config(); }},
      {"read, silent station", [](Tool& t) { t.Station().ChargePoint().silent = true; },
       [](Tool& t) { t.window.Main_ReadDefault_config(); }},
      {"program, success",
       [](Tool& t) {
         // The read fills the page with the station's values so that Program has something to
         // write. Clear drops what the read left in the dialog record.
         t.window.Main_ReadDefault_config();
         t.dialogs.Clear();
       },
       [](Tool& t) { t.window.Main_ProgramAll_Button_OnClick(); }},
      {"program, refused by validation",
       [](Tool& t) {
         t.window.Main_ReadDefault_config();
         // An empty model text is what the validation refuses.
         t.Page().Stn_Model_Edit->setText(QString());
       },
       [](Tool& t) { t.window.Main_ProgramAll_Button_OnClick(); }},
      {"restart, confirmed", [](Tool& t) { t.dialogs.AnswerNext(DialogResult::Yes); },
       [](Tool& t) { t.Page().Stn_restart_buttonClick(); }},
  };
  // A fresh Tool per case keeps one case's station state and dialog script from reaching the next.
  for (const auto& c : cases) {
    Tool t(Scenario(0x430));
    c.setUp(t);
    // The sample is taken 1 ms into the action. If it is empty, the action never drove the loop
    // while waiting on the link.
    const auto sample = t.SampleDuringAction(1);
    c.run(t);
    ASSERT_FALSE(sample.empty()) << c.name << ": the action waited on the link";
    for (const auto& [text, enabled] : sample) {
      // Show Communication is the one button that must stay enabled while an action runs.
      if (text == QStringLiteral("Show\nCommunication"))
        EXPECT_TRUE(enabled) << c.name << ": Show Communication is never locked";
      else
        EXPECT_FALSE(enabled) << c.name << ": " << text.toStdString() << " during the action";
    }
    ExpectAllEnabledExceptNone(t, c.name);
  }
}

TEST(ActionLock, RefusedRestartUnlocksAndSendsNothing) {
  Tool t(Scenario(0x430));
  // Lets whatever the window sends at start go out first, so the frame count that follows measures
  // only the refused restart.
  t.loop.RunFor(200);
  const long long frames = t.window.StationLink().FramesSent();
  // The scripted No answers the restart confirmation, which must be the only dialog shown.
  t.dialogs.AnswerNext(DialogResult::No);
  t.Page().Stn_restart_buttonClick();
  EXPECT_EQ(t.window.StationLink().FramesSent(), frames);
  EXPECT_EQ(t.Page().Stn_ProgressBar->value(), 0);
  ASSERT_EQ(t.dialogs.Messages().size(), 1u);
  EXPECT_EQ(t.dialogs.Messages()[0].kind, DialogKind::Confirmation);
  EXPECT_EQ(t.dialogs.Messages()[0].text, u"The station will restart.\r\n\r\n\r\nAre you sure?");
  ExpectAllEnabledExceptNone(t, "a refused restart");
}

// A confirmed restart is two connector resets followed by one ChargePoint reset. The progress bar
// counts five steps and ends full.
TEST(Restart, TwoBroadcastResetsThenTheChargePoint) {
  Tool t(Scenario(0x430));
  t.dialogs.AnswerNext(DialogResult::Yes);
  t.Page().Stn_restart_buttonClick();
  EXPECT_EQ(t.Station().Counters().connectorResets, 2);
  EXPECT_EQ(t.Station().Counters().resets, 1);
  EXPECT_EQ(t.Page().Stn_ProgressBar->maximum(), 5);
  EXPECT_EQ(t.Page().Stn_ProgressBar->value(), 5);
  // The bus saw exactly the three frames, in order.
  std::vector<std::u16string> written;
  // Written reports are the history lines containing the marker. The text after it is kept; the
  // marker is 9 characters long, hence the +9.
  for (const auto& line : t.window.USB_HID_Control().History())
    if (line.find(u"  WR 00  ") != std::u16string::npos) written.push_back(line.substr(line.find(u"  WR 00  ") + 9));
  ASSERT_EQ(written.size(), 3u);
  // The first character is skipped and the next eight are compared, in the order the frames were
  // written.
  EXPECT_EQ(written[0].substr(1, 8), u"BCFD350C");
  EXPECT_EQ(written[1].substr(1, 8), u"BCFD350C");
  EXPECT_EQ(written[2].substr(1, 8), u"80FDFB0C");
}

// The click acts only when the caption reads as the restart caption. With "Busy" it returns
// without even asking for confirmation.
TEST(Restart, OnlyTheRestartCaptionActs) {
  Tool t(Scenario(0x430));
  t.Page().Stn_restart_button->setText(QStringLiteral("Busy"));
  t.Page().Stn_restart_buttonClick();
  EXPECT_TRUE(t.dialogs.Messages().empty());
}

// One failing flow: its firmware, when the adapter unplugs, the setup before the action, and what
// the footer label, the dialogs and the identity edit must show afterwards.
struct FlowCase {
  const char* name;
  int fw;
  long long unplugAfter;                // frames; -1: never
  std::function<void(Tool&)> prepare;   // before the action; its dialogs are forgotten
  bool program;                         // the footer's Program, else its Read
  QString label;
  std::vector<std::u16string> messages;  // every dialog of the action, in order
  bool identityMarkedInvalid;
};

// Failed actions end with the footer's label and exactly the dialogs the
// flow owes: the link's or the page's message, never a second one; and
// nothing is written to the station.
TEST(PageFlow, FailedActionsShowTheirLabelAndOnlyTheirMessages) {
  // Returns a setup that reads the station and then puts the given identity into the edit. The
  // identity is captured by value, so each case keeps its own.
  const auto readThenSetIdentity = [](QString identity) {
    return [identity](Tool& t) {
      t.window.Main_ReadDefault_config();
      t.Page().Stn_Identity_Edit->setText(identity);
    };
  };
  // With unplugAfter 2, the link is lost after two request frames, during the read that follows
  // the version. That case expects both the station message and the page's own message.
  const FlowCase cases[] = {
      {"read, silent station", 0x430, -1, [](Tool& t) { t.Station().ChargePoint().silent = true; }, false,
       QStringLiteral("Reading failed!"), {std::u16string(kStationFailedMessage)}, false},
      {"read, link lost after the version", 0x430, 2, [](Tool&) {}, false, QStringLiteral("Reading failed!"),
       {std::u16string(kStationFailedMessage),
        u"Could not read the station information from the ChargePoint.\r\n\r\nCheck the connection."},
       false},
      {"program, identity with a tab", 0x430, -1, readThenSetIdentity(QStringLiteral("tab\tinside")), true,
       QStringLiteral("Programming failed!"),
       {u"Not all submitted values in Station are valid.\r\n\r\nCheck the values and retry."}, true},
      {"program, identity longer than the 32-byte area", 0x0080, -1,
       readThenSetIdentity(QString(40, QLatin1Char('L'))), true, QStringLiteral("Programming failed!"),
       {u"The identity is longer than this station can hold (32 characters).\r\n\r\nShorten the identity and retry."},
       true},
  };
  for (const auto& c : cases) {
    // Each case starts from its own firmware, with the unplug set from the case.
    sim::SimOptions o = Scenario(c.fw);
    o.unplugAfter = c.unplugAfter;
    Tool t(o);
    c.prepare(t);
    // Forgets the dialogs of prepare, so only those of the action itself are compared.
    t.dialogs.Clear();
    // A snapshot of every EEPROM page, compared after the action to prove nothing was written.
    const auto eepromBefore = t.Station().ChargePoint().eeprom.Pages();
    if (c.program) t.window.Main_ProgramAll_Button_OnClick();
    else t.window.Main_ReadDefault_config();
    EXPECT_EQ(t.window.main_Info_Label->text(), c.label) << c.name;
    EXPECT_TRUE(t.window.main_Info_Label->isVisibleTo(&t.window)) << c.name;
    std::vector<std::u16string> messages;
    for (const auto& m : t.dialogs.Messages()) messages.push_back(m.text);
    EXPECT_EQ(messages, c.messages) << c.name;
    // The identity edit must carry the invalid colour exactly when the case expects it, and not
    // otherwise.
    EXPECT_EQ(t.Page().Stn_Identity_Edit->palette().color(QPalette::Base) == colours::Colour(colours::kInvalid),
              c.identityMarkedInvalid) << c.name;
    EXPECT_EQ(t.Station().ChargePoint().eeprom.Pages(), eepromBefore) << c.name << ": nothing written";
  }
}

TEST(StationPage, ReadProgramVerifyPerGeneration) {
  // Covers two firmware generations, 0x0140 and 0x0430.
  for (const int fw : {0x0140, 0x0430}) {
    Tool t(Scenario(fw));
    t.window.Main_ReadDefault_config();
    EXPECT_EQ(t.window.main_Info_Label->text(), QStringLiteral("Reading complete!")) << fw;
    EXPECT_EQ(t.Page().Stn_SerialValue_Label->text(), QStringLiteral("KV-2024-000128")) << fw;
    // The version is the firmware in upper-case hex padded to four digits: 0x430 gives "0430", so
    // the label must read "0430.23".
    const QString version = QString::number(fw, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    EXPECT_EQ(t.Page().Stn_VersionValue_Label->text(), fw == 0x0080 ? version : version + QStringLiteral(".23")) << fw;
    // A read from the station leaves the configuration file empty.
    EXPECT_TRUE(t.window.ConfigFile.Empty());

    t.Page().Stn_Identity_Edit->setText(QStringLiteral("SITE-%1").arg(fw));
    t.Page().Stn_Model_Edit->setText(QStringLiteral("QBX-T"));
    t.window.Main_ProgramAll_Button_OnClick();
    EXPECT_EQ(t.window.main_Info_Label->text(), QStringLiteral("Programming complete!")) << fw;
    EXPECT_TRUE(t.dialogs.Messages().empty()) << fw;
    // A successful program ends with one ChargePoint reset.
    EXPECT_EQ(t.Station().Counters().resets, 1) << fw << ": programming ends with the restart";

    // A second window reads a copy of the programmed EEPROM. This proves the values reached the
    // station's memory, not just the first window's page.
    Tool again(Scenario(fw));
    again.backend.GetInstallation().ChargePoint().eeprom = t.Station().ChargePoint().eeprom;
    again.window.Main_ReadDefault_config();
    EXPECT_EQ(again.Page().Stn_Identity_Edit->text(), QStringLiteral("SITE-%1").arg(fw)) << fw;
    EXPECT_EQ(again.Page().Stn_Model_Edit->text(), QStringLiteral("QBX-T")) << fw;
  }
}

// Firmware below 256 keeps no configuration keys: Read Kelvane fails on
// them with their page's message; Program Kelvane writes the station
// record, which comes first, and then fails on them.
TEST(StationPage, FirmwareBelow256HasNoConfigurationKeys) {
  Tool t(Scenario(0x0080));
  t.window.Main_ReadDefault_config();
  EXPECT_EQ(t.window.main_Info_Label->text(), QStringLiteral("Reading failed!"));
  ASSERT_EQ(t.dialogs.Messages().size(), 1u);
  EXPECT_EQ(t.dialogs.Messages()[0].text,
            u"Could not read the configuration keys from the ChargePoint.\r\n\r\nCheck the connection.");

  t.dialogs.Clear();
  t.Page().Stn_Identity_Edit->setText(QStringLiteral("SITE-80"));
  t.Page().Stn_Model_Edit->setText(QStringLiteral("QBX-T"));
  // The read ended before the network record: the page takes its default.
  t.window.FindModel<network::NetworkModel>()->Default(nullptr);
  // Answers the minimum-current warning with Yes, so programming goes on to the configuration keys
  // and fails there.
  t.dialogs.AnswerNext(DialogResult::Yes);  // a minimum current of 6.0 A on firmware below 0x125
  t.window.Main_ProgramAll_Button_OnClick();
  EXPECT_EQ(t.window.main_Info_Label->text(), QStringLiteral("Programming failed!"));
  ASSERT_EQ(t.dialogs.Messages().size(), 2u);
  EXPECT_EQ(t.dialogs.Messages()[0].text, u"Minimum charge current is below 12.5A.\r\n\r\nDo you want to continue?");
  EXPECT_EQ(t.dialogs.Messages()[1].text,
            u"Could not program the configuration keys for the ChargePoint.\r\n\r\nCheck the connection.");
  // The station record was written before the failure: the seven bytes at 2336 hold the text of
  // "SITE-80".
  EXPECT_EQ(t.Station().ChargePoint().eeprom.ReadHex(2336, 7), "534954452D3830") << "SITE-80 at the old identity";
  // A failed program does not restart the station.
  EXPECT_EQ(t.Station().Counters().resets, 0);
}

TEST(StationPage, EditsReadFromTheStationShowTheStationColour) {
  Tool t(Scenario(0x430));
  const QColor normal = t.Page().Stn_Model_Edit->palette().color(QPalette::Base);
  t.window.Main_ReadDefault_config();
  EXPECT_EQ(t.Page().Stn_Model_Edit->text(), QStringLiteral("QBX"));
  EXPECT_EQ(t.Page().Stn_Model_Edit->palette().color(QPalette::Base), colours::Colour(colours::kFromStation));
  EXPECT_EQ(t.Page().Stn_Identity_Edit->palette().color(QPalette::Base), colours::Colour(colours::kFromStation));
  // The colour follows equality with the value read, not the fact of an edit. Changing the text
  // restores the normal colour, and typing the read text back brings the station colour back.
  t.Page().Stn_Model_Edit->setText(QStringLiteral("QBX-changed"));
  EXPECT_EQ(t.Page().Stn_Model_Edit->palette().color(QPalette::Base), normal);
  t.Page().Stn_Model_Edit->setText(QStringLiteral("QBX"));
  EXPECT_EQ(t.Page().Stn_Model_Edit->palette().color(QPalette::Base), colours::Colour(colours::kFromStation));
}

TEST(StationPage, EditsAreDisplayOnlyAndKeepLongTexts) {
  Tool t(Scenario(0x430));
  // Both edits are disabled, yet text set by the program is kept at full length, as 25 characters
  // here shows.
  EXPECT_FALSE(t.Page().Stn_Identity_Edit->isEnabled());
  EXPECT_FALSE(t.Page().Stn_Model_Edit->isEnabled());
  t.Page().Stn_Model_Edit->setText(QString(25, QLatin1Char('M')));
  EXPECT_EQ(t.Page().Stn_Model_Edit->text().size(), 25) << "a text set by the program is never cut";
}

TEST(MainWindow, TabsTitlesAndFooter) {
  Tool t(Scenario(0x430));
  // The tabs must appear in exactly this order, and PageIndex finds a page by its tab title.
  const QStringList tabs{"Station", "Configuration Keys", "Connectors", "Network", "White list"};
  ASSERT_EQ(t.window.Main_PageControl->count(), tabs.size());
  for (int i = 0; i < tabs.size(); ++i) EXPECT_EQ(t.window.Main_PageControl->tabText(i), tabs[i]);
  EXPECT_EQ(t.window.PageIndex(QStringLiteral("Station")), 0);
  EXPECT_EQ(t.window.PageIndex(QStringLiteral("White list")), 4);
  EXPECT_TRUE(t.window.windowTitle().startsWith(QStringLiteral("Ampliq Kelvane Tool Zero")));
  EXPECT_TRUE(t.window.windowTitle().contains(QStringLiteral("simulated installation")));
  EXPECT_TRUE(t.window.Main_Version_Label->text().startsWith(QStringLiteral("version ")));
  EXPECT_EQ(t.window.minimumSize(), QSize(768, 512));
  EXPECT_FALSE(t.window.main_Info_Label->isVisibleTo(&t.window));
  EXPECT_FALSE(t.window.Main_Path_Label->isVisibleTo(&t.window));
}

TEST(MainWindow, FooterKeepsItsAnchorsOnResize) {
  Tool t(Scenario(0x430));
  // Shown and processed so the layout has run before the right gap is measured. Resizing then
  // checks that the left button, the right button's gap and the progress bar's 10-pixel margins
  // hold.
  t.window.resize(854, 684);
  t.window.show();
  QApplication::processEvents();
  const int rightGap = t.window.Main_Footer_Panel->width() - t.window.Main_ShowComm_Button->x();
  t.window.resize(1200, 700);
  QApplication::processEvents();
  EXPECT_EQ(t.window.Main_ReadAll_Button->x(), 10);
  EXPECT_EQ(t.window.Main_Footer_Panel->width() - t.window.Main_ShowComm_Button->x(), rightGap);
  EXPECT_EQ(t.window.Main_ProgressBar->width(), t.window.Main_Footer_Panel->width() - 20);
  t.window.hide();
}

TEST(MainWindow, WheelOverTheStationPageScrollsIt) {
  Tool t(Scenario(0x430));
  // At 560 pixels the page overflows, so its scroll bar has a nonzero maximum.
  t.window.resize(854, 560);  // too low for the whole page
  t.window.show();
  QApplication::processEvents();
  QScrollArea* box = t.Page().ScrollBox();
  QScrollBar* bar = box->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const QPoint at = box->viewport()->rect().center();
  // A delta of -120 is one wheel notch downwards, sent straight to the scroll area's viewport.
  QWheelEvent wheel(at, box->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(box->viewport(), &wheel);
  EXPECT_GT(bar->value(), 0);
  t.window.hide();
}

TEST(MainWindow, ShowCommunicationOpensTheHistory) {
  Tool t(Scenario(0x430));
  t.window.Main_ShowComm_Button_OnClick();
  QWidget& history = t.window.USB_HID_ControlWindow();
  EXPECT_TRUE(history.isVisible());
  EXPECT_EQ(history.windowTitle(), QStringLiteral("USB HID Control"));
  history.close();
  EXPECT_FALSE(history.isVisible());
}

// ---------------------------------------------------------------------------
// The window as an installer finds it

TEST(MainWindow, StartsEmptySoProgramBeforeAnyReadWritesNothing) {
  Tool t(Scenario(0x430));
  EXPECT_TRUE(t.Page().Stn_Identity_Edit->text().isEmpty());
  EXPECT_TRUE(t.Page().Stn_Model_Edit->text().isEmpty());
  // Snapshot of 64 EEPROM bytes from 0x80, which must still match after the refused program.
  const std::string identity = t.Station().ChargePoint().eeprom.ReadHex(0x80, 64);
  t.window.Main_ProgramAll_Button_OnClick();
  ASSERT_EQ(t.dialogs.Messages().size(), 1u);
  EXPECT_EQ(t.dialogs.Messages()[0].text, station::kInvalidMessage);
  EXPECT_EQ(t.window.main_Info_Label->text(), QStringLiteral("Programming failed!"));
  EXPECT_EQ(t.Station().ChargePoint().eeprom.ReadHex(0x80, 64), identity);
  EXPECT_EQ(t.Station().Counters().resets, 0);
}

TEST(MainWindow, CaptionIsExactlyTheToolsOwn) {
  platform::StdEventLoop loop{platform::StdEventLoop::Clock::Virtual};
  platform::ScriptedDialogs dialogs;
  // One backend serves both windows in turn. Each window is destroyed at the end of its iteration,
  // before the next is built.
  sim::SimHidBackend backend(loop, Scenario(0x430));
  for (const bool simulated : {false, true}) {
    TFormMain::Options options;
    options.simulated = simulated;
    TFormMain window(loop, backend, dialogs, options, AllModels(), AllPages());
    EXPECT_EQ(window.windowTitle(), simulated ? QStringLiteral("Ampliq Kelvane Tool Zero \u2014 simulated installation")
                                              : QStringLiteral("Ampliq Kelvane Tool Zero"));
  }
}

TEST(MainWindow, PathLabelGrowsLeftwardsAndNeverCoversDefaultConfiguration) {
  Tool t(Scenario(0x430));
  t.window.show();
  for (const int width : {854, 1200}) {
    t.window.resize(width, 684);
    int rightEdge = -1;
    // A short path and a long one. The window is resized one pixel wider and back to force a fresh
    // layout after each text change.
    for (const char* path : {"C:\\a.amq\\...", "/home/installer/sites/Rotterdam/harbour/pier-7/station-12.amq\\..."}) {
      t.window.Main_Path_Label->setText(QString::fromLatin1(path));
      t.window.resize(width + 1, 684);
      t.window.resize(width, 684);
      const QRect r = t.window.Main_Path_Label->geometry();
      // The right edge seen for the first path at each width is the one the long path must keep:
      // the label grows to the left, between Program and Default Configuration.
      if (rightEdge < 0) rightEdge = r.right();
      EXPECT_EQ(r.right(), rightEdge) << path << ": the right edge stays put";
      EXPECT_LT(r.right(), t.window.Main_DefaultConfig_Button->x()) << path;
      EXPECT_GT(r.left(), t.window.Main_ProgramAll_Button->geometry().right()) << path;
    }
  }
  t.window.hide();
}

TEST(MainWindow, ResetAllLeavesTheWhitelistLabel) {
  Tool t(Scenario(0x430));
  auto* cards = t.window.Pages()[static_cast<std::size_t>(t.window.PageIndex(QStringLiteral("White list")))];
  QLabel* whitelist = cards->InfoLabel();
  whitelist->setText(QStringLiteral("Reading complete!"));
  whitelist->show();
  // A read from the footer must leave the White list page's info label as it was.
  t.window.Main_ReadDefault_config();
  EXPECT_TRUE(whitelist->isVisibleTo(cards));
}

TEST(Restart, UnacknowledgedRestartIsSaid) {
  Tool t(Scenario(0x430));
  // With the ChargePoint silent, the restart is not acknowledged. The page's info label and the
  // communication history both say so.
  t.Station().ChargePoint().silent = true;
  t.dialogs.AnswerNext(DialogResult::Yes);
  t.Page().Stn_restart_buttonClick();
  EXPECT_TRUE(t.Page().Stn_Info_Label->isVisibleTo(&t.Page()));
  EXPECT_EQ(t.Page().Stn_Info_Label->text().toStdU16String(), station::kRestartNotAcknowledged);
  bool inHistory = false;
  for (const auto& line : t.window.USB_HID_Control().History())
    inHistory = inHistory || line.find(station::kRestartNotAcknowledged) != std::u16string::npos;
  EXPECT_TRUE(inHistory);

  // Acknowledged: no result text.
  t.Station().ChargePoint().silent = false;
  t.dialogs.AnswerNext(DialogResult::Yes);
  t.Page().Stn_restart_buttonClick();
  EXPECT_FALSE(t.Page().Stn_Info_Label->isVisibleTo(&t.Page()));
}

// A page with a combo box: the wheel changes the combo box only while it
// has the focus, and then never scrolls the page; otherwise it scrolls.
class ComboPage : public TPage {
 public:
  // Ten items with index 5 current, and a box 2000 pixels tall, so a page 300 pixels high can
  // scroll. GuardWheel puts the combo box under the wheel rule this test checks.
  ComboPage(PageHost& host, QWidget* parent) : TPage(host, QStringLiteral("Combo"), parent) {
    combo = new QComboBox(Box());
    for (int i = 0; i < 10; ++i) combo->addItem(QString::number(i));
    combo->setCurrentIndex(5);
    combo->move(20, 20);
    other = new QLineEdit(Box());
    other->move(20, 60);
    GuardWheel(combo);
    Box()->resize(700, 2000);
  }
  QComboBox* combo;
  QLineEdit* other;
};

// Sends a wheel turn to a widget; true when the widget took it.  (Sent
// events do not travel on to the parents as the system's own do; an event
// left unaccepted is one the system would pass on.)
bool Wheel(QWidget* target, int delta) {
  // The wheel turn is aimed at the widget's centre. The returned flag is what tells a taken turn
  // from one the system would pass on.
  const QPoint at = target->rect().center();
  QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
  return wheel.isAccepted();
}

TEST(MainWindow, WheelChangesOnlyAFocusedComboBox) {
  Tool t(Scenario(0x430));
  ComboPage page(t.window, nullptr);
  page.resize(736, 300);
  page.show();
  // Makes the page the active window so that setFocus really gives focus.
  QApplication::setActiveWindow(&page);
  QScrollBar* bar = page.ScrollBox()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);

  // Not focused: the combo box passes the wheel on, and the page scrolls.
  page.other->setFocus();
  QApplication::processEvents();
  // Without focus the combo box leaves the turn unaccepted and stays at index 5.
  EXPECT_FALSE(Wheel(page.combo, -120));
  EXPECT_EQ(page.combo->currentIndex(), 5);
  EXPECT_FALSE(page.DisableScroll());
  Wheel(page.ScrollBox()->viewport(), -120);
  EXPECT_GT(bar->value(), 0);

  // Focused: the page keeps still, and the wheel anywhere over it turns the
  // combo box.
  bar->setValue(0);
  page.combo->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(page.combo->hasFocus());
  EXPECT_TRUE(page.DisableScroll());
  // With the combo box focused, a turn over the viewport changes the combo box (5 to 6) and the
  // bar stays at 0. A turn on the combo box itself then goes from 6 to 7.
  Wheel(page.ScrollBox()->viewport(), -120);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(page.combo->currentIndex(), 6);
  Wheel(page.combo, -120);
  EXPECT_EQ(page.combo->currentIndex(), 7);
  EXPECT_EQ(bar->value(), 0);

  // Moving the focus away lifts the scroll block again.
  page.other->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(page.DisableScroll());
  page.hide();
}

}  // namespace
}  // namespace kelvane
