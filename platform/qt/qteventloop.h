// The station link's event loop on Qt's: timers are QTimers, posted work
// crosses into the user-interface thread as queued calls, and waiting
// delivers events while sleeping in the operating system.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include "platform/eventloop.h"

namespace kelvane::platform {

class QtEventLoop : public EventLoop {
 public:
  QtEventLoop();
  ~QtEventLoop() override;

  std::unique_ptr<Timer> CreateTimer() override;
  std::int64_t NowMs() override;
  void SleepMs(int ms) override;
  void Post(std::function<void()> fn, int delayMs = 0) override;
  void WaitUntil(const std::function<bool()>& done) override;

 private:
  QElapsedTimer clock_;
  QObject* context_;  // lives in the user-interface thread; posted work dies with it
};

}  // namespace kelvane::platform
