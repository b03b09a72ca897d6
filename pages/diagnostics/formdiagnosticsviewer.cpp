/*
 * Shows an export file's records in a window. LoadFile reads the file through RecordsOfExport into
 * records_, Fill rebuilds the item model and both choice lists from them, and FilterChanged hands
 * the choices to RecordFilter, updates the count and redraws the chart. The model's rows stay in
 * records_ order, so a source row index is also an index into records_; UpdateChart relies on this
 * when it maps filtered rows back. The chart draws only the filtered rows that have a date, on a
 * shared UTC time axis, with a signal axis on the left and an events-per-hour axis on the right.
 */
#include "pages/diagnostics/formdiagnosticsviewer.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineSeries>
#include <QScatterSeries>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "core/atomicfile.h"
#include "core/settingsfile.h"
#include "core/text.h"
#include "pages/diagnostics/diagnosticsmodel.h"
#include "platform/qt/qttext.h"

namespace kelvane::diagnostics {
namespace {

// Adding this turns the records' seconds since 2000 into Unix seconds.
constexpr std::int64_t kSeconds2000 = 946684800;  // 2000-01-01T00:00:00Z in Unix time
constexpr std::int64_t kHour = 3600;
// Signal values beyond this are the station's "unknown" codes (768, and the
// 16-bit wrap of codes above 199): not drawn.
constexpr int kHighestSignal = 200;
constexpr std::u16string_view kAll = u"(all)";
// Compared exactly with ExportLine::onlineType, so the full stop is part of the match.
constexpr std::u16string_view kNoConnection = u"None.";

QString Shown(const std::u16string& text) {
  // The event text's own fields, readable in one cell.
  QString s = Q(text);
  s.replace(QLatin1Char('\t'), QStringLiteral(" | "));
  return s;
}

// When the text parses, the cell holds an int, so the proxy's DisplayRole sort compares numbers:
// as text "100" sorts before "33", as numbers after it. Text that does not parse, such as an empty
// field, stays text.
QStandardItem* Number(const std::u16string& text) {
  auto* item = new QStandardItem;
  bool ok = false;
  const int v = Q(text).toInt(&ok);
  if (ok) item->setData(v, Qt::DisplayRole);  // sorts as a number
  else item->setText(Q(text));
  return item;
}

// Milliseconds since 1970 for Qt's date-time axis; for example, seconds2000 = 0 gives
// 946684800000.
qint64 MsSinceEpoch(std::int64_t seconds2000) { return (seconds2000 + kSeconds2000) * 1000; }

}  // namespace

// Lets a row through when it matches the chosen event kind, ChargeBox and
// text (anywhere in the row, without regard to case).
class RecordFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  // An empty criterion means no restriction; invalidateFilter reevaluates every row at once.
  void Set(QString kind, QString box, QString text) {
    kind_ = std::move(kind);
    box_ = std::move(box);
    text_ = std::move(text);
    invalidateFilter();
  }

 protected:
  // kind and box must equal the cell's text exactly, so box "3" passes a row whose ChargeBox reads
  // "3" but not one that reads "13". text then has to appear in at least one of the kColumns
  // cells, case ignored.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto cell = [&](int column) { return sourceModel()->index(row, column, parent).data().toString(); };
    if (!kind_.isEmpty() && cell(TDiagnosticsViewer::kEvent) != kind_) return false;
    if (!box_.isEmpty() && cell(TDiagnosticsViewer::kChargeBox) != box_) return false;
    if (text_.isEmpty()) return true;
    for (int c = 0; c < TDiagnosticsViewer::kColumns; ++c)
      if (cell(c).contains(text_, Qt::CaseInsensitive)) return true;
    return false;
  }

 private:
  QString kind_, box_, text_;
};

