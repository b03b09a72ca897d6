/*
 * Extracts one section of the default file as a store of its own. The file must exist and pass its
 * legality test. On either failure the caller's message is shown and nothing is returned.
 */
#include "pages/flow/defaultfile.h"

#include <system_error>

#include "core/envelope.h"
#include "core/text.h"
#include "link/communicatie.h"
#include "link/usbhidctrl.h"

namespace kelvane {

std::optional<IniStore> LoadDefaultSection(ActionHost& host, const std::filesystem::path& file,
                                           std::u16string_view section, std::u16string_view missingMessage,
                                           std::u16string_view illegalMessage) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    host.ContractDialog(platform::DialogKind::Error, missingMessage);
    return std::nullopt;
  }
  IniStore loaded = IniStore::Load(file);
  // A failed write-back of the sealed file only goes into the link's history; whether the section
  // is returned rests on legality alone.
  const LegalityResult legality = TestLegality(loaded, kDefaultFileName, EnvelopeKind::DefaultFile, &file);
  if (legality.writeBackError)
    host.StationLink().Transport().AddToHistory(u"The default file could not be sealed on disk: " +
                                                FromUtf8(*legality.writeBackError));
  if (!legality.legal) {
    host.ContractDialog(platform::DialogKind::Error, illegalMessage);
    return std::nullopt;
  }
  IniStore part;
  if (const IniStore::Section* s = loaded.FindSection(section))
    for (const std::u16string& line : s->lines) {
      const std::u16string_view key = LineKey(line);
      part.WriteString(section, key, line.size() > key.size() ? std::u16string_view(line).substr(key.size() + 1) : u"");
    }
  return part;
}

}  // namespace kelvane
