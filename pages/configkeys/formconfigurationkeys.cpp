#include "pages/configkeys/formconfigurationkeys.h"

namespace kelvane {

TFormConfigurationKeys::TFormConfigurationKeys(QWidget* parent) : TPage(QStringLiteral("Configuration Keys"), parent) {
  Set_Info_Label = new QLabel(Box());
  Set_Info_Label->move(140, 12);
  Set_Info_Label->hide();
  Set_ProgressBar = MakeProgressBar(Box());
  Set_ProgressBar->setGeometry(20, 42, 688, 17);
  Set_ProgressBar->hide();
  SetInfoLabel(Set_Info_Label);
  SetProgressBar(Set_ProgressBar);
  Box()->resize(726, 100);
}

}  // namespace kelvane
