/*
 * Builds a fixed, repeatable event log for the simulated ChargePoint and writes it into its flash
 * as a ring that has wrapped once. A private Story class plays the station's life forward in time,
 * turning each event into a 32-byte record that carries the clock, the signal levels and the
 * online state of that moment. WriteEventLog chooses the layout by firmware, runs the story with
 * its episodes placed at fixed record counts, and fills routine records in between. It then places
 * the records around the erased sector.
 */
#include "sim/eventlog.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/generations.h"
#include "sim/installation.h"

namespace kelvane::sim {
namespace {

// Event codes the station writes.
enum Code : int {
  kAvailable = 2, kNoError = 21, kPreparing = 71, kCharging = 72, kSuspendedEV = 74, kFinishing = 75,
  kDebug = 225, kStatusValues = 226, kMeasurement = 227, kMeterValues = 228,
  kDataConnection = 234, kCellularChanged = 235, kWifiChanged = 236, kPowerUp = 237, kBoxAnnounced = 238,
  kBoxRemoved = 239, kChangeConfiguration = 240, kHardReset = 241, kBoxTimeout = 243, kSimcomTimeout = 244,
  kSimcomPowerUp = 246, kSimcomReset = 247, kUbloxPowerUp = 248, kSmartGridTimeout = 253, kGeneralException = 255,
};
// Parameters of the connection events.
enum : int { kWifiClientOpen = 0, kWifiClientClosed = 1, kCellClientOpen = 8, kCellClientClosed = 9 };
enum : int { kWifiOutOfRange = 2, kWifiConnecting = 6, kWifiConnected = 7 };
enum : int { kKeyHeartbeatInterval = 15, kKeyWifiSet = 102 };
// Online types.
enum : int { kOffline = 0, kOnWifi = 1, kOnCellular = 2, kOnBoth = 3 };
constexpr int kUnknownSignal = 99;  // the modem's "no signal" code

constexpr std::int64_t kStart = 763365600;  // 2024-03-10T06:00:00Z, seconds since 2000
constexpr int kBoxes = 3;

struct Civil {
  int year, month, day, hour, minute, second;
};

// Turns non-negative seconds since 2000 into a UTC date and time; 10957 is the day count from 1970
// to 2000. Worked example: 0 gives days 10957, z 730425, era 4, doe 146037, yoe 399, doy 306, mp
// 10, so day 1, month 1 and year 2000.
Civil CivilOf(std::int64_t secondsSince2000) {
  const std::int64_t days = secondsSince2000 / 86400 + 10957;  // days since 1970-01-01
  const std::int64_t rest = secondsSince2000 % 86400;
  // Days to the civil date, 400-year eras starting in March.
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day, static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60),
          static_cast<int>(rest % 60)};
}

// The station's log writer, in time order.
class Story {
 public:
  std::vector<std::string> records;

  // Power-up sequence; every box starts its session at step 0 (Available), so its first
  // SessionStep moves it to Preparing.
  void Boot() {
    Record(0, kPowerUp);
    Later(2, 5);
    Record(0, kSimcomPowerUp);
    Record(0, kUbloxPowerUp);
    Later(5, 20);
    // Set before the Wi-Fi records so that they already use the layout with the Wi-Fi flag in b7
    // and b8.
    wifiUp_ = true;
    Record(0, kWifiChanged, {kWifiConnecting});
    Record(0, kWifiChanged, {kWifiConnected});
    Record(0, kDataConnection, {kWifiClientOpen});
    for (int box = 1; box <= kBoxes; ++box) {
      Later(1, 4);
      Record(box, kBoxAnnounced);
      Record(box, kAvailable);
      session_[box] = 0;
    }
  }

  // One ordinary record: measurements, debug records, charging sessions.
  void Routine() {
    // Picks out of 20: 6 measurements, 2 debug records, 2 status-value records, 6 session steps
    // and 4 meter-value records.
    Later(120, 1300);
    Drift();
    const unsigned pick = Next() % 20;
    if (pick < 6) Measurement();
    else if (pick < 8) Debug();
    else if (pick < 10) Record(static_cast<int>(1 + Next() % kBoxes), kStatusValues, StatusValues());
    else if (pick < 16) SessionStep(static_cast<int>(1 + Next() % kBoxes));
    else MeterValues();
  }

  void ConfigurationChanged(int key) { Record(0, kChangeConfiguration, {key}); }

  // Wi-Fi lost; the cellular link takes over, drops as well, the modem is
  // reset, and after about an hour Wi-Fi comes back.
  void Outage() {
    Later(60, 120);
    Record(0, kWifiChanged, {kWifiOutOfRange});
    wifiUp_ = false;
    Record(0, kDataConnection, {kWifiClientClosed});
    Later(20, 40);
    Record(0, kCellularChanged);
    Record(0, kDataConnection, {kCellClientOpen});
    for (int i = 0; i < 3; ++i) Routine();
    Later(120, 300);
    cellularUp_ = false;
    Record(0, kCellularChanged);
    Record(0, kDataConnection, {kCellClientClosed});
    Later(200, 400);
    Record(0, kSimcomTimeout);
    Record(0, kSimcomReset);
    Later(30, 60);
    Record(0, kSimcomPowerUp);
    for (int i = 0; i < 4; ++i) Routine();
    cellularUp_ = true;
    Record(0, kCellularChanged);
    Later(600, 900);
    Record(0, kWifiChanged, {kWifiConnecting});
    wifiUp_ = true;
    Record(0, kWifiChanged, {kWifiConnected});
    Record(0, kDataConnection, {kWifiClientOpen});
  }

