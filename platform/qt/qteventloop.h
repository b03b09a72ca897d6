// The event loop of the windowed tool, on Qt.
//
// Timers are QTimers (precise), the clock is a QElapsedTimer, posted work
// is queued to a QObject that lives in the user-interface thread, and a wait
// lets Qt sleep in the operating system until the next event arrives
// (QEventLoop::WaitForMoreEvents), so a wait for a slow station costs no
// processor time.
//
// The loop is created, used and destroyed in the user-interface thread of a
// running QApplication; only Post may be called from other threads.  Work
// posted (and timers of Post) never runs after the loop is destroyed.
//
// A wait ends only when done() holds after some event was delivered, so the
// state that done() reads must change in posted work, in a timer handler or
// in another event handler - never directly from another thread.
//
// Exceptions never cross a Qt event handler: an exception that leaves posted
// work or a timer handler is caught at the handler's edge and thrown again
// from the innermost WaitUntil in progress, as with the standard-library
// loop.  With no wait in progress (the handler ran from the application's
// own event loop) it is reported with qCritical and dropped.
#pragma once

#include <QElapsedTimer>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "platform/eventloop.h"

class QObject;

namespace kelvane::platform {

class QtEventLoop : public EventLoop {
 public:
  QtEventLoop();
  ~QtEventLoop() override;
  QtEventLoop(const QtEventLoop&) = delete;
  QtEventLoop& operator=(const QtEventLoop&) = delete;

  std::unique_ptr<Timer> CreateTimer() override;
  std::int64_t NowMs() override;
  std::int64_t NowUs() override;
  void SleepMs(int ms) override;
  void Post(std::function<void()> fn, int delayMs = 0) override;
  void WaitUntil(const std::function<bool()>& done) override;

 private:
  class QtTimer;
  friend class QtTimer;

  // Runs a handler at the edge of a Qt event handler (see above).
  void RunGuarded(const std::function<void()>& fn);
  // In the user-interface thread: runs fn once the clock reaches dueMs.
  void RunAt(std::function<void()> fn, std::int64_t dueMs);

  QElapsedTimer clock_;
  std::unique_ptr<QObject> context_;  // receiver of posted work; lives in the user-interface thread
  int waitDepth_ = 0;                 // WaitUntil calls in progress
  std::exception_ptr pending_;        // caught in a handler, for the innermost wait to throw
};

}  // namespace kelvane::platform
