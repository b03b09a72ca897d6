/*
 * Builds the Station page's widgets at fixed pixel places, stretches them sideways in FormResize,
 * and shows three models: the station model through ModelChanged, the diagnostics model, to which
 * the page itself is handed as view, and the update model through a small UpdateView that calls
 * ShowUpdate. Button clicks go straight to the matching model; the diagnostics label's hover and
 * click arrive through eventFilter. The destructor takes both views back from their models before
 * the page goes. The diagnostics viewer exists only when KELVANE_DIAGNOSTICS_VIEWER is defined;
 * otherwise its button is hidden and ShowViewer does nothing.
 */
#include "pages/station/formstation.h"
#include "platform/qt/qttext.h"

#include <QDesktopServices>
#include <QEvent>
#include <QScrollBar>
#include <QUrl>

#include "core/conversie.h"
#include "ui/colours.h"
#ifdef KELVANE_DIAGNOSTICS_VIEWER
#include "pages/diagnostics/formdiagnosticsviewer.h"
#endif

namespace kelvane {
namespace {

// Layout of the page, pixels.
constexpr int kValueX = 149;
constexpr int kEditRightMargin = 137;  // the edits end this far from the page's right edge
constexpr int kPanelX = 20;
constexpr int kPanelHeight = 68;
// Panel tops: each panel is kPanelHeight high, so they span 122..190, 198..266 and 274..342, and
// each separator sits two pixels above the firmware or diagnostics panel.
constexpr int kChargePointY = 122, kFirmwareY = 198, kDiagnosticY = 274;
constexpr int kSeparator1Y = 196, kSeparator2Y = 272;
constexpr int kSpacerBelowDiagnostic = 74;
// FormResize never narrows the box below kMinWidth - 18, which gives panels the 698 pixels they
// are built with.
constexpr int kMinWidth = 736, kMinHeight = 218;
// Applied by LimitTyping, not as the edits' maximum length, so only typing is held to these.
constexpr int kModelMaxTyped = 20, kIdentityMaxTyped = 64;



// The font is set before adjustSize so the label's size fits the text in Tahoma 8, bold for the
// values.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, bool bold = false) {
  auto* l = new QLabel(text, parent);
  QFont f(QStringLiteral("Tahoma"), 8);
  f.setBold(bold);
  l->setFont(f);
  l->move(x, y);
  l->adjustSize();
  return l;
}

// Limits what the user types, as an edit's maximum length does, without
// cutting a longer text that is set by the program (from a file or the
// station); such a text is refused when it is programmed.
void LimitTyping(QLineEdit* edit, int max) {
  // textEdited is emitted only for user edits, not for setText, so a longer text set by the
  // program stays whole, and the setText below does not call this again.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, max](const QString& text) {
    if (text.size() > max) {
      const int cursor = edit->cursorPosition();
      edit->setText(text.left(max));
      // Example: max 20, a paste leaves 25 characters with the cursor at 25; the text becomes its
      // first 20 and the cursor goes to 20.
      edit->setCursorPosition(std::min(cursor, max));
    }
  });
}

// Shows the update model on the firmware panel and in the update dialog.
class UpdateView : public PageView {
 public:
  // Passes the update model's change notices on to the given callback, here ShowUpdate.
  explicit UpdateView(std::function<void()> show) : show_(std::move(show)) {}
  void ModelChanged() override { show_(); }

 private:
  std::function<void()> show_;
};

}  // namespace

