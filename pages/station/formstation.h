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
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <memory>

#include "pages/diagnostics/diagnosticsmodel.h"
#include "pages/station/stationmodel.h"
#include "pages/update/formupdate.h"
#include "pages/update/updatemodel.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

namespace kelvane {

class TFormStation : public TPage {
 public:
  // diagnostics, update: the models of the diagnostics and the firmware
  // panel (nullptr: the panel has nothing to run).
  TFormStation(PageHost& host, station::StationModel& model, diagnostics::DiagnosticsModel* diagnostics,
               update::UpdateModel* update, QWidget* parent);
  ~TFormStation() override;

  station::StationModel& Model() { return model_; }

  void ResetColor() override { model_.ResetColor(); }
  void ResetResults() override;
  void FormResize() override;
  // Shows the model: labels, edits and their colours.
  void ModelChanged() override;

  void Stn_restart_buttonClick();

  // The firmware panel: Upload Firmware runs the update with its dialog;
  // the panel's label gives the result.
  void Stn_Firmware_Button_OnClick();
  // The update dialog while an update runs (nullptr otherwise).
  update::TForm_UpdCS* UpdateDialog() const { return updateDialog_; }

  // The diagnostics panel: Get Diagnostic, its Cancel, and the result label
  // that opens the saved file.  After an export the viewer shows it;
  // "Open..." shows another export.
  void Stn_Diagnostics_Button_OnClick();
  void Stn_cancel_ButtonClick();
  void Stn_Diag_Label_OnClick();
  void Stn_Diag_Label_OnMouseEnter();
  void Stn_Diag_Label_OnMouseLeave();
  void Stn_DiagOpen_ButtonClick();
  // Opens a file in the default application of the desktop; tests replace it.
  std::function<void(const QString& file)> OpenDocument;
  // The viewer window, once shown (nullptr without Qt Charts).
  QWidget* DiagnosticsViewer() const { return viewer_; }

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
  QPushButton* Stn_DiagOpen_Button;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QFrame* MakePanel(int y);
  void ShowDiagnostics();
  void ShowUpdate();
  void PlaceResultLabel(QLabel* label);
  // The viewer over an export file (nothing without Qt Charts).
  void ShowViewer(const std::u16string& file);

  station::StationModel& model_;
  diagnostics::DiagnosticsModel* diagnostics_;
  std::unique_ptr<platform::QtProgressBar> diagBar_;
  update::UpdateModel* update_;
  std::unique_ptr<PageView> updateView_;
  std::unique_ptr<platform::QtProgressBar> fwBar_;
  QPointer<update::TForm_UpdCS> updateDialog_;
  QPointer<QWidget> viewer_;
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
