/*
 * Checks one configuration file given on the command line. The file must exist and load as an
 * IniStore; TestLegality then judges it against its own file name, and the default-file envelope
 * is used only when that name is kDefaultFileName. It exits 2 when the file is missing or
 * unreadable, 0 when legal and 1 when illegal. The words "legacy" and "legal" go to out, and
 * problems go to err.
 */
#include <filesystem>
#include <string>

#include "cli/cli_commands.h"
#include "core/envelope.h"
#include "core/inistore.h"
#include "platform/std/scripteddialogs.h"

namespace kelvane::cli {

using platform::TerminalText;

int CheckConfig(const std::string& file, std::FILE* out, std::FILE* err) {
  namespace fs = std::filesystem;
  const fs::path path(file);
  std::error_code ec;
  // The error_code overload of exists returns false instead of throwing when the path cannot be
  // examined, so that case also exits 2.
  if (!fs::exists(path, ec)) {
    std::fprintf(err, "%s: no such file.\n", file.c_str());
    return 2;
  }
  bool readable = false;
  IniStore store = IniStore::Load(path, &readable);
  if (!readable) {
    std::fprintf(err, "%s: the file cannot be read.\n", file.c_str());
    return 2;
  }
  const std::u16string name = FileNamePart(path);
  const bool isDefault = name == kDefaultFileName;
  const LegalityResult r =
      TestLegality(store, name, isDefault ? EnvelopeKind::DefaultFile : EnvelopeKind::ConfigurationFile, &path);
  if (r.writeBackError) std::fprintf(err, "%s: could not seal the file: %s\n", file.c_str(), r.writeBackError->c_str());
  if (r.legacy) std::fputs("legacy\n", out);
  if (r.legal) {
    std::fputs("legal\n", out);
    return 0;
  }
  std::fprintf(out, "%s\n", TerminalText(isDefault ? kIllegalDefaultMessage : kIllegalConfigMessage).c_str());
  return 1;
}

}  // namespace kelvane::cli
