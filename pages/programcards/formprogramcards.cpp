#include "pages/programcards/formprogramcards.h"

namespace kelvane {

TFormProgramCards::TFormProgramCards(QWidget* parent) : TPage(QStringLiteral("ProgramCards"), parent) {
  MakeActionControls(Prc_WLInfo_Label, Prc_Wl_ProgressBar);
  Prc_Wl_ProgressBar->hide();
  Box()->resize(726, 100);
}

}  // namespace kelvane
