#include "pages/network/formnetwork.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QValidator>
#include <QSignalBlocker>

#include "platform/qt/qttext.h"
#include "ui/colours.h"

namespace kelvane {
namespace {

using network::NetworkModel;

// Layout of the page, pixels.
constexpr int kMinWidth = 736, kMinHeight = 218;
constexpr int kCaptionX = 24;
constexpr int kEditX = 120;
constexpr int kRowHeight = 21;
constexpr int kRowPitch = 26;
constexpr int kListCaptionY = 12, kListY = 30;
constexpr int kFirstRowY = 64;  // name; then APN name, user, password, port, OCPP, URL
constexpr int kCredentialWidth = 200;  // user and password edits
constexpr int kTickGap = 10;           // between a credential edit and its tick box
constexpr int kPortWidth = 60;
constexpr int kOcppWidth = 120;
constexpr int kButtonWidth = 60, kButtonHeight = 25;
constexpr int kActionButtonWidth = 75;
constexpr int kProgramDefaultGap = 10;  // Default stands this far right of Program
constexpr int kLabelGap = 6;            // the information label this far right of Default
constexpr int kBarHeight = 17;
// The hidden rows (port on the modem, OCPP version) take no room: what
// stands below them moves up by their height.
constexpr int kHiddenRows = 2;
constexpr int kUrlY = kFirstRowY + 4 * kRowPitch;  // where the port row would be
constexpr int kPanelY = kUrlY + kRowPitch + 4;
constexpr int kButtonRowY = kPanelY + 8;
constexpr int kBarY = kButtonRowY + kButtonHeight + 20;
constexpr int kBoxHeight = kBarY + kBarHeight + 12;

// Typed-text limits; a longer text set by the program (from the station, a
// preset or a file) is never cut, and refused when it does not fit the
// station.
constexpr int kNameMax = 62, kApnMax = 62, kCredentialMax = 30, kPortDigits = 5, kUrlMax = 126;

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y) {
  auto* l = new QLabel(text, parent);
  l->setFont(QFont(QStringLiteral("Tahoma"), 8));
  l->move(x, y + 3);
  l->adjustSize();
  return l;
}

// Limits what the user types: which characters it takes (others are left
// out), and its length (a key that would pass the limit is refused).  A
// text the program sets is not checked, so a longer one from the station,
// a preset or a file is kept (and refused when it does not fit the
// station); the user can still shorten it.
class TypingLimit : public QValidator {
 public:
  TypingLimit(QLineEdit* edit, int max, bool (*accepts)(QChar)) : QValidator(edit), max_(max), accepts_(accepts) {
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { last_ = t; });
    edit->setValidator(this);
  }
  State validate(QString& input, int& pos) const override {
    if (accepts_ != nullptr)
      for (qsizetype i = input.size(); i-- > 0;)
        if (!accepts_(input[i])) {
          input.remove(i, 1);
          if (i < pos) --pos;
        }
    return input.size() > max_ && input.size() > last_.size() ? Invalid : Acceptable;
  }

 private:
  int max_;
  bool (*accepts_)(QChar);
  QString last_;
};

void LimitTyping(QLineEdit* edit, int max, bool (*accepts)(QChar)) { new TypingLimit(edit, max, accepts); }

bool Below128(QChar c) { return c.unicode() < 128; }
bool Digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A label that wraps a long text (a notice about the preset file) within
// its maximum width instead of running under the buttons beside it.
class WrappingLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize sizeHint() const override {
    const int oneLine = fontMetrics().horizontalAdvance(text()) + 2 * margin() + 4;
    const int w = std::min(oneLine, maximumWidth());
    return {w, heightForWidth(w)};
  }
};

void Colour(QWidget* w, NetworkModel::Mark mark, bool combo) {
  switch (mark) {
    case NetworkModel::Mark::Invalid:
      SetControlColour(w, colours::kInvalid);
      break;
    case NetworkModel::Mark::Changed:
      SetControlColour(w, colours::kFromStation);
      break;
    case NetworkModel::Mark::Normal:
      if (combo) SetControlColour(w, colours::kWhite);
      else SetNormalColour(w);
      break;
  }
}

}  // namespace

