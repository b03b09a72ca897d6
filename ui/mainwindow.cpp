#include "ui/mainwindow.h"
#include "platform/qt/qttext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/colours.h"
#include "ui/page.h"
#include "kelvane_version.h"
#include "link/communicatie.h"
#include "core/conversie.h"
#include "link/usbhidctrl.h"
#include "ui/usbhidctrl_window.h"
#include "platform/processes.h"
#include "pages/flow/stationactions.h"

namespace kelvane {
namespace {

// Window and strip sizes, pixels.
constexpr int kClientWidth = 854, kClientHeight = 684;
constexpr int kMinWidth = 768, kMinHeight = 512;
constexpr int kLogoHeight = 95;
constexpr int kHeaderHeight = 21;
constexpr int kFooterHeight = 90;
constexpr int kFooterButtonW = 88, kFooterButtonH = 40;
constexpr int kCaptionMargin = 6;  // between a footer caption and its button's edges
// The path label's right edge (design x), just left of Default
// Configuration, and how far left it may grow (past Program Kelvane).
constexpr int kPathRightEdge = 468;
constexpr int kPathLeftLimit = 200;


void Fill(QWidget* w, const QColor& c) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
}

// The logo strip: the maker's word mark, centred.
class LogoStrip : public QWidget {
 public:
  explicit LogoStrip(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kLogoHeight);
    Fill(this, Qt::white);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = colours::Colour(colours::kHeader);
    const int cx = width() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QPointF(cx - 150, 47), 26, 26);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(cx - 150, 47), 15, 15);
    p.setBrush(accent);
    p.drawRect(QRectF(cx - 152, 20, 4, 30));
    QFont f(QStringLiteral("Tahoma"), 26, QFont::Bold);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRect(cx - 110, 10, 300, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("AMPLIQ"));
    p.setFont(QFont(QStringLiteral("Tahoma"), 11));
    p.setPen(accent.darker(130));
    p.drawText(QRect(cx - 108, 56, 300, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Kelvane charging installations"));
  }
};

// A label that is bold under the mouse and opens the maker's web address.
class HomepageLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void enterEvent(QEnterEvent*) override { SetBold(true); }
  void leaveEvent(QEvent*) override { SetBold(false); }
  void mousePressEvent(QMouseEvent*) override {
    QDesktopServices::openUrl(QUrl(QStringLiteral("https://") + QString::fromLatin1(kHomepage)));
  }

 private:
  void SetBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    adjustSize();
  }
};

}  // namespace

TFormMain::TFormMain(platform::EventLoop& loop, platform::HidBackend& backend, platform::Dialogs& dialogs,
                     Options options, const ModelRegistry& models, const PageRegistry& pages, QWidget* parent)
    : QWidget(parent),
      loop_(loop),
      dialogs_(dialogs),
      options_(std::move(options)),
      settings_([] {
        std::error_code ec;
        return std::filesystem::current_path(ec);
      }(), options_.settingsFallbackDir) {
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kClientWidth, kClientHeight);
  Fill(this, Qt::white);

  // The link: the transport first, then the engine, which registers the
  // adapter with it.
  hid_ = std::make_unique<TUSB_HID_Control>(loop_, backend, dialogs_);
  link_ = std::make_unique<TComKelvane>(loop_, *hid_, dialogs_);
  std::error_code ec;
  directory = std::filesystem::current_path(ec);
  if (!settings_.FallbackNotice().empty()) hid_->AddToHistory(settings_.FallbackNotice());
  // A settings file that cannot be written loses only the folders last
  // used; the history says so, beside the notice of the fallback folder.
  settings_.OnWriteError([this](const std::u16string& text) { hid_->AddToHistory(text); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new LogoStrip(this));
  layout->addSpacing(9);
  layout->addWidget(MakeHeader());
  if (options_.simulated) {
    auto* banner = new QLabel(QStringLiteral("Simulated installation: nothing here reaches a real station."), this);
    banner->setObjectName(QStringLiteral("Main_Simulation_Banner"));
    banner->setAlignment(Qt::AlignCenter);
    banner->setFixedHeight(18);
    banner->setStyleSheet(QStringLiteral("background: #fff3c4; color: #5a4500; font: 8pt 'Tahoma';"));
    layout->addWidget(banner);
  }
  Main_PageControl = new QTabWidget(this);
  QFont tabFont(QStringLiteral("Tahoma"), 10, QFont::Bold);
  Main_PageControl->tabBar()->setFont(tabFont);
  auto* pageArea = new QHBoxLayout;
  pageArea->setContentsMargins(8, 6, 8, 6);
  pageArea->addWidget(Main_PageControl);
  layout->addLayout(pageArea, 1);
  layout->addWidget(MakeFooter());

  // The models first: the forms show them.
  models_ = models.Create(*this);
  for (const auto& m : models_) modelPtrs_.push_back(m.get());
  footer_ = FindModel<FooterActions>();
  if (auto* m = dynamic_cast<PageModel*>(footer_)) m->SetView(this);
  // The pages, docked as tabs in the registry's order; a page's tab index
  // is its place in Pages().
  for (const PageRegistry::Factory& make : pages.Factories()) {
    TPage* page = make(*this, Main_PageControl);
    Main_PageControl->addTab(page, page->Caption());
    pages_.push_back(page);
  }
  // A page shown again lays itself out for the width it now has.
  connect(Main_PageControl, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0 && index < static_cast<int>(pages_.size())) pages_[static_cast<std::size_t>(index)]->FormResize();
  });

  setWindowTitle(QString::fromLatin1(kWindowTitle) +
                 (options_.simulated ? QStringLiteral(" \u2014 simulated installation") : QString()));
  // The first scan of the devices runs when the event loop starts.
  hid_->StartMonitoring();
}

