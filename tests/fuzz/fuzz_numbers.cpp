// The numbers and address ranges of kelvane-cli's arguments (ADDR LEN, ADDR
// END): any bytes, taken as words split at spaces.  ParseNumber is checked
// against a reference written apart from it, and the reach of a range
// against 128-bit arithmetic; RangeText must name any range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/addressrange.h"
#include "core/text.h"

namespace {

using kelvane::ParsedNumber;
using Status = ParsedNumber::Status;

// The rule of the command line, spelled out again: decimal digits, or "0x"
// or "0X" and hex digits; nothing else.  The value in 128 bits, saturated.
ParsedNumber Reference(std::string_view text, std::uint64_t max) {
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return {};
  unsigned __int128 value = 0;
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return {};
    value = value * base + digit;
    if (value > UINT64_MAX) value = static_cast<unsigned __int128>(UINT64_MAX) + 1;  // stays out of range
  }
  if (value > max) return {Status::OutOfRange, 0};
  return {Status::Ok, static_cast<std::uint64_t>(value)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at <= input.size() && words.size() < 3;) {
    const std::size_t space = std::min(input.find(' ', at), input.size());
    words.push_back(input.substr(at, space - at));
    at = space + 1;
  }

  std::vector<std::uint64_t> numbers;
  for (const std::string_view word : words) {
    for (const std::uint64_t max : {std::uint64_t{0xFFFFFFFF}, std::uint64_t{256}, UINT64_MAX}) {
      const ParsedNumber got = ParseNumber(word, max);
      const ParsedNumber want = Reference(word, max);
      if (got.status != want.status || got.value != want.value) __builtin_trap();
      if (got.status == Status::Ok && got.value > max) __builtin_trap();
    }
    const ParsedNumber n = ParseNumber(word, UINT64_MAX);
    if (n.status == Status::Ok) numbers.push_back(n.value);
  }

  if (numbers.size() >= 2) {
    const AddressRange range{numbers[0], numbers[1]};
    for (const AddressWidth width : {AddressWidth::Bits16, AddressWidth::Bits32}) {
      const unsigned __int128 reach = Reach(width);
      const bool want = range.first < reach && static_cast<unsigned __int128>(range.first) + range.length <= reach;
      if (WithinReach(range, width) != want) __builtin_trap();
    }
    const std::string text = RangeText(range);
    if (text.rfind("0x", 0) != 0) __builtin_trap();
  }
  return 0;
}
