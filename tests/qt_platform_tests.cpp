// The Qt bindings of the platform: the event loop (timer rules, posting
// across threads, waiting without spinning), the dialogs, the progress bar,
// and the USB HID Control window with its history.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "core/inistore.h"
#include "platform/qt/qttext.h"
#include "link/usbhidctrl.h"
#include "ui/usbhidctrl_window.h"
#include "link_fixture.h"
#include "platform/qt/qtdialogs.h"
#include "platform/qt/qteventloop.h"
#include "platform/qt/qtprogress.h"
#include "test_util.h"

namespace kelvane {
namespace {

using platform::DialogButtons;
using platform::DialogKind;
using platform::DialogResult;
using platform::QtEventLoop;

// Processor time this process has used so far, user plus system, in milliseconds. getrusage gives
// whole seconds and microseconds apart, so each part is scaled on its own: 1 s user plus 500000 µs
// system gives 1000 + 500 = 1500 ms.
double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Delivers events until cond holds, at most timeoutMs; whether it held.  The
// wake-up at the deadline owns its flag, so it may fire after this returns.
bool WaitFor(QtEventLoop& loop, const std::function<bool()>& cond, int timeoutMs = 2000) {
  auto expired = std::make_shared<bool>(false);
  // The deadline is itself delayed work on the same loop, so the wait below ends after about
  // timeoutMs even when cond never comes true.
  loop.Post([expired] { *expired = true; }, timeoutMs);
  loop.WaitUntil([&] { return cond() || *expired; });
  // cond is checked again rather than the flag, so a condition met in the same round as the
  // deadline still counts as held.
  return cond();
}


// ---------------------------------------------------------------------------
// The event loop

// Every case runs on its own timer, all at once, so that the whole table
// takes one pass of real time (run again if the machine stalled the loop).  All timers are enabled (or not) at t = 0;
// at t = 100 ms each case does its action.
TEST(QtEventLoop, TimersFollowTheToolkitsRules) {
  // first says where the first firing is due: OnPhase one interval after t = 0, RestartedAtAction
  // one interval after the action ran, Never not at all.
  struct Case {
    const char* name;
    int interval;
    bool enabledAtStart;
    std::function<void(platform::Timer&)> atAction;
    enum { Never, OnPhase, RestartedAtAction } first;
    std::size_t minCount, maxCount;  // firings within the run
  };
  // Counts over the 450 ms run: a 100 ms timer fires at 100, 200, 300 and 400 (3 allowed if the
  // last slips past the end); a 200 ms timer on its phase fires at 200 and 400; one restarted at
  // 100 fires at 300 only, because its next beat at 500 falls outside the run.
  const Case cases[] = {
      {"a 100 ms timer fires every period", 100, true, nullptr, Case::OnPhase, 3, 4},
      {"enabling an enabled timer keeps its phase", 200, true, [](auto& t) { t.SetEnabled(true); }, Case::OnPhase,
       1, 2},
      {"disabling and enabling restarts the period", 200, true,
       [](auto& t) {
         t.SetEnabled(false);
         t.SetEnabled(true);
       },
       Case::RestartedAtAction, 1, 1},
      {"a new interval restarts an enabled timer", 200, true, [](auto& t) { t.SetInterval(200); },
       Case::RestartedAtAction, 1, 1},
      {"a disabled timer stays silent", 200, true, [](auto& t) { t.SetEnabled(false); }, Case::Never, 0, 0},
      {"a new interval does not start a disabled timer", 200, false, [](auto& t) { t.SetInterval(50); },
       Case::Never, 0, 0},
  };
  constexpr int kRunMs = 450;
  constexpr int kActionMs = 100;
  // A 25 ms witness timer tells whether the machine let the loop run on
  // time; a pass in which it missed its beat says nothing about how late
  // the others may be, and is run again.
  constexpr int kWitnessMs = 25;
  // How late a beat or the action may come before the pass counts as disturbed.
  constexpr int kLateMs = 40;

  // fired[i] holds case i's firing times in ms since t0; actionAt is when the posted action ran;
  // onTime drops to false once the witness or the action came too late.
  struct Pass {
    std::vector<std::vector<std::int64_t>> fired;
    std::int64_t actionAt = -1;
    bool onTime = true;
  };
  // Each pass builds a fresh loop and fresh timers, so a pass that is run again starts from
  // nothing.
  auto run = [&] {
    Pass pass;
    pass.fired.resize(std::size(cases));
    QtEventLoop loop;
    std::vector<std::unique_ptr<platform::Timer>> timers;
    const std::int64_t t0 = loop.NowMs();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      timers.push_back(loop.CreateTimer());
      // i is captured by value so each handler writes to its own case's list.
      timers[i]->SetHandler([&, i] { pass.fired[i].push_back(loop.NowMs() - t0); });
      timers[i]->SetInterval(cases[i].interval);
      timers[i]->SetEnabled(cases[i].enabledAtStart);
    }
    auto witness = loop.CreateTimer();
    std::int64_t lastBeat = 0;
    witness->SetHandler([&] {
      const std::int64_t now = loop.NowMs() - t0;
      // A gap of more than 25 + 40 = 65 ms between witness beats marks the whole pass as late;
      // lastBeat starts at 0, so the first beat is measured from t0.
      if (now - lastBeat > kWitnessMs + kLateMs) pass.onTime = false;
      lastBeat = now;
    });
    witness->SetInterval(kWitnessMs);
    witness->SetEnabled(true);
    // One delayed post does every case's action, so all cases act at the same instant.
    loop.Post(
        [&] {
          pass.actionAt = loop.NowMs() - t0;
          for (std::size_t i = 0; i < std::size(cases); ++i)
            if (cases[i].atAction) cases[i].atAction(*timers[i]);
        },
        kActionMs);
    loop.RunFor(kRunMs);
    // An action later than 100 + 40 = 140 ms also marks the pass as late.
    if (pass.actionAt > kActionMs + kLateMs) pass.onTime = false;
    return pass;
  };