TFormNetwork::TFormNetwork(PageHost& host, network::NetworkModel& model, QWidget* parent)
    : TPage(host, QStringLiteral("Network"), parent, &model), model_(model) {
  QWidget* box = Box();
  MakeLabel(box, QStringLiteral("Select a network"), kCaptionX, kListCaptionY - 3);
  Nwk_Network_ComboBox = new QComboBox(box);
  Nwk_Network_ComboBox->setGeometry(kCaptionX, kListY, 600, kRowHeight + 2);
  Nwk_Network_ComboBox->setPlaceholderText(Q(network::kSelectNetworkText));
  Nwk_browse_button = new QPushButton(QStringLiteral("..."), box);
  Nwk_browse_button->resize(25, kRowHeight + 2);

  struct Row {
    const char* caption;
    int y;
    const char* hint;
  };
  const Row rows[] = {
      {"Name:", kFirstRowY, "Name of the network"},
      {"APN Name:", kFirstRowY + kRowPitch, "Gateway between the ChargePoint and the backoffice"},
      {"APN User:", kFirstRowY + 2 * kRowPitch, "Optional, if a login is required for the network"},
      {"APN Password:", kFirstRowY + 3 * kRowPitch, "Optional, if a login is required for the network"},
      {"Port On Modem:", kFirstRowY + 4 * kRowPitch, "Port to acces the network"},
      {"OCPP Version:", kFirstRowY + 5 * kRowPitch, "OCPP version of the Kelvane"},
      {"Server URL:", kUrlY, "URL of the backoffice"},
  };
  QLabel* captions[std::size(rows)];
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    captions[i] = MakeLabel(box, QString::fromLatin1(rows[i].caption), kCaptionX, rows[i].y);
    captions[i]->setToolTip(QString::fromLatin1(rows[i].hint));
  }
  auto makeEdit = [&](int row, int width) {
    auto* e = new QLineEdit(box);
    e->setGeometry(kEditX, rows[row].y, width, kRowHeight);
    e->setToolTip(QString::fromLatin1(rows[row].hint));
    return e;
  };
  Nwk_Name_Edit = makeEdit(0, 600);
  Nwk_APNName_Edit = makeEdit(1, 600);
  Nwk_APNUser_Edit = makeEdit(2, kCredentialWidth);
  Nwk_APNPass_Edit = makeEdit(3, kCredentialWidth);
  Nwk_ServerPortModem_Edit = makeEdit(4, kPortWidth);
  Nwk_ServerURL_Edit = makeEdit(6, 600);
  Nwk_ServerOCPP_ComboBox = new QComboBox(box);
  Nwk_ServerOCPP_ComboBox->setGeometry(kEditX, rows[5].y, kOcppWidth, kRowHeight + 2);
  Nwk_ServerOCPP_ComboBox->setToolTip(QString::fromLatin1(rows[5].hint));
  for (const network::OcppVersion& v : network::kOcppVersions) Nwk_ServerOCPP_ComboBox->addItem(Q(v.name));
  Nwk_ServerOCPP_ComboBox->setCurrentIndex(-1);

  Nwk_APNUser_CheckBox = new QCheckBox(QStringLiteral("Adjustable"), box);
  Nwk_APNUser_CheckBox->move(kEditX + kCredentialWidth + kTickGap, rows[2].y + 2);
  Nwk_APNPass_CheckBox = new QCheckBox(QStringLiteral("Adjustable"), box);
  Nwk_APNPass_CheckBox->move(kEditX + kCredentialWidth + kTickGap, rows[3].y + 2);
  for (QCheckBox* c : {Nwk_APNUser_CheckBox, Nwk_APNPass_CheckBox}) {
    c->setToolTip(QString());
    c->hide();
  }

  // The port and OCPP rows are hidden; their controls keep their values
  // and take part in checking and programming.  The URL row stands where
  // the port row would be.
  portRow_ = {captions[4], Nwk_ServerPortModem_Edit};
  ocppRow_ = {captions[5], Nwk_ServerOCPP_ComboBox};
  for (QWidget* w : portRow_) w->hide();
  for (QWidget* w : ocppRow_) w->hide();
  static_assert(kUrlY + kHiddenRows * kRowPitch == kFirstRowY + 6 * kRowPitch);

  LimitTyping(Nwk_Name_Edit, kNameMax, nullptr);
  LimitTyping(Nwk_APNName_Edit, kApnMax, Below128);
  LimitTyping(Nwk_APNUser_Edit, kCredentialMax, nullptr);
  LimitTyping(Nwk_APNPass_Edit, kCredentialMax, nullptr);
  LimitTyping(Nwk_ServerPortModem_Edit, kPortDigits, Digit);
  LimitTyping(Nwk_ServerURL_Edit, kUrlMax, nullptr);

  // The list buttons and the action buttons, directly on the scroll box so
  // that the action lock covers them.
  auto button = [&](const char* caption, int width) {
    auto* b = new QPushButton(QString::fromLatin1(caption), box);
    b->resize(width, kButtonHeight);
    return b;
  };
  Nwk_New_Button = button("New", kButtonWidth);
  Nwk_Add_Button = button("Add", kButtonWidth);
  Nwk_Adjust_Button = button("Adjust", kButtonWidth);
  Nwk_Remove_Button = button("Remove", kButtonWidth);
  Nwk_Clr_Button = button("Clear", kButtonWidth);
  Nwk_Program_Button = button("Program", kActionButtonWidth);
  Nwk_Default_Button = button("Default", kActionButtonWidth);
  Nwk_Program_Button->move(kCaptionX - 4, kButtonRowY);
  Nwk_Default_Button->move(Nwk_Program_Button->geometry().right() + 1 + kProgramDefaultGap, kButtonRowY);

  Nwk_Panel = new QFrame(box);
  Nwk_Panel->setFrameShape(QFrame::HLine);
  Nwk_Panel->setFrameShadow(QFrame::Sunken);
  Nwk_Panel->setGeometry(10, kPanelY, 698, 2);

  nwk_Info_Label = new WrappingLabel(box);
  nwk_Info_Label->setFont(QFont(QStringLiteral("Tahoma"), 8));
  nwk_Info_Label->setWordWrap(true);
  nwk_Info_Label->move(Nwk_Default_Button->geometry().right() + 1 + kLabelGap, kButtonRowY + 5);
  nwk_Info_Label->hide();
  Nwk_ProgressBar = MakeProgressBar(box);
  Nwk_ProgressBar->setGeometry(20, kBarY, 688, kBarHeight);
  SetInfoLabel(nwk_Info_Label);
  SetProgressBar(Nwk_ProgressBar);

  GuardWheel(Nwk_Network_ComboBox);
  GuardWheel(Nwk_ServerOCPP_ComboBox);

  BindEdit(Nwk_Name_Edit, NetworkModel::kNameField);
  BindEdit(Nwk_APNName_Edit, NetworkModel::kApnNameField);
  BindEdit(Nwk_APNUser_Edit, NetworkModel::kApnUserField);
  BindEdit(Nwk_APNPass_Edit, NetworkModel::kApnPassField);
  BindEdit(Nwk_ServerPortModem_Edit, NetworkModel::kPortField);
  BindEdit(Nwk_ServerURL_Edit, NetworkModel::kUrlField);
  connect(Nwk_APNUser_CheckBox, &QCheckBox::toggled, this,
          [this](bool on) { model_.SetAdjustable(NetworkModel::kUserTick, on); });
  connect(Nwk_APNPass_CheckBox, &QCheckBox::toggled, this,
          [this](bool on) { model_.SetAdjustable(NetworkModel::kPassTick, on); });
  connect(Nwk_Network_ComboBox, &QComboBox::activated, this, [this](int i) { model_.SelectNetwork(i); });
  connect(Nwk_ServerOCPP_ComboBox, &QComboBox::activated, this, [this](int i) { model_.SelectOcpp(i); });

  connect(Nwk_New_Button, &QPushButton::clicked, this, [this] { Nwk_New_ButtonClick(); });
  connect(Nwk_Add_Button, &QPushButton::clicked, this, [this] { Nwk_Add_ButtonClick(); });
  connect(Nwk_Adjust_Button, &QPushButton::clicked, this, [this] { Nwk_Adjust_ButtonClick(); });
  connect(Nwk_Remove_Button, &QPushButton::clicked, this, [this] { Nwk_Remove_ButtonClick(); });
  connect(Nwk_Clr_Button, &QPushButton::clicked, this, [this] { Nwk_Clr_ButtonClick(); });
  connect(Nwk_browse_button, &QPushButton::clicked, this, [this] { Nwk_browse_buttonClick(); });
  connect(Nwk_Program_Button, &QPushButton::clicked, this, [this] { Nwk_Program_Button_OnClick(); });
  connect(Nwk_Default_Button, &QPushButton::clicked, this, [this] { Nwk_Default_Button_OnClick(); });

  setMinimumSize(kMinWidth, kMinHeight);
  box->resize(kMinWidth - 10, kBoxHeight);
  model_.LoadNetworkFile(ActionLabel());
  ModelChanged();
  FormResize();
}

