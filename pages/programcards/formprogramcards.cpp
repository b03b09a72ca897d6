#include "pages/programcards/formprogramcards.h"

namespace kelvane {

TFormProgramCards::TFormProgramCards(QWidget* parent) : TPage(QStringLiteral("ProgramCards"), parent) {
  Prc_WLInfo_Label = new QLabel(Box());
  Prc_WLInfo_Label->move(140, 12);
  Prc_WLInfo_Label->hide();
  Prc_Wl_ProgressBar = MakeProgressBar(Box());
  Prc_Wl_ProgressBar->setGeometry(20, 42, 688, 17);
  Prc_Wl_ProgressBar->hide();
  SetInfoLabel(Prc_WLInfo_Label);
  SetProgressBar(Prc_Wl_ProgressBar);
  Box()->resize(726, 100);
}

}  // namespace kelvane
