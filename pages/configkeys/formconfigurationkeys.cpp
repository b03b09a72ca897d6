#include "pages/configkeys/formconfigurationkeys.h"

namespace kelvane {

TFormConfigurationKeys::TFormConfigurationKeys(QWidget* parent) : TPage(QStringLiteral("Configuration Keys"), parent) {
  MakeActionControls(Set_Info_Label, Set_ProgressBar);
  Set_ProgressBar->hide();
  Box()->resize(726, 100);
}

}  // namespace kelvane