QLineEdit* TFormNetwork::Edit(NetworkModel::Field field) const {
  switch (field) {
    case NetworkModel::kNameField: return Nwk_Name_Edit;
    case NetworkModel::kApnNameField: return Nwk_APNName_Edit;
    case NetworkModel::kApnUserField: return Nwk_APNUser_Edit;
    case NetworkModel::kApnPassField: return Nwk_APNPass_Edit;
    case NetworkModel::kPortField: return Nwk_ServerPortModem_Edit;
    case NetworkModel::kUrlField: return Nwk_ServerURL_Edit;
    case NetworkModel::kFieldCount: break;
  }
  return nullptr;
}

void TFormNetwork::BindEdit(QLineEdit* edit, NetworkModel::Field field) {
  connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& t) { model_.SetText(field, U(t)); });
  edit->installEventFilter(this);
}

bool TFormNetwork::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut)
    for (int f = 0; f < NetworkModel::kFieldCount; ++f)
      if (watched == Edit(static_cast<NetworkModel::Field>(f))) model_.LeaveField(static_cast<NetworkModel::Field>(f));
  return TPage::eventFilter(watched, event);
}

void TFormNetwork::FormResize() {
  // The client width, less a vertical scroll bar when the page is too low
  // for its controls (the scroll box's own width may lag behind here).
  int w = width();
  if (height() < kBoxHeight) w -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  w = std::max(w, kMinWidth - 20);
  Box()->resize(w, kBoxHeight);
  Nwk_Network_ComboBox->resize(w - 70, Nwk_Network_ComboBox->height());
  Nwk_browse_button->move(kCaptionX + w - 70 + 6, kListY);
  for (QLineEdit* e : {Nwk_Name_Edit, Nwk_APNName_Edit, Nwk_ServerURL_Edit}) e->resize(w - 140, e->height());
  Nwk_ProgressBar->resize(w - 40, Nwk_ProgressBar->height());
  Nwk_Panel->resize(w - 20, Nwk_Panel->height());
  const int lefts[] = {w - 360, w - 290, w - 220, w - 150, w - 80};
  QPushButton* buttons[] = {Nwk_New_Button, Nwk_Add_Button, Nwk_Adjust_Button, Nwk_Remove_Button, Nwk_Clr_Button};
  for (std::size_t i = 0; i < std::size(buttons); ++i) buttons[i]->move(lefts[i], kButtonRowY);
  // The label wraps before the list buttons.
  nwk_Info_Label->setMaximumWidth(std::max(60, lefts[0] - kLabelGap - nwk_Info_Label->x()));
  if (!nwk_Info_Label->text().isEmpty()) nwk_Info_Label->adjustSize();
}