  Pass pass = run();
  // At most three passes; the last one is kept even if it too was late.
  for (int again = 0; again < 2 && !pass.onTime; ++again) pass = run();
  ASSERT_GE(pass.actionAt, kActionMs);

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::vector<std::int64_t>& fired = pass.fired[i];
    SCOPED_TRACE(c.name);
    // Timers may come late on a loaded machine, never early.
    if (c.first == Case::Never) {
      EXPECT_TRUE(fired.empty());
    }
    EXPECT_LE(fired.size(), c.maxCount);
    // Never before its beat: the k-th firing not before the first beat plus
    // k periods.  (After a late firing a periodic timer keeps its phase, so
    // the gap to the next one may be short; that is not early.)
    const std::int64_t expected = c.first == Case::OnPhase ? c.interval : pass.actionAt + c.interval;
    for (std::size_t k = 0; k < fired.size(); ++k)
      EXPECT_GE(fired[k], expected + static_cast<std::int64_t>(k) * c.interval - 2) << "firing " << k;
    // Minimum counts and the bound on lateness are checked only on a pass that ran on time.
    if (!pass.onTime) continue;  // how late is the machine's business
    EXPECT_GE(fired.size(), c.minCount);
    if (!fired.empty()) {
      // The first firing must come within 2 × 40 = 80 ms of its beat.
      EXPECT_LT(fired[0], expected + 2 * kLateMs);
    }
  }
  // A late pass reports the test as skipped, not passed, because only the lower bounds were
  // checked.
  if (!pass.onTime) GTEST_SKIP() << "the machine kept the loop from running on time; only \"never early\" was checked";
}

// Both timers have 20 ms intervals over a 150 ms run; one firing each proves that disabling a
// timer from its own handler sticks, and that resetting the owning pointer from inside the handler
// leaves the loop nothing more to fire.
TEST(QtEventLoop, AHandlerMayStopOrDestroyItsOwnTimer) {
  QtEventLoop loop;
  int stoppedFirings = 0;
  int destroyedFirings = 0;
  auto stopper = loop.CreateTimer();
  stopper->SetInterval(20);
  stopper->SetHandler([&] {
    ++stoppedFirings;
    stopper->SetEnabled(false);
  });
  auto destroyed = loop.CreateTimer();
  destroyed->SetInterval(20);
  destroyed->SetHandler([&] {
    ++destroyedFirings;
    destroyed.reset();
  });
  stopper->SetEnabled(true);
  destroyed->SetEnabled(true);
  loop.RunFor(150);
  EXPECT_EQ(stoppedFirings, 1);
  EXPECT_FALSE(stopper->Enabled());
  EXPECT_EQ(destroyedFirings, 1);
  // Only the handler's reset can have cleared the pointer, so this also shows the handler ran.
  EXPECT_EQ(destroyed, nullptr);
}

// Four threads post 200 items each; every item must run on the GUI thread, and each thread's items
// in the order that thread posted them. Order between threads is not checked.
TEST(QtEventLoop, PostFromReaderThreadsRunsInTheGuiThreadInOrder) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 200;
  QtEventLoop loop;
  QThread* const gui = QCoreApplication::instance()->thread();
  std::vector<std::vector<int>> seen(kThreads);
  // The counters and seen are changed only by the posted work, which the test expects on the GUI
  // thread.
  int inOtherThread = 0;
  int done = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads; ++t)
    readers.emplace_back([&, t] {
      for (int k = 0; k < kPosts; ++k)
        loop.Post([&, t, k] {
          if (QThread::currentThread() != gui) ++inOtherThread;
          seen[t].push_back(k);
          ++done;
        });
    });
  // All 800 posts are queued before the wait begins.
  for (auto& r : readers) r.join();
  ASSERT_TRUE(WaitFor(loop, [&] { return done == kThreads * kPosts; }));
  EXPECT_EQ(inOtherThread, 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPosts));
    // Each thread posted k = 0 to 199 in turn, so a sorted list means its order was kept.
    EXPECT_TRUE(std::is_sorted(seen[t].begin(), seen[t].end())) << "thread " << t << " kept its order";
  }
}

// The same check runs twice, posting from the GUI thread and from a worker: an 80 ms delayed post
// and then an immediate one. The immediate one must run first, and the delayed one no earlier than
// 80 ms, before 400 ms, on the GUI thread.
TEST(QtEventLoop, DelayedPostWaitsAtLeastItsDelay) {
  for (const bool fromWorker : {false, true}) {
    SCOPED_TRACE(fromWorker ? "posted from a worker thread" : "posted from the GUI thread");
    QtEventLoop loop;
    QThread* const gui = QCoreApplication::instance()->thread();
    std::vector<std::string> order;
    std::int64_t delayedAt = -1;
    QThread* delayedIn = nullptr;
    const std::int64_t t0 = loop.NowMs();
    auto post = [&] {
      loop.Post(
          [&] {
            delayedAt = loop.NowMs() - t0;
            delayedIn = QThread::currentThread();
            order.push_back("delayed");
          },
          80);
      loop.Post([&] { order.push_back("at once"); });
    };
    if (fromWorker) {
      // The worker is joined at once, so it has posted both items and ended before the wait
      // begins.
      std::thread(post).join();
    } else {
      post();
    }
    ASSERT_TRUE(WaitFor(loop, [&] { return delayedAt >= 0; }));
    EXPECT_GE(delayedAt, 80);
    EXPECT_LT(delayedAt, 400);
    EXPECT_EQ(delayedIn, gui);
    EXPECT_EQ(order, (std::vector<std::string>{"at once", "delayed"}));
  }
}

