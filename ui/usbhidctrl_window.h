// The "USB HID Control" window: the HID devices present, a clock, and the
// communication history of TUSB_HID_Control with Save History, Clear
// History and AutoScroll.
//
// The window shows the history the control already holds and then follows
// it through the control's history listener.  New lines are gathered and
// handed to the list at most every kHistoryRefreshMs: a list view lays out
// all its rows after every change, so a device flooding reports into a
// long history would otherwise keep the user-interface thread busy.
// The list keeps at most TUSB_HID_Control::kMaxHistoryLines lines, like the
// history itself.
//
// A right click on the history, while a line is current, copies the
// selected lines (each followed by CR LF) and says "Copied :)".  Closing
// the window only hides it.  The control must outlive the window.
#pragma once

#include <QCheckBox>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <string>

namespace kelvane {

class TUSB_HID_Control;
class HistoryModel;
class ClockPanel;

class TUSB_HID_ControlWindow : public QWidget {
  Q_OBJECT

 public:
  // How long new history lines may wait before the list shows them.
  static constexpr int kHistoryRefreshMs = 100;
  // How often the clocks and the device list follow while the window shows.
  static constexpr int kTickMs = 1000;
  // The history list's role that holds a line as the history has it; the
  // display role shows control characters by name ("<STX>").
  static constexpr int kLineRole = Qt::UserRole;

  explicit TUSB_HID_ControlWindow(TUSB_HID_Control& control, QWidget* parent = nullptr);
  ~TUSB_HID_ControlWindow() override;

  QListWidget* DevListBox;
  QListView* HistoryListBox;
  QCheckBox* AutoScroll_CheckBox;
  QPushButton* Button_Save;
  QPushButton* Button_Clear;

  void Button_Save_OnClick();
  void Button_Clear_OnClick();
  // A right mouse button press on the history.
  void HistoryListBoxRightClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnLine(const std::u16string& line);
  void OnClear();
  void FlushLines();
  void RefreshDevices();
  int LineWidth(const QString& shown) const;  // of a line as the history shows it, in pixels

  TUSB_HID_Control& control_;
  HistoryModel* history_;
  ClockPanel* clock_;
  double cellWidth_ = 0;  // of one character in the history's font when it is fixed-pitch, else 0
  std::deque<std::u16string> pending_;  // lines not yet handed to the list
  QTimer flush_;
  QTimer tick_;
};

}  // namespace kelvane
