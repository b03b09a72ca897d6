/*
 * Builds and refreshes the update dialog's widgets from the update model's Dialog. The constructor
 * creates every label, both buttons and the bar once, centres the window and records its centred
 * top. ShowModel then copies texts, enabled and shown states, the message colour and the bar from
 * the model, and Place moves whatever follows the dialog's height. Button clicks go straight to
 * the model.
 */
#include "pages/update/formupdate.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/qt/qttext.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

namespace kelvane::update {
namespace {

// The width between the left margin and the same margin on the right.
constexpr int kTextWidth = kDialogWidth - 2 * kCaptionX;
constexpr int kMessageHeight = 64;
constexpr int kButtonWidth = 80, kButtonHeight = 25;
constexpr int kBarHeight = 17;
constexpr int kFontPoints = 10;
// SetFittedText shrinks a label's font no further than this.
constexpr double kSmallestPoints = 7;

// Tahoma where the system has it; elsewhere a narrow sans font of the same
// size, so that the lines keep their widths.
QFont DialogFont() {
  QFont f;
  f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                 QStringLiteral("DejaVu Sans Condensed")});
  f.setPointSize(kFontPoints);
  f.setBold(true);
  return f;
}

// A text wider than its label, in a wider font than the dialog was drawn
// for, gets a smaller size rather than losing its end.
void SetFittedText(QLabel* l, const QString& text) {
  // An unchanged text keeps its font. A new text starts again from full size, so a shorter text
  // can grow back.
  if (l->text() == text) return;
  l->setText(text);
  QFont f = DialogFont();
  // The font shrinks in steps of half a point: from 10 points it takes at most six steps, down to
  // 7.
  while (QFontMetrics(f).horizontalAdvance(text) > l->width() && f.pointSizeF() > kSmallestPoints)
    f.setPointSizeF(f.pointSizeF() - 0.5);
  l->setFont(f);
}

QLabel* MakeLabel(QWidget* parent, int x, int y, int width, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = new QLabel(parent);
  l->setFont(DialogFont());
  l->setGeometry(x, y, width, kLineHeight);
  l->setAlignment(align);
  return l;
}

QString Lines(std::u16string_view text) {
  QString s = Q(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

// Row 0 sits one step below the file line at kFirstRowY; row 2 is at kFirstRowY + 3 * kRowStep.
int RowY(int row) { return kFirstRowY + (row + 1) * kRowStep; }

}  // namespace

TForm_UpdCS::TForm_UpdCS(UpdateModel& model, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), model_(model) {
  setWindowTitle(Q(kDialogCaption));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);

  Label_ReadFile = MakeLabel(this, kCaptionX, kFirstRowY, kTextWidth);
  for (int r = 0; r < UpdateModel::kRowCount; ++r) {
    // The label gets its width before its text, because SetFittedText measures the text against
    // that width.
    Captions[static_cast<std::size_t>(r)] = MakeLabel(this, kCaptionX, RowY(r), kStatusX - kCaptionX);
    SetFittedText(Captions[static_cast<std::size_t>(r)], Q(UpdateModel::kRowCaptions[static_cast<std::size_t>(r)]));
    Statuses[static_cast<std::size_t>(r)] =
        MakeLabel(this, kStatusX, RowY(r), kStatusWidth, Qt::AlignRight | Qt::AlignVCenter);
  }
  for (std::size_t u = 0; u < upd_Labels.size(); ++u) {
    // Every box line starts hidden at the first box line's place; ShowModel moves it and shows it.
    upd_Labels[u] = MakeLabel(this, kBoxNameX, kFirstBoxLineY, kBoxNameWidth);
    upd_LabelStatus[u] = MakeLabel(this, kStatusX, kFirstBoxLineY, kStatusWidth, Qt::AlignRight | Qt::AlignVCenter);
    upd_Labels[u]->hide();
    upd_LabelStatus[u]->hide();
  }
  Label_Message = new QLabel(this);
  Label_Message->setFont(DialogFont());
  Label_Message->setAlignment(Qt::AlignCenter);
  Label_Message->setWordWrap(true);
  Label_Message->hide();
  Button_Close = new QPushButton(Q(kCloseCaption), this);
  Button_cancel = new QPushButton(Q(kCancelCaption), this);
  Button_Close->hide();
  ProgressBar = MakeProgressBar(this);
  connect(Button_Close, &QPushButton::clicked, this, [this] { Button_Close_OnClick(); });
  connect(Button_cancel, &QPushButton::clicked, this, [this] { Button_cancelClick(); });

  // Centred on the desktop; taller later, it moves up by half of what it grows.
  setFixedSize(kDialogWidth, kDialogHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QPoint centre = screen->availableGeometry().center();
    // Kept so that Place can move the grown window up from this top; with no primary screen it
    // stays 0.
    centredY_ = centre.y() - kDialogHeight / 2;
    move(centre.x() - kDialogWidth / 2, centredY_);
  }
  // The window shows the model's state from the start.
  ShowModel();
}