TFormStation::TFormStation(PageHost& host, station::StationModel& model, diagnostics::DiagnosticsModel* diagnostics,
                           update::UpdateModel* update, QWidget* parent)
    : TPage(host, QStringLiteral("Station"), parent, &model),
      model_(model),
      diagnostics_(diagnostics),
      update_(update) {
  QWidget* box = Box();
  // Each caption's y is shared with its value label or edit in the same row.
  const std::pair<const char*, int> captions[] = {
      {"Serial Number:", 12}, {"Version Number:", 36}, {"Identity:", 60}};
  QLabel* serialCaption = MakeLabel(box, QString::fromLatin1(captions[0].first), 24, captions[0].second);
  QLabel* versionCaption = MakeLabel(box, QString::fromLatin1(captions[1].first), 24, captions[1].second);
  QLabel* identityCaption = MakeLabel(box, QString::fromLatin1(captions[2].first), 24, captions[2].second);
  QLabel* modelCaption = MakeLabel(box, QStringLiteral("Model:"), 25, 84);
  Stn_SerialValue_Label = MakeLabel(box, QString(), kValueX, 12, true);
  Stn_VersionValue_Label = MakeLabel(box, QString(), kValueX, 36, true);

  // The edits sit three pixels above their captions so the text lines up.
  Stn_Identity_Edit = new QLineEdit(box);
  Stn_Identity_Edit->setGeometry(kValueX, 57, 440, 21);
  Stn_Model_Edit = new QLineEdit(box);
  Stn_Model_Edit->setGeometry(kValueX, 81, 440, 21);
  LimitTyping(Stn_Identity_Edit, kIdentityMaxTyped);
  LimitTyping(Stn_Model_Edit, kModelMaxTyped);
  // Display only: the values come from the station or from files.  Their
  // text stays dark enough to read on the station colour.
  for (QLineEdit* e : {Stn_Identity_Edit, Stn_Model_Edit}) {
    // Disabled controls draw with the Disabled palette group, so only that group's Text colour is
    // changed.
    e->setEnabled(false);
    QPalette p = e->palette();
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(40, 40, 40));
    e->setPalette(p);
  }
  // textChanged also fires for setText, so a text set by the program reaches the model too;
  // ModelChanged blocks these signals when it writes back the model's own text.
  connect(Stn_Identity_Edit, &QLineEdit::textChanged, this,
          [this](const QString& t) { model_.SetText(station::StationModel::kIdentityField, U(t)); });
  connect(Stn_Model_Edit, &QLineEdit::textChanged, this,
          [this](const QString& t) { model_.SetText(station::StationModel::kModelField, U(t)); });

  const QString serialHint = QStringLiteral("Serial number of the ChargePoint");
  const QString versionHint = QStringLiteral("Version of the ChargePoint");
  const QString identityHint = QStringLiteral("Identification of the Kelvane");
  const QString modelHint = QStringLiteral("Model of the Kelvane");
  serialCaption->setToolTip(serialHint);
  Stn_SerialValue_Label->setToolTip(serialHint);
  versionCaption->setToolTip(versionHint);
  Stn_VersionValue_Label->setToolTip(versionHint);
  identityCaption->setToolTip(identityHint);
  Stn_Identity_Edit->setToolTip(identityHint);
  modelCaption->setToolTip(modelHint);
  Stn_Model_Edit->setToolTip(modelHint);

  // The chargepoint panel: restart.
  panelChargePoint_ = MakePanel(kChargePointY);
  Stn_restart_button = new QPushButton(QStringLiteral("Restart"), panelChargePoint_);
  Stn_restart_button->setGeometry(0, 8, 100, 25);
  Stn_Info_Label = MakeLabel(panelChargePoint_, QString(), 140, 12);
  // Shown only when an action writes to it; SetInfoLabel below makes it the page's action label.
  Stn_Info_Label->hide();
  Stn_ProgressBar = MakeProgressBar(panelChargePoint_);
  Stn_ProgressBar->setGeometry(0, 42, 688, 17);
  connect(Stn_restart_button, &QPushButton::clicked, this, [this] { Stn_restart_buttonClick(); });

  // The firmware update panel.
  panelFirmware_ = MakePanel(kFirmwareY);
  Stn_Firmware_Button = new QPushButton(QStringLiteral("Upload Firmware"), panelFirmware_);
  // At least 100 wide, wider if the caption needs it.
  Stn_Firmware_Button->setGeometry(0, 8, std::max(100, Stn_Firmware_Button->sizeHint().width()), 25);
  Stn_Fw_label = MakeLabel(panelFirmware_, QString(), 140, 12, true);
  Stn_Fw_label->hide();
  Stn_Fw_ProgressBar = MakeProgressBar(panelFirmware_);
  Stn_Fw_ProgressBar->setGeometry(0, 42, 688, 17);
  // The update model drives the Qt bar through this wrapper.
  fwBar_ = std::make_unique<platform::QtProgressBar>(Stn_Fw_ProgressBar);
  connect(Stn_Firmware_Button, &QPushButton::clicked, this, [this] { Stn_Firmware_Button_OnClick(); });
  // Without an update model the button does nothing and no view is attached.
  if (update_ != nullptr) {
    updateView_ = std::make_unique<UpdateView>([this] { ShowUpdate(); });
    update_->SetView(updateView_.get());
  }

  // The diagnostics panel.
  panelDiagnostic_ = MakePanel(kDiagnosticY);
  Stn_Diagnostics_Button = new QPushButton(QStringLiteral("Get Diagnostic"), panelDiagnostic_);
  Stn_Diagnostics_Button->setGeometry(0, 8, std::max(100, Stn_Diagnostics_Button->sizeHint().width()), 25);
  // Same place as Get Diagnostic, over it; ShowDiagnostics shows it only while the model says so.
  Stn_cancelDiagnostics_Button = new QPushButton(QStringLiteral("Cancel"), panelDiagnostic_);
  Stn_cancelDiagnostics_Button->setGeometry(0, 8, 100, 25);
  Stn_cancelDiagnostics_Button->hide();
  Stn_Diag_Label = MakeLabel(panelDiagnostic_, QStringLiteral("no diagnostics saved..."), 140, 12);
  Stn_Diag_ProgressBar = MakeProgressBar(panelDiagnostic_);
  Stn_Diag_ProgressBar->setGeometry(0, 42, 688, 17);
  diagBar_ = std::make_unique<platform::QtProgressBar>(Stn_Diag_ProgressBar);
  // Shows an earlier export in the viewer.
  Stn_DiagOpen_Button = new QPushButton(QStringLiteral("Open..."), panelDiagnostic_);
  // Placed 10 pixels right of Get Diagnostic, whose width is already set above.
  Stn_DiagOpen_Button->setGeometry(Stn_Diagnostics_Button->width() + 10, 8, 80, 25);
  Stn_DiagOpen_Button->setToolTip(QStringLiteral("Show an exported diagnostics file"));
