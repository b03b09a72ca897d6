// Shared by the files of the engine and its command sets; not for callers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/conversie.h"
#include "core/frame.h"
#include "core/text.h"

namespace kelvane::detail {

using frame::kBroadcast;
using frame::kChargePoint;

inline std::string Hex(std::int64_t value, std::uint8_t code) { return IntToHexWidth(value, code); }

// 1-based, inclusive character range of a text, as the record tables give it.
inline std::string_view Chars(std::string_view s, std::size_t from, std::size_t to) {
  return s.substr(from - 1, to - from + 1);
}

}  // namespace kelvane::detail
