/*
 * Chooses the EEPROM command width from the firmware version, checks a range against a width's
 * reach, and formats ranges for messages, all in 64-bit arithmetic that cannot overflow.
 */
#include "core/addressrange.h"

#include <cstdio>

#include "core/generations.h"

namespace kelvane {
namespace {

std::string HexNumber(std::uint64_t value) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(value));
  return buf;
}

}  // namespace

AddressWidth EepromWidth(int version) {
  return version < gen::kFirstB ? AddressWidth::Bits16 : AddressWidth::Bits32;
}

bool WithinReach(const AddressRange& range, AddressWidth width) {
  const std::uint64_t reach = Reach(width);
  // A start at or past the reach fails even for an empty range: 0x10000 with length 0 is refused
  // at 16 bits.
  if (range.first >= reach) return false;
  // first < reach, so reach - first cannot wrap.
  return range.length <= reach - range.first;
}

std::string RangeText(const AddressRange& range) {
  if (range.length == 0) return HexNumber(range.first) + " (empty)";
  if (range.length == 1) return HexNumber(range.first);
  // The last byte, computed without wrapping past 2^64.
  const std::uint64_t last =
      range.length - 1 > UINT64_MAX - range.first ? UINT64_MAX : range.first + (range.length - 1);
  return HexNumber(range.first) + ".." + HexNumber(last);
}

}  // namespace kelvane
