// The Station page: who the ChargePoint is (serial number, firmware
// version, identity, model), the Restart button, and the panels of the
// firmware update and the diagnostics log.
//
// The page has no Read or Program button: the footer's Read Kelvane and
// Program Kelvane run its model's part.  Identity and model are display
// only; they come from the station or from configuration files.  The form
// only shows the model (stationmodel.h).
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "pages/station/stationmodel.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

namespace kelvane {

class TFormStation : public TPage {
 public:
  TFormStation(PageHost& host, station::StationModel& model, QWidget* parent);

  station::StationModel& Model() { return model_; }

  void ResetColor() override { model_.ResetColor(); }
  void ResetResults() override;
  void FormResize() override;
  // Shows the model: labels, edits and their colours.
  void ModelChanged() override;

  void Stn_restart_buttonClick();

  // Controls, for the main window and the tests.
  QLineEdit* Stn_Identity_Edit;
  QLineEdit* Stn_Model_Edit;
  QLabel* Stn_SerialValue_Label;
  QLabel* Stn_VersionValue_Label;
  QLabel* Stn_Info_Label;
  QProgressBar* Stn_ProgressBar;
  QPushButton* Stn_restart_button;
  QPushButton* Stn_Firmware_Button;
  QLabel* Stn_Fw_label;
  QProgressBar* Stn_Fw_ProgressBar;
  QPushButton* Stn_Diagnostics_Button;
  QPushButton* Stn_cancelDiagnostics_Button;
  QLabel* Stn_Diag_Label;
  QProgressBar* Stn_Diag_ProgressBar;

 private:
  QFrame* MakePanel(int y);

  station::StationModel& model_;
  QFrame* panelChargePoint_;
  QFrame* panelFirmware_;
  QFrame* panelDiagnostic_;
  QFrame* separator1_;
  QFrame* separator2_;
  QWidget* spacer_;
};

namespace station {
void RegisterPage(PageRegistry& registry);
}  // namespace station

}  // namespace kelvane
