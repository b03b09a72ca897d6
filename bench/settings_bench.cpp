// Configuration Keys benchmark: the page's Program on a full installation.
//
// Programs the station-wide settings of a ChargePoint on firmware 0x430
// with 20 ChargeBoxes, through the simulated LM adapter at 2 ms bus
// latency, on a real clock: the connector table read, the nine settings
// blocks written, every box written (command 34) and read back (command
// 33), the blocks read back, and the restart, as the page and
// `kelvane-cli program-settings` run it.
//
// Target: within 1.05 x its floor (the bus time its frames need by the
// latency plus the restart's mandated waits); the tool's own time per
// frame is printed too.
//
// Prints one sentence and its RATIO lines (bench/rig.h).
#include "pages/configkeys/configkeysmodel.h"
#include "pages/connectors/connectorsmodel.h"
#include "pages/flow/infolabel.h"
#include "rig.h"

namespace {

using namespace kelvane;
using namespace kelvane::bench;

constexpr double kFloorTarget = 1.05;
constexpr double kActualTarget = 1.01;
constexpr double kTurnaroundBudgetUs = 20;

}  // namespace

int main() {
  sim::SimOptions options;
  options.cpFirmware = 0x430;
  options.boxes = 20;
  options.latencyMs = 2.0;
  InProcessRig rig(options);
  ModelRegistry registry;
  configkeys::RegisterModel(registry);
  connectors::RegisterModel(registry);
  rig.CreateModels(registry);
  auto& settings = *rig.FindModel<configkeys::ConfigKeysModel>();
  settings.SetValue(u"LightIntensity", u"70");

  TextLabel label;
  const Counters from = rig.Now();
  settings.ProgramPage(&label, nullptr);
  Span program = rig.Since(from);
  program.ok = label.Text() == kProgramTexts.complete;
  PrintSpan("Configuration Keys program, 20 ChargeBoxes, 2 ms latency", program, kFloorTarget, kActualTarget,
            kTurnaroundBudgetUs);
  return program.ok ? 0 : 1;
}
