// The "Configuration Keys" page.  For now it carries what the main window's action lock
// and page contract need of it: its scroll box, its information label and
// its progress bar.
#pragma once

#include "app/page.h"

namespace kelvane {

class TFormConfigurationKeys : public TPage {
 public:
  explicit TFormConfigurationKeys(QWidget* parent);

  QLabel* Set_Info_Label;
  QProgressBar* Set_ProgressBar;
};

}  // namespace kelvane