#ifndef KELVANE_DIAGNOSTICS_VIEWER
  Stn_DiagOpen_Button->hide();
#endif
  // Hover and click on the label are caught in eventFilter, as a plain QLabel has no click signal.
  Stn_Diag_Label->installEventFilter(this);
  OpenDocument = [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
  connect(Stn_Diagnostics_Button, &QPushButton::clicked, this, [this] { Stn_Diagnostics_Button_OnClick(); });
  connect(Stn_cancelDiagnostics_Button, &QPushButton::clicked, this, [this] { Stn_cancel_ButtonClick(); });
  connect(Stn_DiagOpen_Button, &QPushButton::clicked, this, [this] { Stn_DiagOpen_ButtonClick(); });
  // The page itself is the diagnostics model's view, so its changes reach ModelChanged, which
  // starts with ShowDiagnostics.
  if (diagnostics_ != nullptr) diagnostics_->SetView(this);

  for (QFrame** line : {&separator1_, &separator2_}) {
    *line = new QFrame(box);
    (*line)->setFrameShape(QFrame::HLine);
    (*line)->setFrameShadow(QFrame::Sunken);
  }
  separator1_->setGeometry(kPanelX, kSeparator1Y, 698, 2);
  separator2_->setGeometry(kPanelX, kSeparator2Y, 698, 2);
  spacer_ = new QWidget(box);
  // A one-pixel widget at 348, below the diagnostics panel, marking the bottom of the box.
  spacer_->setGeometry(kPanelX, kDiagnosticY + kSpacerBelowDiagnostic, 698, 1);

  // The chargepoint panel's label and bar become the page's action label and bar.
  SetInfoLabel(Stn_Info_Label);
  SetProgressBar(Stn_ProgressBar);
  setMinimumSize(kMinWidth, kMinHeight);
  // 726 wide, 349 high: the spacer's bottom plus one.
  box->resize(726, kDiagnosticY + kSpacerBelowDiagnostic + 1);
}

// The models outlive the page, so they must drop their pointers to its views first.
TFormStation::~TFormStation() {
  if (diagnostics_ != nullptr) diagnostics_->SetView(nullptr);
  if (update_ != nullptr) update_->SetView(nullptr);
  // The QPointer is null when no update is open, and deleting null does nothing.
  delete updateDialog_;
}

QFrame* TFormStation::MakePanel(int y) {
  auto* panel = new QFrame(Box());
  panel->setGeometry(kPanelX, y, 698, kPanelHeight);
  // Registered with the page's action lock, which holds the panel's buttons during actions.
  AddLockContainer(panel);
  return panel;
}

