#include "pages/connectors/formconnectors.h"

namespace kelvane {

TFormConnectors::TFormConnectors(QWidget* parent) : TPage(QStringLiteral("Connectors"), parent) {
  Con_Info_Label = new QLabel(Box());
  Con_Info_Label->move(140, 12);
  Con_Info_Label->hide();
  Con_ProgressBar = MakeProgressBar(Box());
  Con_ProgressBar->setGeometry(20, 42, 688, 17);
  Con_ProgressBar->hide();
  SetInfoLabel(Con_Info_Label);
  SetProgressBar(Con_ProgressBar);
  Box()->resize(726, 100);
}

}  // namespace kelvane
