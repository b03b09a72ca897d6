#include "platform/std/stdeventloop.h"

#include <stdexcept>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#elif defined(_WIN32)
#include <windows.h>
#include <timeapi.h>
#endif

namespace kelvane::platform {

// Each enabling starts a new generation; a scheduled firing of an older
// generation finds it stale and does nothing.  That is how disabling (and
// restarting) a timer cancels what was scheduled.
class StdEventLoop::StdTimer : public Timer {
 public:
  explicit StdTimer(StdEventLoop& loop) : loop_(loop), alive_(std::make_shared<bool>(true)) {}
  ~StdTimer() override { *alive_ = false; }

  void SetInterval(int ms) override {
    interval_ = ms < 1 ? 1 : ms;
    if (enabled_) Restart();
  }
  int Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled) Restart();
    else ++generation_;
  }
  bool Enabled() const override { return enabled_; }

 private:
  void Restart() {
    ++generation_;
    ScheduleNext();
  }
  void ScheduleNext() {
    const std::uint64_t gen = generation_;
    std::weak_ptr<bool> alive = alive_;
    loop_.Schedule(loop_.NowUs() + std::int64_t{interval_} * 1000, [this, gen, alive] {
      if (alive.expired() || gen != generation_ || !enabled_) return;
      ScheduleNext();  // periodic: the next period starts now
      Fire();
    });
  }

  StdEventLoop& loop_;
  std::shared_ptr<bool> alive_;
  int interval_ = 1000;
  bool enabled_ = false;
  std::uint64_t generation_ = 0;
};

StdEventLoop::StdEventLoop(Clock clock) : clock_(clock) {
#ifdef __linux__
  // Timed waits may otherwise end up to 50 us late; at a bus latency of a
  // few milliseconds per frame that lateness would be a visible part of a
  // transfer.  Waiting still sleeps in the kernel.
  if (clock_ == Clock::Real) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#elif defined(_WIN32)
  // Windows ends timed waits on its timer tick, 15.6 ms unless a program
  // asks for 1 ms: longer than a whole frame on the bus.
  if (clock_ == Clock::Real) timeBeginPeriod(1);
#endif
}

StdEventLoop::~StdEventLoop() {
#ifdef _WIN32
  if (clock_ == Clock::Real) timeEndPeriod(1);
#endif
}

std::unique_ptr<Timer> StdEventLoop::CreateTimer() { return std::make_unique<StdTimer>(*this); }

std::int64_t StdEventLoop::NowLocked() const {
  if (clock_ == Clock::Virtual) return virtualNow_;
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
}

std::int64_t StdEventLoop::NowUs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return NowLocked();
}

std::int64_t StdEventLoop::NowMs() { return NowUs() / 1000; }

void StdEventLoop::SleepMs(int ms) {
  if (ms <= 0) return;
  if (clock_ == Clock::Virtual) {
    std::lock_guard<std::mutex> lock(mutex_);
    virtualNow_ += std::int64_t{ms} * 1000;
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void StdEventLoop::Schedule(std::int64_t due, std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push(Scheduled{due, nextSeq_++, std::move(fn)});
  }
  wake_.notify_one();
}

void StdEventLoop::Post(std::function<void()> fn, int delayMs) {
  std::int64_t due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    due = NowLocked() + std::int64_t{delayMs < 0 ? 0 : delayMs} * 1000;
  }
  Schedule(due, std::move(fn));
}

void StdEventLoop::WaitUntil(const std::function<bool()>& done) {
  while (!done()) {
    std::function<void()> next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (clock_ == Clock::Virtual) {
        if (queue_.empty()) throw std::logic_error("virtual-time wait with nothing left to happen");
        if (queue_.top().due > virtualNow_) virtualNow_ = queue_.top().due;
        if (virtualNow_ > virtualLimitMs_ * 1000) throw std::logic_error("virtual-time wait beyond its limit");
      } else {
        for (;;) {
          if (!queue_.empty() && queue_.top().due <= NowLocked()) break;
          if (queue_.empty()) {
            wake_.wait(lock);
          } else {
            wake_.wait_until(lock, start_ + std::chrono::microseconds(queue_.top().due));
          }
        }
      }
      next = std::move(const_cast<Scheduled&>(queue_.top()).fn);
      queue_.pop();
    }
    next();
  }
}

}  // namespace kelvane::platform