void TForm_UpdCS::ShowModel() {
  const UpdateModel::Dialog& d = model_.Shown();
  SetFittedText(Label_ReadFile, Q(d.readFile));
  Label_ReadFile->setEnabled(d.readFileEnabled);
  for (std::size_t r = 0; r < Captions.size(); ++r) {
    const UpdateModel::RowView& row = d.rows[r];
    Captions[r]->setEnabled(row.enabled);
    Captions[r]->setVisible(row.captionShown);
    Statuses[r]->setText(Q(row.status));
    Statuses[r]->setEnabled(row.enabled);
    Statuses[r]->setVisible(row.statusShown);
  }
  for (std::size_t u = 0; u < upd_Labels.size(); ++u) {
    const UpdateModel::BoxLine& line = d.boxes[u];
    SetFittedText(upd_Labels[u], Q(line.name));
    upd_LabelStatus[u]->setText(Q(line.status));
    upd_Labels[u]->move(kBoxNameX, line.y);
    upd_LabelStatus[u]->move(kStatusX, line.y);
    upd_Labels[u]->setVisible(line.shown);
    upd_LabelStatus[u]->setVisible(line.shown);
  }
  Label_Message->setText(Lines(d.message));
  QPalette p = Label_Message->palette();
  // When not red, the text takes the colour of a fresh default palette.
  p.setColor(QPalette::WindowText, d.messageRed ? QColor(Qt::red) : QPalette().color(QPalette::WindowText));
  Label_Message->setPalette(p);
  Label_Message->setVisible(d.messageShown);
  Button_Close->setVisible(d.closeShown);
  Button_cancel->setVisible(d.cancelShown);
  // The maximum is never negative, and the position is clamped into the range just set.
  ProgressBar->setMaximum(std::max(d.barMax, 0));
  ProgressBar->setValue(std::clamp(d.barPosition, 0, ProgressBar->maximum()));
  // Places are set before show, so the window appears in its final layout.
  Place();
  // The window is shown or hidden only on a change, so repeated calls don't raise it again.
  if (d.visible && !isVisible()) {
    show();
    raise();
  } else if (!d.visible && isVisible()) {
    hide();
  }
}

// The places that follow the dialog's height.
void TForm_UpdCS::Place() {
  const UpdateModel::Dialog& d = model_.Shown();
  const int cp = UpdateModel::kProgramCP;
  // Only the ChargePoint row moves; the other rows keep the places given in the constructor.
  Captions[cp]->move(kCaptionX, d.ProgramCPY());
  Statuses[cp]->move(kStatusX, d.ProgramCPY());
  Label_Message->setGeometry(kCaptionX, d.MessageY(), kTextWidth, kMessageHeight);
  const int buttonX = (kDialogWidth - kButtonWidth) / 2;
  Button_Close->setGeometry(buttonX, d.ButtonY(), kButtonWidth, kButtonHeight);
  // Close and Cancel share one place; the model's closeShown and cancelShown decide which of them
  // can be seen.
  Button_cancel->setGeometry(buttonX, d.ButtonY(), kButtonWidth, kButtonHeight);
  ProgressBar->setGeometry(kCaptionX, d.BarY(), kTextWidth, kBarHeight);
  // The window is resized only when the height changed, so a window moved by hand is not moved
  // back on every refresh.
  if (d.height != shownHeight_) {
    shownHeight_ = d.height;
    setFixedSize(kDialogWidth, d.height);
    // The top moves up from the centred top by raisedBy: a raisedBy of 20 puts it 20 pixels
    // higher.
    move(x(), centredY_ - d.raisedBy);
  }
}

}  // namespace kelvane::update

namespace kelvane::update {

// The update has no tab of its own: the Station page's firmware panel runs
// it and owns its dialog (pages/station/formstation.*).
void RegisterPage(PageRegistry&) {}

}  // namespace kelvane::update
