// The whitelist panel on the Program cards page, in the main window,
// offscreen, over the simulated installation in virtual time: its table
// (hidden index, header, trailing empty row, the locale's texts), its
// buttons under the action lock, header clicks, and its layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

#include "pages/programcards/formprogramcards.h"
#include "pages/whitelist/formwhitelist.h"
#include "test_util.h"
#include "window_fixture.h"

namespace kelvane {
namespace {

using platform::DialogResult;
using whitelist::TWhitelistPanel;
namespace fs = std::filesystem;

struct Tool : test::WindowRig {
  explicit Tool(int fw = 0x430) : WindowRig(Scenario(fw)) {
    window.show();
    window.Main_PageControl->setCurrentWidget(&Page());
    QApplication::processEvents();
  }
  ~Tool() { window.hide(); }
  static sim::SimOptions Scenario(int fw) {
    sim::SimOptions o = Firmware(fw);
    o.latencyMs = 0.2;
    return o;
  }
  TFormProgramCards& Page() { return *window.FindPage<TFormProgramCards>(); }
  TWhitelistPanel& Panel() { return *Page().prc_panel_whitelist; }
  QTableView& Grid() { return *Panel().Prc_Wl_JvStringGrid; }
  QString Cell(int row, int column) { return Grid().model()->index(row, column).data().toString(); }
  int SelectedRow() {
    const QModelIndexList rows = Grid().selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.front().row() : -1;
  }

};

// Checks the table before any read, when only the trailing empty row exists, and after a read of
// the simulated list, when 40 cards come before it.
TEST(WhitelistPanel, TheTableAsTheStationHoldsIt) {
  Tool t;
  QTableView& grid = t.Grid();
  EXPECT_EQ(grid.model()->columnCount(), 6);
  EXPECT_TRUE(grid.isColumnHidden(0));
  const QStringList headers{"", "Card Id", "Expire Date", "Group Id", "Pause Time (s)", "Max Current (A)"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(grid.model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
  EXPECT_TRUE(grid.horizontalHeader()->styleSheet().contains(QStringLiteral("#8c8c8c")));
  EXPECT_EQ(grid.model()->rowCount(), 1) << "the empty row alone";
  EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);

  // The click finishes the whole read before it returns, so the label and the rows can be checked
  // straight after it.
  t.Panel().Prc_WlRead_Button->click();
  EXPECT_EQ(t.Page().Prc_WLInfo_Label->text(), QStringLiteral("Reading complete!"));
  EXPECT_TRUE(t.Page().Prc_WLInfo_Label->isVisibleTo(&t.Page()));
  ASSERT_EQ(grid.model()->rowCount(), 41) << "40 cards and the empty row";
  // The hidden column 0 numbers the cards from 1.
  EXPECT_EQ(t.Cell(0, 0), QStringLiteral("1"));
  EXPECT_EQ(t.Cell(0, 1), QStringLiteral("0451C7A4F79B97"));
  // The expected expiry goes through the same formatting as the table, so the check holds in any
  // locale; the next line only asks that the time be shown to the second.
  EXPECT_EQ(t.Cell(0, 2), whitelist::ExpiryText({2025, 1, 1, 0, 0, 0}));
  EXPECT_TRUE(t.Cell(0, 2).contains(QStringLiteral("00:00:00")) || t.Cell(0, 2).contains(QStringLiteral("0:00:00")))
      << "to the second: " << t.Cell(0, 2).toStdString();
  EXPECT_EQ(t.Cell(0, 3), QStringLiteral("STAFF"));
  EXPECT_EQ(t.Cell(0, 4), QStringLiteral("0"));
  EXPECT_EQ(t.Cell(0, 5), whitelist::CurrentCellText(160));
  // Row 6, the seventh card, carries no current limit; the header-click test below relies on it.
  EXPECT_EQ(t.Cell(6, 5), QStringLiteral("no limitation"));
  for (int c = 0; c < 6; ++c) EXPECT_EQ(t.Cell(40, c), QString()) << "the empty row";
  EXPECT_EQ(grid.model()->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

// Checks that no two of the five buttons overlap, that the info label sits between Clear and
// Import, and that the action lock disables and re-enables every button.
TEST(WhitelistPanel, ButtonsStandApartAndTheLockCoversThem) {
  Tool t;
  TWhitelistPanel& p = t.Panel();
  QPushButton* buttons[] = {p.Prc_WlRead_Button, p.Prc_WlProgram_Button, p.Prc_WlClear_Button,
                            p.Prc_WlImport_Button, p.Prc_WlExport_Button};
  for (QPushButton* a : buttons) {
    EXPECT_TRUE(a->isVisibleTo(&t.Page())) << a->objectName().toStdString();
    for (QPushButton* b : buttons) {
      if (a == b) continue;
      EXPECT_FALSE(a->geometry().intersects(b->geometry())) << a->objectName().toStdString();
    }
  }
  EXPECT_GT(t.Page().Prc_WLInfo_Label->x(), p.Prc_WlClear_Button->geometry().right());
  EXPECT_LT(t.Page().Prc_WLInfo_Label->x() + 1, p.Prc_WlImport_Button->x());
  // While the lock is held each button must be disabled; StopAction must enable all five again.
  t.window.StartAction();
  for (QPushButton* b : buttons) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  t.window.StopAction();
  for (QPushButton* b : buttons) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST(WhitelistPanel, LayoutFollowsThePage) {
  Tool t;
  TWhitelistPanel& p = t.Panel();
  QScrollArea* scroll = t.Page().ScrollBox();
  // Every size follows the scroll viewport width w: for w = 1000 the panel is 980 wide, and the
  // grid and the progress bar are 960 wide.
  const auto check = [&] {
    const int w = scroll->viewport()->width();
    EXPECT_EQ(p.width(), w - 20);
    EXPECT_EQ(t.Grid().width(), w - 40);
    EXPECT_EQ(t.Page().Prc_Wl_ProgressBar->width(), w - 40);
    // geometry().bottom() is the grid's last pixel row, so +11 leaves a 10-pixel gap above the
    // buttons; the progress bar's top lies 30 pixels below theirs.
    EXPECT_EQ(p.Prc_WlRead_Button->y(), t.Grid().geometry().bottom() + 11);
    EXPECT_EQ(t.Page().Prc_Wl_ProgressBar->y(), p.Prc_WlRead_Button->y() + 30);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the panel fits the page";
    for (int c = 1; c < 6; ++c) EXPECT_GE(t.Grid().columnWidth(c), 128);
  };
  check();
  const int gridHeight = t.Grid().height();
  // After the resize the same distances must hold, and the grid alone takes the whole growth in
  // height.
  t.window.resize(1100, 800);
  QApplication::processEvents();
  check();
  EXPECT_EQ(t.Grid().height(), gridHeight + 116) << "the window grew by 116 pixels";
}

// Sorting must carry the selection with its card rather than keep the row number.
TEST(WhitelistPanel, HeaderClicksSortAndKeepTheSelection) {
  Tool t;
  t.Panel().Prc_WlRead_Button->click();
  t.Grid().selectRow(6);  // card 7: no limitation
  // Emitting the signal runs the same handler as a click on the header of column 5, the current.
  emit t.Grid().horizontalHeader()->sectionClicked(5);
  ASSERT_GE(t.SelectedRow(), 0);
  EXPECT_EQ(t.Cell(t.SelectedRow(), 0), QStringLiteral("7"));
  // Ascending by current: the smallest limit, 1.6 A, comes first, and no limitation comes last at
  // row 39, just above the empty row.
  EXPECT_EQ(t.Cell(39, 5), QStringLiteral("no limitation"));
  EXPECT_EQ(t.Cell(0, 5), whitelist::CurrentCellText(16));

  t.Grid().selectRow(40);  // the empty row
  // Calling the handler directly sorts by card id; the empty row stays at the end and keeps its
  // selection.
  t.Panel().Prc_Wl_JvStringGrid_HeaderClick(1);
  EXPECT_EQ(t.SelectedRow(), 40);
  EXPECT_EQ(t.Cell(40, 1), QString());
  EXPECT_LE(t.Cell(0, 1).compare(t.Cell(1, 1), Qt::CaseInsensitive), 0);
}

// Firmware 0x130 here; Program and Clear each ask one question, answered Yes in advance, and a
// read after clearing finds only the empty row.
TEST(WhitelistPanel, ProgramAndClearAskAndSay) {
  Tool t(0x130);
  t.Panel().Prc_WlRead_Button->click();
  t.dialogs.AnswerNext(DialogResult::Yes);
  t.Panel().Prc_WlProgram_Button->click();
  EXPECT_EQ(t.Page().Prc_WLInfo_Label->text(), QStringLiteral("Programming complete!"));
  t.dialogs.AnswerNext(DialogResult::Yes);
  t.Panel().Prc_WlClear_Button->click();
  EXPECT_EQ(t.Page().Prc_WLInfo_Label->text(), QStringLiteral("Clearing complete."));
  EXPECT_EQ(t.dialogs.Messages().size(), 2u) << "the two questions";
  t.Panel().Prc_WlRead_Button->click();
  EXPECT_EQ(t.Grid().model()->rowCount(), 1);
}

// Export writes the 40 cards that were read; the file is then overwritten with a one-card list,
// and importing it replaces the table with that card and the empty row.
TEST(WhitelistPanel, ImportAndExportThroughTheFileDialogs) {
  Tool t;
  t.Panel().Prc_WlRead_Button->click();
  const std::u16string file = (t.dir / "cards.csv").u16string();
  t.dialogs.ChooseNextFile(file);
  t.Panel().Prc_WlExport_Button->click();
  EXPECT_EQ(t.Page().Prc_WLInfo_Label->text(), QStringLiteral("40 cards exported to cards.csv."));
  test::WriteBytes(t.dir / "cards.csv",
                   "card_id,expiry,group_id,pause_s,max_current_a\nNEW,2031-02-03T04:05:06,,7,8.5\n");
  t.dialogs.ChooseNextFile(file);
  t.Panel().Prc_WlImport_Button->click();
  EXPECT_EQ(t.Page().Prc_WLInfo_Label->text(), QStringLiteral("1 card imported from cards.csv."));
  ASSERT_EQ(t.Grid().model()->rowCount(), 2);
  EXPECT_EQ(t.Cell(0, 1), QStringLiteral("NEW"));
  EXPECT_EQ(t.Cell(0, 3), QString()) << "no group id";
  // 8.5 A in the file is 85 tenths.
  EXPECT_EQ(t.Cell(0, 5), whitelist::CurrentCellText(85));
  // The filter is given as description|pattern.
  EXPECT_EQ(t.dialogs.FileRequests().back().filter, u"Card list (*.csv)|*.csv");
}

}  // namespace
}  // namespace kelvane
