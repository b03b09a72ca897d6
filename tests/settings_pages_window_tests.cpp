// The Configuration Keys and Connectors pages in the main window,
// offscreen, over the simulated installation in virtual time: their layout,
// the forms bound to their models, typing, colours, the grid, the list
// buttons under the action lock, and Program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <numeric>

#include "core/conlayout.h"
#include "pages/configkeys/formconfigurationkeys.h"
#include "pages/connectors/formconnectors.h"
#include "test_util.h"
#include "window_fixture.h"
#include "ui/colours.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;

// Test rig over WindowRig, built on the firmware number given (0x430 by default), that reaches the
// two settings pages, shows a tab and sends keys and focus changes straight to a widget.
struct Tool : test::WindowRig {
  explicit Tool(int fw = 0x430) : WindowRig(Firmware(fw)) {}
  TFormConfigurationKeys& Keys() { return *window.FindPage<TFormConfigurationKeys>(); }
  TFormConnectors& Connectors() { return *window.FindPage<TFormConnectors>(); }
  // Finds the tab by its title through PageIndex and processes pending events, so the page has its
  // real size and layout before a test reads any geometry.
  void Show(const char* tab) {
    window.Main_PageControl->setCurrentIndex(window.PageIndex(QString::fromLatin1(tab)));
    window.show();
    QApplication::processEvents();
  }
  // Each character goes as one KeyPress with key code 0 and the character as its text, so the
  // field's own input filtering runs once per character, as typing would.
  static void Type(QWidget* w, const QString& text) {
    for (const QChar c : text) {
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(w, &key);
    }
  }
  // Sends FocusOut without moving focus elsewhere, so whatever the field does on leaving
  // (clamping, checking) runs at once.
  static void Leave(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
  }
  // Line edits show their mark in the Base colour and combo boxes in the Button colour, so the
  // tests read the matching palette role.
  static QColor Base(QWidget* w) { return w->palette().color(QPalette::Base); }
  static QColor Button(QWidget* w) { return w->palette().color(QPalette::Button); }
  sim::Installation& Station() { return backend.GetInstallation(); }

};

// Before any read, the page shows its default texts and layout; the geometry checks also pin pixel
// offsets between widgets.
TEST(SettingsWindow, TheKeysPageShowsItsThreePanels) {
  Tool t;
  TFormConfigurationKeys& p = t.Keys();
  t.Show("Configuration Keys");
  EXPECT_EQ(p.minimumSize(), QSize(736, 218));
  for (QWidget* w : {static_cast<QWidget*>(p.Set_Led_Panel), static_cast<QWidget*>(p.Set_Grid_Panel),
                     static_cast<QWidget*>(p.Set_lite_panel), static_cast<QWidget*>(p.Set_Program_Button)})
    EXPECT_TRUE(w->isVisibleTo(&p));
  EXPECT_EQ(p.Set_Grid_Panel->height(), 106);
  EXPECT_EQ(p.Set_amqSerialAsConnId_Lite_ComboBox->y(), p.set_autostart_lite_combobox->y() - 25)
      << "the connector numbering stands in the short panel's first row";
  EXPECT_EQ(p.Set_amqSerialAsConnId_Lite_Label->text(), QStringLiteral("amq Function:"));
  EXPECT_EQ(p.Set_LightIntenity_Edit->text(), QStringLiteral("50"));
  EXPECT_EQ(p.Set_LedIdleState_ComboBox->currentText(), QStringLiteral("Time"));
  EXPECT_EQ(p.Set_LedIdleTimeOff_DTPicker->time(), QTime(19, 0));
  EXPECT_FALSE(p.Set_AutoStartTagId_Lite_Edit->isEnabled());
  EXPECT_EQ(p.Set_PhaseCurMin_Edit->toolTip(), QStringLiteral("The minimum allowed current per phase"));
  EXPECT_EQ(p.MarkerOf(u"AutoStart")->toolTip(),
            QStringLiteral("This configuration is not supported by the current version of the Kelvane."));
  // geometry().right() is x + width - 1, so the + 1 gives the first column past the button and the
  // label stands 6 pixels beyond it.
  EXPECT_EQ(p.Set_Info_Label->x(), p.Set_Program_Button->geometry().right() + 1 + 6);

  // Columns of 270: three side by side, or two (the short panel beside the
  // others) down to the page's least width.
  struct Case {
    int width;
    bool gridBesideLed;
    bool liteBesideLed;
  };
  // 854 is wide enough for three 270 columns (810), so all panels share the Led panel's row; at
  // 736, the least width, the grid drops below and only the short panel stays beside.
  for (const Case c : {Case{854, true, true}, Case{736, false, true}}) {
    p.resize(c.width, 600);
    p.FormResize();
    EXPECT_EQ(p.Set_Grid_Panel->y() == p.Set_Led_Panel->y(), c.gridBesideLed) << c.width;
    EXPECT_EQ(p.Set_lite_panel->y() == p.Set_Led_Panel->y(), c.liteBesideLed) << c.width;
    // lowest is the first pixel row under whichever panel reaches furthest down; the button stands
    // 14 below it and the progress bar 47 below.
    const int lowest = std::max({p.Set_Led_Panel->geometry().bottom(), p.Set_Grid_Panel->geometry().bottom(),
                                 p.Set_lite_panel->geometry().bottom()}) + 1;
    EXPECT_EQ(p.Set_Program_Button->y(), lowest + 14) << c.width;
    EXPECT_EQ(p.Set_ProgressBar->y(), lowest + 47) << c.width;
    int shown = 0;
    for (QFrame* b : p.Set_Bevel) shown += b->isVisibleTo(&p);
    // The number of visible Set_Bevel frames switches at 810, the width of three columns: two at
    // 854, one at 736.
    EXPECT_EQ(shown, c.width >= 810 ? 2 : 1) << c.width;
  }
  t.window.hide();
}

