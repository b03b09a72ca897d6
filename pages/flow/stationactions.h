// The station actions over the pages' parts (see stationpart.h): a page's
// own Read and Program buttons, and the footer's Read Kelvane and Program
// Kelvane over every page, all run by the page action flow (action.h).
#pragma once

#include <functional>
#include <vector>

#include "pages/flow/stationpart.h"

namespace kelvane {

// A page's Read button: its bar 2 steps plus the frames, its label and texts.
void RunPageRead(ActionHost& host, StationPart& part, InfoLabel* label, platform::ProgressBar* bar);
// A page's Program button: its bar 3 steps plus the frames.
void RunPageProgram(ActionHost& host, StationPart& part, InfoLabel* label, platform::ProgressBar* bar);

// A model that acts on every Read Kelvane that completed, once the pages
// show what was read (the automatic backup of the configuration read).
class KelvaneReadListener {
 public:
  virtual ~KelvaneReadListener() = default;
  virtual void KelvaneRead(int swVersion) = 0;
};

// The footer's actions on the whole installation, over the parts of every
// model of the host, with the footer's label and bar.  onFinal runs first
// in the final step of Read Kelvane.  Read Kelvane returns true when it
// completed (the models' KelvaneReadListener have then been told).
bool ReadKelvane(ActionHost& host, InfoLabel* label, platform::ProgressBar* bar,
                 const std::function<void()>& onFinal = {});
void ProgramKelvane(ActionHost& host, InfoLabel* label, platform::ProgressBar* bar);

// The footer bar's maximum before the parts announce their frames: the
// number of connector entries and 7 for reading, and 14 for programming.
int ReadKelvaneSteps(const std::vector<StationPart*>& parts);
int ProgramKelvaneSteps(const std::vector<StationPart*>& parts);

}  // namespace kelvane