// Keeps the page's heights and stretches widths with the viewport. Example: viewport 900 gives w
// 880, box 900, panels 880, bars 860 and edits 900 - 149 - 137 = 614; a viewport narrower than 718
// is taken as 718.
void TFormStation::FormResize() {
  QScrollArea* scroll = ScrollBox();
  int w = scroll->viewport()->width() - 20;
  if (w < kMinWidth - 20 - 18) w = kMinWidth - 20 - 18;
  Box()->resize(w + 20, kDiagnosticY + kSpacerBelowDiagnostic + 1);
  for (QWidget* p : {static_cast<QWidget*>(panelChargePoint_), static_cast<QWidget*>(panelFirmware_),
                     static_cast<QWidget*>(panelDiagnostic_), static_cast<QWidget*>(separator1_),
                     static_cast<QWidget*>(separator2_), spacer_})
    p->resize(w, p->height());
  for (QProgressBar* b : {Stn_ProgressBar, Stn_Fw_ProgressBar, Stn_Diag_ProgressBar}) b->resize(w - 20, b->height());
  // Widths changed, so the result labels are placed at the right edge again.
  for (QLabel* l : {Stn_Fw_label, Stn_Diag_Label}) PlaceResultLabel(l);
  const int editWidth = std::max(100, w + 20 - kValueX - kEditRightMargin);
  Stn_Identity_Edit->resize(editWidth, Stn_Identity_Edit->height());
  Stn_Model_Edit->resize(editWidth, Stn_Model_Edit->height());
}

// ---------------------------------------------------------------------------
// Showing the model

void TFormStation::ModelChanged() {
  ShowDiagnostics();
  const station::StationModel::View& v = model_.Shown();
  Stn_SerialValue_Label->setText(Q(v.serial));
  Stn_VersionValue_Label->setText(Q(v.version));
  Stn_SerialValue_Label->adjustSize();
  Stn_VersionValue_Label->adjustSize();
  // In the order of the model's Field values, so f indexes both.
  QLineEdit* edits[station::StationModel::kFieldCount] = {Stn_Identity_Edit, Stn_Model_Edit};
  for (int f = 0; f < station::StationModel::kFieldCount; ++f) {
    QLineEdit* e = edits[f];
    const auto field = static_cast<station::StationModel::Field>(f);
    // Written only when different, so the cursor stays where the user left it.
    if (U(e->text()) != v.text[f]) {
      const QSignalBlocker quiet(e);  // the model holds the text already
      e->setText(Q(v.text[f]));
    }
    // Invalid wins over from-station, which wins over the normal colour.
    if (v.invalid[f]) SetControlColour(e, colours::kInvalid);
    else if (model_.FromStation(field)) SetControlColour(e, colours::kFromStation);
    else SetNormalColour(e);
  }
}

// Right-aligns the label 20 pixels from its panel's right edge; with a 698-wide panel and a
// 200-wide label it goes to x 478.
void TFormStation::PlaceResultLabel(QLabel* l) {
  l->adjustSize();
  l->move(l->parentWidget()->width() - 20 - l->width(), l->y());
}

void TFormStation::Stn_restart_buttonClick() {
  // Acts only while the button's caption is "Restart".
  if (Stn_restart_button->text() != QStringLiteral("Restart")) return;
  model_.Restart(ActionLabel(), ActionBar());
}

// ---------------------------------------------------------------------------
// The firmware panel

void TFormStation::Stn_Firmware_Button_OnClick() {
  if (update_ != nullptr) update_->UploadFirmware(fwBar_.get());
}

void TFormStation::ShowUpdate() {
  const update::UpdateModel::StationResult& r = update_->Result();
  Stn_Fw_label->setText(Q(r.label));
  PlaceResultLabel(Stn_Fw_label);
  Stn_Fw_label->setVisible(r.shown);
  // The dialog lives for one update: created when it begins, freed after.
  const update::UpdateModel::Dialog& d = update_->Shown();
  // The dialog is made when the model first reports it open, as a child of the main window.
  if (d.open && updateDialog_ == nullptr) updateDialog_ = new update::TForm_UpdCS(*update_, Host().Window());
  if (updateDialog_ == nullptr) return;
  if (d.open) {
    updateDialog_->ShowModel();
  } else {
    // Closed in the model: the dialog is freed and the pointer cleared, so the next update makes a
    // new one.
    delete updateDialog_;
    updateDialog_ = nullptr;
  }
}

// ---------------------------------------------------------------------------
// The diagnostics panel

void TFormStation::ShowDiagnostics() {
  if (diagnostics_ == nullptr) return;
  const diagnostics::DiagnosticsModel::View& v = diagnostics_->Shown();
  QFont f = Stn_Diag_Label->font();
  // Bold is cleared because hovering sets it.
  f.setUnderline(v.underlined);
  f.setBold(false);
  Stn_Diag_Label->setFont(f);
  Stn_Diag_Label->setText(Q(v.label));
  PlaceResultLabel(Stn_Diag_Label);
  Stn_cancelDiagnostics_Button->setVisible(v.cancelShown);
  // Usable while the action lock holds every other button.
  if (v.cancelShown) Stn_cancelDiagnostics_Button->setEnabled(true);
}

