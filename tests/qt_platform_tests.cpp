// The Qt bindings of the platform: the event loop's timers, posting across
// threads and waiting without spinning; the history window.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QThread>
#include <thread>

#include "link/usbhidctrl.h"
#include "link/usbhidctrl_window.h"
#include "app/inistore.h"
#include "link_fixture.h"
#include "platform/qt/qtdialogs.h"
#include "platform/qt/qteventloop.h"
#include "test_util.h"

namespace kelvane {
namespace {

using platform::QtEventLoop;

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

TEST(QtEventLoop, PeriodicTimerAndItsRestartRules) {
  QtEventLoop loop;
  auto timer = loop.CreateTimer();
  std::vector<std::int64_t> fired;
  const std::int64_t t0 = loop.NowMs();
  timer->SetHandler([&] { fired.push_back(loop.NowMs() - t0); });
  timer->SetInterval(100);
  timer->SetEnabled(true);
  loop.RunFor(60);
  timer->SetEnabled(true);  // already enabled: the period is not restarted
  loop.WaitUntil([&] { return !fired.empty(); });
  EXPECT_LT(fired[0], 160) << "the first firing kept its phase";
  loop.RunFor(260);
  EXPECT_GE(fired.size(), 3u) << "periodic";
  EXPECT_LE(fired.size(), 4u);

  fired.clear();
  timer->SetEnabled(false);
  loop.RunFor(150);
  EXPECT_TRUE(fired.empty()) << "disabled";
  const std::int64_t restart = loop.NowMs();
  timer->SetEnabled(true);
  loop.WaitUntil([&] { return !fired.empty(); });
  EXPECT_GE(fired[0] - (restart - t0), 95) << "disable and enable restart the period";

  fired.clear();
  loop.RunFor(50);
  const std::int64_t changed = loop.NowMs();
  timer->SetInterval(100);  // an interval change restarts an enabled timer
  loop.WaitUntil([&] { return !fired.empty(); });
  EXPECT_GE(fired[0] - (changed - t0), 95);
  EXPECT_TRUE(timer->Enabled());
}

TEST(QtEventLoop, PostFromAnotherThreadRunsInTheGuiThread) {
  QtEventLoop loop;
  QThread* ranIn = nullptr;
  bool done = false;
  std::thread worker([&] { loop.Post([&] { ranIn = QThread::currentThread(); done = true; }); });
  loop.WaitUntil([&] { return done; });
  worker.join();
  EXPECT_EQ(ranIn, QCoreApplication::instance()->thread());

  bool delayed = false;
  const std::int64_t t0 = loop.NowMs();
  std::thread later([&] { loop.Post([&] { delayed = true; }, 80); });
  loop.WaitUntil([&] { return delayed; });
  later.join();
  EXPECT_GE(loop.NowMs() - t0, 75);
}

TEST(QtEventLoop, WaitingSleepsInsteadOfSpinning) {
  QtEventLoop loop;
  auto tick = loop.CreateTimer();  // like the link's 100 ms tick
  tick->SetInterval(100);
  tick->SetHandler([] {});
  tick->SetEnabled(true);
  const double cpu0 = CpuMs();
  loop.RunFor(500);
  EXPECT_LT(CpuMs() - cpu0, 50.0) << "500 ms of waiting";
}

TEST(QtDialogs, FilterConversion) {
  EXPECT_EQ(platform::QtFilter(u"Tekst (*.txt)|*.txt"), QStringLiteral("Tekst (*.txt)"));
  EXPECT_EQ(platform::QtFilter(u"Ampliq Configuration (*.amq)|*.amq|All|*.*"),
            QStringLiteral("Ampliq Configuration (*.amq);;All (*.*)"));
}

// ---------------------------------------------------------------------------
// The history window

struct HistoryRig {
  HistoryRig() : backend(loop), control(loop, backend, dialogs), window(control) {
    control.SetTimeSource([] { return std::u16string(u"12-12-26 10:00:00.000"); });
  }
  QtEventLoop loop;
  platform::ScriptedDialogs dialogs;
  test::FakeAdapter backend;
  TUSB_HID_Control control;
  TUSB_HID_ControlWindow window;
  QStringList Lines() const {
    QStringList out;
    for (int i = 0; i < window.HistoryListBox->count(); ++i)
      out << window.HistoryListBox->item(i)->data(Qt::UserRole).toString();
    return out;
  }
  void RightClick() {
    QWidget* vp = window.HistoryListBox->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), vp->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
  }
};

TEST(HistoryWindow, ShowsLinesAndFollowsThemWithAutoScroll) {
  HistoryRig rig;
  rig.control.AddToHistory(u"first");
  rig.control.AddToHistory(u"second \x02" u"80FDEB790D\x03");
  ASSERT_EQ(rig.Lines().size(), 2);
  EXPECT_EQ(rig.Lines()[1], QStringLiteral("12-12-26 10:00:00.000  second \x02" "80FDEB790D\x03"));
  EXPECT_EQ(rig.window.HistoryListBox->currentRow(), 1);
  EXPECT_TRUE(rig.window.HistoryListBox->selectedItems().isEmpty());

  rig.window.AutoScroll_CheckBox->setChecked(false);
  rig.control.AddToHistory(u"third");
  EXPECT_EQ(rig.window.HistoryListBox->currentRow(), 1) << "without AutoScroll the view stays";
  EXPECT_EQ(rig.Lines().size(), 3);
}

TEST(HistoryWindow, ClearAndSave) {
  HistoryRig rig;
  rig.control.AddToHistory(u"one");
  rig.control.AddToHistory(u"two");
  test::TempDir dir;
  rig.dialogs.ChooseNextFile(FromUtf8((dir / "history.txt").string()));
  rig.window.Button_Save->click();
  EXPECT_EQ(test::ReadBytes(dir / "history.txt"), "12-12-26 10:00:00.000  one\r\n12-12-26 10:00:00.000  two\r\n");
  ASSERT_EQ(rig.dialogs.FileRequests().size(), 1u);
  EXPECT_EQ(rig.dialogs.FileRequests()[0].title, u"Save USB HID History");
  EXPECT_EQ(rig.dialogs.FileRequests()[0].filter, u"Tekst (*.txt)|*.txt");
  EXPECT_TRUE(rig.dialogs.FileRequests()[0].confirmOverwrite);
  rig.window.Button_Clear->click();
  EXPECT_EQ(rig.window.HistoryListBox->count(), 0);
  EXPECT_TRUE(rig.control.History().empty());
}

TEST(HistoryWindow, RightClickCopiesTheSelectedLines) {
  HistoryRig rig;
  QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
  rig.RightClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("untouched")) << "no current line";
  EXPECT_TRUE(rig.dialogs.Messages().empty());

