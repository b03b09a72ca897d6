/*
 * Simulates how the ChargePoint carries out a firmware update that the tool announces. Announce
 * reads and checks the image header in the ChargePoint's flash, then queues timed events whose
 * times are milliseconds after the announcement. Each event may run an effect (a box's new
 * firmware, the restart window, clearing busy_) before it yields the bus frames it carries. The
 * caller collects the queue once with TakeEvents. Which frames and status reports appear, and
 * whether boxes are updated one by one under broadcasts or quietly, depends on the ChargePoint's
 * firmware.
 */
#include "sim/firmwareupdate.h"

#include <algorithm>
#include <cmath>

#include "core/conlayout.h"
#include "core/conversie.h"
#include "core/frame.h"
#include "core/generations.h"
#include "core/text.h"
#include "sim/installation.h"

namespace kelvane::sim {
namespace {

// Frame bodies of the update (destination, source, command, data).
constexpr std::string_view kAnnounceAnswer = "FD80EC";   // to the tool: the announcement taken
constexpr std::string_view kStartOn = "BC80E0";          // broadcast: installing on the unit that follows
constexpr std::string_view kFinished = "BC80E5";         // broadcast: the installation is finished
constexpr std::string_view kBoxAnswers = "8070E1";       // the box under update (112) to the ChargePoint
constexpr std::string_view kDataToBox = "7080E2";        // the ChargePoint to the box: a data frame, counter 4
constexpr std::string_view kBoxHasData = "8070E3";
constexpr std::string_view kBoxProgrammed = "8070E4AA00";
constexpr std::string_view kStatusReport = "FD80ED";     // to the tool: a status byte follows
constexpr int kStatusChecked = 0x07;
constexpr int kStatusFailed = 0x10;
constexpr int kStatusInstalled = 0x11;
constexpr int kChargePointUnit = frame::kChargePoint;

// Nobody acknowledges a broadcast: the ChargePoint repeats each one.
constexpr int kBroadcastRepeats = 3;
constexpr int kBroadcastGapMs = 300;
constexpr int kRepeatedBroadcastMs = kBroadcastRepeats * kBroadcastGapMs;
// A box under update gets at most this many data frames; their counters
// spread over the lines of the ChargeBox part.
constexpr int kMaxDataFrames = 20;
constexpr int kReportGapMs = 100;

// The header: check values and length (20 characters), then the versions
// or the unit's name from position 25.
constexpr std::size_t kHeaderFields = 20;
constexpr std::size_t kMaxHeader = 256;
constexpr std::size_t kBodyFrom = 12;
constexpr std::uint64_t kMaxImage = 128 * 0x10000;  // the largest download flash
constexpr std::string_view kChargePointName = "CHARGEPOINT";
constexpr std::string_view kChargeBoxName = "CHARGEBOX";
constexpr std::size_t kPartMarkerAt = 16;  // from 0

std::string Hex2(int v) { return IntToHexWidth(v, kHex2); }
std::string Hex4(int v) { return IntToHexWidth(v, kHex4); }

// Rounds seconds to milliseconds; negative settings count as zero.
int Ms(double seconds) { return static_cast<int>(std::lround(std::max(seconds, 0.0) * 1000)); }

// Returns an empty view instead of letting substr throw when from lies past the end.
std::string_view Part(std::string_view s, std::size_t from, std::size_t count = std::string_view::npos) {
  return from >= s.size() ? std::string_view() : s.substr(from, count);
}

int HexValue(std::string_view s) { return static_cast<int>(HexToInt(s)); }

// Lines of the ChargeBox part: a class-B image marks it; older kinds send
// the whole image to the boxes.
int BoxLines(std::string_view text, int kind) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  if (kind != 3) return static_cast<int>(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Part(lines[i], kPartMarkerAt, kChargeBoxName.size()) != kChargeBoxName) continue;
    for (std::size_t j = i + 1; j < lines.size(); ++j)
      if (!lines[j].empty() && lines[j].front() == ';') return static_cast<int>(j - i);
    return static_cast<int>(lines.size() - i);
  }
  return 0;
}

}  // namespace

