// Upload Firmware on the Station page and the update dialog, offscreen,
// with the link on a virtual clock against the simulated installation: the
// dialog's layout and its growth, its buttons, the result on the Station
// page, the action lock, and the main window's close stopping the update.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/allmodels.h"
#include "app/allpages.h"
#include "core/text.h"
#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "pages/station/formstation.h"
#include "pages/update/formupdate.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"
#include "sim/simhid.h"
#include "test_util.h"
#include "ui/mainwindow.h"

namespace kelvane {
namespace {

using update::TForm_UpdCS;
using update::UpdateModel;

// A status's percentage; -1 for any other text.
int PercentOf(const QLabel* status) {
  const QString t = status->text();
  // chopped(2) drops the " %", so "42 %" gives 42. Texts such as "OK" or "Installing" give -1.
  return t.endsWith(QStringLiteral(" %")) ? t.chopped(2).toInt() : -1;
}

// The update has ended and waits for close.
bool AtTheEnd(const TForm_UpdCS& d) {
  // A visible close button is not enough: while the message contains "Asking", the dialog does not
  // count as ended.
  return d.Button_Close->isVisible() && !d.Label_Message->text().contains(QStringLiteral("Asking"));
}

sim::SimOptions Scenario(int fw) {
  sim::SimOptions o;
  o.cpFirmware = fw;
  o.latencyMs = 2;
  return o;
}

// The members are built in declaration order (loop, dialogs, backend, window), and the initializer
// list passes the loop and backend on, so that order must stay.
struct Tool {
  explicit Tool(const sim::SimOptions& o)
      : backend(loop, o), window(loop, backend, dialogs, Options(), AllModels(), AllPages()) {
    window.USB_HID_Control().Scan();
    // Runs 200 ms of virtual time so the scan's work completes before any test touches the page.
    loop.RunFor(200);
  }
  // Clears the shared cancel flag so that a cancel in one test does not carry into the next.
  ~Tool() { CancelRequested = false; }
  static TFormMain::Options Options() {
    TFormMain::Options o;
    o.simulated = true;
    return o;
  }
  TFormStation& Page() { return *window.FindPage<TFormStation>(); }
  UpdateModel& Model() { return *window.FindModel<UpdateModel>(); }
  TForm_UpdCS* Dialog() { return Page().UpdateDialog(); }
  // Frames the simulated installation received; tests compare them before and after a stop to show
  // that nothing more was sent.
  long long Frames() { return backend.GetInstallation().Counters().framesReceived; }
  // Chooses the file in the open dialog and presses Upload Firmware; every
  // 20 ms of the update, `during` sees the dialog.  At the end close is
  // pressed, unless `during` did.
  void Upload(const char* file, std::function<void(TForm_UpdCS&)> during) {
    dialogs.ChooseNextFile(FromUtf8(test::DataFile(file).string()));
    watch_ = std::move(during);
    // The first poll is queued before the click starts the update.
    poll();
    Page().Stn_Firmware_Button->click();
  }

  platform::StdEventLoop loop{platform::StdEventLoop::Clock::Virtual};
  platform::ScriptedDialogs dialogs;
  sim::SimHidBackend backend;
  TFormMain window;