  rig.control.AddToHistory(u"a");
  rig.control.AddToHistory(u"b");
  rig.control.AddToHistory(u"c");
  rig.window.HistoryListBox->item(0)->setSelected(true);
  rig.window.HistoryListBox->item(2)->setSelected(true);
  rig.RightClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QStringLiteral("12-12-26 10:00:00.000  a\r\n12-12-26 10:00:00.000  c\r\n"));
  ASSERT_EQ(rig.dialogs.Messages().size(), 1u);
  EXPECT_EQ(rig.dialogs.Messages()[0].text, u"Copied :)");
}

TEST(HistoryWindow, ListsDevicesAndOnlyHidesWhenClosed) {
  HistoryRig rig;
  rig.control.AddDevice(kAdapterVid, kAdapterPid, kAdapterSerialNo, nullptr);
  rig.control.Scan();
  rig.window.show();
  rig.loop.RunFor(1100);
  ASSERT_EQ(rig.window.DevListBox->count(), 1);
  EXPECT_EQ(rig.window.DevListBox->item(0)->text(), QStringLiteral("AMPLIQ USB-to-Kelvane-LM (Serial=QBX-130212)"));
  EXPECT_EQ(rig.window.windowTitle(), QStringLiteral("USB HID Control"));
  rig.window.close();
  EXPECT_FALSE(rig.window.isVisible());
}

}  // namespace
}  // namespace kelvane
