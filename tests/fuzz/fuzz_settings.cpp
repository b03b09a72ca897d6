// The ChargePoint's settings blocks as they come from a station: any text.
// The first two bytes choose the version, the rest are the four read lines
// (vendor-function word, flag, value and tag blocks), split at each
// newline.  Decoding ends with a message or fills the store; what it filled
// encodes to the eleven lines of their fixed lengths, or is refused with a
// message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pages/configkeys/configkeysrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  using namespace kelvane::configkeys;
  if (size < 2) return 0;
  const int version = data[0] << 8 | data[1];
  StationData lines(1);
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == '\n') lines.emplace_back();
    else lines.back().push_back(static_cast<char>(data[i]));
  }

  IniStore store;
  const std::u16string error = MemDataFromStation(lines, version, store);
  if (!error.empty()) return 0;
  const Encoded encoded = MemDataToStation(store);
  if (!encoded.error.empty()) return 0;
  static constexpr std::size_t kLengths[kProgrammedLines] = {8, 18, 18, 0, 4, 8, 86, 8, 2, 2, 48};
  if (encoded.lines.size() != kProgrammedLines) __builtin_trap();
  for (std::size_t i = 0; i < kProgrammedLines; ++i)
    if (encoded.lines[i].size() != kLengths[i]) __builtin_trap();
  return 0;
}
