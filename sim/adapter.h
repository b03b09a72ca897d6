// The simulated USB adapter: the tool's output reports in, the bus frames
// they carry out to the installation, and the installation's answers back
// as input reports, each with the time it arrives - with the fault knobs
// applied (dropped reports, a corrupted byte, a reply split over several
// reports, a reply later than the tool's time-out, unplugging after N
// frames).
//
// Input reports are 64 data bytes (no report number), a frame's bytes
// followed by zero padding; a frame longer than one report continues in
// the next.  The standard adapter carries only frames that fit one report:
// longer requests are dropped and longer replies cut to 64 bytes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sim/installation.h"

namespace kelvane::sim {

inline constexpr int kReportDataLength = 64;  // input and output report data bytes
inline constexpr int kLateReplyMs = 1500;     // a late reply arrives after the tool's 1000 ms time-out
inline constexpr int kSplitGapMs = 2;         // between the pieces of a split reply
inline constexpr int kStandardFrameLimit = 63;  // the standard adapter: a frame with its 0xFF tail, one report
inline constexpr std::size_t kMaxPendingRequest = 1024;  // bytes of an unfinished request kept; more is garbage

// What the fault knobs did, so that a test can see which replies they hit.
struct AdapterCounters {
  long long repliesDropped = 0;
  long long repliesCorrupted = 0;
  long long repliesSplit = 0;
  long long repliesLate = 0;
  long long requestsTooLong = 0;  // standard adapter: requests that did not fit one report
  long long repliesCut = 0;       // standard adapter: replies cut to one report
};

class Adapter {
 public:
  Adapter(Installation& installation, const SimOptions& options);

  struct Delivery {
    int delayMs;         // after the output report that caused it
    std::string report;  // kReportDataLength bytes
    // Part of the answer to a request addressed to one unit, which the
    // tool waits for; not what units put on the bus after a broadcast or
    // on their own, which the tool only overhears.
    bool answer = true;
  };

  // One output report as the tool writes it: report number, then data.
  // Returns the input reports it causes.  After unplugging, nothing.
  std::vector<Delivery> OnOutputReport(std::string_view report);

  // What the installation will do on its own later (taken once); the
  // caller runs each at its time with RunTimed, which carries its frames
  // like answers (the fault knobs apply; after unplugging, nothing).
  std::vector<TimedEvent> TakeTimedEvents() { return installation_.TakeTimedEvents(); }
  std::vector<Delivery> RunTimed(const TimedEvent& event);

  bool Unplugged() const { return unplugged_; }
  std::u16string Product() const;
  long long FramesWritten() const { return framesWritten_; }
  const AdapterCounters& Counters() const { return counters_; }

 private:
  void CarryRequest(const std::string& frame, std::vector<Delivery>& out);
  void CarryReply(std::string reply, std::vector<Delivery>& out);
  bool Chance(double probability);
  std::uint32_t Below(std::uint32_t bound);  // uniform in 0..bound-1
  void Corrupt(std::string& reply);

  Installation& installation_;
  SimOptions options_;
  std::mt19937 rng_;
  std::string pending_;  // bytes of a request frame not yet complete
  long long framesWritten_ = 0;
  bool unplugged_ = false;
  AdapterCounters counters_;
};

// The report of deliveries with which the answer is complete for the tool:
// of the reports that are an answer, the latest that holds an ETX (a 0xFF
// tail after it carries nothing the tool waits for), or the latest when
// none does.  Its index; deliveries.size() when nothing is an answer.
std::size_t AnswerEnd(const std::vector<Adapter::Delivery>& deliveries);

// The bus carries one answer after the other: a report is never handed
// over before one the bus sent earlier, so the next answer waits for the
// last piece of a split one.  A late reply stands apart (it comes after the
// tool gave up waiting for it, whatever came in between).  One per
// connection of the adapter; Keep delays the deliveries of a request made
// at nowUs (microseconds on the connection's clock) where they must wait.
class BusOrder {
 public:
  void Keep(std::vector<Adapter::Delivery>& deliveries, std::int64_t nowUs);

 private:
  std::int64_t busyUntilUs_ = 0;
};

}  // namespace kelvane::sim
