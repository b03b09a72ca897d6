// The event log on the command line: fetched from the station and saved as
// the window saves it, or decoded offline from a hex dump of the log area.
#include <cctype>
#include <cstdio>
#include <string>

#include "cli/registry.h"
#include "core/atomicfile.h"
#include "core/text.h"
#include "pages/diagnostics/diagnosticsmodel.h"
#include "pages/diagnostics/diagnosticsrecord.h"

namespace kelvane::diagnostics {
namespace {

constexpr std::uint64_t kHighestVersion = 0xFFFF;  // a firmware version is a 16-bit number

// diagnostics --save FILE: Get Diagnostic on a named file; prints the
// number of records written.
int RunDiagnostics(cli::Invocation& in) {
  const auto file = in.Option("--save");
  if (!file || file->empty()) return in.Usage("diagnostics needs --save FILE.");
  cli::ConsoleHost* host = in.Host();
  if (host == nullptr) return in.ConnectStatus();
  DiagnosticsModel* model = host->FindModel<DiagnosticsModel>();
  if (model == nullptr) return in.Fail(u"The diagnostics are not part of this program.");
  model->SaveDiagnostics(FromUtf8(*file), in.ActionBar());
  // A failure has been said by the link or the export (standard error).
  if (model->SavedFile().empty()) return 1;
  std::fprintf(in.Out(), "%d\n", model->SavedRecords());
  return 0;
}

// decode-diagnostics DUMP.hex --fw V: the export's lines of a dump as
// read-flash prints it (hex digits; blanks and line ends are ignored).
int RunDecode(cli::Invocation& in) {
  const auto fw = in.Option("--fw");
  if (!fw) return in.Usage("decode-diagnostics needs --fw V.");
  const ParsedNumber version = ParseNumber(*fw, kHighestVersion);
  if (version.status != ParsedNumber::Status::Ok)
    return in.Usage("--fw " + *fw + ": not a firmware version (0 to 65535, or 0x hex).");
  const std::optional<std::string> text = ReadWholeFile(PathFromUtf8(in.Argument(0)));
  if (!text) return in.Fail(u"The dump " + FromUtf8(in.Argument(0)) + u" cannot be read.");
  std::string hex;
  for (char c : *text)
    if (!std::isspace(static_cast<unsigned char>(c))) hex.push_back(c);
  const std::optional<std::string> bytes = LogBytesFromHex(hex);
  if (!bytes) return in.Fail(u"The dump " + FromUtf8(in.Argument(0)) + u" is no hex text of whole bytes.");
  const int slotSize = LogAreaFor(static_cast<int>(version.value)).slotSize;
  for (const std::u16string& line : ExportLines(SplitSlots(*bytes, slotSize)))
    std::fprintf(in.Out(), "%s\n", ToUtf8(line).c_str());
  return 0;
}

}  // namespace

void RegisterCommands(cli::CommandRegistry& registry) {
  registry.Add({
      .name = "diagnostics",
      .help = "read the ChargePoint's event log and save it as a diagnostics export (.xls); prints the records written",
      .options = {{"--save", "FILE", "the export file, replaced only when the whole log was read"}},
      .run = RunDiagnostics,
  });
  registry.Add({
      .name = "decode-diagnostics",
      .help = "print the export lines of a hex dump of the log area (as read-flash prints it)",
      .arguments = {{"DUMP", "a file of hex text"}},
      .options = {{"--fw", "V", "the ChargePoint's firmware version the dump comes from (decimal or 0x hex)"}},
      .talksToStation = false,
      .run = RunDecode,
  });
}

}  // namespace kelvane::diagnostics
