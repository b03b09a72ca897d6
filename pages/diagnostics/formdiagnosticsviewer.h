// The diagnostics viewer: an exported event log in a window, to read at a
// glance when the station lost its connection.  A table of the records
// (sortable by every column, filtered by event, ChargeBox and text) above a
// chart over time of the cellular and Wi-Fi signal, the records without a
// connection, and the events per hour.  The chart follows the filter.
//
// It shows export files (the window opens one after Get Diagnostic, and
// "Open..." any other), so that what it shows is what the file holds.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <string>
#include <vector>

#include "pages/diagnostics/diagnosticsrecord.h"
#include "pages/flow/actionhost.h"

class QStandardItemModel;
class QChartView;

namespace kelvane::diagnostics {

class RecordFilter;

class TDiagnosticsViewer : public QWidget {
 public:
  // host: its dialogs and the remembered export folder.
  explicit TDiagnosticsViewer(ActionHost& host, QWidget* parent = nullptr);

  // Shows the export file; false (and a message) when it cannot be read.
  bool LoadFile(const std::u16string& file);
  // "Open...": the open dialog, then LoadFile.
  void OpenClick();

  const std::u16string& File() const { return file_; }
  const std::vector<ViewerRecord>& Records() const { return records_; }
  // Rows the filter lets through.
  int ShownRows() const;

  // Controls, for the tests.
  QPushButton* Open_Button;
  QComboBox* Event_Combo;
  QComboBox* ChargeBox_Combo;
  QLineEdit* Text_Edit;
  QTableView* Records_Table;
  QLabel* Count_Label;
  QChartView* Chart_View;

  // The table's columns.
  enum Column { kDate, kCellular, kWifi, kOnline, kChargeBox, kEvent, kText, kColumns };

 private:
  void Fill();
  void FilterChanged();
  void UpdateChart();

  ActionHost& host_;
  std::u16string file_;
  std::vector<ViewerRecord> records_;
  QStandardItemModel* model_;
  RecordFilter* filter_;
};

}  // namespace kelvane::diagnostics