// Work posted to a loop, delayed or not, must be dropped with it: a second loop running 120 ms,
// past both the 60 and 30 ms delays, runs none of it. ran is shared so any stray run would still
// have a live counter to raise.
TEST(QtEventLoop, PostedWorkDiesWithTheLoop) {
  auto ran = std::make_shared<int>(0);
  {
    QtEventLoop doomed;
    doomed.Post([ran] { ++*ran; }, 60);
    // Running 10 ms first means the 60 ms work's timer is already counting when the loop dies, not
    // merely queued.
    doomed.RunFor(10);  // the delayed work's timer is running now
    doomed.Post([ran] { ++*ran; });
    doomed.Post([ran] { ++*ran; }, 30);
  }
  QtEventLoop other;
  other.RunFor(120);
  EXPECT_EQ(*ran, 0);
}

TEST(QtEventLoop, WaitUntilReturnsOnPostedWorkAndNests) {
  QtEventLoop loop;
  std::vector<std::string> order;

  bool flag = false;
  // The post arrives from another thread after 30 ms, while the GUI thread is blocked in
  // WaitUntil.
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    loop.Post([&] { flag = true; });
  });
  loop.WaitUntil([&] { return flag; });
  reader.join();
  EXPECT_TRUE(flag);

  // A handler that waits itself, as a command run from a button does.
  bool inner = false;
  bool outer = false;
  // The outer handler waits in a nested WaitUntil for its own 20 ms delayed post; meanwhile the 10
  // ms timer fires inside that wait and nests a wait of its own. Exactly four entries must result.
  loop.Post([&] {
    order.push_back("outer handler starts");
    loop.Post([&] {
      order.push_back("inner work");
      inner = true;
    }, 20);
    loop.WaitUntil([&] { return inner; });
    order.push_back("outer handler ends");
    outer = true;
  });
  auto timer = loop.CreateTimer();
  timer->SetInterval(10);
  timer->SetHandler([&] {
    // The timer disables itself before waiting, so the events its own nested wait delivers cannot
    // fire it a second time.
    timer->SetEnabled(false);
    bool tick = false;
    loop.Post([&] { tick = true; });
    loop.WaitUntil([&] { return tick; });
    order.push_back("timer waited");
  });
  timer->SetEnabled(true);
  loop.WaitUntil([&] { return outer; });
  // Gives the timer's handler time to finish its wait if it has not yet done so.
  loop.RunFor(30);
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], "outer handler starts");
  EXPECT_EQ(std::count(order.begin(), order.end(), "timer waited"), 1);
  // Where "timer waited" falls is left open; only the inner work must come before the outer
  // handler ends.
  EXPECT_LT(std::find(order.begin(), order.end(), "inner work"),
            std::find(order.begin(), order.end(), "outer handler ends"));
}

// An exception must not unwind through Qt's event delivery; it comes out of
// the wait in progress, as with the standard-library loop.
TEST(QtEventLoop, AnExceptionInAHandlerComesOutOfTheWait) {
  QtEventLoop loop;
  // Posted work throws; the exception must come out of this WaitUntil, whose condition alone would
  // never end it.
  loop.Post([] { throw std::runtime_error("from posted work"); });
  EXPECT_THROW(loop.WaitUntil([] { return false; }), std::runtime_error);

  auto timer = loop.CreateTimer();
  timer->SetInterval(10);
  timer->SetHandler([&] {
    // Disabled before throwing, so the timer does not throw again in the waits that follow.
    timer->SetEnabled(false);
    throw std::logic_error("from a timer");
  });
  timer->SetEnabled(true);
  EXPECT_THROW(loop.WaitUntil([] { return false; }), std::logic_error);

  // After both exceptions the loop must still deliver ordinary work.
  bool after = false;
  loop.Post([&] { after = true; });
  loop.WaitUntil([&] { return after; });
  EXPECT_TRUE(after) << "the loop works on";
}

// Over a 500 ms run with a 100 ms tick, the loop must let at least 500 ms pass, fire at least 3
// ticks, and use under 50 ms of processor time, which only holds if it sleeps between events.
TEST(QtEventLoop, WaitingSleepsInsteadOfSpinning) {
  QtEventLoop loop;
  auto tick = loop.CreateTimer();  // like the link's 100 ms tick
  tick->SetInterval(100);
  int ticks = 0;
  tick->SetHandler([&] { ++ticks; });
  tick->SetEnabled(true);
  const double cpu0 = CpuMs();
  const std::int64_t t0 = loop.NowMs();
  loop.RunFor(500);
  EXPECT_GE(loop.NowMs() - t0, 500);
  EXPECT_GE(ticks, 3);
  EXPECT_LT(CpuMs() - cpu0, 50.0) << "processor time for 500 ms of waiting";
}

// ---------------------------------------------------------------------------
// The progress bar

