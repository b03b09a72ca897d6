// Connector data as it comes from a station: any text.  The first two
// bytes choose the ChargePoint's version, the rest are the lines of the
// station data list, split at each newline.  Decoding never fails; what it
// stored encodes to a table of the class's size and a 320-digit RF table,
// or is refused with a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pages/connectors/connectorsrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  using namespace kelvane::connectors;
  if (size < 2) return 0;
  const int version = data[0] << 8 | data[1];
  StationData lines(1);
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == '\n') lines.emplace_back();
    else lines.back().push_back(static_cast<char>(data[i]));
  }

  IniStore store;
  TConList list;
  (void)MemDataFromStation(lines, version, store, list);
  const Encoded encoded = MemDataToStation(store, version);
  if (encoded.error.empty()) {
    const ClassLayout& layout = LayoutFor(version);
    if (encoded.lines.size() != 2 || encoded.lines[0].size() != 21 * layout.EntryDigits() ||
        encoded.lines[1].size() != kRfTableDigits)
      __builtin_trap();
  }

  // Each line also as one box's configuration text, the version (also the
  // box's) choosing the version columns.
  Notes notes;
  for (const std::string& line : lines) DecodeConText(line, version, 1, store, notes);
  for (const std::string& line : lines) {
    (void)SlotInUse(line, LayoutFor(version));
    (void)EntryVersion(line, LayoutFor(version));
    (void)CcidLine(line);
  }
  return 0;
}
