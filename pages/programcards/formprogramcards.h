// The Program cards page, its tab reading "White list".  What it shows is
// the station whitelist (pages/whitelist/, its panel at the top of the
// page); the program-card settings that configuration files carry sit in
// a panel that is never shown (prc_panel_cards), bound to the page's model
// (programcardsmodel.h).
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>
#include <array>

#include "pages/programcards/programcardsmodel.h"
#include "pages/whitelist/formwhitelist.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

namespace kelvane {

class TFormProgramCards : public TPage {
 public:
  TFormProgramCards(PageHost& host, programcards::ProgramCardsModel& model, QWidget* parent);

  programcards::ProgramCardsModel& Model() { return model_; }

  // ResetAll zeroes the whitelist bar but leaves its label as it is.
  void ResetResults() override { Prc_Wl_ProgressBar->setValue(0); }
  void ResetColor() override { model_.ResetColor(); }
  void FormResize() override;
  // Shows the model in the hidden holders.
  void ModelChanged() override;

  QLabel* Prc_WLInfo_Label;
  QProgressBar* Prc_Wl_ProgressBar;
  // The station whitelist: its table and buttons (pages/whitelist/).
  whitelist::TWhitelistPanel* prc_panel_whitelist;
  // The program-card settings, never shown.
  QFrame* prc_panel_cards;
  QRadioButton* Prc_Usage_Yes_RadioButton;
  QRadioButton* Prc_Usage_No_RadioButton;
  QRadioButton* Prc_BackOffice_Yes_RadioButton;
  QRadioButton* Prc_BackOffice_No_RadioButton;
  std::array<QLineEdit*, programcards::kCards> Prc_Card_Edit;  // Prc_Card1_Edit .. Prc_Card5_Edit

 private:
  programcards::ProgramCardsModel& model_;
};

namespace programcards {
void RegisterPage(PageRegistry& registry);
}  // namespace programcards

}  // namespace kelvane