TEST(QtProgressBar, PositionStaysInsideTheRange) {
  // Each case applies its steps to a new bar and gives the position and maximum expected
  // afterwards.
  struct Case {
    const char* name;
    std::function<void(platform::ProgressBar&)> steps;
    int position, max;
  };
  // Worked cases: position 15 with maximum 10 gives 10; 8 plus a step of 3 gives 11, held at 10;
  // maximum 5 after position 8 pulls it to 5; a maximum of -5 becomes 0, so position 2 becomes 0.
  const Case cases[] = {
      {"a fresh bar stands at 0", [](auto&) {}, 0, 100},
      {"position within the range", [](auto& b) { b.SetMax(10), b.SetPosition(4); }, 4, 10},
      {"position above the maximum", [](auto& b) { b.SetMax(10), b.SetPosition(15); }, 10, 10},
      {"negative position", [](auto& b) { b.SetPosition(-3); }, 0, 100},
      {"a smaller maximum pulls the position down", [](auto& b) { b.SetMax(10), b.SetPosition(8), b.SetMax(5); },
       5, 5},
      {"a larger maximum keeps the position", [](auto& b) { b.SetMax(10), b.SetPosition(8), b.SetMax(30); }, 8,
       30},
      {"steps stop at the maximum",
       [](auto& b) {
         b.SetMax(10), b.SetPosition(8), b.SetStep(3);
         b.StepIt();
       },
       10, 10},
      {"a negative maximum counts as 0", [](auto& b) { b.SetMax(-5), b.SetPosition(2); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProgressBar widget;  // a new QProgressBar has no value (-1)
    platform::QtProgressBar bar(&widget);
    c.steps(bar);
    EXPECT_EQ(bar.Position(), c.position);
    EXPECT_EQ(bar.Max(), c.max);
    // The wrapper must push every change into the widget, whose minimum stays 0.
    EXPECT_EQ(widget.value(), c.position) << "the widget shows it";
    EXPECT_EQ(widget.minimum(), 0);
  }
}

// ---------------------------------------------------------------------------
// The dialogs.  A script answers each modal window as it opens, so no test
// waits on a person; a window the script does not expect is cancelled and
// counted.

class ModalScript {
 public:
  using Step = std::function<void(QWidget*)>;
  // Modal windows run their own event loop, so a 5 ms timer polls from inside it and hands each
  // new modal window to the next step, in order.
  explicit ModalScript(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(5);
  }
  int handled = 0;
  int unexpected = 0;

 private:
  // Nothing to do without a modal window, or when this window has already been given a step.
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || std::find(seen_.begin(), seen_.end(), w) != seen_.end()) return;
    seen_.emplace_back(w);
    if (steps_.empty()) {
      ++unexpected;
      // The reject is queued, so it runs from the modal's own loop after Poll returns.
      if (auto* d = qobject_cast<QDialog*>(w)) QMetaObject::invokeMethod(d, &QDialog::reject, Qt::QueuedConnection);
      return;
    }
    // Each step is used exactly once and counted in handled.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    ++handled;
    step(w);
  }
  std::deque<Step> steps_;
  // Entries turn null when their window is destroyed, so a later window at the same address is not
  // taken for one already seen.
  std::vector<QPointer<QWidget>> seen_;  // a window answered once is not answered again
  QTimer poll_;
};

// The ASSERTs end only this helper. The click is queued so it happens from the box's own loop.
void Click(QWidget* w, QMessageBox::StandardButton which) {
  auto* box = qobject_cast<QMessageBox*>(w);
  ASSERT_NE(box, nullptr);
  QAbstractButton* button = box->button(which);
  ASSERT_NE(button, nullptr);
  QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

// The display name is set so that every box's title can be checked against it. Cases with contract
// true go through Message, which must give a tool window with a white, filled background; the
// others go through PlainMessage, which must leave both alone. Closing a yes/no box counts as No.
TEST(QtDialogs, MessageBoxesShowTheirKindAndReturnTheAnswer) {
  QApplication::setApplicationDisplayName(QStringLiteral("Kelvane Test Tool"));
  enum Answer { ClickOk, ClickYes, ClickNo, CloseBox };
  struct Case {
    const char* name;
    bool contract;
    DialogKind kind;
    DialogButtons buttons;
    Answer answer;
    QMessageBox::Icon icon;
    DialogResult result;
  };
  const Case cases[] = {
      {"warning, OK", true, DialogKind::Warning, DialogButtons::Ok, ClickOk, QMessageBox::Warning, DialogResult::Ok},
      {"error, OK", true, DialogKind::Error, DialogButtons::Ok, ClickOk, QMessageBox::Critical, DialogResult::Ok},
      {"information, OK", true, DialogKind::Information, DialogButtons::Ok, ClickOk, QMessageBox::Information,
       DialogResult::Ok},
      {"confirmation answered Yes", true, DialogKind::Confirmation, DialogButtons::YesNo, ClickYes,
       QMessageBox::Question, DialogResult::Yes},
      {"confirmation answered No", true, DialogKind::Confirmation, DialogButtons::YesNo, ClickNo,
       QMessageBox::Question, DialogResult::No},
      {"confirmation closed counts as No", true, DialogKind::Confirmation, DialogButtons::YesNo, CloseBox,
       QMessageBox::Question, DialogResult::No},
      {"no kind", true, DialogKind::None, DialogButtons::Ok, ClickOk, QMessageBox::NoIcon, DialogResult::Ok},
      {"plain error", false, DialogKind::Error, DialogButtons::Ok, ClickOk, QMessageBox::Critical, DialogResult::Ok},
      {"plain question closed", false, DialogKind::Warning, DialogButtons::YesNo, CloseBox, QMessageBox::Warning,
       DialogResult::No},
  };
  QWidget owner;
  platform::QtDialogs dialogs(&owner);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModalScript script({[&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->icon(), c.icon);
      // The text passed in at 765 uses CR LF and a lone CR; both must arrive as LF.
      EXPECT_EQ(box->text(), QStringLiteral("Line one\nline two\nline three"));
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Kelvane Test Tool"));
      EXPECT_TRUE(box->isModal());
      if (c.contract) {
        EXPECT_EQ(box->windowType(), Qt::Tool) << "tool-window border";
        EXPECT_EQ(box->palette().color(QPalette::Window), QColor(Qt::white));
        EXPECT_TRUE(box->autoFillBackground());
      } else {
        EXPECT_NE(box->windowType(), Qt::Tool);
        EXPECT_FALSE(box->testAttribute(Qt::WA_SetPalette)) << "not recoloured";
      }
      switch (c.answer) {
        case ClickOk: return Click(w, QMessageBox::Ok);
        case ClickYes: return Click(w, QMessageBox::Yes);
        case ClickNo: return Click(w, QMessageBox::No);
        // Closing is queued for the same reason as the clicks.
        case CloseBox: QMetaObject::invokeMethod(box, &QWidget::close, Qt::QueuedConnection); return;
      }
    }});
    const std::u16string_view text = u"Line one\r\nline two\rline three";
    const DialogResult result =
        c.contract ? dialogs.Message(c.kind, c.buttons, text) : dialogs.PlainMessage(c.kind, c.buttons, text);
    EXPECT_EQ(result, c.result);
    // Exactly one modal window per case.
    EXPECT_EQ(script.handled, 1);
  }
}

