// The footer's actions on the whole installation as the main window calls
// them: Read Kelvane and Program Kelvane, and the configuration in hand -
// Default, Open and Save Configuration - with the file it came from.  A
// model implements them (pages/installation/); the window passes its label
// and bar and shows the file in hand, the command line runs the same model.
#pragma once

#include <string>

#include "pages/flow/infolabel.h"
#include "platform/progress.h"

namespace kelvane {

class FooterActions {
 public:
  virtual ~FooterActions() = default;

  virtual void ReadKelvane(InfoLabel* label, platform::ProgressBar* bar) = 0;
  virtual void ProgramKelvane(InfoLabel* label, platform::ProgressBar* bar) = 0;
  // Each asks for its file in a dialog (Default takes "default.dat").
  virtual void DefaultConfiguration(InfoLabel* label, platform::ProgressBar* bar) = 0;
  virtual void OpenConfiguration(InfoLabel* label, platform::ProgressBar* bar) = 0;
  virtual void SaveConfiguration(InfoLabel* label) = 0;

  // The footer's path label: the configuration file in hand, its name
  // followed by "\...", the full name as its hint; hidden when there is
  // none.
  struct PathLabel {
    bool visible = false;
    std::u16string text;
    std::u16string hint;
  };
  virtual const PathLabel& Path() const = 0;
};

}  // namespace kelvane
