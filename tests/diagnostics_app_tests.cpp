// The Station page's diagnostics panel and the diagnostics viewer,
// offscreen, with the link on a virtual clock against the simulated
// installation: the Cancel button under the action lock, the result label
// that opens the saved file, and the viewer's filters and chart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QXYSeries>

#include "app/allmodels.h"
#include "app/allpages.h"
#include "core/atomicfile.h"
#include "core/text.h"
#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "pages/diagnostics/formdiagnosticsviewer.h"
#include "pages/station/formstation.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"
#include "sim/eventlog.h"
#include "sim/simhid.h"
#include "test_util.h"
#include "ui/colours.h"
#include "ui/mainwindow.h"

namespace kelvane {
namespace {

// Fixture that builds a simulated station window and records which files it asks to open. The
// members are built in declaration order, so the loop and dialogs must stay declared before the
// backend and window that take them.
struct Tool {
  Tool() : backend(loop, sim::SimOptions{}), window(loop, backend, dialogs, Options(), AllModels(), AllPages()) {
    // Scans right away so the simulated device is found before any test clicks a button.
    window.USB_HID_Control().Scan();
    // Replaces the page's document opener, so a click on the result label only records the path
    // here instead of launching anything.
    Page().OpenDocument = [this](const QString& f) { opened.push_back(f); };
  }
  // Clears the shared cancel flag, so a Cancel clicked in one test cannot cut short the read of
  // the next Tool.
  ~Tool() { CancelRequested = false; }
  static TFormMain::Options Options() {
    TFormMain::Options o;
    o.simulated = true;
    return o;
  }
  TFormStation& Page() { return *window.FindPage<TFormStation>(); }
  diagnostics::TDiagnosticsViewer* Viewer() {
    // The page returns null until an export or an open has made a viewer, and the cast keeps that
    // null.
    return static_cast<diagnostics::TDiagnosticsViewer*>(Page().DiagnosticsViewer());
  }
  std::u16string File(const char* name) { return FromUtf8((dir / name).string()); }

  test::TempDir dir;
  // With the virtual clock, a task posted with a delay runs while a button's handler is still
  // pumping the loop, at that virtual time rather than after real waiting.
  platform::StdEventLoop loop{platform::StdEventLoop::Clock::Virtual};
  platform::ScriptedDialogs dialogs;
  sim::SimHidBackend backend;
  TFormMain window;
  std::vector<QString> opened;
};

TEST(DiagnosticsPanel, CancelUsableOnlyWhileTheReadRuns) {
  Tool t;
  // The scripted dialogs answer the next file prompt with this path, so the read starts without
  // user input.
  const std::u16string file = t.File("log.xls");
  t.dialogs.ChooseNextFile(file);
  // Each flag starts at the opposite of what is expected, so a probe that never ran fails every
  // check.
  bool cancelShown = false, cancelEnabled = false, getEnabled = true, openEnabled = true;
  // Posted 300 virtual ms ahead, the probe fires while the read started by the click below is
  // still running. The click returns only when the read ends, so the checks below compare the
  // mid-read state with the final one.
  t.loop.Post([&] {
    cancelShown = t.Page().Stn_cancelDiagnostics_Button->isVisibleTo(&t.Page());
    cancelEnabled = t.Page().Stn_cancelDiagnostics_Button->isEnabled();
    getEnabled = t.Page().Stn_Diagnostics_Button->isEnabled();
    openEnabled = t.Page().Stn_DiagOpen_Button->isEnabled();
  }, 300);
  t.Page().Stn_Diagnostics_Button->click();
  EXPECT_TRUE(cancelShown);
  EXPECT_TRUE(cancelEnabled) << "Cancel stays usable under the action lock";
  EXPECT_FALSE(getEnabled);
  EXPECT_FALSE(openEnabled);
  EXPECT_FALSE(t.Page().Stn_cancelDiagnostics_Button->isVisibleTo(&t.Page()));
  EXPECT_TRUE(t.Page().Stn_Diagnostics_Button->isEnabled());
  EXPECT_EQ(t.Page().Stn_Diag_Label->text(), Q(file));
  EXPECT_TRUE(t.Page().Stn_Diag_Label->font().underline());
  // A finished read leaves the progress bar at its maximum.
  EXPECT_EQ(t.Page().Stn_Diag_ProgressBar->value(), t.Page().Stn_Diag_ProgressBar->maximum());
  // The viewer shows the export.
  ASSERT_NE(t.Viewer(), nullptr);
  EXPECT_TRUE(t.Viewer()->isVisible());
  EXPECT_EQ(t.Viewer()->Records().size(), sim::kNewestRecords);
}

TEST(DiagnosticsPanel, CancelButtonLeavesNoFile) {
  Tool t;
  const std::u16string file = t.File("log.xls");
  t.dialogs.ChooseNextFile(file);
  // The Cancel click lands mid-read, in the same way as the probe in the first test.
  t.loop.Post([&] { t.Page().Stn_cancelDiagnostics_Button->click(); }, 300);
  t.Page().Stn_Diagnostics_Button->click();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(file)));
  EXPECT_EQ(t.Page().Stn_Diag_Label->text(), QStringLiteral("no diagnostics saved..."));
  // Cancelling shows no message box, only the label text.
  EXPECT_TRUE(t.dialogs.Messages().empty());
  EXPECT_EQ(t.Viewer(), nullptr) << "no viewer without an export";
}

