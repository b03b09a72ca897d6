// The whitelist panel `prc_panel_whitelist`: the table of cards
// (Prc_Wl_JvStringGrid), its Read, Program and Clear buttons, Import and
// Export of card lists, and the information label and progress bar of the
// page that hosts it (the Program cards page).
//
// The table shows the model's cards (whitelistmodel.h) and one empty row
// after them; a click on a column's header sorts by it.  Cells are not
// edited here: cards come from the station or from a card list.
//
// Read, Program and Clear stand side by side, so that each is always
// reachable; the information label follows them, Import and Export stand
// at the right edge.
#pragma once

#include <QAbstractTableModel>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QTableView>

#include "pages/flow/pagemodel.h"
#include "pages/whitelist/whitelistmodel.h"
#include "ui/page.h"

namespace kelvane::whitelist {

// The model's cards as Qt's table sees them: six columns (the index
// hidden), the cards' rows and one empty row.  Dates and currents in the
// user's locale.
class WhitelistTable : public QAbstractTableModel {
 public:
  explicit WhitelistTable(const WhitelistModel* model, QObject* parent) : QAbstractTableModel(parent), model_(model) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The model's cards changed (their number or order).
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  const WhitelistModel* model_;
};

// The texts of a cell as the table shows them.
QString ExpiryText(const DateTime& t);
QString CurrentCellText(std::int64_t tenths);

class TWhitelistPanel : public QFrame, public PageView {
 public:
  // model: may be null (a program without the whitelist: the buttons do
  // nothing).  page: the page whose information label and progress bar the
  // panel uses; they move onto the panel.
  TWhitelistPanel(WhitelistModel* model, TPage& page, QWidget* parent);
  ~TWhitelistPanel() override;

  // Lays the panel out for the page's visible area; returns the size the
  // page's scroll box content needs.
  QSize Layout(QSize area);

  void ModelChanged() override;

  void Prc_WlRead_ButtonClick();
  void Prc_WlProgram_ButtonClick();
  void Prc_WlClear_ButtonClick();
  void Prc_WlImport_ButtonClick();
  void Prc_WlExport_ButtonClick();
  // A click on a header cell: sorts by the column, keeping the selected
  // card selected.
  void Prc_Wl_JvStringGrid_HeaderClick(int column);

  QTableView* Prc_Wl_JvStringGrid;
  QPushButton* Prc_WlRead_Button;
  QPushButton* Prc_WlProgram_Button;
  QPushButton* Prc_WlClear_Button;
  QPushButton* Prc_WlImport_Button;
  QPushButton* Prc_WlExport_Button;

 private:
  void FitColumns();

  WhitelistModel* model_;
  TPage& page_;
  QLabel* label_;
  QProgressBar* bar_;
  WhitelistTable* table_;
};

}  // namespace kelvane::whitelist