TFormMain::~TFormMain() {
  // The forms go before the models they show, and both before the link.
  QObject::disconnect(Main_PageControl, nullptr, this, nullptr);
  if (auto* m = dynamic_cast<PageModel*>(footer_)) m->SetView(nullptr);
  for (TPage* p : pages_) delete p;
  pages_.clear();
  models_.clear();
  link_.reset();
  hidWindow_.reset();
  hid_.reset();
}

QWidget* TFormMain::MakeHeader() {
  auto* header = new QWidget(this);
  header->setFixedHeight(kHeaderHeight);
  Fill(header, colours::Colour(colours::kHeader));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 0, 8, 0);
  Main_Homepage_Label = new HomepageLabel(QString::fromLatin1(kHomepage), header);
  Main_Version_Label = new QLabel(QStringLiteral("version ") + QString::fromLatin1(KELVANE_FILE_VERSION), header);
  for (QLabel* l : {Main_Homepage_Label, Main_Version_Label}) {
    l->setFont(QFont(QStringLiteral("Tahoma"), 8));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
  }
  Main_Homepage_Label->setCursor(Qt::PointingHandCursor);
  row->addWidget(Main_Homepage_Label);
  row->addStretch(1);
  row->addWidget(Main_Version_Label);
  return header;
}

QWidget* TFormMain::MakeFooter() {
  Main_Footer_Panel = new QWidget(this);
  Main_Footer_Panel->setFixedHeight(kFooterHeight);
  Fill(Main_Footer_Panel, colours::Colour(colours::kHeader));
  auto button = [this](const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), Main_Footer_Panel);
    b->resize(kFooterButtonW, kFooterButtonH);
    b->setFont(QFont(QStringLiteral("Tahoma"), 8));
    return b;
  };
  Main_ReadAll_Button = button("Read\nKelvane");
  Main_ProgramAll_Button = button("Program\nKelvane");
  Main_DefaultConfig_Button = button("Default\nConfiguration");
  Main_OpenConfig_button = button("Open\nConfiguration");
  Main_SaveConfig_button = button("Save\nConfiguration");
  Main_ShowComm_Button = button("Show\nCommunication");
  FitFooterCaptions();
  main_Info_Label = new QLabel(Main_Footer_Panel);
  main_Info_Label->setFont(QFont(QStringLiteral("Tahoma"), 8, QFont::Bold));
  main_Info_Label->hide();
  // The path reads right to left: its right edge stays put and a long path
  // grows leftwards, never over Default Configuration.
  Main_Path_Label = new QLabel(Main_Footer_Panel);
  Main_Path_Label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  Main_Path_Label->hide();
  // The main bar keeps the system's colours: the pages' bar colour would
  // vanish against the footer.
  Main_ProgressBar = new QProgressBar(Main_Footer_Panel);
  Main_ProgressBar->setTextVisible(false);
  Main_ProgressBar->setValue(0);
  mainLabel_ = std::make_unique<QtInfoLabel>(main_Info_Label);
  mainBar_ = std::make_unique<platform::QtProgressBar>(Main_ProgressBar);

  connect(Main_ReadAll_Button, &QPushButton::clicked, this, [this] { Main_ReadDefault_config(); });
  connect(Main_ProgramAll_Button, &QPushButton::clicked, this, [this] { Main_ProgramAll_Button_OnClick(); });
  connect(Main_DefaultConfig_Button, &QPushButton::clicked, this, [this] { Main_DefaultConfig_ButtonClick(); });
  connect(Main_OpenConfig_button, &QPushButton::clicked, this, [this] { Main_OpenConfig_buttonClick(); });
  connect(Main_SaveConfig_button, &QPushButton::clicked, this, [this] { Main_SaveConfig_buttonClick(); });
  connect(Main_ShowComm_Button, &QPushButton::clicked, this, [this] { Main_ShowComm_Button_OnClick(); });
  return Main_Footer_Panel;
}

// The captions keep a margin inside their buttons: where the system's font
// is wider than the tool's, the footer's buttons take a smaller size.
void TFormMain::FitFooterCaptions() {
  const QList<QPushButton*> buttons = Main_Footer_Panel->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
  QFont font = buttons.front()->font();
  auto widest = [&](const QFont& f) {
    const QFontMetrics metrics(f);
    int w = 0;
    for (QPushButton* b : buttons)
      for (const QString& line : b->text().split(QLatin1Char('\n'))) w = std::max(w, metrics.horizontalAdvance(line));
    return w;
  };
  while (widest(font) > kFooterButtonW - 2 * kCaptionMargin && font.pointSizeF() > 6) font.setPointSizeF(font.pointSizeF() - 0.5);
  for (QPushButton* b : buttons) b->setFont(font);
}

