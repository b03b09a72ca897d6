// The "USB HID Control" window: the HID devices present, a clock, and the
// communication history with Save History, Clear History and AutoScroll.
// A right click on the history copies the selected lines.  Closing the
// window only hides it.
#pragma once

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace kelvane {

class TUSB_HID_Control;

class TUSB_HID_ControlWindow : public QWidget {
 public:
  explicit TUSB_HID_ControlWindow(TUSB_HID_Control& control, QWidget* parent = nullptr);
  ~TUSB_HID_ControlWindow() override;

  QListWidget* DevListBox;
  QListWidget* HistoryListBox;
  QCheckBox* AutoScroll_CheckBox;
  QPushButton* Button_Save;
  QPushButton* Button_Clear;

  void Button_Save_OnClick();
  void Button_Clear_OnClick();
  // A right click on the history: the selected lines to the clipboard.
  void HistoryListBoxRightClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AppendLine(const std::u16string& line);
  void RefreshDevices();

  TUSB_HID_Control& control_;
  QTimer refresh_;
};

}  // namespace kelvane
