// The "Configuration Keys" page.  For now it carries what the main window's action lock
// and page contract need of it: its scroll box, its information label and
// its progress bar.
#pragma once

#include "ui/page.h"
#include "ui/pageregistry.h"

namespace kelvane {

class TFormConfigurationKeys : public TPage {
 public:
  TFormConfigurationKeys(PageHost& host, QWidget* parent);

  QLabel* Set_Info_Label;
  QProgressBar* Set_ProgressBar;
};

namespace configkeys {
void RegisterPage(PageRegistry& registry);
}  // namespace configkeys

}  // namespace kelvane
