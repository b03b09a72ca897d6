#include "pages/network/formnetwork.h"

namespace kelvane {

TFormNetwork::TFormNetwork(QWidget* parent) : TPage(QStringLiteral("Network"), parent) {
  MakeActionControls(nwk_Info_Label, Nwk_ProgressBar);
  Nwk_ProgressBar->hide();
  Box()->resize(726, 100);
}

}  // namespace kelvane
