// Network preset files from anywhere: any bytes.  The records of a file
// that passes its check, written out again, must pass it again and keep
// their number; a record split into its fields and joined again must
// split into the same fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pages/network/presetrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane::network;
  const ParsedPresets parsed = ParsePresetFile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parsed.status == ParsedPresets::Status::Failed) return 0;
  const ParsedPresets again = ParsePresetFile(PresetFileBytes(parsed.records));
  if (again.status != ParsedPresets::Status::Valid || again.records.size() != parsed.records.size())
    __builtin_trap();
  for (const std::u16string& record : parsed.records) {
    const PresetFields fields = SplitPreset(record);
    if (SplitPreset(JoinPreset(fields)) != fields) __builtin_trap();
  }
  return 0;
}
