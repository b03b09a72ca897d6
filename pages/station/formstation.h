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

#include "core/inistore.h"
#include "pages/station/stationrecord.h"
#include "ui/page.h"
#include "ui/pageregistry.h"
#include "ui/stationpart.h"

namespace kelvane {

class TComKelvane;

class TFormStation : public TPage, public StationPart {
 public:
  TFormStation(PageHost& host, QWidget* parent);

  // Its part in Read and Program Kelvane: first to be read, programmed,
  // verified and shown; decoded after the connector list.
  StationPart* Part() override { return this; }
  PartRanks Ranks() const override { return {0, 1, 0, 0, 0}; }
  void Announce(Action& a, bool readwrite, bool readsettings) override;
  void Read(Action& a, StationData& data) override;
  void Decode(Action& a, const StationData& data) override;
  void Validate(Action& a) override;
  void Program(Action& a, StationData& data) override;
  void Verify(Action& a, const StationData& data) override;
  void Show(int swVersion) override { MemDataToUI(swVersion); }

  // The page contract.
  void MemDataFromStation(const StationData& data);
  void MemDataToStation(StationData& data, int swVersion);
  // Checks the edits (and, for the station of this version, their length);
  // invalid ones turn red and the page shows its message.
  bool MemDataFromUI(int swVersion);
  void MemDataToUI(int swVersion);
  void ProgressbarStation(bool readwrite, bool readsettings, int swVersion);
  bool ReadStation(StationData& data, int swVersion);
  bool ProgramStation(const StationData& data, int swVersion);
  bool VerifyStation(const StationData& data, int swVersion);
  void ResetColor() override;
  void ResetResults() override;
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

namespace station {
void RegisterPage(PageRegistry& registry);
}  // namespace station

}  // namespace kelvane
