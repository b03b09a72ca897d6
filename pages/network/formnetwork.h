// The "Network" page.  For now it carries what the main window's action lock
// and page contract need of it: its scroll box, its information label and
// its progress bar.
#pragma once

#include "ui/page.h"
#include "ui/pageregistry.h"

namespace kelvane {

class TFormNetwork : public TPage {
 public:
  TFormNetwork(PageHost& host, QWidget* parent);

  QLabel* nwk_Info_Label;
  QProgressBar* Nwk_ProgressBar;
};

namespace network {
void RegisterPage(PageRegistry& registry);
}  // namespace network

}  // namespace kelvane
