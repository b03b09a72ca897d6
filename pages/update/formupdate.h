// TForm_UpdCS, the update dialog "Updating Kelvane": a window with a
// tool-window border and no title-bar buttons, centred on the desktop, not
// modal.  Top to bottom: the file line, a caption and a right-aligned
// status per phase, one line per ChargeBox while the ChargePoint installs
// them, the message, "close" and "Cancel" in one place, and the bar.  The
// window only shows the update model's dialog (updatemodel.h); its buttons
// go to the model.  The Station page creates it for one update and frees it
// after.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "pages/update/updatemodel.h"

namespace kelvane::update {

class TForm_UpdCS : public QWidget {
 public:
  TForm_UpdCS(UpdateModel& model, QWidget* parent);

  // Shows the model's dialog: texts, greyed captions, colours, places, size.
  void ShowModel();

  void Button_cancelClick() { model_.CancelClick(); }
  void Button_Close_OnClick() { model_.CloseClick(); }

  QLabel* Label_ReadFile;
  std::array<QLabel*, UpdateModel::kRowCount> Captions;  // Label_Prepare .. Label_ProgramCP
  std::array<QLabel*, UpdateModel::kRowCount> Statuses;  // Label_PrepareStatus .. Label_ProgramCPStatus
  std::array<QLabel*, kConTableEntries> upd_Labels;
  std::array<QLabel*, kConTableEntries> upd_LabelStatus;
  QLabel* Label_Message;
  QPushButton* Button_Close;
  QPushButton* Button_cancel;
  QProgressBar* ProgressBar;

 private:
  void Place();

  UpdateModel& model_;
  int centredY_ = 0;
  int shownHeight_ = 0;
};

}  // namespace kelvane::update