  void BoxLost(int box) {
    Record(box, kBoxTimeout);
    Later(30, 90);
    Record(box, kBoxRemoved);
    Later(60, 200);
    Record(box, kBoxAnnounced);
    Record(box, kAvailable);
    session_[box] = 0;
  }

  void CrashAndReset() {
    Record(0, kGeneralException, {0x00, 0x00, 0x00, 0x1C, 0x9D, 0x00, 0x4A, 0x10, 0x80, 0x01, 0x2F, 0x3C});
    Later(1, 3);
    Record(0, kHardReset);
    Later(5, 15);
    Boot();
  }

  void SmartGridTimeout() { Record(0, kSmartGridTimeout, {0x00, 0x10, 0x01, 0x2C, 0x00, 0x03}); }

 private:
  // A record with the station's state at this moment.
  void Record(int box, int code, std::vector<int> params = {}) {
    const Civil c = CivilOf(t_);
    std::string r(32, '\0');
    const int online = wifiUp_ ? (cellularUp_ ? kOnBoth : kOnWifi) : (cellularUp_ ? kOnCellular : kOffline);
    const int fields[] = {c.year - 2000, c.month, c.day, c.hour, c.minute, c.second,
                          cellularUp_ ? cellCode_ : kUnknownSignal};
    for (std::size_t i = 0; i < std::size(fields); ++i) r[i] = static_cast<char>(fields[i]);
    if (wifiUp_) {
      r[7] = static_cast<char>(wifiMagnitude_);
      r[8] = static_cast<char>(0x80 | (online << 5) | box);
    } else {
      r[7] = static_cast<char>(online);
      r[8] = static_cast<char>(box);
    }
    r[9] = static_cast<char>(code);
    for (std::size_t i = 0; i < params.size() && 10 + i < r.size(); ++i) r[10 + i] = static_cast<char>(params[i]);
    records.push_back(std::move(r));
    t_ += 1;
  }

  // Adds a whole number of seconds drawn evenly from minSeconds to maxSeconds, both included.
  void Later(int minSeconds, int maxSeconds) {
    t_ += minSeconds + static_cast<int>(Next() % static_cast<unsigned>(maxSeconds - minSeconds + 1));
  }

  // Signals wander a little.
  void Drift() {
    // Each signal moves by at most one step (cellular) or two (Wi-Fi) per routine record and stays
    // inside its clamp.
    cellCode_ = std::clamp(cellCode_ + static_cast<int>(Next() % 3) - 1, 8, 26);
    wifiMagnitude_ = std::clamp(wifiMagnitude_ + static_cast<int>(Next() % 5) - 2, 42, 78);
  }

  // Sends three related values 0, +7 and -5 apart, each as a high byte then a low byte. The
  // current is zero unless some box is in a session. The negative leak value goes out as its
  // 16-bit two's-complement bytes.
  void Measurement() {
    const int volts = 2290 + static_cast<int>(Next() % 30);
    const int amps = charging_ > 0 ? 155 + static_cast<int>(Next() % 10) : 0;
    const int temp = 180 + static_cast<int>(Next() % 60);
    const int leak = -static_cast<int>(Next() % 20);
    Record(0, kMeasurement,
           {0, 1, volts >> 8, volts & 0xFF, (volts + 7) >> 8, (volts + 7) & 0xFF, (volts - 5) >> 8, (volts - 5) & 0xFF,
            amps >> 8, amps & 0xFF, 0, 0, 0, 0, temp >> 8, temp & 0xFF, 0, 2, (leak >> 8) & 0xFF, leak & 0xFF, 0, 0});
  }

  void Debug() {
    // Seconds since the story's start, written least significant byte first.
    const std::uint32_t uptime = static_cast<std::uint32_t>(t_ - kStart);
    Record(0, kDebug,
           {static_cast<int>(uptime & 0xFF), static_cast<int>((uptime >> 8) & 0xFF),
            static_cast<int>((uptime >> 16) & 0xFF), static_cast<int>(uptime >> 24), charging_ > 0 ? kCharging : kAvailable,
            kNoError, Next() % 7 == 0 ? 1 : 0, 0, 0, 0, 0, charging_ > 0 ? 0x04 : 0x01, 3, 0, 12, 0, 0, 0, 1, 44, 0, 7});
  }

