// The "Connectors" page.  For now it carries what the main window's action lock
// and page contract need of it: its scroll box, its information label and
// its progress bar.
#pragma once

#include "ui/page.h"
#include "ui/pageregistry.h"

namespace kelvane {

class TFormConnectors : public TPage {
 public:
  TFormConnectors(PageHost& host, QWidget* parent);

  QLabel* Con_Info_Label;
  QProgressBar* Con_ProgressBar;
};

namespace connectors {
void RegisterPage(PageRegistry& registry);
}  // namespace connectors

}  // namespace kelvane
