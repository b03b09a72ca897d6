#include "platform/qt/qteventloop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace kelvane::platform {
namespace {

// A Timer on a QTimer.  QTimer restarts when started again; the link's
// timers must not (enabling an enabled timer keeps its period), so
// SetEnabled only starts a stopped timer.
class QtTimer : public Timer {
 public:
  QtTimer() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Fire(); });
  }
  void SetInterval(int ms) override { timer_.setInterval(ms < 1 ? 1 : ms); }  // restarts an active timer
  int Interval() const override { return timer_.interval(); }
  void SetEnabled(bool enabled) override {
    if (enabled && !timer_.isActive()) timer_.start();
    else if (!enabled) timer_.stop();
  }
  bool Enabled() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

QtEventLoop::QtEventLoop() : context_(new QObject) { clock_.start(); }

QtEventLoop::~QtEventLoop() { delete context_; }

std::unique_ptr<Timer> QtEventLoop::CreateTimer() { return std::make_unique<QtTimer>(); }

std::int64_t QtEventLoop::NowMs() { return clock_.elapsed(); }

void QtEventLoop::SleepMs(int ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

void QtEventLoop::Post(std::function<void()> fn, int delayMs) {
  QObject* context = context_;
  if (delayMs <= 0) {
    // Thread-safe: a queued call runs in the context's (the user-interface) thread.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
    return;
  }
  QMetaObject::invokeMethod(
      context,
      [context, delayMs, fn = std::move(fn)]() mutable {
        QTimer::singleShot(delayMs, Qt::PreciseTimer, context, std::move(fn));
      },
      Qt::QueuedConnection);
}

void QtEventLoop::WaitUntil(const std::function<bool()>& done) {
  // WaitForMoreEvents sleeps until the next timer or posted event.
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace kelvane::platform