// The owner sits far from the screen's centre, so a notice within 4 px of the primary screen's
// centre shows that it is centred on the screen, not on its owner.
TEST(QtDialogs, NoticeIsCentredOnTheScreen) {
  QWidget owner;
  owner.setGeometry(10, 10, 200, 100);  // far from the centre: the notice must not centre on it
  platform::QtDialogs dialogs(&owner);
  QRect shown;
  ModalScript script({[&](QWidget* w) {
    // Looked at once the box has settled.
    QTimer::singleShot(30, w, [w, &shown] {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(), QStringLiteral("Copied :)"));
      EXPECT_TRUE(box->isModal());
      shown = box->frameGeometry();
      box->accept();
    });
  }});
  dialogs.Notice(u"Copied :)");
  ASSERT_EQ(script.handled, 1);
  const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((shown.center() - centre).manhattanLength(), 4) << "box at " << shown.x() << "," << shown.y();
}

// Captions and patterns come in pairs separated by '|', and pairs are joined by ";;". Patterns
// joined by ';' become space-separated in parentheses, and a caption's own parenthesised list is
// rebuilt from them, as "Both (*.a;*.b)" shows. A pattern without a caption stands alone; a
// caption without patterns gives nothing unless it already has its list in parentheses.
TEST(QtDialogs, FiltersInQtsForm) {
  struct Case {
    const char* filter;
    const char* qt;
  };
  const Case cases[] = {
      {"Tekst (*.txt)|*.txt", "Tekst (*.txt)"},
      {"Ampliq Configuration (*.amq)|*.amq|All files|*.*", "Ampliq Configuration (*.amq);;All files (*.*)"},
      {"Images|*.png;*.bmp", "Images (*.png *.bmp)"},
      {"Both (*.a;*.b)|*.a;*.b", "Both (*.a *.b)"},
      {"Data (old)|*.dat", "Data (old) (*.dat)"},
      {"|*.bin", "*.bin"},
      {"Named (*.x)", "Named (*.x)"},
      {"Caption only", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::QtFilter(FromUtf8(c.filter)), QString::fromUtf8(c.qt)) << c.filter;
}

// The overwrite question must appear only for a save, with confirmOverwrite set, over a name that
// exists. Refusing it leaves the file dialog open; the test then cancels it, so nothing is chosen.
TEST(QtDialogs, FileDialogsAskBeforeOverwritingOnlyWhenTold) {
  enum Reply { Accept, Cancel };
  struct Case {
    const char* name;
    bool save;
    bool confirmOverwrite;
    const char* typed;  // the name typed into the dialog
    Reply reply;
    std::optional<QMessageBox::StandardButton> question;  // the overwrite question and its answer
    const char* result;                                   // nullptr: nothing chosen
  };
  const Case cases[] = {
      {"save: the default extension is added", true, true, "new", Accept, std::nullopt, "new.txt"},
      {"save over a file, confirmed", true, true, "old.txt", Accept, QMessageBox::Yes, "old.txt"},
      {"save over a file, refused", true, true, "old.txt", Accept, QMessageBox::No, nullptr},
      {"save over a file without confirmation", true, false, "old.txt", Accept, std::nullopt, "old.txt"},
      {"save cancelled", true, true, "new", Cancel, std::nullopt, nullptr},
      {"open a file", false, false, "old.txt", Accept, std::nullopt, "old.txt"},
      {"open cancelled", false, false, "old.txt", Cancel, std::nullopt, nullptr},
  };
  test::TempDir dir;
  test::WriteBytes(dir / "old.txt", "old");
  const QString folder = QString::fromStdString(dir.path().string());
  // The dialogs have no owner window here.
  platform::QtDialogs dialogs(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first step answers the file dialog: the filters must arrive in Qt's form, and the
    // folders are compared as canonical paths so that two spellings of the same folder match.
    std::vector<ModalScript::Step> steps{[&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Pick a file"));
      EXPECT_EQ(dialog->nameFilters(), QStringList({QStringLiteral("Tekst (*.txt)"), QStringLiteral("All (*.*)")}));
      EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Tekst (*.txt)"));
      EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder).canonicalPath());
      if (c.reply == Cancel) {
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return;
      }
      dialog->selectFile(QString::fromUtf8(c.typed));
      QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
    }};
    // A second step is added only when an overwrite question is expected.
    if (c.question)
      steps.push_back([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr) << "the overwrite question";
        // The question's parent is the file dialog; the guarded pointer turns null if that dialog
        // closes before the timer fires.
        QPointer<QWidget> dialog = box->parentWidget();
        Click(w, *c.question);
        // Refused: the file dialog stays open; the user then cancels it.
        if (*c.question == QMessageBox::No)
          QTimer::singleShot(20, [dialog] {
            if (auto* d = qobject_cast<QDialog*>(dialog.data())) d->reject();
          });
      });
    ModalScript script(std::move(steps));
    platform::FileDialogRequest request;
    request.title = u"Pick a file";
    request.initialDir = folder.toStdU16String();
    request.filter = u"Tekst (*.txt)|*.txt|All|*.*";
    request.defaultExt = u"txt";
    request.confirmOverwrite = c.confirmOverwrite;
    const auto chosen = c.save ? dialogs.SaveFile(request) : dialogs.OpenFile(request);
    // Any modal window beyond the steps, such as an unwanted overwrite question, counts as
    // unexpected.
    EXPECT_EQ(script.unexpected, 0) << "no question unless told";
    EXPECT_EQ(script.handled, c.question ? 2 : 1);
    if (c.result == nullptr) {
      EXPECT_FALSE(chosen.has_value());
    } else {
      ASSERT_TRUE(chosen.has_value());
      // "new" plus the default extension "txt" must come back as dir/new.txt.
      EXPECT_EQ(std::filesystem::path(*chosen), dir / c.result);
    }
  }
}

