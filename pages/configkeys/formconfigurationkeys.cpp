#include "pages/configkeys/formconfigurationkeys.h"

namespace kelvane {

TFormConfigurationKeys::TFormConfigurationKeys(PageHost& host, QWidget* parent) : TPage(host, QStringLiteral("Configuration Keys"), parent) {
  MakeActionControls(Set_Info_Label, Set_ProgressBar);
  Set_ProgressBar->hide();
  Box()->resize(726, 100);
}

namespace configkeys {

void RegisterPage(PageRegistry& registry) {
  registry.Add([](PageHost& host, QWidget* parent) { return new TFormConfigurationKeys(host, parent); });
}

}  // namespace configkeys

}  // namespace kelvane
