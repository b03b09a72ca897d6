// The platform's event loop as the station link sees it: timers that fire in
// the user-interface thread, a wall clock, a pause, posting work into the
// user-interface thread, and waiting - with events delivered - until a
// condition holds.
//
// Bindings: StdEventLoop (standard library; real time for the command line,
// virtual time for tests and benchmarks) and QtEventLoop (the windowed tool).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kelvane::platform {

// A timer in the manner of the user-interface toolkit's: periodic while
// enabled; enabling an enabled timer does not restart its period, disabling
// and enabling does; changing the interval of an enabled timer restarts it.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }

 protected:
  void Fire() {
    if (handler_) handler_();
  }

 private:
  std::function<void()> handler_;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // A new timer, disabled, interval 1000 ms.  It must not outlive the loop.
  virtual std::unique_ptr<Timer> CreateTimer() = 0;

  // Milliseconds of a monotonic clock.
  virtual std::int64_t NowMs() = 0;
  // The same clock in microseconds, for measuring what takes a fraction of
  // a millisecond; a binding without a finer clock gives whole milliseconds.
  virtual std::int64_t NowUs() { return NowMs() * 1000; }

  // Pauses the calling thread; events are not delivered meanwhile.
  virtual void SleepMs(int ms) = 0;

  // Runs fn in the loop's thread after at least delayMs.  Safe to call from
  // any thread (the HID reader threads use it).
  virtual void Post(std::function<void()> fn, int delayMs = 0) = 0;

  // Delivers timers and posted work until done() holds.  Sleeps in the
  // operating system while nothing happens; never spins.
  virtual void WaitUntil(const std::function<bool()>& done) = 0;

  // Delivers events for the given time.
  void RunFor(int ms) {
    const std::int64_t until = NowMs() + ms;
    bool reached = false;
    Post([&reached] { reached = true; }, ms);
    WaitUntil([&] { return reached && NowMs() >= until; });
  }
};

}  // namespace kelvane::platform