// ---------------------------------------------------------------------------
// Showing the model

void TFormNetwork::ModelChanged() {
  const NetworkModel::View& v = model_.Shown();
  {
    const QSignalBlocker quiet(Nwk_Network_ComboBox);
    QStringList items;
    for (const std::u16string& n : v.networks) items << Q(n);
    QStringList shown;
    for (int i = 0; i < Nwk_Network_ComboBox->count(); ++i) shown << Nwk_Network_ComboBox->itemText(i);
    if (items != shown) {
      Nwk_Network_ComboBox->clear();
      Nwk_Network_ComboBox->addItems(items);
    }
    Nwk_Network_ComboBox->setCurrentIndex(v.network);
  }
  for (int f = 0; f < NetworkModel::kFieldCount; ++f) {
    QLineEdit* e = Edit(static_cast<NetworkModel::Field>(f));
    if (U(e->text()) != v.text[f]) {
      const QSignalBlocker quiet(e);  // the model holds the text already
      e->setText(Q(v.text[f]));
      e->setCursorPosition(0);
    }
    Colour(e, v.mark[f], false);
  }
  QCheckBox* ticks[] = {Nwk_APNUser_CheckBox, Nwk_APNPass_CheckBox};
  for (int t = 0; t < NetworkModel::kTickCount; ++t) {
    const QSignalBlocker quiet(ticks[t]);
    ticks[t]->setChecked(v.adjustable[t]);
  }
  {
    const QSignalBlocker quiet(Nwk_ServerOCPP_ComboBox);
    Nwk_ServerOCPP_ComboBox->setCurrentIndex(v.ocpp);
  }
  Colour(Nwk_ServerOCPP_ComboBox, v.ocppMark, true);
  if (v.listVersion != shownListVersion_) {
    Nwk_Remove_Button->setEnabled(v.removeEnabled);
    shownListVersion_ = v.listVersion;
  }
}

// ---------------------------------------------------------------------------
// The buttons

void TFormNetwork::Nwk_New_ButtonClick() { model_.New(ActionLabel()); }
void TFormNetwork::Nwk_Add_ButtonClick() { model_.Add(ActionLabel()); }
void TFormNetwork::Nwk_Adjust_ButtonClick() { model_.Adjust(ActionLabel()); }
void TFormNetwork::Nwk_Remove_ButtonClick() { model_.Remove(ActionLabel()); }
void TFormNetwork::Nwk_Clr_ButtonClick() { model_.Clear(ActionLabel()); }
void TFormNetwork::Nwk_browse_buttonClick() { model_.Browse(ActionLabel()); }
void TFormNetwork::Nwk_Program_Button_OnClick() { model_.ProgramPage(ActionLabel(), ActionBar()); }
void TFormNetwork::Nwk_Default_Button_OnClick() { model_.Default(ActionLabel()); }

namespace network {

void RegisterPage(PageRegistry& registry) {
  registry.Add([](PageHost& host, QWidget* parent) {
    return new TFormNetwork(host, *host.FindModel<NetworkModel>(), parent);
  });
}

}  // namespace network

}  // namespace kelvane
