// check-config: a configuration file tested as the tool tests one it opens.
#include <filesystem>
#include <string>

#include "cli/commands.h"
#include "cli/files.h"
#include "core/envelope.h"
#include "core/inistore.h"
#include "platform/std/scripteddialogs.h"

namespace kelvane::cli {
namespace {

using platform::TerminalText;

// Loads FILE as a configuration file (or as the default file when its name
// is default.dat), seals a magic-value file, and tests its legality against
// its own file name.  0 legal, 1 illegal (or sealed but not written), 2
// missing or unreadable.
int CheckConfig(const std::string& file, std::FILE* out, std::FILE* err) {
  const std::filesystem::path path = PathFromUtf8(file);
  if (const std::string problem = FileProblem(path); !problem.empty()) {
    std::fprintf(err, "%s: %s\n", file.c_str(), problem.c_str());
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
  if (r.writeBackError) {
    // The file on disk still holds the magic value: it is not the legal
    // file the check would report.
    std::fprintf(err, "%s: could not seal the file: %s\n", file.c_str(), r.writeBackError->c_str());
    return 1;
  }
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