// Left-anchored controls keep their x; right-anchored ones keep their
// distance to the right edge of the 854-pixel design.
void TFormMain::LayoutFooter() {
  const int w = Main_Footer_Panel->width();
  auto right = [w](int designX) { return designX + (w - kClientWidth); };
  Main_ReadAll_Button->move(10, 10);
  Main_ProgramAll_Button->move(105, 10);
  Main_DefaultConfig_Button->move(right(476), 10);
  Main_OpenConfig_button->move(right(571), 10);
  Main_SaveConfig_button->move(right(666), 10);
  Main_ShowComm_Button->move(right(761), 10);
  // The state text sits right of the two left buttons, where it covers
  // neither of them.
  main_Info_Label->adjustSize();
  main_Info_Label->move(200, 10 + (kFooterButtonH - main_Info_Label->height()) / 2);
  const int pathRight = right(kPathRightEdge);
  const int pathLeft = std::max(kPathLeftLimit, pathRight - Main_Path_Label->sizeHint().width());
  Main_Path_Label->setGeometry(pathLeft, 10, pathRight - pathLeft, Main_Path_Label->sizeHint().height());
  Main_ProgressBar->setGeometry(10, 60, w - 20, 20);
}

void TFormMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutFooter();
  for (TPage* p : pages_) p->FormResize();
}

void TFormMain::closeEvent(QCloseEvent* event) {
  // Closing is always allowed.  A running action stops at once (a firmware
  // update through its kill switch).  Any other copy of the tool's old
  // executable still running would hold the adapter: it is ended.
  for (PageModel* m : modelPtrs_) m->ProgramClosing();
  platform::TerminateProcessesByName("kelvane.exe");
  if (hidWindow_) hidWindow_->hide();
  event->accept();
}

// ---------------------------------------------------------------------------
// The action lock

void TFormMain::StartAction() {
  for (TPage* p : pages_) p->StartAction();
  for (QPushButton* b : Main_Footer_Panel->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (b != Main_ShowComm_Button) b->setEnabled(false);
}

void TFormMain::StopAction() {
  for (TPage* p : pages_) p->StopAction();
  for (QPushButton* b : Main_Footer_Panel->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
    b->setEnabled(true);
}

void TFormMain::ResetAll() {
  main_Info_Label->hide();
  Main_ProgressBar->setValue(0);
  for (TPage* p : pages_) p->ResetResults();
  StartAction();
}

int TFormMain::PageIndex(const QString& caption) const {
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i]->Caption() == caption) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------
// Read and program the whole installation

void TFormMain::Main_ReadDefault_config() {
  if (footer_ != nullptr) footer_->ReadKelvane(mainLabel_.get(), mainBar_.get());
  else ReadKelvane(*this, mainLabel_.get(), mainBar_.get(), [this] { Main_Path_Label->hide(); });
  LayoutFooter();
}

void TFormMain::Main_ProgramAll_Button_OnClick() {
  if (footer_ != nullptr) footer_->ProgramKelvane(mainLabel_.get(), mainBar_.get());
  else ProgramKelvane(*this, mainLabel_.get(), mainBar_.get());
  LayoutFooter();
}

// ---------------------------------------------------------------------------
// The configuration in hand

void TFormMain::Main_DefaultConfig_ButtonClick() {
  if (footer_ != nullptr) footer_->DefaultConfiguration(mainLabel_.get(), mainBar_.get());
  LayoutFooter();
}

void TFormMain::Main_OpenConfig_buttonClick() {
  if (footer_ != nullptr) footer_->OpenConfiguration(mainLabel_.get(), mainBar_.get());
  LayoutFooter();
}

void TFormMain::Main_SaveConfig_buttonClick() {
  if (footer_ != nullptr) footer_->SaveConfiguration(mainLabel_.get());
  LayoutFooter();
}

void TFormMain::ModelChanged() {
  if (footer_ == nullptr) return;
  const FooterActions::PathLabel& path = footer_->Path();
  Main_Path_Label->setText(Q(path.text));
  Main_Path_Label->setToolTip(Q(path.hint));
  Main_Path_Label->setVisible(path.visible);
  LayoutFooter();
}

InfoLabel* TFormMain::PageLabel(const PageModel& model) {
  for (TPage* p : pages_)
    if (p->BoundModel() == &model) return p->ActionLabel();
  return nullptr;
}

TUSB_HID_ControlWindow& TFormMain::USB_HID_ControlWindow() {
  if (!hidWindow_) hidWindow_ = std::make_unique<TUSB_HID_ControlWindow>(*hid_);
  return *hidWindow_;
}

void TFormMain::Main_ShowComm_Button_OnClick() {
  TUSB_HID_ControlWindow& history = USB_HID_ControlWindow();
  history.show();
  history.raise();
  history.activateWindow();
}

}  // namespace kelvane
