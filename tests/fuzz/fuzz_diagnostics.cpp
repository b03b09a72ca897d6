// The event log as the ChargePoint's flash holds it: any bytes.  The first
// byte chooses the slot size of a firmware generation; the rest is the log
// area.  Every record line keeps its five head fields, and reads back.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string_view>

#include "pages/diagnostics/diagnosticsrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane::diagnostics;
  if (size == 0) return 0;
  const int slotSize = (data[0] & 1) != 0 ? 16 : 32;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string_view> slots = SplitSlots(bytes, slotSize);
  const std::vector<std::u16string> lines = ExportLines(slots);
  if (lines.empty() || lines.size() > slots.size() + 1) __builtin_trap();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ExportLine fields;
    if (!SplitExportLine(lines[i], fields)) __builtin_trap();
    (void)SecondsOfDate(fields.date);
    (void)EventKind(fields.text);
  }
  // A slot of any length, also shorter than its head.
  (void)RecordLine(bytes.substr(0, std::min<std::size_t>(bytes.size(), 40)));
  const std::string file = ExportFileBytes(lines);
  if (file.size() < lines.size() * 2) __builtin_trap();
  return 0;
}