// Qt::Window makes the widget a top-level window even with a parent. The combos stay empty until
// Fill.
TDiagnosticsViewer::TDiagnosticsViewer(ActionHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host), model_(new QStandardItemModel(this)), filter_(new RecordFilter(this)) {
  setWindowTitle(QStringLiteral("Diagnostics"));
  resize(1000, 720);

  Open_Button = new QPushButton(QStringLiteral("Open..."));
  Event_Combo = new QComboBox;
  Event_Combo->setMinimumContentsLength(24);
  ChargeBox_Combo = new QComboBox;
  Text_Edit = new QLineEdit;
  Text_Edit->setPlaceholderText(QStringLiteral("text in any column"));
  Text_Edit->setClearButtonEnabled(true);
  Count_Label = new QLabel;

  auto* bar = new QHBoxLayout;
  bar->addWidget(Open_Button);
  bar->addSpacing(16);
  bar->addWidget(new QLabel(QStringLiteral("Event:")));
  bar->addWidget(Event_Combo);
  bar->addWidget(new QLabel(QStringLiteral("ChargeBox:")));
  bar->addWidget(ChargeBox_Combo);
  bar->addWidget(new QLabel(QStringLiteral("Text:")));
  bar->addWidget(Text_Edit, 1);
  bar->addWidget(Count_Label);

  model_->setHorizontalHeaderLabels({QStringLiteral("Date/Time"), QStringLiteral("rssi cellular"),
                                     QStringLiteral("rssi Wi-Fi"), QStringLiteral("Online Type"),
                                     QStringLiteral("ChargeBox"), QStringLiteral("Event"), QStringLiteral("Details")});
  // The table views the proxy, never the model, so view rows are proxy rows; UpdateChart maps them
  // back with mapToSource.
  filter_->setSourceModel(model_);
  filter_->setSortRole(Qt::DisplayRole);
  Records_Table = new QTableView;
  Records_Table->setModel(filter_);
  Records_Table->setSortingEnabled(true);
  Records_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Records_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Records_Table->verticalHeader()->hide();
  Records_Table->verticalHeader()->setDefaultSectionSize(20);
  Records_Table->horizontalHeader()->setStretchLastSection(true);

  auto* chart = new QChart;
  chart->setMargins(QMargins(4, 4, 4, 4));
  chart->legend()->setAlignment(Qt::AlignTop);
  Chart_View = new QChartView(chart);
  Chart_View->setRenderHint(QPainter::Antialiasing);
  Chart_View->setMinimumHeight(260);

  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(Records_Table);
  split->addWidget(Chart_View);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(split, 1);

  connect(Open_Button, &QPushButton::clicked, this, [this] { OpenClick(); });
  // Every control change runs the whole filter and redraws the chart.
  connect(Event_Combo, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
  connect(ChargeBox_Combo, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
  connect(Text_Edit, &QLineEdit::textChanged, this, [this] { FilterChanged(); });
}

// A failed read leaves file_, records_ and the display as they were; a successful one replaces the
// records and refills everything.
bool TDiagnosticsViewer::LoadFile(const std::u16string& file) {
  const std::optional<std::string> bytes = ReadWholeFile(std::filesystem::path(file));
  if (!bytes) {
    host_.Dialogs().Message(platform::DialogKind::Error, platform::DialogButtons::Ok,
                            u"The diagnostics file " + file + u" cannot be read.\r\n\r\nCheck the file and retry.");
    return false;
  }
  file_ = file;
  records_ = RecordsOfExport(*bytes);
  setWindowTitle(QStringLiteral("Diagnostics - ") + Q(file));
  Fill();
  return true;
}

void TDiagnosticsViewer::OpenClick() {
  platform::FileDialogRequest request;
  request.title = u"Open Diagnostics";
  // The dialog starts in the remembered diagnostics folder; a cancelled or empty choice loads
  // nothing.
  request.initialDir = host_.Settings().get_path(kDiagnosticDir);
  request.filter = std::u16string(kFilter);
  request.defaultExt = std::u16string(kDefaultExt);
  const std::optional<std::u16string> file = host_.Dialogs().OpenFile(request);
  if (file && !file->empty()) LoadFile(*file);
}

// Counts proxy rows, that is, the rows left after the filter.
int TDiagnosticsViewer::ShownRows() const { return filter_->rowCount(); }

void TDiagnosticsViewer::Fill() {
  // Rows are appended in records_ order, which keeps source row i matching records_[i].
  model_->removeRows(0, model_->rowCount());
  std::set<std::u16string> kinds;
  std::set<int> boxes;
  for (const ViewerRecord& r : records_) {
    const ExportLine& f = r.fields;
    model_->appendRow({new QStandardItem(Q(f.date)), Number(f.cellular), Number(f.wifi), new QStandardItem(Q(f.onlineType)),
                       Number(f.chargeBox), new QStandardItem(Q(r.kind)), new QStandardItem(Shown(f.text))});
    kinds.insert(r.kind);
    // The ChargeBox list comes from toInt, so a field that is no number adds 0. The std::set lists
    // the boxes once each in numeric order, 2 before 10.
    boxes.insert(Q(f.chargeBox).toInt());
  }
  {
    // With signals blocked, clearing and refilling the combos does not run FilterChanged on
    // half-built lists. Both combos end at index 0, "(all)", so an earlier choice is not kept.
    const QSignalBlocker quietEvents(Event_Combo);
    const QSignalBlocker quietBoxes(ChargeBox_Combo);
    Event_Combo->clear();
    Event_Combo->addItem(Q(kAll));
    for (const std::u16string& k : kinds) Event_Combo->addItem(Q(k));
    ChargeBox_Combo->clear();
    ChargeBox_Combo->addItem(Q(kAll));
    for (int b : boxes) ChargeBox_Combo->addItem(QString::number(b));
  }
  // Newest first, as the export lists them.
  Records_Table->sortByColumn(kDate, Qt::DescendingOrder);
  Records_Table->resizeColumnsToContents();
  // Called once here, because the blocked combos did not report their reset.
  FilterChanged();
}

void TDiagnosticsViewer::FilterChanged() {
  // Index 0 is "(all)" and is passed on as an empty string, which means no restriction.
  const QString kind = Event_Combo->currentIndex() > 0 ? Event_Combo->currentText() : QString();
  const QString box = ChargeBox_Combo->currentIndex() > 0 ? ChargeBox_Combo->currentText() : QString();
  filter_->Set(kind, box, Text_Edit->text());
  // For example, "12 of 340 records" when the filter lets 12 of the file's 340 records through.
  Count_Label->setText(QStringLiteral("%1 of %2 records").arg(filter_->rowCount()).arg(records_.size()));
  UpdateChart();
}

void TDiagnosticsViewer::UpdateChart() {
  QChart* chart = Chart_View->chart();
  // Each redraw starts from an empty chart. The series go with removeAllSeries; the axes are
  // removed and deleted here so they do not pile up.
  chart->removeAllSeries();
  for (QAbstractAxis* axis : chart->axes()) {
    chart->removeAxis(axis);
    delete axis;
  }

  auto* cellular = new QLineSeries;
  cellular->setName(QStringLiteral("rssi cellular"));
  auto* wifi = new QLineSeries;
  wifi->setName(QStringLiteral("rssi Wi-Fi"));
  auto* offline = new QScatterSeries;
  offline->setName(QStringLiteral("no connection"));
  offline->setMarkerSize(7);
  offline->setColor(QColor(220, 40, 40));
  offline->setBorderColor(QColor(220, 40, 40));
  auto* perHour = new QLineSeries;
  perHour->setName(QStringLiteral("events per hour"));

  // The filtered rows, oldest first.
  std::vector<const ViewerRecord*> rows;
  // Records without a date (seconds -1) stay in the table but are left out of the chart.
  for (int i = 0; i < filter_->rowCount(); ++i) {
    const int source = filter_->mapToSource(filter_->index(i, 0)).row();
    const ViewerRecord& r = records_[static_cast<std::size_t>(source)];
    if (r.seconds >= 0) rows.push_back(&r);
  }
  // stable_sort keeps records with equal seconds in their table order.
  std::stable_sort(rows.begin(), rows.end(), [](const ViewerRecord* a, const ViewerRecord* b) { return a->seconds < b->seconds; });

  std::map<std::int64_t, int> hours;
  // Before margins the signal axis always spans at least 0 to 10.
  int lowest = 0, highest = 10;
  for (const ViewerRecord* r : rows) {
    const qreal x = static_cast<qreal>(MsSinceEpoch(r->seconds));
    bool ok = false;
    const int c = Q(r->fields.cellular).toInt(&ok);
    // Cellular values above kHighestSignal are skipped; a parsed 0 is drawn.
    if (ok && c <= kHighestSignal) {
      cellular->append(x, c);
      highest = std::max(highest, c);
    }
    const int w = Q(r->fields.wifi).toInt(&ok);
    // A Wi-Fi value of 0 is not drawn. lowest follows the most negative value, so -55 starts the
    // axis at -65 before applyNiceNumbers.
    if (ok && w != 0) {
      wifi->append(x, w);
      lowest = std::min(lowest, w);
    }
    // Records without a connection are marked at 0 on the signal axis.
    if (r->fields.onlineType == kNoConnection) offline->append(x, 0);
    // Integer division groups records by UTC hour; seconds are not negative here, so 3605 goes to
    // hour 1.
    ++hours[r->seconds / kHour];
  }
  // Starting at 1 keeps the count axis at least 0 to 2.
  int busiest = 1;
  for (auto it = hours.begin(); it != hours.end(); ++it) {
    // A step per hour, back to 0 where an hour has no events.
    const qreal from = static_cast<qreal>(MsSinceEpoch(it->first * kHour));
    const qreal to = static_cast<qreal>(MsSinceEpoch((it->first + 1) * kHour));
    // Five events in hour 1 give the points (3600 s, 0), (3600 s, 5), (7200 s, 5), (7200 s, 0),
    // each taken to milliseconds since 1970.
    perHour->append(from, 0);
    perHour->append(from, it->second);
    perHour->append(to, it->second);
    perHour->append(to, 0);
    busiest = std::max(busiest, it->second);
  }

  auto* time = new QDateTimeAxis;
  time->setFormat(QStringLiteral("MM-dd HH:mm"));
  time->setTitleText(QStringLiteral("UTC"));
  // Without rows the axis keeps its default range. Otherwise it runs from the first record to one
  // hour after the last, so the last hour's bar fits.
  if (!rows.empty()) {
    time->setRange(QDateTime::fromMSecsSinceEpoch(MsSinceEpoch(rows.front()->seconds), Qt::UTC),
                   QDateTime::fromMSecsSinceEpoch(MsSinceEpoch(rows.back()->seconds + kHour), Qt::UTC));
  }
  auto* signal = new QValueAxis;
  signal->setTitleText(QStringLiteral("signal"));
  signal->setRange(lowest - 10, highest + 10);
  signal->setLabelFormat(QStringLiteral("%d"));
  signal->applyNiceNumbers();
  auto* count = new QValueAxis;
  count->setTitleText(QStringLiteral("events per hour"));
  count->setRange(0, busiest + 1);
  count->setLabelFormat(QStringLiteral("%d"));
  count->applyNiceNumbers();

  // The axes are on the chart before any series attaches to them. Each series is added, then
  // attached to the time axis and to the count axis (perHour) or the signal axis (all others).
  chart->addAxis(time, Qt::AlignBottom);
  chart->addAxis(signal, Qt::AlignLeft);
  chart->addAxis(count, Qt::AlignRight);
  QPen hourPen(QColor(150, 150, 150));
  hourPen.setWidth(1);
  perHour->setPen(hourPen);
  for (QXYSeries* s : std::initializer_list<QXYSeries*>{perHour, cellular, wifi, offline}) {
    chart->addSeries(s);
    s->attachAxis(time);
    s->attachAxis(s == perHour ? count : signal);
  }
  cellular->setColor(QColor(55, 170, 49));
  wifi->setColor(QColor(40, 110, 220));
}

}  // namespace kelvane::diagnostics
