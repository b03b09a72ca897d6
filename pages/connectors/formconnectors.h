// The Connectors page: the installation's 20 ChargeBox positions as a grid
// (serial, version, phase, meter, relay, cable lock, inputs), the list
// buttons Add, To Top, Move Up, Move Down, To Bottom and Remove, and
// Program.  The grid is a display: positions change only with the buttons,
// a read of the station or a configuration file.
//
// The grid is a Qt model/view pair over the page's model
// (connectorsmodel.h): the table model hands out its cells and row colours,
// the delegate draws them as read-only drop-down faces and a check box.
// The current row is the model's; a click, the arrow keys or the mouse
// wheel move it.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <vector>

#include "pages/connectors/connectorsmodel.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

namespace kelvane {

class ConnectorGridModel;

class TFormConnectors : public TPage {
 public:
  TFormConnectors(PageHost& host, connectors::ConnectorsModel& model, QWidget* parent);
  ~TFormConnectors() override;

  connectors::ConnectorsModel& Model() { return model_; }

  void StartAction() override;
  // Enables every button, then the list buttons follow the Configuration
  // Keys page's "Connector List".
  void StopAction() override;
  void FormResize() override;
  // Shows the model: the grid, the current row, the list buttons.
  void ModelChanged() override;

  void Con_Add_ButtonClick();
  void Con_Remove_ButtonClick();
  void Con_ToTop_ButtonClick();
  void Con_MoveUp_ButtonClick();
  void Con_MoveDown_ButtonClick();
  void Con_ToBottom_ButtonClick();
  void Con_Program_Button_OnClick();

  // Controls, for the main window and the tests.
  QTableView* Con_JvStringGrid;
  QPushButton* Con_Add_Button;
  QPushButton* Con_ToTop_Button;
  QPushButton* Con_MoveUp_Button;
  QPushButton* Con_MoveDown_Button;
  QPushButton* Con_ToBottom_Button;
  QPushButton* Con_Remove_Button;
  QPushButton* Con_Program_Button;
  QLabel* Con_Info_Label;
  QProgressBar* Con_ProgressBar;
  QWidget* Con_Panel;
  ConnectorGridModel* GridModel() const { return grid_; }

  // The grid's base sizes, before the fill of the resize: column widths and
  // the heights of the header row and the data rows.
  static constexpr int kColumnWidths[connectors::kGridColumns] = {34, 88, 74, 50, 50, 80, 40, 154, 154};
  static constexpr int kHeaderHeight = 36;
  static constexpr int kRowHeight = 28;
  // The fill of a resize, so that the grid shows whole columns and rows:
  // sizes[first..last] fill `available` pixels.  While they are too long,
  // the first ones are left out (they scroll away); then the sizes from
  // index 1 on grow by one pixel in turn until the ones counted fill the
  // space.  (A section's size includes its grid line, so a section left
  // out frees no line of its own.)
  static void FillSizes(std::vector<int>& sizes, int first, int last, int available);

 private:
  connectors::ConnectorsModel& model_;
  ConnectorGridModel* grid_;
  bool locked_ = false;
};

namespace connectors {
void RegisterPage(PageRegistry& registry);
}  // namespace connectors

}  // namespace kelvane