void TFormStation::Stn_Diagnostics_Button_OnClick() {
  if (diagnostics_ == nullptr) return;
  diagnostics_->GetDiagnostic(diagBar_.get());
  // Checked when GetDiagnostic returns: a saved export is shown in the viewer.
  if (!diagnostics_->SavedFile().empty()) ShowViewer(diagnostics_->SavedFile());
}

void TFormStation::Stn_cancel_ButtonClick() {
  if (diagnostics_ != nullptr) diagnostics_->Cancel();
}

void TFormStation::Stn_Diag_Label_OnClick() {
  // When the label opens a file, its text is that file's path.
  if (diagnostics_ != nullptr && diagnostics_->LabelOpensFile() && OpenDocument) OpenDocument(Stn_Diag_Label->text());
}

void TFormStation::Stn_Diag_Label_OnMouseEnter() {
  if (diagnostics_ == nullptr || !diagnostics_->LabelOpensFile()) return;
  QPalette p = Stn_Diag_Label->palette();
  p.setColor(QPalette::WindowText, colours::Colour(colours::kLinkHover));
  Stn_Diag_Label->setPalette(p);
  // Bold widens the text, so the label is placed again to stay right-aligned.
  QFont f = Stn_Diag_Label->font();
  f.setBold(true);
  f.setUnderline(true);
  Stn_Diag_Label->setFont(f);
  PlaceResultLabel(Stn_Diag_Label);
}

void TFormStation::Stn_Diag_Label_OnMouseLeave() {
  // An empty QPalette drops the hover colour; underline stays while the label opens a file.
  Stn_Diag_Label->setPalette(QPalette());
  QFont f = Stn_Diag_Label->font();
  f.setBold(false);
  if (diagnostics_ != nullptr && diagnostics_->LabelOpensFile()) f.setUnderline(true);
  Stn_Diag_Label->setFont(f);
  PlaceResultLabel(Stn_Diag_Label);
}

void TFormStation::Stn_DiagOpen_ButtonClick() {
#ifdef KELVANE_DIAGNOSTICS_VIEWER
  // An empty file shows the viewer without loading anything, then its own open dialog chooses the
  // export.
  ShowViewer({});
  if (auto* viewer = static_cast<diagnostics::TDiagnosticsViewer*>(viewer_.data())) viewer->OpenClick();
#endif
}

void TFormStation::ShowViewer(const std::u16string& file) {
#ifdef KELVANE_DIAGNOSTICS_VIEWER
  // Made once and reused; the QPointer turns null if the window is destroyed, and the next call
  // makes a new one.
  if (viewer_ == nullptr) viewer_ = new diagnostics::TDiagnosticsViewer(Host(), Host().Window());
  auto* viewer = static_cast<diagnostics::TDiagnosticsViewer*>(viewer_.data());
  if (!file.empty()) viewer->LoadFile(file);
  viewer->show();
  viewer->raise();
#else
  (void)file;
#endif
}

bool TFormStation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Stn_Diag_Label) {
    switch (event->type()) {
      case QEvent::Enter: Stn_Diag_Label_OnMouseEnter(); break;
      case QEvent::Leave: Stn_Diag_Label_OnMouseLeave(); break;
      case QEvent::MouseButtonRelease: Stn_Diag_Label_OnClick(); break;
      default: break;
    }
    // false lets the label still handle the event itself.
    return false;
  }
  return TPage::eventFilter(watched, event);
}

void TFormStation::ResetResults() {
  TPage::ResetResults();
  if (update_ != nullptr) update_->ClearResult();
  Stn_Fw_label->hide();
  // The chargepoint bar is not reset here.
  for (QProgressBar* b : {Stn_Fw_ProgressBar, Stn_Diag_ProgressBar}) b->setValue(0);
}

namespace station {

void RegisterPage(PageRegistry& registry) {
  registry.Add([](PageHost& host, QWidget* parent) {
    // The station model must be registered, as it is dereferenced; the diagnostics and update
    // models may be missing, which the page allows.
    return new TFormStation(host, *host.FindModel<StationModel>(), host.FindModel<diagnostics::DiagnosticsModel>(),
                            host.FindModel<update::UpdateModel>(), parent);
  });
}

}  // namespace station

}  // namespace kelvane
