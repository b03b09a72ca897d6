#include "pages/programcards/formprogramcards.h"

namespace kelvane {

TFormProgramCards::TFormProgramCards(PageHost& host, QWidget* parent) : TPage(host, QStringLiteral("ProgramCards"), parent) {
  MakeActionControls(Prc_WLInfo_Label, Prc_Wl_ProgressBar);
  Prc_Wl_ProgressBar->hide();
  Box()->resize(726, 100);
  prc_panel_whitelist = new whitelist::TWhitelistPanel(host.FindModel<whitelist::WhitelistModel>(), *this, Box());
  AddLockContainer(prc_panel_whitelist);
}

void TFormProgramCards::FormResize() { Box()->resize(prc_panel_whitelist->Layout(ScrollBox()->viewport()->size())); }

namespace programcards {

void RegisterPage(PageRegistry& registry) {
  registry.Add([](PageHost& host, QWidget* parent) { return new TFormProgramCards(host, parent); });
}

}  // namespace programcards

}  // namespace kelvane