// After a read, a field differing from the station's value takes the kFromStation colour, and one
// equal to it takes the normal colour again.
TEST(SettingsWindow, TypingLeavingAndMarking) {
  Tool t;
  TFormConfigurationKeys& p = t.Keys();
  const QColor normal = Tool::Base(p.Set_PhaseCurMin_Edit);
  t.window.Main_ReadDefault_config();
  EXPECT_EQ(p.Set_AutoStartTagId_Lite_Edit->text(), QStringLiteral("A1B2C3D4"));
  EXPECT_EQ(p.Set_amqSerialAsConnId_Lite_Label->text(), QStringLiteral("Serial as connectorId:"));

  p.Set_PhaseCurMin_Edit->clear();
  // The comma and the x are dropped and the dot kept, so "12,5x.7" arrives as "12.57".
  Tool::Type(p.Set_PhaseCurMin_Edit, QStringLiteral("12,5x.7"));
  EXPECT_EQ(p.Set_PhaseCurMin_Edit->text(), QStringLiteral("12.57"));
  EXPECT_EQ(Tool::Base(p.Set_PhaseCurMin_Edit), colours::Colour(colours::kFromStation));
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(p.Set_PhaseCurMin_Edit, &backspace);
  EXPECT_EQ(p.Set_PhaseCurMin_Edit->text(), QStringLiteral("12.5"));
  p.Set_PhaseCurMin_Edit->setText(QStringLiteral("40"));
  Tool::Leave(p.Set_PhaseCurMin_Edit);
  // Leaving with 40 clamps the value to 32 and writes it with one decimal.
  EXPECT_EQ(p.Set_PhaseCurMin_Edit->text(), QStringLiteral("32.0"));
  p.Set_PhaseCurMin_Edit->setText(QStringLiteral("6.0"));
  // The mark compares with the value read, not with whether the field was edited: typing the
  // station's 6.0 back clears it.
  EXPECT_EQ(Tool::Base(p.Set_PhaseCurMin_Edit), normal) << "the station's value again";

  p.Set_LightIntenity_Edit->setText(QStringLiteral("150"));
  Tool::Leave(p.Set_LightIntenity_Edit);
  // 150 is out of range for the light intensity; on leaving, the field is painted kInvalid.
  EXPECT_EQ(Tool::Base(p.Set_LightIntenity_Edit), colours::Colour(colours::kInvalid));

  // Calling the activated signal directly runs the page's handler as a user choice would: index 0
  // disables the on-time picker, index 2 enables it and gives a white button.
  p.Set_LedIdleState_ComboBox->activated(0);
  EXPECT_EQ(Tool::Button(p.Set_LedIdleState_ComboBox), colours::Colour(colours::kFromStation));
  EXPECT_FALSE(p.Set_LedIdleTimeOn_DTPicker->isEnabled());
  p.Set_LedIdleState_ComboBox->activated(2);
  EXPECT_EQ(Tool::Button(p.Set_LedIdleState_ComboBox), QColor(Qt::white));
  EXPECT_TRUE(p.Set_LedIdleTimeOn_DTPicker->isEnabled());

  // Index 1 of the autostart choice enables the tag field, which upper-cases letters and drops the
  // hyphen: "ab-12" becomes "AB12".
  p.set_autostart_lite_combobox->activated(1);
  EXPECT_TRUE(p.Set_AutoStartTagId_Lite_Edit->isEnabled());
  p.Set_AutoStartTagId_Lite_Edit->clear();
  Tool::Type(p.Set_AutoStartTagId_Lite_Edit, QStringLiteral("ab-12"));
  EXPECT_EQ(p.Set_AutoStartTagId_Lite_Edit->text(), QStringLiteral("AB12"));
}

