// The Configuration Keys page: the ChargePoint's station-wide settings in
// three panels - lighting (intensity, idle state, on and off times), grid
// (phase currents, smart charging) and a short panel of the switches used
// most (connector numbering, auto start with its card id, online station) -
// and the page's Program, which writes the ChargePoint and every ChargeBox,
// verifies and restarts.  The other settings live in the model's hidden
// controls (configkeysmodel.h); Read Kelvane fills all of them.
//
// The form only shows the model and hands it what the user does: a typed
// key goes through the model's typing rules, a left edit through its
// checks, a chosen item into its value.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <map>
#include <vector>

#include "pages/configkeys/configkeysmodel.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

namespace kelvane {

class TFormConfigurationKeys : public TPage {
 public:
  TFormConfigurationKeys(PageHost& host, configkeys::ConfigKeysModel& model, QWidget* parent);

  configkeys::ConfigKeysModel& Model() { return model_; }

  void ResetColor() override { model_.ResetColor(); }
  void FormResize() override;
  // Shows the model: values, colours, enabling, markers, the caption.
  void ModelChanged() override;

  void Set_Program_Button_OnClick();

  // The visible panels and their controls, for the main window and tests.
  QFrame* Set_Led_Panel;
  QFrame* Set_Grid_Panel;
  QFrame* Set_lite_panel;
  QLineEdit* Set_LightIntenity_Edit;
  QComboBox* Set_LedIdleState_ComboBox;
  QTimeEdit* Set_LedIdleTimeOn_DTPicker;
  QTimeEdit* Set_LedIdleTimeOff_DTPicker;
  QLineEdit* Set_PhaseCurMin_Edit;
  QLineEdit* Set_PhaseCurMax_Edit;
  QComboBox* set_smart_charge_rampup_ComboBox;
  QComboBox* set_smart_charge_pause_ComboBox;
  QComboBox* Set_amqSerialAsConnId_Lite_ComboBox;
  QLabel* Set_amqSerialAsConnId_Lite_Label;
  QComboBox* set_autostart_lite_combobox;
  QLineEdit* Set_AutoStartTagId_Lite_Edit;
  QComboBox* Set_UseBackend_Lite_ComboBox;
  QPushButton* Set_Program_Button;
  QLabel* Set_Info_Label;
  QProgressBar* Set_ProgressBar;
  QWidget* Set_Panel;
  QFrame* Set_Bevel[4];

  // The control of a key, and its "not supported" marker (null where the
  // row has none on the visible panels).
  QWidget* ControlOf(std::u16string_view key) const;
  QLabel* MarkerOf(std::u16string_view key) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    QFrame* panel;
    int index;
    QLabel* label;
    QWidget* control;
    QLabel* unit;
    QLabel* marker;
  };
  Row AddRow(QFrame* panel, int index, const char* caption, std::u16string_view key, QWidget* control,
             const char* unit, bool withMarker);
  QComboBox* MakeCombo(QFrame* panel, std::u16string_view key);
  QLineEdit* MakeEdit(QFrame* panel, std::u16string_view key, int maxLength);
  QTimeEdit* MakePicker(QFrame* panel, std::u16string_view key);
  QFrame* MakePanel(int height);
  // Places each panel's controls right of its widest label.
  void AlignRows();
  // The key of an edit, combo box or picker of the page; empty for others.
  std::u16string KeyOf(QObject* widget) const;

  configkeys::ConfigKeysModel& model_;
  std::map<std::u16string, Row, std::less<>> rows_;
  std::vector<QFrame*> panels_;
};

namespace configkeys {
void RegisterPage(PageRegistry& registry);
}  // namespace configkeys

}  // namespace kelvane
