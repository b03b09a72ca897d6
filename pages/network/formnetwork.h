// The "Network" page.  For now it carries what the main window's action lock
// and page contract need of it: its scroll box, its information label and
// its progress bar.
#pragma once

#include "app/page.h"

namespace kelvane {

class TFormNetwork : public TPage {
 public:
  explicit TFormNetwork(QWidget* parent);

  QLabel* nwk_Info_Label;
  QProgressBar* Nwk_ProgressBar;
};

}  // namespace kelvane
