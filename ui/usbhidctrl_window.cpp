#include "ui/usbhidctrl_window.h"
#include "platform/qt/qttext.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "core/text.h"
#include "link/usbhidctrl.h"

namespace kelvane {
namespace {

// Layout of the window, in pixels.
constexpr int kWindowWidth = 934;
constexpr int kWindowHeight = 592;
constexpr int kTopRowHeight = 90;      // device list, clocks and buttons; the history starts below, at y 96
constexpr int kSpacing = 6;
constexpr int kClockSize = 90;
constexpr int kButtonColumnWidth = 112;  // leaves the device list 720 wide in a window 934 wide
// Room kept right of the longest history line, so that it can be scrolled fully into view.
constexpr int kExtentMargin = 16;


// A history line for the screen.  The frames carry control characters (STX
// and ETX around every frame) that a font draws as nothing or as a box; each
// is shown by its name in angle brackets ("<STX>"), which every font can
// draw, and a C1 code (0x80-0x9F, drawn by no font) by its hex value
// ("<85>").  0xFF, the frames' tail, is a printable character already.
QString Visible(const QString& line) {
  static constexpr const char* kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                             "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                             "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                             "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  auto control = [](char16_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); };
  if (std::none_of(line.begin(), line.end(), [&](QChar c) { return control(c.unicode()); })) return line;
  QString out;
  out.reserve(line.size() + 16);
  for (const QChar c : line) {
    const char16_t code = c.unicode();
    if (!control(code)) {
      out += c;
    } else if (code < 0x20) {
      out += QLatin1Char('<') + QLatin1String(kNames[code]) + QLatin1Char('>');
    } else if (code == 0x7F) {
      out += QStringLiteral("<DEL>");
    } else {
      out += QStringLiteral("<%1>").arg(static_cast<unsigned>(code), 2, 16, QLatin1Char('0')).toUpper();
    }
  }
  return out;
}

// Whether a font keeps the columns of the history lines: its narrow and wide
// letters take the same room.  Asked of the glyphs rather than of the font's
// fixed-pitch flag, which some monospaced fonts do not set.
bool KeepsColumns(const QFont& font) {
  const QFontMetrics metrics(font);
  return metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('W'));
}

// "Courier New" (or the font the system puts in its place), else the
// system's fixed-pitch font, else any fixed-pitch font there is.
QFont HistoryFont() {
  const QFont courier(QStringLiteral("Courier New"));
  if (KeepsColumns(courier)) return courier;
  const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (KeepsColumns(system)) return system;
  for (const QString& family : QFontDatabase::families())
    if (QFontDatabase::isFixedPitch(family) && KeepsColumns(QFont(family))) return QFont(family);
  return system;
}

}  // namespace

// The history lines of the list.  Every row reports the same size, as wide
// as the widest line so far: the view then needs no per-row measuring and
// its horizontal scroll range covers the longest line.
class HistoryModel : public QAbstractListModel {
 public:
  explicit HistoryModel(QObject* parent) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const QString& line = lines_[static_cast<std::size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
        return Visible(line);
      case TUSB_HID_ControlWindow::kLineRole:
        return line;
      case Qt::SizeHintRole:
        return QSize(extent_, rowHeight_);
      default:
        return {};
    }
  }

  void SetRowHeight(int height) { rowHeight_ = height; }

  // Appends lines, widening the rows to `widest` if that is wider; drops the
  // oldest rows beyond the history's limit.
  void Append(std::deque<QString> lines, int widest) {
    if (lines.empty()) return;
    const std::size_t limit = TUSB_HID_Control::kMaxHistoryLines;
    if (lines.size() > limit) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(limit));
    const std::size_t total = lines_.size() + lines.size();
    if (total > limit) {
      const std::size_t drop = total - limit;
      beginRemoveRows(QModelIndex(), 0, static_cast<int>(drop) - 1);
      lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(drop));
      endRemoveRows();
    }
    extent_ = std::max(extent_, widest);
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
    for (QString& line : lines) lines_.push_back(std::move(line));
    endInsertRows();
  }

  void Clear() {
    beginResetModel();
    lines_.clear();
    extent_ = 0;
    endResetModel();
  }

 private:
  std::deque<QString> lines_;
  int extent_ = 0;
  int rowHeight_ = 16;
};

