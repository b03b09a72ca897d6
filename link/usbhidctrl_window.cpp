/*
 * Shows a TUSB_HID_Control to the user: the constructor builds the widgets, copies the history
 * already kept, then registers as the control's history listener, so each new line is appended and
 * a clear empties the list. A one-second timer redraws both clocks and compares the device list
 * with the control's. The destructor removes the listener again. An event filter on the history's
 * viewport turns a right press into a copy of the selected raw lines, and closing only hides the
 * window.
 */
#include "link/usbhidctrl_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTime>
#include <QVBoxLayout>
#include <cmath>

#include "link/usbhidctrl.h"

namespace kelvane {
namespace {

// The length is passed explicitly, so the view needs no terminating NUL.
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// The frames' control characters spelled out, so that the lines stay
// readable whatever the font holds.
QString Visible(const std::u16string& line) {
  // STX and ETX are named, and any other code below 0x20 becomes two hex digits, e.g. 0x0d gives
  // "<0d>". Codes from 0x20 up pass unchanged.
  QString out;
  for (const char16_t c : line) {
    if (c == 0x02) out += QStringLiteral("<STX>");
    else if (c == 0x03) out += QStringLiteral("<ETX>");
    else if (c < 0x20) out += QStringLiteral("<%1>").arg(static_cast<int>(c), 2, 16, QLatin1Char('0'));
    else out += QChar(c);
  }
  return out;
}

// An analogue clock face showing the current time.
class AnalogueClock : public QWidget {
 public:
  explicit AnalogueClock(QWidget* parent) : QWidget(parent) { setFixedSize(60, 60); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    // Keeps 2 px free for the rim's pen; the fixed 60x60 size gives r = 28.
    const double r = std::min(width(), height()) / 2.0 - 2;
    p.setPen(QPen(Qt::darkGray, 1.5));
    p.drawEllipse(QPointF(0, 0), r, r);
    const QTime t = QTime::currentTime();
    // turns is the fraction of a full circle clockwise from twelve. y is negated because Qt's y
    // axis points down, so 0.25 turns gives a = pi/2 and a hand pointing right.
    auto hand = [&](double turns, double length, double widthPx, const QColor& c) {
      const double a = turns * 2 * M_PI;
      p.setPen(QPen(c, widthPx, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(0, 0), QPointF(std::sin(a) * length, -std::cos(a) * length));
    };
    // The hour hand creeps with the minutes: at 2:30 it is at (2 + 0.5) / 12 turns, halfway
    // between 2 and 3.
    hand((t.hour() % 12 + t.minute() / 60.0) / 12.0, r * 0.5, 3, Qt::black);
    hand((t.minute() + t.second() / 60.0) / 60.0, r * 0.75, 2, Qt::black);
    hand(t.second() / 60.0, r * 0.85, 1, Qt::red);
  }
};

}  // namespace

TUSB_HID_ControlWindow::TUSB_HID_ControlWindow(TUSB_HID_Control& control, QWidget* parent)
    : QWidget(parent, Qt::Window), control_(control) {
  setWindowTitle(QStringLiteral("USB HID Control"));
  resize(934, 592);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  DevListBox = new QListWidget(this);
  DevListBox->setFixedHeight(90);
  DevListBox->setMinimumWidth(300);

  auto* clockPanel = new QWidget(this);
  clockPanel->setFixedSize(90, 90);
  auto* analogue = new AnalogueClock(clockPanel);
  auto* digital = new QLabel(clockPanel);
  digital->setAlignment(Qt::AlignCenter);
  auto* clockLayout = new QVBoxLayout(clockPanel);
  clockLayout->setContentsMargins(0, 0, 0, 0);
  clockLayout->setSpacing(2);
  clockLayout->addWidget(analogue, 0, Qt::AlignHCenter);
  clockLayout->addWidget(digital);

  Button_Save = new QPushButton(QStringLiteral("Save History"), this);
  Button_Clear = new QPushButton(QStringLiteral("Clear History"), this);
  AutoScroll_CheckBox = new QCheckBox(QStringLiteral("AutoScroll"), this);
  AutoScroll_CheckBox->setChecked(true);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(Button_Save);
  buttons->addWidget(Button_Clear);
  buttons->addWidget(AutoScroll_CheckBox);
  buttons->addStretch(1);

  auto* top = new QHBoxLayout;
  top->addWidget(DevListBox, 1);
  top->addWidget(clockPanel);
  top->addLayout(buttons);

  HistoryListBox = new QListWidget(this);
  QFont mono(QStringLiteral("Courier New"));
  mono.setStyleHint(QFont::Monospace);
  // Falls back to the system's fixed font when no fixed-pitch face matches the requested family,
  // so columns of hex still line up.
  if (!QFontInfo(mono).fixedPitch()) mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  HistoryListBox->setFont(mono);
  HistoryListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  HistoryListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Spares Qt measuring every item, which matters with up to kMaxHistoryLines lines.
  HistoryListBox->setUniformItemSizes(true);
  // Mouse presses on a list widget arrive at its viewport, not at the widget itself, so the filter
  // is installed there.
  HistoryListBox->viewport()->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(top);
  layout->addWidget(HistoryListBox, 1);

  connect(Button_Save, &QPushButton::clicked, this, [this] { Button_Save_OnClick(); });
  connect(Button_Clear, &QPushButton::clicked, this, [this] { Button_Clear_OnClick(); });

  // Copy first, then listen: lines logged before the window existed are shown once, and later ones
  // come through AppendLine.
  for (const auto& line : control_.History()) AppendLine(line);
  control_.SetHistoryListener([this](const std::u16string& line) { AppendLine(line); },
                              [this] { HistoryListBox->clear(); });

  // The device list and the clocks follow once a second.
  auto tick = [this, analogue, digital] {
    digital->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    analogue->update();
    RefreshDevices();
  };
  connect(&refresh_, &QTimer::timeout, this, tick);
  refresh_.start(1000);
  // Run once at once so the clock and device list are filled before the first timeout.
  tick();
}

// Without this the control would keep calling into a destroyed window.
TUSB_HID_ControlWindow::~TUSB_HID_ControlWindow() { control_.SetHistoryListener(nullptr, nullptr); }

void TUSB_HID_ControlWindow::RefreshDevices() {
  QStringList lines;
  for (const auto& l : control_.DeviceLines()) lines << Q(l);
  QStringList shown;
  for (int i = 0; i < DevListBox->count(); ++i) shown << DevListBox->item(i)->text();
  // Rebuilding only on a change keeps the user's selection and scroll position from being reset
  // every second.
  if (lines != shown) {
    DevListBox->clear();
    DevListBox->addItems(lines);
  }
}

void TUSB_HID_ControlWindow::AppendLine(const std::u16string& line) {
  // The same cap as the control's history, so both drop their oldest line together and the list
  // mirrors History().
  if (static_cast<std::size_t>(HistoryListBox->count()) >= TUSB_HID_Control::kMaxHistoryLines)
    delete HistoryListBox->takeItem(0);
  auto* item = new QListWidgetItem(Visible(line));
  // The unaltered line is kept beside the readable text; copying uses this raw form.
  item->setData(Qt::UserRole, Q(line));
  HistoryListBox->addItem(item);
  if (AutoScroll_CheckBox->isChecked()) {
    // Moves the current item to the newest line so the view follows, then clears the selection so
    // it is not left highlighted.
    HistoryListBox->setCurrentItem(item);
    HistoryListBox->scrollToItem(item);
    HistoryListBox->clearSelection();
  }
}

void TUSB_HID_ControlWindow::Button_Clear_OnClick() { control_.ClearHistory(); }

void TUSB_HID_ControlWindow::Button_Save_OnClick() {
  platform::FileDialogRequest request;
  request.title = u"Save USB HID History";
  request.initialDir = QDir::currentPath().toStdU16String();
  request.filter = u"Tekst (*.txt)|*.txt";
  request.defaultExt = u"txt";
  request.confirmOverwrite = true;
  const auto name = control_.GetDialogs().SaveFile(request);
  if (!name) return;
  // SaveHistory returns an error text on failure and nothing on success.
  if (const auto error = control_.SaveHistory(QString::fromStdU16String(*name).toStdString()))
    control_.GetDialogs().Message(platform::DialogKind::Error, platform::DialogButtons::Ok,
                                  u"The history could not be saved to " + *name + u".\r\n\r\n" +
                                      QString::fromStdString(*error).toStdU16String());
}

void TUSB_HID_ControlWindow::HistoryListBoxRightClick() {
  // Nothing is copied without a current item. Otherwise the selected lines go out in list order,
  // each ended by CR LF.
  if (HistoryListBox->currentItem() == nullptr) return;
  QString text;
  for (int i = 0; i < HistoryListBox->count(); ++i) {
    QListWidgetItem* item = HistoryListBox->item(i);
    if (item->isSelected()) text += item->data(Qt::UserRole).toString() + QStringLiteral("\r\n");
  }
  QGuiApplication::clipboard()->setText(text);
  control_.GetDialogs().Notice(u"Copied :)");
}

bool TUSB_HID_ControlWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == HistoryListBox->viewport() && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    HistoryListBoxRightClick();
    // Consuming the press keeps the right click from changing the selection that is being copied.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TUSB_HID_ControlWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the close keeps the window and its history alive, so showing it again resumes where
  // it was.
  hide();
  event->ignore();
}

}  // namespace kelvane