// ---------------------------------------------------------------------------
// The history window

constexpr char16_t kStamp[] = u"12-12-26 10:00:00.000";

// Every history line reads as the fixed stamp, two spaces, then the text, because the rig's time
// source always returns that stamp.
QString Stamped(const QString& line) { return Q(kStamp) + QStringLiteral("  ") + line; }

struct HistoryRig {
  // Members are built in declaration order (loop, dialogs, backend, control, window), so each
  // exists before a later one is given it.
  HistoryRig() : backend(loop), control(loop, backend, dialogs) {
    control.SetTimeSource([] { return std::u16string(kStamp); });
  }
  // The window is created on first use, so a test can add history before the window exists.
  TUSB_HID_ControlWindow& Window() {
    if (!window) window = std::make_unique<TUSB_HID_ControlWindow>(control);
    return *window;
  }
  QAbstractItemModel& Model() { return *Window().HistoryListBox->model(); }
  int Rows() { return Model().rowCount(); }
  QStringList Lines() {
    QStringList out;
    // kLineRole gives the line as stored, unlike the display text, which marks control characters.
    for (int i = 0; i < Rows(); ++i) out << Model().index(i, 0).data(TUSB_HID_ControlWindow::kLineRole).toString();
    return out;
  }
  // Waits until the window shows `rows` lines.
  bool Settle(int rows) {
    // New lines reach the window on its refresh, so the wait allows ten refresh periods.
    return WaitFor(loop, [&] { return Rows() == rows; }, 10 * TUSB_HID_ControlWindow::kHistoryRefreshMs);
  }
  QItemSelectionModel& Selection() { return *Window().HistoryListBox->selectionModel(); }
  void Select(int row) { Selection().select(Model().index(row, 0), QItemSelectionModel::Select); }
  void RightClickOnRow(int row) {
    QListView* list = Window().HistoryListBox;
    // A row below 0 clicks near the list's top-left corner instead of on a row's centre.
    const QPoint at = row < 0 ? QPoint(5, 5) : list->visualRect(Model().index(row, 0)).center();
    // Press and release go straight to the viewport and are handled before sendEvent returns.
    QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &release);
  }

  QtEventLoop loop;
  platform::ScriptedDialogs dialogs;
  test::FakeAdapter backend;
  TUSB_HID_Control control;
  std::unique_ptr<TUSB_HID_ControlWindow> window;
};

// A line added before the window exists shows as soon as the window is created; later lines come
// with a refresh, after which the rows match control.History().
TEST(HistoryWindow, ShowsTheHistoryItFindsAndEveryNewLine) {
  HistoryRig rig;
  rig.control.AddToHistory(u"before the window");
  EXPECT_EQ(rig.Lines(), QStringList{Stamped(QStringLiteral("before the window"))}) << "shown at once";
  rig.control.AddToHistory(u"first");
  rig.control.AddToHistory(u"second");
  ASSERT_TRUE(rig.Settle(3));
  QStringList expected;
  for (const auto& line : rig.control.History()) expected << Q(line);
  EXPECT_EQ(rig.Lines(), expected);
}

// The display marks control characters, \x02 as <STX>, \x03 as <ETX> and \x85 as <85>, while \xFF
// shows as ÿ; the line role keeps the characters as they are.
TEST(HistoryWindow, ControlCharactersAreShownVisiblyAndKeptForCopying) {
  HistoryRig rig;
  rig.Window();
  rig.control.AddToHistory(u"AMPLIQ  RD 00  \x02" u"80FD\x03\xFF\x85");
  ASSERT_TRUE(rig.Settle(1));
  const QModelIndex row = rig.Model().index(0, 0);
  EXPECT_EQ(row.data(Qt::DisplayRole).toString(),
            Stamped(QString::fromUtf16(u"AMPLIQ  RD 00  <STX>80FD<ETX>\u00FF<85>")));
  EXPECT_EQ(row.data(TUSB_HID_ControlWindow::kLineRole).toString(),
            Stamped(QString::fromUtf16(u"AMPLIQ  RD 00  \x02" u"80FD\x03\xFF\x85")));
}

// 60 lines exist, and the user has picked row 5 and scrolled to the top. After three more lines,
// AutoScroll on moves the current row to 62, clears the selection and scrolls to the bottom; off
// leaves row, selection and scroll bar alone.
TEST(HistoryWindow, AutoScrollFollowsTheNewestLineOrLeavesTheViewAlone) {
  for (const bool autoScroll : {true, false}) {
    SCOPED_TRACE(autoScroll ? "AutoScroll on" : "AutoScroll off");
    HistoryRig rig;
    for (int i = 0; i < 60; ++i) rig.control.AddToHistory(u"line " + FromUtf8(std::to_string(i)));
    TUSB_HID_ControlWindow& w = rig.Window();
    EXPECT_TRUE(w.AutoScroll_CheckBox->isChecked()) << "checked at start";
    w.show();
    w.AutoScroll_CheckBox->setChecked(autoScroll);
    // The user picks line 5 and scrolls to the top.
    w.HistoryListBox->setCurrentIndex(rig.Model().index(5, 0));
    w.HistoryListBox->verticalScrollBar()->setValue(0);
    ASSERT_EQ(rig.Selection().selectedRows().size(), 1);

    for (int i = 0; i < 3; ++i) rig.control.AddToHistory(u"new");
    ASSERT_TRUE(rig.Settle(63));
    QScrollBar* bar = w.HistoryListBox->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "more lines than the list can show";
    if (autoScroll) {
      EXPECT_EQ(w.HistoryListBox->currentIndex().row(), 62);
      EXPECT_TRUE(rig.Selection().selectedRows().isEmpty());
      EXPECT_EQ(bar->value(), bar->maximum()) << "scrolled to the newest line";
    } else {
      EXPECT_EQ(w.HistoryListBox->currentIndex().row(), 5);
      EXPECT_EQ(rig.Selection().selectedRows().size(), 1);
      EXPECT_EQ(bar->value(), 0) << "the view stays where the user put it";
    }
  }
}

