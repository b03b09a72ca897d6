// The ChargePoint's event log as the simulated station keeps it: a ring of
// records in its flash, written upwards, that has wrapped once.  The
// newest records fill the slots from 0, the flash sector above them is
// erased ahead of the writer, and the records above that are older ones
// from before the wrap.
//
//   firmware        log area   slot   slots   sector (erased run)
//   below 256       0x40000    16     4096    256 slots
//   256 to 1023     0x40000    32     2048    128 slots
//   1024 and above  0x7F0000   32     2048    128 slots
//
// Record (the station's own layout): b0 year - 2000 (0xFF: empty), b1..b5
// month, day, hour, minute, second (UTC), b6 cellular signal code, b7
// Wi-Fi magnitude (with the Wi-Fi flag) or online type, b8 Wi-Fi flag
// (bit 7), online type (bits 6-5, with the flag), ChargeBox (bits 4-0),
// b9 event code, b10.. its parameters (cut at the slot's end).
//
// The story: a station on a street corner with three ChargeBoxes over a
// few days - power-up, modules and boxes announcing themselves, charging
// sessions with their status changes and meter values, periodic debug and
// measurement records, a configuration change, a Wi-Fi outage of about an
// hour with the cellular link taking over and dropping too, a ChargeBox
// time-out, a hard reset and an exception.
#pragma once

#include <cstdint>

namespace kelvane::sim {

class Memory;

struct EventLogLayout {
  std::uint32_t address;
  std::uint32_t slotSize;
  std::uint32_t slotCount;
  std::uint32_t sectorSlots;  // slots of one flash sector
};
EventLogLayout EventLogLayoutFor(int firmware);

// The records the station wrote since the ring wrapped (slots 0 up).
inline constexpr std::uint32_t kNewestRecords = 300;

// Writes the log into the ChargePoint's flash.
void WriteEventLog(Memory& flash, int firmware);

}  // namespace kelvane::sim