// These helpers send synthetic events straight to the widget, so hover and click work offscreen
// without a real cursor.
void Enter(QWidget* w) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(w, &e);
}
void Leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}
void Click(QWidget* w) {
  // After a release no button is held, which is why the release event carries NoButton as its
  // button state.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

TEST(DiagnosticsPanel, ResultLabelActsAsALinkOnlyToASavedFile) {
  Tool t;
  QLabel* label = t.Page().Stn_Diag_Label;
  Enter(label);
  // Before any export the label does not react to hover and does not act as a link.
  EXPECT_FALSE(label->font().bold()) << "no link before an export";
  Click(label);
  EXPECT_TRUE(t.opened.empty());
  Leave(label);

  const std::u16string file = t.File("log.xls");
  t.dialogs.ChooseNextFile(file);
  t.Page().Stn_Diagnostics_Button->click();
  Enter(label);
  EXPECT_TRUE(label->font().bold());
  EXPECT_TRUE(label->font().underline());
  EXPECT_EQ(label->palette().color(QPalette::WindowText), colours::Colour(colours::kLinkHover));
  Leave(label);
  EXPECT_FALSE(label->font().bold());
  EXPECT_TRUE(label->font().underline());
  // Leaving the label drops the hover colour but keeps the underline that marks it as a link.
  EXPECT_NE(label->palette().color(QPalette::WindowText), colours::Colour(colours::kLinkHover));
  Click(label);
  ASSERT_EQ(t.opened.size(), 1u);
  EXPECT_EQ(t.opened[0], Q(file));
}

// Finds a chart series by its displayed name and returns nullptr if it is absent.
QXYSeries* Series(diagnostics::TDiagnosticsViewer* v, const QString& name) {
  for (QAbstractSeries* s : v->Chart_View->chart()->series())
    if (s->name() == name) return static_cast<QXYSeries*>(s);
  return nullptr;
}

TEST(DiagnosticsViewer, FiltersSortAndChart) {
  Tool t;
  const std::u16string file = t.File("log.xls");
  t.dialogs.ChooseNextFile(file);
  t.Page().Stn_Diagnostics_Button->click();
  diagnostics::TDiagnosticsViewer* v = t.Viewer();
  ASSERT_NE(v, nullptr);
  const std::string bytes = ReadWholeFile(std::filesystem::path(file)).value();
  // Counts occurrences of the text in the raw file. Because `at` moves one past each match, the
  // count equals the number of lines only when the text appears at most once per line.
  auto linesWith = [&](const std::string& text) {
    int n = 0;
    for (std::size_t at = 0; (at = bytes.find(text, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  const int all = static_cast<int>(sim::kNewestRecords);
  EXPECT_EQ(v->ShownRows(), all);

  v->Event_Combo->setCurrentText(QStringLiteral("Hard reset."));
  EXPECT_EQ(v->ShownRows(), linesWith("\tHard reset."));
  EXPECT_GE(v->ShownRows(), 1);
  // Index 0 has to clear the filter, because the next check counts matches over the whole file.
  v->Event_Combo->setCurrentIndex(0);

  v->ChargeBox_Combo->setCurrentText(QStringLiteral("2"));
  EXPECT_EQ(v->ShownRows(), linesWith("\t2\t"));  // the ChargeBox field; no other field is a lone 2 here
  v->ChargeBox_Combo->setCurrentIndex(0);

  v->Text_Edit->setText(QStringLiteral("OUT OF RANGE"));
  // The upper-case filter matches the file's lower-case text, so the text filter ignores case.
  EXPECT_EQ(v->ShownRows(), linesWith("out of range"));
  EXPECT_GE(v->ShownRows(), 1);
  v->Text_Edit->clear();
  EXPECT_EQ(v->ShownRows(), all);

  // Newest first, as the file lists them; a click on a header sorts by it.
  QAbstractItemModel* table = v->Records_Table->model();
  // The first column is compared as strings. ISO date-times sort the same way as text, so a
  // greater first row means it is newer.
  EXPECT_GT(table->index(0, 0).data().toString(), table->index(1, 0).data().toString());
  v->Records_Table->sortByColumn(diagnostics::TDiagnosticsViewer::kChargeBox, Qt::AscendingOrder);
  // In the simulated data the ChargeBox values run from 0 to 3, so an ascending sort puts 0 first
  // and 3 last.
  EXPECT_EQ(table->index(0, diagnostics::TDiagnosticsViewer::kChargeBox).data().toInt(), 0);
  EXPECT_EQ(table->index(all - 1, diagnostics::TDiagnosticsViewer::kChargeBox).data().toInt(), 3);

  // The chart: both signals, the records without a connection (the
  // simulated station's outage), and the events per hour.
  for (const char* name : {"rssi cellular", "rssi Wi-Fi", "no connection", "events per hour"}) {
    QXYSeries* s = Series(v, QString::fromLatin1(name));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_GT(s->count(), 0) << name;
  }
  // Each record whose Online Type is None adds one point to the outage series.
  EXPECT_EQ(Series(v, QStringLiteral("no connection"))->count(), linesWith("\tNone.\t"));
  // The chart follows the filter.
  v->Event_Combo->setCurrentText(QStringLiteral("Hard reset."));
  // The series is rebuilt from the filtered rows, so its count matches the event filter.
  EXPECT_EQ(Series(v, QStringLiteral("rssi cellular"))->count(), linesWith("\tHard reset."));
}

TEST(DiagnosticsViewer, OpensExportFilesAndSaysWhenItCannot) {
  Tool t;
  const std::filesystem::path file = t.dir / "other.xls";
  // Lines ending LF only are read too; lines that are no records are skipped.
  test::WriteBytes(file,
                   "Date/Time\trssi cellular\trssi Wi-Fi\tOnline Type\tChargeBox\tError\n"
                   "2024-03-15T10:30:05Z\t33\t-55\tWi-Fi.\t3\tChargeBox announced.\n"
                   "not a record\n"
                   "2024-03-15T09:00:00Z\t768\t0\tNone.\t0\tHard reset.\r\n");
  t.dialogs.ChooseNextFile(FromUtf8(file.string()));
  t.Page().Stn_DiagOpen_Button->click();
  ASSERT_NE(t.Viewer(), nullptr);
  ASSERT_EQ(t.Viewer()->Records().size(), 2u);
  EXPECT_EQ(t.Viewer()->Records()[1].kind, u"Hard reset.");
  // Seconds since 2000-01-01 UTC: 8840 days times 86400 gives 763776000, and adding 10:30:05
  // (37805 s) gives 763813805.
  EXPECT_EQ(t.Viewer()->Records()[0].seconds, 763813805);
  // The 768 reading is left out of the signal series, so only the 33 from the other record is
  // plotted.
  EXPECT_EQ(Series(t.Viewer(), QStringLiteral("rssi cellular"))->count(), 1) << "768 is no signal";

  // A failed load returns false and shows exactly one error dialog. It keeps the records already
  // loaded.
  EXPECT_FALSE(t.Viewer()->LoadFile(t.File("missing.xls")));
  ASSERT_EQ(t.dialogs.Messages().size(), 1u);
  EXPECT_EQ(t.dialogs.Messages()[0].kind, platform::DialogKind::Error);
  EXPECT_EQ(t.Viewer()->Records().size(), 2u) << "the file shown stays";
}

}  // namespace
}  // namespace kelvane