TEST(HistoryWindow, LongLinesCanBeScrolledIntoView) {
  HistoryRig rig;
  TUSB_HID_ControlWindow& w = rig.Window();
  w.show();
  rig.control.AddToHistory(u"short");
  rig.control.AddToHistory(std::u16string(400, u'x'));
  rig.control.AddToHistory(u"short again");
  ASSERT_TRUE(rig.Settle(3));
  QListView* list = w.HistoryListBox;
  // The width of the stamped 400-character line in the list's font.
  const int longWidth = list->fontMetrics().horizontalAdvance(Stamped(QString(400, QLatin1Char('x'))));
  // The scroll range plus the visible width must reach the end of the longest line.
  EXPECT_GE(list->horizontalScrollBar()->maximum() + list->viewport()->width(), longWidth)
      << "the scroll range covers the longest line";

  w.Button_Clear->click();
  EXPECT_EQ(rig.Rows(), 0);
  // The horizontal range is checked again only after the list has laid itself out.
  rig.loop.RunFor(50);  // the list lays itself out again
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << "clearing resets the range";
}

// "two" is added after the window exists but before a refresh shows it; Clear must drop it along
// with the history and the rows, and a line added afterwards must appear alone.
TEST(HistoryWindow, ClearEmptiesHistoryListAndLinesOnTheirWay) {
  HistoryRig rig;
  rig.control.AddToHistory(u"one");
  TUSB_HID_ControlWindow& w = rig.Window();
  rig.control.AddToHistory(u"two");  // not yet shown when Clear is pressed
  w.Button_Clear->click();
  EXPECT_TRUE(rig.control.History().empty());
  EXPECT_EQ(rig.Rows(), 0);
  rig.loop.RunFor(3 * TUSB_HID_ControlWindow::kHistoryRefreshMs);
  EXPECT_EQ(rig.Rows(), 0) << "the pending line went with the rest";
  rig.control.AddToHistory(u"three");
  ASSERT_TRUE(rig.Settle(1));
  EXPECT_EQ(rig.Lines(), QStringList{Stamped(QStringLiteral("three"))});
}

