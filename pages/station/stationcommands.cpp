// The Station page's commands on the command line: the identity record read
// and programmed with the page's own routines, and the restart that ends
// every programming action.
#include <cstdio>
#include <string>

#include "cli/registry.h"
#include "core/inistore.h"
#include "core/text.h"
#include "pages/station/stationrecord.h"
#include "pages/station/stationroutines.h"

namespace kelvane::station {
namespace {

// The frames of the restart sequence, each a step of the progress line.
constexpr int kRestartSteps = 3;

// Reads the identity record as the page's Read does, decodes it into a fresh store and prints the
// four values, one per line.
int RunStation(cli::Invocation& in) {
  cli::StationLink* s = in.Connect();
  if (s == nullptr) return in.ConnectStatus();
  ProgressbarStation(s->link, true, true, s->version);
  StationData data;
  if (!ReadStation(s->link, data, s->version)) return in.Fail(kReadStationFailed);
  IniStore store;
  MemDataFromStation(data, store);
  // Reads a key of the station section and gives it as UTF-8 for printf.
  auto key = [&](std::u16string_view k) { return ToUtf8(store.ReadString(kSection, k)); };
  std::fprintf(in.Out(), "serial: %s\nversion: %s\nidentity: %s\nmodel: %s\n", key(kKeySerial).c_str(),
               ToUtf8(VersionText(s->version, store.ReadString(kSection, kKeyBuildNr))).c_str(),
               key(kKeyIdentity).c_str(), key(kKeyModel).c_str());
  return 0;
}

int RunProgramStation(cli::Invocation& in) {
  const auto identityText = in.Option("--identity"), modelText = in.Option("--model");
  // Both texts are required; nothing connects without them.
  if (!identityText || !modelText) return in.Usage("program-station needs --identity TEXT and --model TEXT.");
  const std::u16string identity = FromUtf8(*identityText), model = FromUtf8(*modelText);
  // Refused before anything is sent, as the page refuses its edits.
  if (!ValidText(identity) || !ValidText(model)) return in.Fail(kInvalidMessage);

  cli::StationLink* s = in.Connect();
  if (s == nullptr) return in.ConnectStatus();
  // Run after connecting because the station areas depend on the firmware version; an empty result
  // means both fit.
  const std::u16string tooLong = CheckFits(model, identity, s->version);
  if (!tooLong.empty()) return in.Fail(tooLong);
  // A fresh store holding only the two texts, so only they are converted for the station.
  IniStore store;
  store.WriteString(kSection, kKeyIdentity, identity);
  store.WriteString(kSection, kKeyModel, model);
  const StationData data = MemDataToStation(store, s->version);
  ProgressbarStation(s->link, false, false, s->version);  // the writes
  ProgressbarStation(s->link, true, false, s->version);   // reading them back
  if (!ProgramStation(s->link, data, s->version)) return in.Fail(kProgramStationFailed);
  // The values are read back and compared with what was written.
  if (!VerifyStation(s->link, data, s->version)) return in.Fail(kVerifyStationFailed);
  std::fprintf(in.Out(), "Programming complete!\n");
  return 0;
}

int RunRestart(cli::Invocation& in) {
  cli::StationLink* s = in.Connect();
  if (s == nullptr) return in.ConnectStatus();
  platform::ProgressBar* bar = s->link.ProgressBarAttached();
  // Adds the restart frames to whatever the bar already counts instead of replacing its maximum.
  if (bar != nullptr) bar->SetMax(bar->Max() + kRestartSteps);
  const bool acknowledged = RestartSequence(s->link, [bar] {
    if (bar != nullptr) bar->StepIt();
  });
  if (!acknowledged) return in.Fail(kRestartNotAcknowledged);
  std::fprintf(in.Out(), "Restart sent.\n");
  return 0;
}

}  // namespace

// Three commands: print the record, program identity and model, restart.
void RegisterCommands(cli::CommandRegistry& registry) {
  registry.Add({
      .name = "station",
      .help = "print the ChargePoint's serial number, firmware version, identity and model",
      .run = RunStation,
  });
  registry.Add({
      .name = "program-station",
      .help = "program the ChargePoint's identity and model and read them back",
      .options = {{"--identity", "TEXT", "the identity (characters 32 to 127)"},
                  {"--model", "TEXT", "the model (characters 32 to 127)"}},
      .run = RunProgramStation,
  });
  registry.Add({
      .name = "restart",
      .help = "restart the installation: the ChargeBoxes, then the ChargePoint",
      .run = RunRestart,
  });
}

}  // namespace kelvane::station
