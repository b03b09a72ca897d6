// The Network page: the ChargePoint's back-office network (APN name, user,
// password, server URL; the port on the modem and the OCPP version in
// hidden rows), the installer's network presets with New, Add, Adjust,
// Remove, Clear and "..." (another preset file), and Program and Default.
//
// The page has no Read button: the footer's Read Kelvane reads the record.
// The form only shows the model (networkmodel.h) and hands it what the
// user does.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "pages/network/networkmodel.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

namespace kelvane {

class TFormNetwork : public TPage {
 public:
  TFormNetwork(PageHost& host, network::NetworkModel& model, QWidget* parent);

  network::NetworkModel& Model() { return model_; }

  void ResetColor() override { model_.ResetColor(); }
  void FormResize() override;
  // Shows the model: the lists, texts, ticks and colours.
  void ModelChanged() override;

  // The buttons.
  void Nwk_New_ButtonClick();
  void Nwk_Add_ButtonClick();
  void Nwk_Adjust_ButtonClick();
  void Nwk_Remove_ButtonClick();
  void Nwk_Clr_ButtonClick();
  void Nwk_browse_buttonClick();
  void Nwk_Program_Button_OnClick();
  void Nwk_Default_Button_OnClick();

  // Controls, for the main window and the tests.
  QComboBox* Nwk_Network_ComboBox;
  QPushButton* Nwk_browse_button;
  QLineEdit* Nwk_Name_Edit;
  QLineEdit* Nwk_APNName_Edit;
  QLineEdit* Nwk_APNUser_Edit;
  QCheckBox* Nwk_APNUser_CheckBox;
  QLineEdit* Nwk_APNPass_Edit;
  QCheckBox* Nwk_APNPass_CheckBox;
  QLineEdit* Nwk_ServerPortModem_Edit;
  QComboBox* Nwk_ServerOCPP_ComboBox;
  QLineEdit* Nwk_ServerURL_Edit;
  QPushButton* Nwk_New_Button;
  QPushButton* Nwk_Add_Button;
  QPushButton* Nwk_Adjust_Button;
  QPushButton* Nwk_Remove_Button;
  QPushButton* Nwk_Clr_Button;
  QPushButton* Nwk_Program_Button;
  QPushButton* Nwk_Default_Button;
  QLabel* nwk_Info_Label;
  QProgressBar* Nwk_ProgressBar;
  QFrame* Nwk_Panel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* Edit(network::NetworkModel::Field field) const;
  void BindEdit(QLineEdit* edit, network::NetworkModel::Field field);

  network::NetworkModel& model_;
  std::vector<QWidget*> portRow_;
  std::vector<QWidget*> ocppRow_;
  int shownListVersion_ = -1;
};

namespace network {
void RegisterPage(PageRegistry& registry);
}  // namespace network

}  // namespace kelvane