TEST(HistoryWindow, SaveHistory) {
  struct Case {
    const char* name;
    std::optional<std::string> chosen;  // relative to a temporary folder
    const char* file;                   // the file expected afterwards, and its bytes
    std::string bytes;
    bool error;
  };
  // Each line ends in CR LF, and é is written as the single byte \xE9.
  const std::string both = "12-12-26 10:00:00.000  one\r\n12-12-26 10:00:00.000  tw\xE9\r\n";
  const Case cases[] = {
      {"the chosen file gets every line with CR LF", "history.txt", "history.txt", both, false},
      {"an existing file is replaced", "old.txt", "old.txt", both, false},
      {"cancelled: nothing written, nothing said", std::nullopt, "old.txt", "old content", false},
      {"a folder that does not exist is reported", "missing/history.txt", "old.txt", "old content", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteBytes(dir / "old.txt", "old content");
    HistoryRig rig;
    rig.control.AddToHistory(u"one");
    rig.control.AddToHistory(u"tw\u00E9");
    // A cancelled case leaves the path empty and gives the scripted dialogs no file to choose.
    const std::u16string path = c.chosen ? FromUtf8((dir / *c.chosen).string()) : std::u16string();
    if (c.chosen) rig.dialogs.ChooseNextFile(path);
    rig.Window().Button_Save->click();

    ASSERT_EQ(rig.dialogs.FileRequests().size(), 1u);
    const platform::FileDialogRequest request = rig.dialogs.FileRequests()[0];
    EXPECT_EQ(request.title, u"Save USB HID History");
    EXPECT_EQ(request.filter, u"Tekst (*.txt)|*.txt");
    EXPECT_EQ(request.defaultExt, u"txt");
    EXPECT_TRUE(request.confirmOverwrite);
    // The save dialog opens in the current working directory.
    EXPECT_EQ(std::filesystem::path(request.initialDir), std::filesystem::current_path());

    // In the cancelled and failed cases old.txt keeps its old content.
    EXPECT_EQ(test::ReadBytes(dir / c.file), c.bytes);
    if (c.error) {
      ASSERT_EQ(rig.dialogs.Messages().size(), 1u);
      EXPECT_EQ(rig.dialogs.Messages()[0].kind, DialogKind::Error);
      // The error message must contain the chosen path.
      EXPECT_NE(rig.dialogs.Messages()[0].text.find(path), std::u16string::npos) << "names the file";
    } else {
      EXPECT_TRUE(rig.dialogs.Messages().empty());
    }
  }
}

// Right-clicking copies the selected rows in list order, each followed by CR LF, and shows a
// "Copied :)" notice. Without a current row, or with a current row but nothing selected, it copies
// nothing and says nothing. Which row was clicked does not matter, and the click must not change
// the selection.
TEST(HistoryWindow, RightClickCopiesTheSelectedLines) {
  struct Case {
    const char* name;
    std::optional<int> current;
    std::vector<int> selected;
    int clickedRow;  // -1: on no line
    std::optional<QString> clipboard;  // nothing: left as it was, and no notice
  };
  const QString a = Stamped(QStringLiteral("a"));
  const QString b = Stamped(QString::fromUtf16(u"b \x02" u"80\x03\xFF"));
  const QString c = Stamped(QStringLiteral("c"));
  const Case cases[] = {
      {"no current line: nothing happens", std::nullopt, {}, -1, std::nullopt},
      {"two lines in list order, whatever was clicked", 1, {2, 0}, 1, a + "\r\n" + c + "\r\n"},
      {"control characters copied as they are", 1, {1}, 1, b + "\r\n"},
      {"a current line with nothing selected copies nothing", 2, {}, 0, std::nullopt},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    HistoryRig rig;
    rig.control.AddToHistory(u"a");
    rig.control.AddToHistory(u"b \x02" u"80\x03\xFF");
    rig.control.AddToHistory(u"c");
    TUSB_HID_ControlWindow& w = rig.Window();
    w.show();
    rig.Selection().clear();
    // NoUpdate makes a row current without selecting it.
    rig.Selection().setCurrentIndex(tc.current ? rig.Model().index(*tc.current, 0) : QModelIndex(),
                                    QItemSelectionModel::NoUpdate);
    for (int row : tc.selected) rig.Select(row);
    const QModelIndexList selectedBefore = rig.Selection().selectedRows();
    // A marker text shows whether the clipboard was left alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));

    rig.RightClickOnRow(tc.clickedRow);

    EXPECT_EQ(QGuiApplication::clipboard()->text(), tc.clipboard.value_or(QStringLiteral("untouched")));
    if (tc.clipboard) {
      ASSERT_EQ(rig.dialogs.Messages().size(), 1u);
      EXPECT_EQ(rig.dialogs.Messages()[0].style, platform::ScriptedDialogs::Shown::Style::Notice);
      EXPECT_EQ(rig.dialogs.Messages()[0].text, u"Copied :)");
    } else {
      EXPECT_TRUE(rig.dialogs.Messages().empty());
    }
    EXPECT_EQ(rig.Selection().selectedRows(), selectedBefore) << "the right button does not select";
  }
}

// After limit + 6 lines the window holds exactly kMaxHistoryLines rows, the last of them the
// newest.
TEST(HistoryWindow, KeepsNoMoreLinesThanTheHistory) {
  HistoryRig rig;
  rig.Window();
  const int limit = static_cast<int>(TUSB_HID_Control::kMaxHistoryLines);
  for (int i = 0; i < limit + 5; ++i) rig.control.AddToHistory(u"x");
  rig.control.AddToHistory(u"newest");
  ASSERT_TRUE(rig.Settle(limit));
  EXPECT_EQ(rig.Model().index(limit - 1, 0).data(TUSB_HID_ControlWindow::kLineRole).toString(),
            Stamped(QStringLiteral("newest")));
}

TEST(HistoryWindow, LayoutDevicesAndClosing) {
  HistoryRig rig;
  TUSB_HID_ControlWindow& w = rig.Window();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("USB HID Control"));
  EXPECT_TRUE(w.isWindow());
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(w.Button_Save->text(), QStringLiteral("Save History"));
  EXPECT_EQ(w.Button_Clear->text(), QStringLiteral("Clear History"));
  EXPECT_EQ(w.AutoScroll_CheckBox->text(), QStringLiteral("AutoScroll"));
  const QFontMetrics history(w.HistoryListBox->font());
  // In a fixed-pitch font 'i' and 'W' take the same width.
  EXPECT_EQ(history.horizontalAdvance(QLatin1Char('i')), history.horizontalAdvance(QLatin1Char('W')))
      << "a fixed-pitch font: " << w.HistoryListBox->font().family().toStdString();
  EXPECT_EQ(w.HistoryListBox->selectionMode(), QAbstractItemView::ExtendedSelection);
  w.show();
  EXPECT_EQ(w.size(), QSize(934, 592));
  EXPECT_EQ(w.DevListBox->geometry(), QRect(0, 0, 720, 90));
  EXPECT_EQ(w.HistoryListBox->geometry().top(), 96);
  EXPECT_EQ(w.HistoryListBox->geometry().bottom(), 591);
  EXPECT_GT(w.Button_Save->mapTo(&w, QPoint(0, 0)).x(), 720 + 90) << "buttons right of the clocks";
  EXPECT_LT(w.AutoScroll_CheckBox->mapTo(&w, QPoint(0, w.AutoScroll_CheckBox->height())).y(), 96)
      << "buttons and check box above the history";

  // The device list follows arrivals and removals.
  rig.control.AddDevice(kAdapterVid, kAdapterPid, kAdapterSerialNo, nullptr);
  // Adding a device is only taken up by a scan; the list must show it within 500 ms.
  rig.control.Scan();
  ASSERT_TRUE(WaitFor(rig.loop, [&] { return w.DevListBox->count() == 1; }, 500));
  EXPECT_EQ(w.DevListBox->item(0)->text(), QStringLiteral("AMPLIQ USB-to-Kelvane-LM (Serial=QBX-130212)"));
  // With the adapter unplugged, the next scan must empty the list.
  rig.backend.plugged = false;
  rig.control.Scan();
  ASSERT_TRUE(WaitFor(rig.loop, [&] { return w.DevListBox->count() == 0; }, 500));

  // Closing only hides; the window goes on following the history.
  EXPECT_FALSE(w.close());
  EXPECT_FALSE(w.isVisible());
  // Even while hidden, the window must pick up a new line.
  const int rows = rig.Rows();
  rig.control.AddToHistory(u"while hidden");
  EXPECT_TRUE(rig.Settle(rows + 1));
}

}  // namespace
}  // namespace kelvane
