// An event loop on the standard library alone.
//
// Real time: the command line's loop.  Waiting blocks on a condition
// variable until the next timer is due or work is posted from a reader
// thread, so a wait for a slow station costs no processor time.
//
// Virtual time: the tests' and benchmarks' loop.  When nothing is due, the
// clock jumps to the next scheduled event, so a three-retry time-out takes
// microseconds and every run is deterministic.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <vector>

#include "platform/eventloop.h"

namespace kelvane::platform {

class StdEventLoop : public EventLoop {
 public:
  enum class Clock { Real, Virtual };
  explicit StdEventLoop(Clock clock = Clock::Real);
  ~StdEventLoop() override;

  std::unique_ptr<Timer> CreateTimer() override;
  std::int64_t NowMs() override;
  void SleepMs(int ms) override;
  void Post(std::function<void()> fn, int delayMs = 0) override;
  void WaitUntil(const std::function<bool()>& done) override;

  // The clock in microseconds; scheduling is this fine so that a 2 ms bus
  // latency is kept without rounding.
  std::int64_t NowUs() override;

  bool IsVirtual() const { return clock_ == Clock::Virtual; }

  // A virtual-time wait that runs out of events, or passes this much
  // virtual time, is a fault of the caller: it throws std::logic_error.
  void SetVirtualLimitMs(std::int64_t ms) { virtualLimitMs_ = ms; }

 private:
  class StdTimer;
  friend class StdTimer;
  struct Scheduled {
    std::int64_t due;  // microseconds
    std::uint64_t seq;
    std::function<void()> fn;
    bool operator>(const Scheduled& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };

  std::int64_t NowLocked() const;
  void Schedule(std::int64_t due, std::function<void()> fn);

  const Clock clock_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::int64_t virtualNow_ = 0;  // microseconds
  std::int64_t virtualLimitMs_ = 7LL * 24 * 3600 * 1000;
  std::uint64_t nextSeq_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::priority_queue<Scheduled, std::vector<Scheduled>, std::greater<>> queue_;
};

}  // namespace kelvane::platform
