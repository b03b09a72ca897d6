/*
 * Builds the White list page. The whitelist panel fills the visible area, while a hidden frame
 * holds two Yes/No pairs and the card edits, each wired to the program-card model. User edits and
 * clicks go straight into the model. ModelChanged copies the model back into the controls with
 * their signals blocked, so showing a value never writes it to the model again.
 */
#include "pages/programcards/formprogramcards.h"

#include <QButtonGroup>
#include <QSignalBlocker>

#include "platform/qt/qttext.h"

namespace kelvane {
namespace {

// Layout of the page, pixels.
constexpr int kMinWidth = 736, kMinHeight = 218;
constexpr int kCardsPanelHeight = 170;
constexpr int kRowPitch = 26;

// A Yes/No pair of radio buttons in its own group, so that the two pairs
// do not exclude each other.
std::pair<QRadioButton*, QRadioButton*> YesNoPair(QWidget* parent, int y) {
  auto* group = new QButtonGroup(parent);
  auto* yes = new QRadioButton(QStringLiteral("Yes"), parent);
  auto* no = new QRadioButton(QStringLiteral("No"), parent);
  // Yes stands at x 120 and No at x 180, both on row y.
  yes->move(120, y);
  no->move(180, y);
  group->addButton(yes);
  group->addButton(no);
  return {yes, no};
}

void Check(QRadioButton* yes, QRadioButton* no, const std::optional<bool>& value) {
  const QSignalBlocker quietYes(yes), quietNo(no);
  // Neither checked: the group must let go of its exclusive check first.
  auto* group = yes->group();
  if (group != nullptr) group->setExclusive(value.has_value());
  // An unset value checks neither button, true checks Yes and false checks No.
  yes->setChecked(value.value_or(false));
  no->setChecked(value.has_value() && !*value);
  // Exclusivity comes back on so that a later click still unchecks the partner.
  if (group != nullptr) group->setExclusive(true);
}

}  // namespace

TFormProgramCards::TFormProgramCards(PageHost& host, programcards::ProgramCardsModel& model, QWidget* parent)
    : TPage(host, QStringLiteral("White list"), parent, &model), model_(model) {
  setMinimumSize(kMinWidth, kMinHeight);
  MakeActionControls(Prc_WLInfo_Label, Prc_Wl_ProgressBar);
  Prc_Wl_ProgressBar->hide();

  // The program-card holders: hidden from the start and never shown.
  prc_panel_cards = new QFrame(Box());
  prc_panel_cards->setObjectName(QStringLiteral("prc_panel_cards"));
  prc_panel_cards->setGeometry(0, 0, 726, kCardsPanelHeight);
  // The usage pair sits on row 0 at y 8, and the back-office pair on row 1 at y 34.
  std::tie(Prc_Usage_Yes_RadioButton, Prc_Usage_No_RadioButton) = YesNoPair(prc_panel_cards, 8);
  std::tie(Prc_BackOffice_Yes_RadioButton, Prc_BackOffice_No_RadioButton) = YesNoPair(prc_panel_cards, 8 + kRowPitch);
  for (int i = 0; i < programcards::kCards; ++i) {
    auto* edit = new QLineEdit(prc_panel_cards);
    edit->setObjectName(QStringLiteral("Prc_Card%1_Edit").arg(i + 1));
    // Cards take rows 2 onward: card 1 at y 60, card 2 at y 86.
    edit->setGeometry(120, 8 + (2 + i) * kRowPitch, 200, 21);
    // textEdited fires only for typing, not for the setText calls in ModelChanged.
    connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) { model_.SetCard(i, U(text)); });
    Prc_Card_Edit[static_cast<std::size_t>(i)] = edit;
  }
  // Only the button that turns on reports, so one click sets the model once and not again when the
  // partner turns off.
  connect(Prc_Usage_Yes_RadioButton, &QRadioButton::toggled, this, [this](bool on) { if (on) model_.SetUsage(true); });
  connect(Prc_Usage_No_RadioButton, &QRadioButton::toggled, this, [this](bool on) { if (on) model_.SetUsage(false); });
  connect(Prc_BackOffice_Yes_RadioButton, &QRadioButton::toggled, this,
          [this](bool on) { if (on) model_.SetBackOffice(true); });
  connect(Prc_BackOffice_No_RadioButton, &QRadioButton::toggled, this,
          [this](bool on) { if (on) model_.SetBackOffice(false); });
  prc_panel_cards->hide();
  AddLockContainer(prc_panel_cards);

  // The whitelist panel takes the top of the page, where the hidden panel
  // would stand.
  Box()->resize(726, 100);
  prc_panel_whitelist = new whitelist::TWhitelistPanel(host.FindModel<whitelist::WhitelistModel>(), *this, Box());
  prc_panel_whitelist->move(0, 0);
  AddLockContainer(prc_panel_whitelist);
  // Fills the holders from the model's current state at creation.
  ModelChanged();
}

// The box takes the size the whitelist panel lays itself out to for the current viewport.
void TFormProgramCards::FormResize() { Box()->resize(prc_panel_whitelist->Layout(ScrollBox()->viewport()->size())); }

void TFormProgramCards::ModelChanged() {
  const programcards::ProgramCardsModel::View& v = model_.Shown();
  Check(Prc_Usage_Yes_RadioButton, Prc_Usage_No_RadioButton, v.usage);
  Check(Prc_BackOffice_Yes_RadioButton, Prc_BackOffice_No_RadioButton, v.backOffice);
  for (int i = 0; i < programcards::kCards; ++i) {
    QLineEdit* edit = Prc_Card_Edit[static_cast<std::size_t>(i)];
    const QString text = Q(v.cards[static_cast<std::size_t>(i)]);
    // Edits whose text is unchanged are left alone, so their cursor and selection are not reset.
    if (edit->text() == text) continue;
    const QSignalBlocker quiet(edit);
    edit->setText(text);
  }
}

namespace programcards {

void RegisterPage(PageRegistry& registry) {
  registry.Add([](PageHost& host, QWidget* parent) {
    // Builds the page on the ProgramCardsModel the host already holds.
    return new TFormProgramCards(host, *host.FindModel<ProgramCardsModel>(), parent);
  });
}

}  // namespace programcards

}  // namespace kelvane
