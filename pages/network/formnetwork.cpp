#include "pages/network/formnetwork.h"

namespace kelvane {

TFormNetwork::TFormNetwork(QWidget* parent) : TPage(QStringLiteral("Network"), parent) {
  nwk_Info_Label = new QLabel(Box());
  nwk_Info_Label->move(140, 12);
  nwk_Info_Label->hide();
  Nwk_ProgressBar = MakeProgressBar(Box());
  Nwk_ProgressBar->setGeometry(20, 42, 688, 17);
  Nwk_ProgressBar->hide();
  SetInfoLabel(nwk_Info_Label);
  SetProgressBar(Nwk_ProgressBar);
  Box()->resize(726, 100);
}

}  // namespace kelvane
