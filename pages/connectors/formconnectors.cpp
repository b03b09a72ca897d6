#include "pages/connectors/formconnectors.h"

namespace kelvane {

TFormConnectors::TFormConnectors(PageHost& host, QWidget* parent) : TPage(host, QStringLiteral("Connectors"), parent) {
  MakeActionControls(Con_Info_Label, Con_ProgressBar);
  Con_ProgressBar->hide();
  Box()->resize(726, 100);
}

namespace connectors {

void RegisterPage(PageRegistry& registry) {
  registry.Add([](PageHost& host, QWidget* parent) { return new TFormConnectors(host, parent); });
}

}  // namespace connectors

}  // namespace kelvane