 private:
  // Every 50 ms of the update, the test looks at the dialog.
  void poll() {
    // Reposts itself every 20 ms of virtual time for as long as the model runs. When Dialog() is
    // null, `during` is skipped for that turn.
    loop.Post([this] {
      if (TForm_UpdCS* d = Dialog()) {
        watch_(*d);
        if (AtTheEnd(*d)) d->Button_Close->click();
      }
      if (Model().Running()) poll();
    }, 20);
  }
  std::function<void(TForm_UpdCS&)> watch_;
};

TEST(UpdateDialog, LaidOutAsTheEarlierToolAndFreedAfterClose) {
  Tool t(Scenario(0x430));
  bool sawTransfer = false, sawEnd = false;
  int firstY = -1;
  t.Upload("fw-c-0431.amq", [&](TForm_UpdCS& d) {
    if (firstY < 0) firstY = d.y();
    // Halfway through the transfer, the layout and the lock are checked once.
    if (!sawTransfer && PercentOf(d.Statuses[UpdateModel::kSendFile]) >= 50) {
      sawTransfer = true;
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(d.windowTitle(), QStringLiteral("Updating Kelvane"));
      EXPECT_EQ(d.size(), QSize(348, 305));
      EXPECT_TRUE(d.windowFlags() & Qt::Tool);
      EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint) << "no title-bar buttons";
      EXPECT_EQ(d.Label_ReadFile->text(), QStringLiteral("Checking file : ...\\fw-c-0431.amq"));
      const char* captions[] = {"Preparing Kelvane ", "Transfering file to Kelvane ",
                                "Checking transfered file in Kelvane ", "Programming ChargeBox",
                                "Programming ChargePoint"};
      for (int r = 0; r < UpdateModel::kRowCount; ++r) {
        EXPECT_EQ(d.Captions[r]->text(), QString::fromLatin1(captions[r]));
        // Rows are 22 px apart from y 38, so the last of the five rows is at 126.
        EXPECT_EQ(d.Captions[r]->y(), 38 + 22 * r);
        // Only the rows up to the current phase are enabled.
        EXPECT_EQ(d.Captions[r]->isEnabled(), r <= UpdateModel::kSendFile) << "greyed until its phase: " << r;
      }
      EXPECT_EQ(d.Statuses[UpdateModel::kPrepare]->text(), QStringLiteral("100 %"));
      EXPECT_EQ(d.Statuses[UpdateModel::kPrepare]->x(), 256);
      EXPECT_TRUE(d.Statuses[UpdateModel::kPrepare]->alignment() & Qt::AlignRight);
      EXPECT_TRUE(d.Button_cancel->isVisible());
      EXPECT_FALSE(d.Button_Close->isVisible());
      EXPECT_FALSE(d.Label_Message->isVisible());
      EXPECT_EQ(d.ProgressBar->value(), PercentOf(d.Statuses[UpdateModel::kSendFile]));
      EXPECT_FALSE(t.Page().Stn_Firmware_Button->isEnabled()) << "the action lock";
      EXPECT_TRUE(t.window.Main_ShowComm_Button->isEnabled());
    }
    if (!sawEnd && AtTheEnd(d)) {
      sawEnd = true;
      EXPECT_FALSE(d.Button_cancel->isVisible());
      // Close takes the cancel button's exact place.
      EXPECT_EQ(d.Button_Close->geometry(), d.Button_cancel->geometry()) << "in one place";
      EXPECT_EQ(d.Button_Close->text(), QStringLiteral("close"));
      EXPECT_EQ(d.Label_Message->text(), QStringLiteral("Update finished.\nThe ChargePoint now runs firmware 0431."));
      // Success uses the default text colour; failure uses red.
      EXPECT_EQ(d.Label_Message->palette().color(QPalette::WindowText), QPalette().color(QPalette::WindowText));
      EXPECT_TRUE(d.Label_Message->wordWrap());
      EXPECT_EQ(d.Statuses[UpdateModel::kProgramCB]->text(), QStringLiteral("OK"));
      EXPECT_EQ(d.Statuses[UpdateModel::kProgramCP]->text(), QStringLiteral("OK"));
      d.Button_Close->click();
    }
  });
  EXPECT_TRUE(sawTransfer);
  EXPECT_TRUE(sawEnd);
  EXPECT_EQ(t.Dialog(), nullptr) << "freed after the update";
  QLabel* label = t.Page().Stn_Fw_label;
  EXPECT_TRUE(label->isVisibleTo(&t.Page()));
  EXPECT_EQ(label->text(), QStringLiteral("Update succeeded!"));
  // The result label's right edge sits 20 px from its parent's right edge.
  EXPECT_EQ(label->x() + label->width(), label->parentWidget()->width() - 20);
  // The page's bar stands at 8 after a successful update.
  EXPECT_EQ(t.Page().Stn_Fw_ProgressBar->value(), 8);
  EXPECT_TRUE(t.Page().Stn_Firmware_Button->isEnabled());
}

// At 0x130 with this image, three ChargeBox lines show. The first takes the ProgramCB row (y 104 =
// 38 + 22 × 3), and the other two add 44 px, giving a height of 349. The ChargePoint row moves
// down to 170, and the progress bar stays 29 px above the bottom edge.
TEST(UpdateDialog, GrowsALineForEachFurtherChargeBox) {
  Tool t(Scenario(0x130));
  int firstY = -1, endY = -1, endHeight = -1;
  std::vector<int> lineYs;
  t.Upload("fw-b-0141.amq", [&](TForm_UpdCS& d) {
    if (firstY < 0) firstY = d.y();
    if (AtTheEnd(d) && endY < 0) {
      endY = d.y();
      endHeight = d.height();
      for (int u = 1; u <= 3; ++u) {
        EXPECT_TRUE(d.upd_Labels[u]->isVisible()) << u;
        EXPECT_EQ(d.upd_LabelStatus[u]->text(), QStringLiteral("100 %"));
        EXPECT_EQ(d.upd_Labels[u]->width(), 242);
        EXPECT_TRUE(d.upd_Labels[u]->font().bold());
        lineYs.push_back(d.upd_Labels[u]->y());
      }
      EXPECT_FALSE(d.Captions[UpdateModel::kProgramCB]->isVisible()) << "the first ChargeBox took its place";
      EXPECT_EQ(d.Captions[UpdateModel::kProgramCP]->y(), 170);
      EXPECT_EQ(d.ProgressBar->y(), 349 - 29);
      d.Button_Close->click();
    }
  });
  EXPECT_EQ(endHeight, 305 + 44);
  // The dialog moves up by half its growth, so it stays centred.
  EXPECT_EQ(endY, firstY - 22) << "moved up by half of what it grew";
  EXPECT_EQ(lineYs, (std::vector<int>{104, 126, 148}));
}

TEST(UpdateDialog, CancelButtonHidesItAtOnce) {
  Tool t(Scenario(0x430));
  long long framesAtCancel = -1;
  t.Upload("fw-c-0431.amq", [&](TForm_UpdCS& d) {
    // Cancel is clicked at 20 % of the transfer.
    if (framesAtCancel < 0 && PercentOf(d.Statuses[UpdateModel::kSendFile]) >= 20) {
      framesAtCancel = t.Frames();
      d.Button_cancel->click();
    }
  });
  // Five more virtual seconds must bring no further frame.
  t.loop.RunFor(5000);
  EXPECT_EQ(t.Frames(), framesAtCancel);
  EXPECT_EQ(t.Dialog(), nullptr);
  EXPECT_EQ(t.Page().Stn_Fw_label->text(), QStringLiteral("Update cancelled!"));
  EXPECT_TRUE(t.Page().Stn_Firmware_Button->isEnabled());
}

// The ChargePoint is silenced at 30 % of the transfer. The dialog shows the failure in red, and
// the page's bar holds 4 until close resets it to 0.
TEST(UpdateDialog, FailureInRedAndCloseTakesTheBarBack) {
  Tool t(Scenario(0x430));
  bool silenced = false;
  int barBeforeClose = -1;
  QColor colour;
  QString message;
  t.Upload("fw-c-0431.amq", [&](TForm_UpdCS& d) {
    if (!silenced && PercentOf(d.Statuses[UpdateModel::kSendFile]) >= 30) {
      silenced = true;
      t.backend.GetInstallation().ChargePoint().silent = true;
    }
    if (d.Button_Close->isVisible() && barBeforeClose < 0) {
      barBeforeClose = t.Page().Stn_Fw_ProgressBar->value();
      colour = d.Label_Message->palette().color(QPalette::WindowText);
      message = d.Label_Message->text();
      d.Button_Close->click();
    }
  });
  EXPECT_EQ(message, QStringLiteral("Data transfer failed.\nUpdate shall not proceed."));
  EXPECT_EQ(colour, QColor(Qt::red));
  EXPECT_EQ(barBeforeClose, 4);
  EXPECT_EQ(t.Page().Stn_Fw_ProgressBar->value(), 0);
  EXPECT_EQ(t.Page().Stn_Fw_label->text(), QStringLiteral("Update failed, file not transferred."));
  EXPECT_TRUE(t.Page().Stn_Fw_label->isVisibleTo(&t.Page()));
  // The next action hides the result again.
  t.window.Main_ReadDefault_config();
  EXPECT_FALSE(t.Page().Stn_Fw_label->isVisibleTo(&t.Page()));
}

// Closing the main window at 40 % of Prepare stops all traffic, frees the dialog, and leaves the
// model's last result unfinished.
TEST(UpdateDialog, ClosingTheMainWindowStopsTheUpdate) {
  Tool t(Scenario(0x430));
  long long framesAtClose = -1;
  t.Upload("fw-c-0431.amq", [&](TForm_UpdCS& d) {
    if (framesAtClose < 0 && PercentOf(d.Statuses[UpdateModel::kPrepare]) >= 40) {
      framesAtClose = t.Frames();
      t.window.close();
    }
  });
  t.loop.RunFor(5000);
  EXPECT_EQ(t.Frames(), framesAtClose);
  EXPECT_EQ(t.Dialog(), nullptr);
  EXPECT_FALSE(t.Model().Running());
  EXPECT_FALSE(t.Model().Last().finished);
}

}  // namespace
}  // namespace kelvane
