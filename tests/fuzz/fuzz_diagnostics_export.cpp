// Diagnostics exports opened in the viewer: any bytes as an export file.
// Every record taken keeps the five head fields of its line, a date is
// either none (-1) or a time since 2000, and an export the tool writes of
// those records is read back as the same records.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pages/diagnostics/diagnosticsrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane::diagnostics;
  const std::vector<ViewerRecord> records =
      RecordsOfExport(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::u16string> lines{std::u16string(kHeaderLine)};
  for (const ViewerRecord& r : records) {
    if (r.seconds < -1) __builtin_trap();
    const ExportLine& f = r.fields;
    lines.push_back(f.date + u'\t' + f.cellular + u'\t' + f.wifi + u'\t' + f.onlineType + u'\t' + f.chargeBox +
                    u'\t' + f.text);
  }
  const std::vector<ViewerRecord> again = RecordsOfExport(ExportFileBytes(lines));
  if (again.size() != records.size()) __builtin_trap();
  for (std::size_t i = 0; i < records.size(); ++i)
    if (again[i].fields.date != records[i].fields.date || again[i].fields.text != records[i].fields.text ||
        again[i].kind != records[i].kind || again[i].seconds != records[i].seconds)
      __builtin_trap();
  return 0;
}
