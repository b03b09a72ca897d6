// Ranges of station memory and the reach of the commands that carry them.
//
// A memory command names its start address in a hex field of fixed width:
// 4 digits for the 16-bit commands (F0, F1, F2), 8 digits for the 32-bit
// ones (F8, F9, FA) and for the flash frame (F3).  An address the field
// cannot hold would be cut to its low digits and name another place
// (0x10000 printed with 4 digits is 0000), so a range must lie wholly
// below the reach of the commands that carry it:
//
//   16-bit commands   addresses 0x0000 .. 0xFFFF          reach 0x10000
//   32-bit commands   addresses 0x00000000 .. 0xFFFFFFFF  reach 0x100000000
//
// Worked example: 4 bytes at 0x10000 lie beyond the 16-bit reach (a
// ChargeBox, or a ChargePoint below firmware 256, cannot be asked for
// them); 55 bytes at 0xFFFFFFCD end at 0x100000003, beyond every reach.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

enum class AddressWidth { Bits16, Bits32 };

// The first address a command of this width cannot name.
constexpr std::uint64_t Reach(AddressWidth width) {
  return width == AddressWidth::Bits16 ? 0x10000ULL : 0x100000000ULL;
}

// The width of the EEPROM commands a unit of this firmware version knows:
// the 32-bit commands from generation B (256) on.
AddressWidth EepromWidth(int version);

// length bytes of station memory from first.
struct AddressRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

// True when every byte of the range lies below the reach of width; an
// empty range when its start does.  Never overflows, whatever the values.
bool WithinReach(const AddressRange& range, AddressWidth width);

// The range as messages name it: first and last byte, "0x10000..0x10003"
// ("0x40" for one byte, "0x40 (empty)" for none).
std::string RangeText(const AddressRange& range);

}  // namespace kelvane
