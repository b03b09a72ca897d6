// The simulated installation, from the station's side of the bus: a
// ChargePoint on address 128 and up to 20 ChargeBoxes, each with its EEPROM
// (and the ChargePoint's flash), answering every request frame the tool
// sends with the frames a real installation puts on the bus.
//
// The ChargePoint's EEPROM starts with a plausible identity, connector
// table and back-office network record for its firmware generation.
// Erased memory reads 0xFF.  Firmware generations: below 256 the units know
// only the 16-bit memory commands (F0/F1/F2); from 256 on also the 32-bit
// ones (F8/F9/FA).
//
// A ChargeBox keeps its configuration twice, as a real one does: as the
// 86-character text it answers command 33 with (its own field order), and
// as the 36-byte record at EEPROM address 80.  Both are kept in step, so
// the tool builds the same connector configuration from either form.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/firmwareupdate.h"
#include "sim/options.h"

namespace kelvane::sim {

// Sparse byte memory; bytes never written read 0xFF (erased).
class Memory {
 public:
  std::uint8_t Read(std::uint32_t address) const;
  void Write(std::uint32_t address, std::uint8_t value);
  std::string ReadHex(std::uint32_t address, std::uint32_t length) const;  // upper-case hex
  void WriteBytes(std::uint32_t address, std::string_view bytes);
  void Erase(std::uint32_t first, std::uint32_t last);  // inclusive
  // Pages (256 bytes) holding anything but 0xFF, for saving.
  const std::map<std::uint32_t, std::string>& Pages() const { return pages_; }
  void SetPage(std::uint32_t pageAddress, std::string bytes);

 private:
  std::map<std::uint32_t, std::string> pages_;
};

struct Unit {
  int address = 0;          // 128 for the ChargePoint, 1..20 for ChargeBoxes
  std::uint32_t serial = 0;  // ChargeBoxes: the serial ChangeAdress selects them by
  int firmware = 0;
  Memory eeprom;
  Memory flash;              // the ChargePoint's only
  std::string configText;    // ChargeBoxes: the 86-character text of command 33, in the box's own order
  std::string ccid;          // ChargeBoxes: card-reader identity of command 43
  bool silent = false;       // answers nothing
  // Fault: EEPROM cells that acknowledge a write but keep what they held
  // (worn memory), as inclusive address ranges.  Not part of the state file.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> wornEeprom;
};

struct BusCounters {
  long long framesReceived = 0;  // request frames that reached the bus
  long long repliesSent = 0;     // frames the units put on the bus
  long long retriesSeen = 0;     // requests equal to the one before (retransmissions)
  long long busTimeMs = 0;       // time the bus itself needed, as the latency says
  // The bus time actually spent, microseconds: from a request complete to
  // the report that completes its answer handed to the tool (the one with
  // the last ETX: sim::AnswerEnd), as the adapter's carrier measures it
  // (timers run late; a request without an answer adds nothing).  Counted
  // from the start of the process, not kept in the state.
  long long busActualUs = 0;
  long long resets = 0;          // hard resets of the ChargePoint (FB)
  long long connectorResets = 0; // broadcast resets of the ChargeBoxes (35)
};

class Installation {
 public:
  explicit Installation(const SimOptions& options);
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // One request frame as the adapter puts it on the bus (STX up to ETX; a
  // trailing 0xFF is allowed).  Returns the frames the units answer with,
  // in bus order, each STX..ETX followed by 0xFF.  A frame with a bad
  // checksum, or addressed to no unit, gets no answer.
  std::vector<std::string> OnBusFrame(std::string_view frame);

  Unit* FindUnit(int address);
  const Unit* FindUnit(int address) const;
  Unit& ChargePoint();
  std::vector<Unit>& Units() { return units_; }
  const BusCounters& Counters() const { return counters_; }
  // The carrier of the answers tells how long one request actually took.
  void CountActualBusTime(long long us) { counters_.busActualUs += us; }
  const SimOptions& Options() const { return options_; }

  // What the installation does on its own later, as the requests so far
  // made it (a firmware update: sim/firmwareupdate.h); each is taken once.
  std::vector<TimedEvent> TakeTimedEvents();

  // The whole state (units, memories, counters) as a file, written so that
  // a failed write keeps the old file.
  std::optional<std::string> SaveState(const std::string& path) const;
  // Replaces the state with the file's; false and a message when the file
  // is no state file.  The ChargePoint's versions and the number of boxes
  // come from the file; the adapter, latency and fault knobs stay as given.
  bool LoadState(const std::string& path, std::string* error);

 private:
  // What one unit puts on the bus in answer to a request: a frame body
  // (destination, source, command, fields), or nothing.
  using Answer = std::optional<std::string>;

  Answer Execute(Unit& unit, int command, std::string_view fields);
  Answer ExecuteMemory(Unit& unit, int command, std::string_view fields);
  Answer ExecuteChargePoint(Unit& unit, int command, std::string_view fields);
  Answer ExecuteChargeBox(Unit& unit, int command, std::string_view fields);
  void ExecuteBroadcast(int command, std::string_view fields, std::vector<std::string>& out);
  void ChangeAddress(std::string_view fields, std::vector<std::string>& out);
  void Put(std::string_view body, std::vector<std::string>& out);

  SimOptions options_;
  std::vector<Unit> units_;  // the ChargePoint first, then the ChargeBoxes
  BusCounters counters_;
  std::string lastFrame_;
  double busTimeExactMs_ = 0;  // busTimeMs before rounding, so that 0.5 ms latencies add up
  std::unique_ptr<FirmwareUpdate> firmware_;  // the ChargePoint's part of a firmware update
};

// The 86-character text of a ChargeBox (its command-33 order) and the
// 36-byte record at EEPROM address 80 (72 hex digits) describe the same
// fields; these convert between them.  The record holds the connection
// time-out as a 32-bit value in tenths, the text as a 16-bit value.
std::string BoxRecordFromText(std::string_view configText);
std::string BoxTextFromRecord(std::string_view record, std::string_view previousText);

// The tool's connector configuration text (as sent with command 34) in the
// ChargeBox's own order (as answered to command 33); the box's first four
// characters, which the tool's form does not carry, are kept.
std::string BoxTextFromToolForm(std::string_view toolForm, std::string_view previousText);

}  // namespace kelvane::sim
