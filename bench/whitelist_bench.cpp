// Whitelist benchmark: the panel's Program of a full white list (250 cards)
// into a ChargePoint of the newest generation through the simulated LM
// adapter at 2 ms bus latency, on a real clock: the entry area erased,
// every entry written, the header written and the installation restarted,
// as the panel and `kelvane-cli whitelist program` run it.
//
// Target: within 1.05 x its floor (the bus time its frames need by the
// latency plus the pauses the restart mandates); the tool's own time per
// frame is printed too.
//
// Prints one sentence and its RATIO lines (bench/rig.h).
#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "pages/flow/infolabel.h"
#include "pages/whitelist/whitelistmodel.h"
#include "rig.h"

namespace {

using namespace kelvane;
using namespace kelvane::bench;

constexpr double kFloorTarget = 1.05;
constexpr double kActualTarget = 1.01;
constexpr double kTurnaroundBudgetUs = 20;
constexpr int kCards = 250;  // as many as the newest generation holds

std::vector<whitelist::Card> FullList() {
  std::vector<whitelist::Card> cards;
  for (int i = 0; i < kCards; ++i) {
    const std::u16string id = FromUtf8("CARD" + std::to_string(100000 + i));
    cards.push_back({id, {2030, i % 12 + 1, i % 28 + 1, 12, 0, 0}, u"G" + FromUtf8(std::to_string(i % 7)), 0,
                     whitelist::kNoLimitation});
  }
  return cards;
}

}  // namespace

int main() {
  sim::SimOptions options;
  options.cpFirmware = 0x430;
  options.boxes = 0;
  options.latencyMs = 2.0;
  InProcessRig rig(options);
  whitelist::WhitelistModel model(rig);
  model.SetCards(FullList());
  rig.Scripted().AnswerNext(platform::DialogResult::Yes);  // replace the station's cards

  TextLabel label;
  const Counters from = rig.Now();
  model.ProgramList(&label, nullptr);
  Span program = rig.Since(from);
  program.ok = label.Text() == u"Programming complete!";
  PrintSpan("whitelist program, 250 cards, 2 ms latency", program, kFloorTarget, kActualTarget,
            kTurnaroundBudgetUs);
  return program.ok ? 0 : 1;
}