// The header runs up to the first CR, at most 256 characters. Its first four hex digits are a
// checksum over the header from position 4, the next eight a CRC over the body, and the next eight
// the length. Any failed check returns the image before good is set.
FlashImage ReadFlashImage(const Unit& cp, std::uint32_t address, int kind) {
  FlashImage image;
  std::string header;
  for (std::uint32_t i = 0; i < kMaxHeader; ++i) {
    const auto c = static_cast<char>(cp.flash.Read(address + i));
    if (c == '\r') break;
    header.push_back(c);
  }
  if (header.size() < kHeaderFields || !IsHexText(header.substr(0, kHeaderFields))) return image;
  const std::uint64_t length = static_cast<std::uint64_t>(HexToInt(Part(header, 12, 8)));
  // The length counts from position 12, so it must reach past the header's CRLF. A 40-character
  // header needs a length of at least 30.
  if (length > kMaxImage || length < header.size() - kBodyFrom + 2) return image;
  std::string text;
  text.reserve(kBodyFrom + length);
  for (std::uint64_t i = 0; i < kBodyFrom + length; ++i)
    text.push_back(static_cast<char>(cp.flash.Read(static_cast<std::uint32_t>(address + i))));
  if (text.compare(header.size(), 2, "\r\n") != 0) return image;
  const std::string_view body = std::string_view(text).substr(kBodyFrom);
  if (Checksum16(Widen(Part(header, 4))) != HexToInt(Part(header, 0, 4))) return image;
  if (Crc16(Widen(body), 0, kCrcPolyFiles) != static_cast<std::uint32_t>(HexToInt(Part(header, 4, 8)))) return image;

  const int first = HexValue(Part(header, 20, 4));
  switch (kind) {
    case 1:
      if (Part(header, 24, kChargePointName.size()) != kChargePointName) return image;
      image.versionCP = first;
      break;
    case 2:
      if (Part(header, 24) != kChargeBoxName) return image;
      image.versionCB = first;
      break;
    case 3:
    case 4:
      image.versionCP = first;
      image.versionCB = HexValue(Part(header, 24, 4));
      break;
    default:
      return image;
  }
  image.boxLines = BoxLines(text, kind);
  image.good = true;
  return image;
}

std::optional<std::string> FirmwareUpdate::Announce(Unit& cp, std::string_view fields) {
  // Ten hex characters: two for the kind, then eight for the flash address of the image.
  if (fields.size() != 10 || !IsHexText(fields)) return std::nullopt;
  const int fw = cp.firmware;
  // From 1024 to 1060 the answer comes as a message after the check.
  const bool answersNow = !gen::kFirmwareInfoAsMessage.Contains(fw);
  const std::optional<std::string> answer =
      answersNow ? std::optional<std::string>(std::string(kAnnounceAnswer)) : std::nullopt;
  // A second announcement during an update gets its usual answer but starts nothing.
  if (busy_) return answer;

  const int kind = HexValue(fields.substr(0, 2));
  const auto address = static_cast<std::uint32_t>(HexToInt(fields.substr(2, 8)));
  const FlashImage image = ReadFlashImage(cp, address, kind);
  const SimOptions& o = installation_.Options();
  int t = Ms(o.fwCheckS);

  if (!image.good) {
    // Up to 256 the ChargePoint checks before it answers, and leaves a bad
    // image unanswered; from 1061 its report says so; the others say
    // nothing and the tool's time runs out.
    if (fw < gen::kFirstB) return std::nullopt;
    if (fw >= gen::kUpdateStatusReportFrom) Schedule(t, {std::string(kStatusReport) + Hex2(kStatusFailed)});
    return answer;
  }

  // From here until the final event clears busy_, further announcements are ignored.
  busy_ = true;
  if (!answersNow) {
    Schedule(t, {std::string(kAnnounceAnswer)});
    t += kReportGapMs;
  }
  if (fw >= gen::kUpdateStatusReportFrom) {
    Schedule(t, {std::string(kStatusReport) + Hex2(kStatusChecked)});
    t += kReportGapMs;
  }

  // Older firmware announces each unit by broadcast. Here busy_ is cleared at the end of the
  // restart, or after the repeated finished broadcast when the image has no ChargePoint part.
  if (fw < gen::kUpdateSelfInstallFrom) {
    t = InstallBoxesOneByOne(t, image);
    if (image.versionCP != 0) {
      Broadcast(t, std::string(kStartOn) + Hex2(kChargePointUnit));
      t += kRepeatedBroadcastMs + Ms(o.fwInstallS);
      Broadcast(t, std::string(kFinished));
      Restart(t + kRepeatedBroadcastMs, image.versionCP);
    } else {
      Broadcast(t, std::string(kFinished));
      Schedule(t + kRepeatedBroadcastMs, {}, [this] { busy_ = false; });
    }
  } else {
    t = InstallBoxesQuietly(t, image);
    if (image.versionCP != 0) t += Ms(o.fwInstallS);
    Schedule(t, {std::string(kStatusReport) + Hex2(kStatusInstalled)});
    if (image.versionCP != 0) Restart(t + kReportGapMs, image.versionCP);
    else Schedule(t, {}, [this] { busy_ = false; });
  }
  return answer;
}

