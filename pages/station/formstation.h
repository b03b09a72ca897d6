// The Station page: who the ChargePoint is (serial number, firmware
// version, identity, model), the Restart button, and the panels of the
// firmware update and the diagnostics log.
//
// The page has no Read or Program button: the footer's Read Kelvane and
// Program Kelvane run its routines.  Identity and model are display only;
// they come from the station or from configuration files.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/inistore.h"
#include "app/page.h"
#include "pages/station/stationrecord.h"

namespace kelvane {

class TComKelvane;
class TFormMain;

class TFormStation : public TPage {
 public:
  TFormStation(TFormMain& main, TComKelvane& link, QWidget* parent);

  // The page contract.
  void MemDataFromStation(const station::StationData& data);
  void MemDataToStation(station::StationData& data, int swVersion);
  // Checks the edits (and, for the station of this version, their length);
  // invalid ones turn red and the page shows its message.
  bool MemDataFromUI(int swVersion);
  void MemDataToUI(int swVersion);
  void ProgressbarStation(bool readwrite, bool readsettings, int swVersion);
  bool ReadStation(station::StationData& data, int swVersion);
  bool ProgramStation(const station::StationData& data, int swVersion);
  bool VerifyStation(const station::StationData& data, int swVersion);
  void ResetColor() override;
  void FormResize() override;

  void Stn_restart_buttonClick();

  const IniStore& MemData() const { return fstnMemData; }
  bool StationRead() const { return station_read; }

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
  void EditChanged(QLineEdit* edit);
  QFrame* MakePanel(int y);

  TFormMain& main_;
  TComKelvane& link_;
  IniStore fstnMemData;
  bool station_read = false;
  QFrame* panelChargePoint_;
  QFrame* panelFirmware_;
  QFrame* panelDiagnostic_;
  QFrame* separator1_;
  QFrame* separator2_;
  QWidget* spacer_;
};

}  // namespace kelvane
