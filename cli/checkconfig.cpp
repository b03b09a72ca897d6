// check-config: a configuration file tested as the tool tests one it opens.
#include <filesystem>
#include <string>

#include "cli/commands.h"
#include "core/envelope.h"
#include "core/inistore.h"
#include "platform/std/scripteddialogs.h"

namespace kelvane::cli {
namespace {

using platform::TerminalText;

// Loads FILE as a configuration file (or as the default file when its name
// is default.dat), seals a magic-value file, and tests its legality against
// its own file name.  0 legal, 1 illegal, 2 missing or unreadable.
int CheckConfig(const std::string& file, std::FILE* out, std::FILE* err) {
  namespace fs = std::filesystem;
  const fs::path path = PathFromUtf8(file);
  std::error_code ec;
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

}  // namespace

void RegisterCheckConfig(CommandRegistry& registry) {
  registry.Add({
      .name = "check-config",
      .help = "test a configuration file (or default.dat) for legality; a file holding the magic code is sealed "
              "first. Exit 0 legal, 1 illegal, 2 unreadable.",
      .arguments = {{"FILE", "the configuration file"}},
      .talksToStation = false,
      .wrongCountMessage = "check-config needs exactly one FILE.",
      .run = [](Invocation& in) { return CheckConfig(in.Argument(0), in.Out(), in.Err()); },
  });
}

}  // namespace kelvane::cli
