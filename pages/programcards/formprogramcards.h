// The "ProgramCards" page.  For now it carries what the main window's action lock
// and page contract need of it: its scroll box, its information label and
// its progress bar.
#pragma once

#include "app/page.h"

namespace kelvane {

class TFormProgramCards : public TPage {
 public:
  explicit TFormProgramCards(QWidget* parent);

  QLabel* Prc_WLInfo_Label;
  QProgressBar* Prc_Wl_ProgressBar;
};

}  // namespace kelvane