// The clock panel: an analogue and a digital clock of the current time.
class ClockPanel : public QWidget {
 public:
  explicit ClockPanel(QWidget* parent) : QWidget(parent) { setFixedSize(kClockSize, kClockSize); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QTime now = QTime::currentTime();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const int digitalHeight = fontMetrics().height();
    p.setPen(Qt::black);
    p.drawText(QRect(0, height() - digitalHeight, width(), digitalHeight), Qt::AlignCenter,
               now.toString(QStringLiteral("HH:mm:ss")));

    const double radius = std::min<double>(width(), height() - digitalHeight) / 2.0 - 2.0;
    p.translate(width() / 2.0, (height() - digitalHeight) / 2.0);
    p.setPen(QPen(Qt::darkGray, 1.5));
    p.drawEllipse(QPointF(0, 0), radius, radius);
    for (int hour = 0; hour < 12; ++hour) {
      const double a = hour * std::numbers::pi / 6.0;
      p.drawLine(QPointF(std::sin(a) * radius * 0.85, -std::cos(a) * radius * 0.85),
                 QPointF(std::sin(a) * radius, -std::cos(a) * radius));
    }
    auto hand = [&](double turns, double length, double penWidth, const QColor& colour) {
      const double a = turns * 2.0 * std::numbers::pi;
      p.setPen(QPen(colour, penWidth, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(0, 0), QPointF(std::sin(a) * length, -std::cos(a) * length));
    };
    hand((now.hour() % 12 + now.minute() / 60.0) / 12.0, radius * 0.5, 3.0, Qt::black);
    hand((now.minute() + now.second() / 60.0) / 60.0, radius * 0.75, 2.0, Qt::black);
    hand(now.second() / 60.0, radius * 0.85, 1.0, Qt::red);
  }
};

TUSB_HID_ControlWindow::TUSB_HID_ControlWindow(TUSB_HID_Control& control, QWidget* parent)
    : QWidget(parent, Qt::Window), control_(control) {
  setWindowTitle(QStringLiteral("USB HID Control"));
  resize(kWindowWidth, kWindowHeight);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  DevListBox = new QListWidget(this);
  DevListBox->setFixedHeight(kTopRowHeight);
  DevListBox->setMinimumWidth(200);

  clock_ = new ClockPanel(this);

  Button_Save = new QPushButton(QStringLiteral("Save History"));
  Button_Clear = new QPushButton(QStringLiteral("Clear History"));
  AutoScroll_CheckBox = new QCheckBox(QStringLiteral("AutoScroll"));
  AutoScroll_CheckBox->setChecked(true);
  auto* buttonColumn = new QWidget(this);
  buttonColumn->setFixedSize(kButtonColumnWidth, kTopRowHeight);
  auto* buttons = new QVBoxLayout(buttonColumn);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(4);
  buttons->addWidget(Button_Save);
  buttons->addWidget(Button_Clear);
  buttons->addWidget(AutoScroll_CheckBox);
  buttons->addStretch(1);

  auto* top = new QHBoxLayout;
  top->setSpacing(kSpacing);
  top->addWidget(DevListBox, 1);
  top->addWidget(clock_);
  top->addWidget(buttonColumn);

  HistoryListBox = new QListView(this);
  const QFont mono = HistoryFont();
  HistoryListBox->setFont(mono);
  HistoryListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  HistoryListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
  HistoryListBox->setUniformItemSizes(true);
  HistoryListBox->setTextElideMode(Qt::ElideNone);
  HistoryListBox->setWordWrap(false);
  HistoryListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  HistoryListBox->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  history_ = new HistoryModel(this);
  // Measured in the font as the list resolved it (its size comes from the window's).
  const QFontMetrics metrics(HistoryListBox->font());
  history_->SetRowHeight(metrics.height() + 2);
  if (KeepsColumns(HistoryListBox->font()))
    cellWidth_ = QFontMetricsF(HistoryListBox->font()).horizontalAdvance(QLatin1Char('W'));  // often a fraction
  HistoryListBox->setModel(history_);
  HistoryListBox->viewport()->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kSpacing);
  layout->addLayout(top);
  layout->addWidget(HistoryListBox, 1);

  connect(Button_Save, &QPushButton::clicked, this, [this] { Button_Save_OnClick(); });
  connect(Button_Clear, &QPushButton::clicked, this, [this] { Button_Clear_OnClick(); });

  flush_.setSingleShot(true);
  flush_.setInterval(kHistoryRefreshMs);
  connect(&flush_, &QTimer::timeout, this, [this] { FlushLines(); });
  tick_.setInterval(kTickMs);
  connect(&tick_, &QTimer::timeout, this, [this] {
    clock_->update();
    RefreshDevices();
  });

  pending_.assign(control_.History().begin(), control_.History().end());
  FlushLines();
  control_.SetHistoryListener([this](const std::u16string& line) { OnLine(line); }, [this] { OnClear(); });
}

TUSB_HID_ControlWindow::~TUSB_HID_ControlWindow() { control_.SetHistoryListener(nullptr, nullptr); }