// Program writes the edits, resets the station exactly once, fills the progress bar and raises no
// message; the light intensity typed as 70 is stored in the unit's configuration as "46".
TEST(SettingsWindow, ReadEditProgramAndReadBack) {
  Tool t;
  TFormConfigurationKeys& p = t.Keys();
  t.window.Main_ReadDefault_config();
  p.Set_LightIntenity_Edit->setText(QStringLiteral("70"));
  p.set_smart_charge_pause_ComboBox->activated(0);
  EXPECT_EQ(Tool::Base(p.Set_LightIntenity_Edit), colours::Colour(colours::kFromStation)) << "marked as changed";
  const long long resets = t.Station().Counters().resets;
  p.Set_Program_Button_OnClick();
  EXPECT_EQ(p.Set_Info_Label->text(), QStringLiteral("Programming complete!"));
  EXPECT_TRUE(t.dialogs.Messages().empty());
  EXPECT_EQ(p.Set_ProgressBar->value(), p.Set_ProgressBar->maximum());
  EXPECT_EQ(t.Station().Counters().resets, resets + 1);
  const auto box = conlayout::ConTextFromAnswer(t.Station().FindUnit(1)->configText);
  ASSERT_TRUE(box);
  EXPECT_EQ(conlayout::FieldOf(*box, conlayout::ConField::LightIntensity), "46");

  // A read after Program replaces the unsaved 5 with the programmed 70, and the pause choice shows
  // "No".
  p.Set_LightIntenity_Edit->setText(QStringLiteral("5"));
  t.window.Main_ReadDefault_config();
  EXPECT_EQ(p.Set_LightIntenity_Edit->text(), QStringLiteral("70"));
  EXPECT_EQ(p.set_smart_charge_pause_ComboBox->currentText(), QStringLiteral("No"));
}

