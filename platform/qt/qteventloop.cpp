#include "platform/qt/qteventloop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace kelvane::platform {

// A Timer on a QTimer.  QTimer::start restarts a running timer, but enabling
// an enabled link timer must keep its period, so SetEnabled starts only a
// stopped one.  A handler may stop or destroy its own timer: Qt allows the
// sender of a signal to be deleted while the signal is delivered, and the
// slot below touches nothing after Fire returns.
class QtEventLoop::QtTimer : public Timer {
 public:
  explicit QtTimer(QtEventLoop& loop) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, [this, &loop] { loop.RunGuarded([this] { Fire(); }); });
  }

  void SetInterval(int ms) override {
    // An interval of 0 would make a QTimer fire whenever the queue is idle.
    const int interval = std::max(ms, 1);
    if (timer_.isActive()) {
      timer_.start(interval);  // a new interval restarts the period
    } else {
      timer_.setInterval(interval);
    }
  }
  int Interval() const override { return timer_.interval(); }
  void SetEnabled(bool enabled) override {
    if (enabled == timer_.isActive()) return;
    if (enabled) {
      timer_.start();
    } else {
      timer_.stop();
    }
  }
  bool Enabled() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

QtEventLoop::QtEventLoop() : context_(std::make_unique<QObject>()) { clock_.start(); }

// Destroying the context drops the queued calls aimed at it and disconnects
// the single-shot timers it is the context of: nothing posted runs later.
QtEventLoop::~QtEventLoop() = default;

std::unique_ptr<Timer> QtEventLoop::CreateTimer() { return std::make_unique<QtTimer>(*this); }

std::int64_t QtEventLoop::NowMs() { return clock_.elapsed(); }
std::int64_t QtEventLoop::NowUs() { return clock_.nsecsElapsed() / 1000; }

void QtEventLoop::SleepMs(int ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

void QtEventLoop::Post(std::function<void()> fn, int delayMs) {
  // A queued call is thread-safe: it is an event posted to the context's
  // thread, the user-interface thread.  Calls posted with no delay run in the
  // order they were posted.
  if (delayMs <= 0) {
    QMetaObject::invokeMethod(
        context_.get(), [this, fn = std::move(fn)] { RunGuarded(fn); }, Qt::QueuedConnection);
    return;
  }
  // The delay counts from now, in the caller's thread; the timer that waits
  // for it must be started in the user-interface thread, so hop there first.
  const std::int64_t due = NowMs() + delayMs;
  QMetaObject::invokeMethod(
      context_.get(), [this, fn = std::move(fn), due]() mutable { RunAt(std::move(fn), due); },
      Qt::QueuedConnection);
}

void QtEventLoop::RunAt(std::function<void()> fn, std::int64_t dueMs) {
  const std::int64_t left = dueMs - NowMs();
  if (left <= 0) {
    RunGuarded(fn);
    return;
  }
  // A timer may wake a fraction of a millisecond before the clock says the
  // time has come; then it waits again for the rest, so that work posted
  // with a delay never runs before NowMs() reached its time.
  QTimer::singleShot(static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max())), Qt::PreciseTimer, context_.get(),
                     [this, fn = std::move(fn), dueMs]() mutable { RunAt(std::move(fn), dueMs); });
}

void QtEventLoop::RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    if (waitDepth_ > 0 && !pending_) {
      pending_ = std::current_exception();
    } else {
      qCritical("kelvane: an exception left an event handler outside any wait; it was dropped");
    }
  }
}

void QtEventLoop::WaitUntil(const std::function<bool()>& done) {
  ++waitDepth_;
  const auto leave = qScopeGuard([this] { --waitDepth_; });
  while (!done()) {
    // Sleeps in the operating system until a timer is due or an event is
    // posted, then delivers what is pending and returns.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
  }
}

}  // namespace kelvane::platform