void TUSB_HID_ControlWindow::OnLine(const std::u16string& line) {
  pending_.push_back(line);
  if (pending_.size() > TUSB_HID_Control::kMaxHistoryLines) pending_.pop_front();
  if (!flush_.isActive()) flush_.start();
}

void TUSB_HID_ControlWindow::OnClear() {
  pending_.clear();
  flush_.stop();
  history_->Clear();
}

void TUSB_HID_ControlWindow::FlushLines() {
  // A new line may come with a changed device set (arrival, removal); the
  // list of devices is rebuilt only after the scan that logged it, so it is
  // looked at here, after the lines, rather than in the listener.
  RefreshDevices();
  if (pending_.empty()) return;

  std::deque<QString> lines;
  int widest = 0;
  for (const std::u16string& line : pending_) {
    lines.push_back(Q(line));
    widest = std::max(widest, LineWidth(Visible(lines.back())) + kExtentMargin);
  }
  pending_.clear();
  history_->Append(std::move(lines), widest);

  if (AutoScroll_CheckBox->isChecked()) {
    // The newest line becomes the current one, which scrolls it into view,
    // and nothing stays selected.
    const QModelIndex last = history_->index(history_->rowCount() - 1);
    HistoryListBox->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    HistoryListBox->clearSelection();
    HistoryListBox->scrollTo(last);
  }
}

int TUSB_HID_ControlWindow::LineWidth(const QString& shown) const {
  // In a fixed-pitch font a line of Latin-1 characters is as wide as its
  // characters' cells together; only a line with other scripts is measured,
  // which keeps a flood of report lines cheap.
  const bool latin1 = std::all_of(shown.begin(), shown.end(), [](QChar c) { return c.unicode() <= 0xFF; });
  if (latin1 && cellWidth_ > 0) return static_cast<int>(std::ceil(cellWidth_ * static_cast<double>(shown.size())));
  return QFontMetrics(HistoryListBox->font()).horizontalAdvance(shown);
}

void TUSB_HID_ControlWindow::RefreshDevices() {
  QStringList lines;
  for (const std::u16string& line : control_.DeviceLines()) lines << Q(line);
  QStringList shown;
  for (int i = 0; i < DevListBox->count(); ++i) shown << DevListBox->item(i)->text();
  if (lines == shown) return;  // untouched, so that a selection in it stays
  DevListBox->clear();
  DevListBox->addItems(lines);
}

void TUSB_HID_ControlWindow::Button_Clear_OnClick() { control_.ClearHistory(); }

void TUSB_HID_ControlWindow::Button_Save_OnClick() {
  platform::FileDialogRequest request;
  request.title = u"Save USB HID History";
  request.initialDir = QDir::toNativeSeparators(QDir::currentPath()).toStdU16String();
  request.filter = u"Tekst (*.txt)|*.txt";
  request.defaultExt = u"txt";
  request.confirmOverwrite = true;
  platform::Dialogs& dialogs = control_.GetDialogs();
  const auto name = dialogs.SaveFile(request);
  if (!name) return;

  if (const auto error = control_.SaveHistory(std::filesystem::path(*name)))
    dialogs.Message(platform::DialogKind::Error, platform::DialogButtons::Ok,
                    u"The history could not be saved to " + *name + u".\r\n\r\n" + FromUtf8(*error));
}

void TUSB_HID_ControlWindow::HistoryListBoxRightClick() {
  if (!HistoryListBox->currentIndex().isValid()) return;
  QModelIndexList rows = HistoryListBox->selectionModel()->selectedRows();
  // A current line with nothing selected (as AutoScroll leaves it) has
  // nothing to copy: the clipboard keeps what it holds and no "Copied" is
  // claimed.
  if (rows.isEmpty()) return;
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString text;
  for (const QModelIndex& row : rows) {
    text += row.data(kLineRole).toString();
    text += QStringLiteral("\r\n");
  }
  QGuiApplication::clipboard()->setText(text);
  control_.GetDialogs().Notice(u"Copied :)");
}

bool TUSB_HID_ControlWindow::eventFilter(QObject* watched, QEvent* event) {
  // The right button copies; it must not also change the selection, as the
  // list would do with it by itself.
  if (watched == HistoryListBox->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    HistoryListBoxRightClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TUSB_HID_ControlWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  RefreshDevices();
  // The clocks and the device list follow only while they can be seen.
  tick_.start();
}

void TUSB_HID_ControlWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  tick_.stop();
}

void TUSB_HID_ControlWindow::closeEvent(QCloseEvent* event) {
  hide();
  event->ignore();
}

}  // namespace kelvane