// The grid has 20 rows and 9 columns and stays empty until a read fills it from the simulated
// installation.
TEST(SettingsWindow, TheGridShowsTheReadInstallation) {
  Tool t;
  TFormConnectors& c = t.Connectors();
  t.Show("Connectors");
  QAbstractItemModel* grid = c.Con_JvStringGrid->model();
  EXPECT_EQ(grid->rowCount(), 20);
  EXPECT_EQ(grid->columnCount(), 9);
  EXPECT_EQ(grid->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Meter\nAddress"));
  EXPECT_EQ(grid->index(0, 1).data().toString(), QString());
  t.window.Main_ReadDefault_config();
  EXPECT_EQ(grid->index(0, 1).data().toString(), QStringLiteral("2024001"));
  EXPECT_EQ(grid->index(2, 3).data().toString(), QStringLiteral("L3"));
  EXPECT_EQ(grid->index(0, 6).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(grid->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));

  // A click selects a row, the wheel and the arrow keys move it.
  QTableView* view = c.Con_JvStringGrid;
  // Row_position counts from 1 here: a click on model row 2 yields 3, one wheel notch down (-120)
  // moves to 4, and the Up key back to 3.
  const QRect cell = view->visualRect(grid->index(2, 4));
  QMouseEvent press(QEvent::MouseButtonPress, cell.center(), view->viewport()->mapToGlobal(cell.center()), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &press);
  EXPECT_EQ(c.Model().Row_position(), 3);
  QWheelEvent down(QPointF(cell.center()), QPointF(view->viewport()->mapToGlobal(cell.center())), QPoint(),
                   QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &down);
  EXPECT_EQ(c.Model().Row_position(), 4);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(view, &up);
  EXPECT_EQ(c.Model().Row_position(), 3);
  t.window.hide();
}

TEST(SettingsWindow, TheGridShowsWholeRowsAndColumns) {
  // The fill of a resize, as a table: sizes, the range counted, the space.
  struct Case {
    std::vector<int> sizes;
    int first, last, available;
    std::vector<int> filled;
  };
  const Case cases[] = {
      {{10, 10, 10}, 0, 2, 36, {10, 13, 13}},     // room to spare: from index 1 on, in turn
      {{10, 10, 10}, 0, 2, 30, {10, 10, 10}},     // exactly filled
      {{10, 10, 10}, 0, 2, 25, {10, 13, 12}},     // too long: index 0 left out, 1 and 2 fill 25
      {{0, 28, 28, 28}, 1, 3, 60, {0, 30, 30, 30}},  // rows 1-3 into 60: 2 counted, widened to 30 each
  };
  // FillSizes changes the vector in place; only the entries from first to last that fit are
  // counted, and the extra space is added to them.
  for (const Case& c : cases) {
    std::vector<int> sizes = c.sizes;
    TFormConnectors::FillSizes(sizes, c.first, c.last, c.available);
    EXPECT_EQ(sizes, c.filled) << c.available;
  }

  Tool t;
  TFormConnectors& c = t.Connectors();
  t.Show("Connectors");
  // The three window sizes include one smaller and one larger than 854 by 684, so the checks cover
  // shrinking and growing.
  for (const QSize size : {QSize(854, 684), QSize(1100, 800), QSize(768, 512)}) {
    t.window.resize(size);
    QApplication::processEvents();
    QTableView* view = c.Con_JvStringGrid;
    const int h = c.height(), w = c.width();
    // The grid keeps 125 pixels under it, and the buttons and progress bar stay at fixed offsets
    // from the page's bottom and right edges.
    EXPECT_EQ(view->height(), h - 125) << size.width();
    EXPECT_EQ(c.Con_Add_Button->pos(), QPoint(w - 520, h - 85)) << size.width();
    EXPECT_EQ(c.Con_Remove_Button->pos(), QPoint(w - 95, h - 85)) << size.width();
    EXPECT_EQ(c.Con_ProgressBar->y(), h - 27) << size.width();
    // Scrolled to its end, the grid shows whole rows and whole columns: the
    // last ones fill the viewport exactly.
    auto fillsFromTheEnd = [](std::vector<int> sizes, int viewport) {
      int sum = 0;
      for (auto it = sizes.rbegin(); it != sizes.rend() && sum < viewport; ++it) sum += *it;
      return sum == viewport;
    };
    std::vector<int> rows, columns;
    for (int r = 0; r < 20; ++r) rows.push_back(view->rowHeight(r));
    for (int col = 0; col < 9; ++col) columns.push_back(view->columnWidth(col));
    EXPECT_TRUE(fillsFromTheEnd(rows, view->viewport()->height())) << size.width();
    EXPECT_TRUE(fillsFromTheEnd(columns, view->viewport()->width())) << size.width();
    // The columns together are at least as wide as the viewport, so nothing is left blank to the
    // right.
    const int allColumns = std::accumulate(columns.begin(), columns.end(), 0);
    EXPECT_GE(allColumns, view->viewport()->width()) << size.width() << ": no gap right of the last column";
  }
  t.window.hide();
}

// With ConnectorList "0" the six list buttons are disabled while the page's Program stays enabled.
TEST(SettingsWindow, ListButtonsFollowTheConnectorListSettingAcrossTheLock) {
  Tool t;
  TFormConnectors& c = t.Connectors();
  TFormConfigurationKeys& k = t.Keys();
  EXPECT_TRUE(c.Con_Add_Button->isEnabled());
  k.Model().SetValue(u"ConnectorList", u"0");
  for (QPushButton* b : {c.Con_Add_Button, c.Con_Remove_Button, c.Con_ToTop_Button, c.Con_MoveUp_Button,
                         c.Con_MoveDown_Button, c.Con_ToBottom_Button})
    EXPECT_FALSE(b->isEnabled());
  EXPECT_TRUE(c.Con_Program_Button->isEnabled());

  // An action's end enables every button, then the rule again; while it
  // runs, a change of the setting enables none.
  bool addDuringAction = true;
  // The posted step runs during the programming action started below, and there, switching the
  // setting to "1" must not enable Add.
  t.loop.Post([&] {
    k.Model().SetValue(u"ConnectorList", u"1");
    addDuringAction = c.Con_Add_Button->isEnabled();
    k.Model().SetValue(u"ConnectorList", u"0");
  }, 1);
  // At the action's end the buttons follow the last setting, "0", so Add stays disabled while
  // Program is enabled again.
  k.Set_Program_Button_OnClick();
  EXPECT_FALSE(addDuringAction);
  EXPECT_TRUE(c.Con_Program_Button->isEnabled());
  EXPECT_FALSE(c.Con_Add_Button->isEnabled());

  // Program of the Connectors page after moving a box.
  k.Model().SetValue(u"ConnectorList", u"1");
  t.window.Main_ReadDefault_config();
  c.Model().SelectRow(3);
  c.Con_ToTop_ButtonClick();
  EXPECT_EQ(c.Con_JvStringGrid->model()->index(0, 1).data().toString(), QStringLiteral("10240003"));
  c.Con_Program_Button_OnClick();
  EXPECT_EQ(c.Con_Info_Label->text(), QStringLiteral("Programming complete!"));
  EXPECT_EQ(t.Station().FindUnit(1)->serial, 0x10240003u);
}

}  // namespace
}  // namespace kelvane