int FirmwareUpdate::InstallBoxesOneByOne(int t, const FlashImage& image) {
  if (image.versionCB == 0) return t;
  // At least one millisecond per possible data frame, so each frame's offset inside the box's
  // window stays distinct.
  const int boxMs = std::max(Ms(installation_.Options().fwBoxS), kMaxDataFrames);
  for (const Unit& box : installation_.Units()) {
    if (box.address == kChargePointUnit || box.silent) continue;
    const int address = box.address;
    Broadcast(t, std::string(kStartOn) + Hex2(address));
    t += kRepeatedBroadcastMs;
    Schedule(t, {std::string(kBoxAnswers)});
    const int frames = std::clamp(image.boxLines, 1, kMaxDataFrames);
    for (int i = 0; i < frames; ++i) {
      // Spreads the counters evenly from 0 to boxLines - 1. Example: 50 lines in 20 frames gives
      // 0, 2, 5, ... 49. Zero or one line gives a single frame with counter 0.
      const int counter = frames == 1 ? 0 : i * (image.boxLines - 1) / (frames - 1);
      Schedule(t + 1 + i * boxMs / frames, {std::string(kDataToBox) + Hex4(counter)});
    }
    t += boxMs;
    Schedule(t, {std::string(kBoxHasData)});
    t += kReportGapMs;
    const int version = image.versionCB;
    // The box takes its new firmware when the programmed frame is carried, not when it is
    // scheduled.
    Schedule(t, {std::string(kBoxProgrammed)}, [this, address, version] { InstallBox(address, version); });
    t += kReportGapMs;
  }
  return t;
}

int FirmwareUpdate::InstallBoxesQuietly(int t, const FlashImage& image) {
  if (image.versionCB == 0) return t;
  for (const Unit& box : installation_.Units()) {
    if (box.address == kChargePointUnit || box.silent) continue;
    // Each box that is not silent adds fwBoxS to the time, one after the other.
    t += Ms(installation_.Options().fwBoxS);
    const int address = box.address, version = image.versionCB;
    Schedule(t, {}, [this, address, version] { InstallBox(address, version); });
  }
  return t;
}

// The box runs the new firmware, and the ChargePoint's connector table says so.
void FirmwareUpdate::InstallBox(int address, int version) {
  // An address with no unit changes nothing.
  Unit* box = installation_.FindUnit(address);
  if (box == nullptr) return;
  box->firmware = version;
  Unit& cp = installation_.ChargePoint();
  // Uses the table layout of the ChargePoint's current firmware and writes the version least
  // significant byte first.
  const conlayout::ConTable& table = conlayout::ConTableFor(cp.firmware);
  const auto at = static_cast<std::uint32_t>(table.EntryAddress(address) + table.versionAt);
  cp.eeprom.Write(at, static_cast<std::uint8_t>(version & 0xFF));
  cp.eeprom.Write(at + 1, static_cast<std::uint8_t>((version >> 8) & 0xFF));
}

void FirmwareUpdate::Restart(int t, int version) {
  // Between these two events the ChargePoint counts as restarting. Unless fwKeepOld is set, it
  // comes back with the new version.
  Schedule(t, {}, [this] { restarting_ = true; });
  Schedule(t + Ms(installation_.Options().fwRestartS), {}, [this, version] {
    restarting_ = false;
    if (!installation_.Options().fwKeepOld) installation_.ChargePoint().firmware = version;
    busy_ = false;
  });
}

bool FirmwareUpdate::Restarting(int address) const { return restarting_ && address == kChargePointUnit; }

void FirmwareUpdate::Broadcast(int atMs, const std::string& body) {
  // Three copies 300 ms apart, 900 ms in all, which is why callers advance by
  // kRepeatedBroadcastMs.
  for (int i = 0; i < kBroadcastRepeats; ++i) Schedule(atMs + i * kBroadcastGapMs, {body});
}

void FirmwareUpdate::Schedule(int atMs, std::vector<std::string> bodies, std::function<void()> effect) {
  // The effect runs before the frames are built. An event with no bodies only changes state and
  // carries nothing.
  pending_.push_back(TimedEvent{atMs, [bodies = std::move(bodies), effect = std::move(effect)] {
                                  if (effect) effect();
                                  std::vector<std::string> frames;
                                  for (const std::string& body : bodies)
                                    frames.push_back(frame::CompleteFrame(body) + frame::kTail);
                                  return frames;
                                }});
}

std::vector<TimedEvent> FirmwareUpdate::TakeEvents() {
  std::vector<TimedEvent> events;
  // Swapping hands over every queued event and leaves the queue empty, so each event is taken
  // once.
  events.swap(pending_);
  return events;
}

}  // namespace kelvane::sim
