#include "pages/programcards/formprogramcards.h"

namespace kelvane {

TFormProgramCards::TFormProgramCards(PageHost& host, QWidget* parent) : TPage(host, QStringLiteral("ProgramCards"), parent) {
  MakeActionControls(Prc_WLInfo_Label, Prc_Wl_ProgressBar);
  Prc_Wl_ProgressBar->hide();
  Box()->resize(726, 100);
}

namespace programcards {

void RegisterPage(PageRegistry& registry) {
  registry.Add([](PageHost& host, QWidget* parent) { return new TFormProgramCards(host, parent); });
}

}  // namespace programcards

}  // namespace kelvane
