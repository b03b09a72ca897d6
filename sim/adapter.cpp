// The simulated USB adapter between the tool's HID reports and the bus.
//
// Output report (tool -> adapter): report number, then 64 data bytes.  The
// tool sends a request frame in pieces of up to 63 characters, one piece
// per report, the rest of the report zero:
//   00 | 02 "80FDEB790D" 03 FF 00 00 ... 00
// The adapter gathers the bytes from STX to ETX into one bus frame.  NUL is
// never part of a frame (fields are hex text, and the raw flash data are
// text lines), so zero bytes are padding wherever they appear; the 0xFF
// tail and anything else between frames is skipped.
//
// Input report (adapter -> tool): 64 data bytes, an answer frame with its
// 0xFF tail, zero padded; an answer longer than 64 bytes fills whole
// reports and ends in a padded one:
//   02 "FD80EB04300105176E08" 03 FF 00 ... 00
//
// Fault knobs act on each answer on its own.  Every answer draws all four
// knobs, in the order drop, corrupt, split, late, so that a seed gives the
// same run whatever the probabilities are.
#include "sim/adapter.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/frame.h"

namespace kelvane::sim {
namespace {

inline constexpr int kMinSplitPieces = 2;
inline constexpr int kMaxSplitPieces = 4;
inline constexpr int kChecksumDigits = 4;
inline constexpr std::string_view kBroadcastDestination = "BC";  // frame::kBroadcast as a request's first field

void AppendReports(std::string_view bytes, int delayMs, std::vector<Adapter::Delivery>& out) {
  for (std::size_t at = 0; at < bytes.size(); at += kReportDataLength) {
    std::string report(bytes.substr(at, kReportDataLength));
    report.resize(kReportDataLength, '\0');
    out.push_back(Adapter::Delivery{delayMs, std::move(report)});
  }
}

}  // namespace

Adapter::Adapter(Installation& installation, const SimOptions& options)
    : installation_(installation), options_(options), rng_(options.seed) {}

std::u16string Adapter::Product() const {
  return std::u16string(options_.adapter == AdapterKind::LM ? kProductLM : kProductStandard);
}

std::vector<Adapter::Delivery> Adapter::OnOutputReport(std::string_view report) {
  std::vector<Delivery> out;
  if (unplugged_ || report.empty()) return out;
  report.remove_prefix(1);  // the report number
  for (const char c : report) {
    if (c == frame::kStx) {
      pending_.assign(1, c);  // a new frame; an unfinished one before it was lost on the way
      continue;
    }
    if (pending_.empty() || c == '\0') continue;  // between frames, or padding
    pending_.push_back(c);
    if (pending_.size() > kMaxPendingRequest) {
      pending_.clear();  // no ETX in sight: garbage, not a frame
      continue;
    }
    if (c != frame::kEtx) continue;
    std::string request;
    request.swap(pending_);
    CarryRequest(request, out);
    if (unplugged_) return {};
  }
  return out;
}

void Adapter::CarryRequest(const std::string& frame, std::vector<Delivery>& out) {
  ++framesWritten_;
  if (options_.unplugAfter >= 0 && framesWritten_ > options_.unplugAfter) {
    unplugged_ = true;  // this frame never reaches the bus
    return;
  }
  if (options_.adapter == AdapterKind::Standard && frame.size() + 1 > kStandardFrameLimit) {
    ++counters_.requestsTooLong;
    return;
  }
  const std::size_t first = out.size();
  for (std::string& reply : installation_.OnBusFrame(frame)) CarryReply(std::move(reply), out);
  // What follows a broadcast answers nobody: the tool only overhears it.
  const bool broadcast = frame.size() > 3 && frame.substr(1, 2) == kBroadcastDestination;
  for (std::size_t i = first; i < out.size(); ++i) out[i].answer = !broadcast;
}

void Adapter::CarryReply(std::string reply, std::vector<Delivery>& out) {
  const bool drop = Chance(options_.drop);
  const bool corrupt = Chance(options_.corrupt);
  const bool split = Chance(options_.split);
  const bool late = Chance(options_.late);
  if (drop) {
    ++counters_.repliesDropped;
    return;
  }
  if (options_.adapter == AdapterKind::Standard && reply.size() > static_cast<std::size_t>(kReportDataLength)) {
    reply.resize(kReportDataLength);  // the standard adapter passes one report per frame
    ++counters_.repliesCut;
  }
  if (corrupt) Corrupt(reply);
  const int latency = std::max(0, static_cast<int>(std::lround(options_.latencyMs)));
  int delay = latency;
  if (late) {
    delay += kLateReplyMs;
    ++counters_.repliesLate;
  }
  if (!split || reply.size() < 2) {
    AppendReports(reply, delay, out);
    return;
  }
  ++counters_.repliesSplit;
  const std::size_t etx = reply.find(frame::kEtx);
  if (options_.splitAtEtx && etx != std::string::npos && etx + 1 < reply.size()) {
    // The frame up to its ETX, then the 0xFF tail in a report of its own.
    AppendReports(std::string_view(reply).substr(0, etx + 1), delay, out);
    AppendReports(std::string_view(reply).substr(etx + 1), delay + kSplitGapMs, out);
    return;
  }
  const std::size_t wanted = kMinSplitPieces + Below(kMaxSplitPieces - kMinSplitPieces + 1);
  const std::size_t pieces = std::min(wanted, reply.size());
  std::set<std::size_t> cuts;
  while (cuts.size() + 1 < pieces) cuts.insert(1 + Below(static_cast<std::uint32_t>(reply.size() - 1)));
  cuts.insert(reply.size());
  std::size_t from = 0;
  int pieceDelay = delay;
  for (const std::size_t to : cuts) {
    AppendReports(std::string_view(reply).substr(from, to - from), pieceDelay, out);
    from = to;
    pieceDelay += kSplitGapMs;
  }
}

std::vector<Adapter::Delivery> Adapter::RunTimed(const TimedEvent& event) {
  std::vector<Delivery> out;
  // The installation goes on without the adapter; only its frames are lost.
  std::vector<std::string> frames = event.run();
  if (unplugged_) return out;
  for (std::string& frame : frames) CarryReply(std::move(frame), out);
  for (Delivery& d : out) d.answer = false;  // the installation speaks on its own
  return out;
}

bool Adapter::Chance(double probability) {
  // 32 random bits as a fraction below 1; probability 1 always hits, 0 never.
  const double u = static_cast<double>(rng_()) / 4294967296.0;
  return u < probability;
}

std::uint32_t Adapter::Below(std::uint32_t bound) {
  return bound <= 1 ? 0 : static_cast<std::uint32_t>(rng_() % bound);
}

// One byte of the body (between STX and the checksum) takes another value.
// Any change of a body byte changes the sum of the body modulo 256, so the
// tool's check always catches it.  The new value is never NUL, STX or ETX,
// which would change where the tool thinks the frame begins or ends rather
// than what it carries.
void Adapter::Corrupt(std::string& reply) {
  const std::size_t etx = reply.find(frame::kEtx);
  const std::size_t bodyEnd = etx == std::string::npos ? reply.size() : etx - kChecksumDigits;
  if (bodyEnd <= 1) return;
  const std::size_t at = 1 + Below(static_cast<std::uint32_t>(bodyEnd - 1));
  const auto original = static_cast<unsigned char>(reply[at]);
  unsigned char value = 0;
  do {
    value = static_cast<unsigned char>(original ^ (1 + Below(255)));  // never the original
  } while (value == 0 || value == static_cast<unsigned char>(frame::kStx) ||
           value == static_cast<unsigned char>(frame::kEtx));
  reply[at] = static_cast<char>(value);
  ++counters_.repliesCorrupted;
}

std::size_t AnswerEnd(const std::vector<Adapter::Delivery>& deliveries) {
  std::size_t end = deliveries.size();
  bool etxSeen = false;
  for (std::size_t i = 0; i < deliveries.size(); ++i) {
    if (!deliveries[i].answer) continue;
    const bool etx = deliveries[i].report.find(frame::kEtx) != std::string::npos;
    const bool later = end == deliveries.size() || deliveries[i].delayMs >= deliveries[end].delayMs;
    if ((etx && (!etxSeen || later)) || (!etx && !etxSeen && later)) {
      end = i;
      etxSeen = etxSeen || etx;
    }
  }
  return end;
}

void BusOrder::Keep(std::vector<Adapter::Delivery>& deliveries, std::int64_t nowUs) {
  constexpr std::int64_t kUsPerMs = 1000;
  for (Adapter::Delivery& d : deliveries) {
    if (d.delayMs >= kLateReplyMs) continue;
    const std::int64_t wait = busyUntilUs_ - nowUs;
    if (wait > d.delayMs * kUsPerMs) d.delayMs = static_cast<int>((wait + kUsPerMs - 1) / kUsPerMs);
    busyUntilUs_ = std::max(busyUntilUs_, nowUs + d.delayMs * kUsPerMs);
  }
}

}  // namespace kelvane::sim