  std::vector<int> StatusValues() {
    const int level = wifiUp_ ? wifiMagnitude_ : 0;
    return {charging_ > 0 ? kCharging : kAvailable, 0, 16, 0, 6, 0, 32, 0, 0, 0, 1, 0, level, 0, 0, 0, 1, cellCode_, 0, 3, 0, 0};
  }

  // Energy only grows while a session is running. It goes out as two base-100 digits: 1234 gives
  // 12 and 34. The record names the box that last reached Charging, or none.
  void MeterValues() {
    const int power = charging_ > 0 ? 105 + static_cast<int>(Next() % 10) : 0;
    energy_ += charging_ > 0 ? static_cast<int>(Next() % 4) : 0;
    Record(charging_ > 0 ? lastCharging_ : 0, kMeterValues,
           {power >> 8, power & 0xFF, energy_ / 100 % 100, energy_ % 100, 0, 0, 0, 0, 1, 7});
  }

  // A charging session, one status at a time.
  void SessionStep(int box) {
    // Steps go round in this order. Preparing counts one more session as charging, and the return
    // to Available counts one fewer.
    static constexpr int kSteps[] = {kAvailable, kPreparing, kCharging, kSuspendedEV, kCharging, kFinishing};
    int& step = session_[box];
    step = (step + 1) % static_cast<int>(std::size(kSteps));
    const int status = kSteps[step];
    if (status == kPreparing) ++charging_;
    if (status == kAvailable && charging_ > 0) --charging_;
    if (status == kCharging) lastCharging_ = box;
    Record(box, status);
  }

  // Linear congruential generator with a fixed seed, so every run writes the same log; its results
  // lie in 0..32767.
  unsigned Next() {
    rng_ = rng_ * 1103515245U + 12345U;
    return (rng_ >> 16) & 0x7FFF;
  }

  std::int64_t t_ = kStart;
  unsigned rng_ = 20240310;
  int cellCode_ = 17;
  int wifiMagnitude_ = 58;
  bool wifiUp_ = false;
  bool cellularUp_ = true;
  int charging_ = 0;
  int lastCharging_ = 1;
  int energy_ = 0;
  std::array<int, kBoxes + 1> session_{};
};

}  // namespace

EventLogLayout EventLogLayoutFor(int firmware) {
  if (firmware < gen::kFirstB) return {0x40000, 16, 4096, 256};
  if (firmware < gen::kFirstC) return {0x40000, 32, 2048, 128};
  return {0x7F0000, 32, 2048, 128};
}

void WriteEventLog(Memory& flash, int firmware) {
  const EventLogLayout l = EventLogLayoutFor(firmware);
  // For 32-byte slots: 2048 - 128 = 1920 records, of which 1620 are older. For 16-byte slots: 3840
  // records, of which 3540 are older.
  const std::uint32_t total = l.slotCount - l.sectorSlots;  // every slot but the erased sector
  const std::uint32_t older = total - kNewestRecords;

  Story story;
  story.Boot();
  // Episodes at their places in the story (by the number of records before
  // them); ordinary records between them.
  struct Episode {
    std::uint32_t at;
    void (*run)(Story&);
  };
  // Must stay in ascending order of at, because the loop only checks the next one. An episode
  // fires once enough records exist, so consecutive ones (older + 30 and older + 31) run back to
  // back.
  const Episode episodes[] = {
      {older / 2, [](Story& s) { s.CrashAndReset(); }},
      {older + 30, [](Story& s) { s.ConfigurationChanged(kKeyHeartbeatInterval); }},
      {older + 31, [](Story& s) { s.ConfigurationChanged(kKeyWifiSet); }},
      {total - 170, [](Story& s) { s.Outage(); }},
      {total - 90, [](Story& s) { s.BoxLost(2); }},
      {total - 60, [](Story& s) { s.SmartGridTimeout(); }},
      {total - 40, [](Story& s) { s.CrashAndReset(); }},
  };
  std::size_t next = 0;
  while (story.records.size() < total) {
    if (next < std::size(episodes) && story.records.size() >= episodes[next].at) episodes[next++].run(story);
    else story.Routine();
  }
  // The last episode or routine can overshoot the count; the surplus newest records are cut off.
  story.records.resize(total);

  // Before the wrap the oldest records lie above the erased sector; the
  // newest fill the ring from slot 0.
  for (std::uint32_t i = 0; i < total; ++i) {
    // With 32-byte slots, older record 0 lands in slot 300 + 128 = 428 and record 1619 lands in
    // the last slot, 2047. The newest records take slots 0..299.
    const std::uint32_t slot = i < older ? kNewestRecords + l.sectorSlots + i : i - older;
    // Cuts the 32-byte record to the slot size, so 16-byte slots keep only bytes 0..15.
    flash.WriteBytes(l.address + slot * l.slotSize, std::string_view(story.records[i]).substr(0, l.slotSize));
  }
  // Erases the sector right above the newest records; the end address is inclusive, hence the -1.
  flash.Erase(l.address + kNewestRecords * l.slotSize, l.address + (kNewestRecords + l.sectorSlots) * l.slotSize - 1);
}

}  // namespace kelvane::sim
