#include "pages/flow/stationactions.h"

#include <algorithm>
#include <map>

#include "core/inistore.h"
#include "link/communicatie.h"
#include "pages/flow/pagemodel.h"

namespace kelvane {
namespace {

// The page buttons' bars: the steps besides the frames.
constexpr int kPageReadSteps = 2;     // after the version, after the decoding
constexpr int kPageProgramSteps = 3;  // after the version, after programming, after verifying

// The footer's own steps on its bar, besides the parts' (see stationpart.h).
// Reading: one after the version; three after the decoding, while the
// pages show what was read (the last of them finds the bar full).
constexpr int kReadOwnSteps = 3;
constexpr int kReadFinalSteps = 3;
// Programming: one after the version; two after the connector entries;
// one more after the last verification; the restart.  The maximum holds one
// step more than are taken: the bar ends one step short of full.
constexpr int kProgramOwnSteps = 6;
constexpr int kProgramAfterEntriesSteps = 2;

// The parts in the order one phase takes them.
std::vector<StationPart*> InOrder(std::vector<StationPart*> parts, int PartRanks::*phase) {
  std::stable_sort(parts.begin(), parts.end(),
                   [phase](StationPart* a, StationPart* b) { return a->Ranks().*phase < b->Ranks().*phase; });
  return parts;
}

}  // namespace

int ReadKelvaneSteps(const std::vector<StationPart*>& parts) {
  int steps = kReadOwnSteps;
  for (StationPart* p : parts) steps += 1 + p->InnerSteps();
  return steps;
}

int ProgramKelvaneSteps(const std::vector<StationPart*>& parts) {
  int steps = kProgramOwnSteps;
  for (StationPart* p : parts) steps += 2 + p->InnerSteps();
  return steps;
}

void RunPageRead(ActionHost& host, StationPart& part, InfoLabel* label, platform::ProgressBar* bar) {
  StationData data;
  RunAction(
      host, label, bar, &kReadTexts,
      [&](Action& a) {
        a.StartBar(kPageReadSteps);
        a.QueryVersion();
        part.Announce(a, true, true);
        a.Step();
        part.Read(a, data);
        part.Decode(a, data);
        a.Step();
        a.Complete();
      },
      [&](Action& a) { part.Show(a.swVersion); });
}

void RunPageProgram(ActionHost& host, StationPart& part, InfoLabel* label, platform::ProgressBar* bar) {
  StationData data;
  RunAction(host, label, bar, &kProgramTexts, [&](Action& a) {
    a.StartBar(kPageProgramSteps);
    a.QueryVersion();
    part.Announce(a, false, false);
    part.Announce(a, true, false);
    a.Step();
    part.Validate(a);
    part.ConfirmProgram(a);
    part.Program(a, data);
    a.Step();
    a.Say(kVerifyText);
    part.Verify(a, data);
    a.Step();
    part.AfterProgram(a);
    a.Complete();
  });
}

bool ReadKelvane(ActionHost& host, InfoLabel* label, platform::ProgressBar* bar, const std::function<void()>& onFinal) {
  const std::vector<StationPart*> parts = host.Parts();
  std::map<StationPart*, StationData> data;
  bool completed = false, shown = false;
  int version = 0;
  RunAction(
      host, label, bar, &kReadTexts,
      [&](Action& a) {
        a.StartBar(ReadKelvaneSteps(parts));
        host.Configuration().Clear();
        a.QueryVersion();
        // The ChargePoint's parts first, the connector entries last: the
        // order in which they are read.
        for (StationPart* p : InOrder(parts, &PartRanks::read)) p->Announce(a, true, true);
        a.Step();
        for (StationPart* p : InOrder(parts, &PartRanks::read)) p->Read(a, data[p]);
        for (StationPart* p : InOrder(parts, &PartRanks::decode)) {
          p->Decode(a, data[p]);
          a.Step();
        }
        for (int i = 0; i < kReadFinalSteps; ++i) a.Step();
        a.Complete();
        completed = true;
      },
      [&](Action& a) {
        if (onFinal) onFinal();
        for (StationPart* p : InOrder(parts, &PartRanks::show)) p->Show(a.swVersion);
        shown = true;
        version = a.swVersion;
      });
  if (!completed || !shown) return false;
  for (PageModel* m : host.Models())
    if (auto* listener = dynamic_cast<KelvaneReadListener*>(m)) listener->KelvaneRead(version);
  return true;
}

void ProgramKelvane(ActionHost& host, InfoLabel* label, platform::ProgressBar* bar) {
  const std::vector<StationPart*> parts = host.Parts();
  std::map<StationPart*, StationData> data;
  RunAction(host, label, bar, &kProgramTexts, [&](Action& a) {
    a.StartBar(ProgramKelvaneSteps(parts));
    a.QueryVersion();
    for (StationPart* p : InOrder(parts, &PartRanks::program)) {
      p->Announce(a, false, false);
      p->Announce(a, true, false);
    }
    a.Step();
    // Every page is checked before anything is written; the first refusal
    // ends the action (later pages are not checked).
    for (StationPart* p : InOrder(parts, &PartRanks::program)) p->Validate(a);
    for (StationPart* p : InOrder(parts, &PartRanks::program)) p->ConfirmProgram(a);
    for (StationPart* p : InOrder(parts, &PartRanks::program)) {
      a.Step();
      p->Program(a, data[p]);
    }
    for (int i = 0; i < kProgramAfterEntriesSteps; ++i) a.Step();
    a.Say(kVerifyText);
    for (StationPart* p : InOrder(parts, &PartRanks::verify)) {
      p->Verify(a, data[p]);
      a.Step();
    }
    a.Step();
    RestartSequence(a.Link(), nullptr);
    a.Step();
    a.Complete();
  });
}

}  // namespace kelvane
