// The "ProgramCards" page.  For now it carries what the main window's action lock
// and page contract need of it: its scroll box, its information label and
// its progress bar, and the whitelist panel, whose label and bar they are.
#pragma once

#include "pages/whitelist/formwhitelist.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

namespace kelvane {

class TFormProgramCards : public TPage {
 public:
  TFormProgramCards(PageHost& host, QWidget* parent);

  // ResetAll zeroes the whitelist bar but leaves its label as it is.
  void ResetResults() override { Prc_Wl_ProgressBar->setValue(0); }
  void FormResize() override;

  QLabel* Prc_WLInfo_Label;
  QProgressBar* Prc_Wl_ProgressBar;
  // The station whitelist: its table and buttons (pages/whitelist/).
  whitelist::TWhitelistPanel* prc_panel_whitelist;
};

namespace programcards {
void RegisterPage(PageRegistry& registry);
}  // namespace programcards

}  // namespace kelvane
