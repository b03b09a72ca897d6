// The Configuration Keys page's commands on the command line: the
// station-wide settings read with the page's own routines into the page's
// store, printed as INI text.
#include <cstdio>

#include "cli/registry.h"
#include "core/text.h"
#include "pages/configkeys/configkeysmodel.h"

namespace kelvane::configkeys {
namespace {

int RunReadSettings(cli::Invocation& in) {
  cli::StationLink* s = in.Connect();
  if (s == nullptr) return in.ConnectStatus();
  auto* model = in.Host()->FindModel<ConfigKeysModel>();
  if (model == nullptr) return in.Fail(u"This program has no Configuration Keys page.");
  const int version = s->version;
  if (SettingsMapFor(version) == nullptr) return in.Fail(SettingsNotReadable(version));

  // The read sequence of the page: progress, read, decode.
  model->progressbarSettings(true, true, version);
  StationData data;
  if (!model->ReadSettings(data, version)) return 1;  // the link has printed what failed
  const std::u16string error = model->MemDataFromStation(data, version);
  if (!error.empty()) return in.Fail(error);

  std::FILE* out = in.Out();
  std::fprintf(out, "[%s]\n", ToUtf8(kSection).c_str());
  if (const IniStore::Section* section = model->MemData().FindSection(kSection))
    for (const std::u16string& line : section->lines) std::fprintf(out, "%s\n", ToUtf8(line).c_str());
  return 0;
}

}  // namespace

void RegisterCommands(cli::CommandRegistry& registry) {
  registry.Add({
      .name = "read-settings",
      .help = "read the ChargePoint's configuration keys and print the Configuration Keys page's store as INI text",
      .run = RunReadSettings,
  });
}

}  // namespace kelvane::configkeys
