// Installation benchmark: Read Kelvane and Program Kelvane of a full
// installation (a ChargePoint of the newest generation and 20 ChargeBoxes)
// through the simulated LM adapter at 2 ms bus latency, on a real clock,
// with the pages' models and flows as the window and the command line run
// them (a scripted host that answers Yes).
//
// Target: each action within 1.05 x its floor (the bus time its frames
// need by the latency, plus the pauses the protocol mandates between them:
// the address changes, the connector entries, the restart).  The tool's own
// time per frame is printed too; for a whole action it holds, besides each
// frame's turnaround, the work of the pages between frames (decoding,
// checking, building what is written).
//
// Prints one sentence and its RATIO lines per action (bench/rig.h).
#include <cstdio>

#include "app/allmodels.h"
#include "pages/flow/infolabel.h"
#include "pages/installation/installationmodel.h"
#include "rig.h"

namespace {

using namespace kelvane;
using namespace kelvane::bench;

constexpr double kFloorTarget = 1.05;
constexpr int kYesAnswers = 100;  // every confirmation of Program Kelvane

}  // namespace

int main() {
  sim::SimOptions options;
  options.cpFirmware = 0x430;
  options.boxes = 20;
  options.latencyMs = 2.0;
  InProcessRig rig(options);
  rig.CreateModels(AllModels());
  for (int i = 0; i < kYesAnswers; ++i) rig.Scripted().AnswerNext(platform::DialogResult::Yes);

  auto& footer = *rig.FindModel<installation::InstallationModel>();

  TextLabel label;
  Counters from = rig.Now();
  footer.ReadKelvane(&label, nullptr);
  Span read = rig.Since(from);
  read.ok = label.Text() == u"Reading complete!";
  PrintSpan("Read Kelvane, 20 ChargeBoxes, 2 ms latency", read, kFloorTarget, 0, 0);

  from = rig.Now();
  footer.ProgramKelvane(&label, nullptr);
  Span program = rig.Since(from);
  program.ok = label.Text() == u"Programming complete!";
  PrintSpan("Program Kelvane, 20 ChargeBoxes, 2 ms latency", program, kFloorTarget, 0, 0);

  for (const auto& shown : rig.Scripted().Messages())
    if (shown.kind == platform::DialogKind::Error || shown.kind == platform::DialogKind::Warning)
      std::printf("message: %s\n", std::string(shown.text.begin(), shown.text.end()).c_str());
  return read.ok && program.ok ? 0 : 1;
}
