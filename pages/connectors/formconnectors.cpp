#include "pages/connectors/formconnectors.h"

namespace kelvane {

TFormConnectors::TFormConnectors(QWidget* parent) : TPage(QStringLiteral("Connectors"), parent) {
  MakeActionControls(Con_Info_Label, Con_ProgressBar);
  Con_ProgressBar->hide();
  Box()->resize(726, 100);
}

}  // namespace kelvane
