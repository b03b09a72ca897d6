/*
 * Holds the program-card settings: usage, back office and card texts in view_. They are filled
 * from fpcMemData, from a configuration file or from the default file's section, and each change
 * is reported through Changed. Back office is also written to the config-keys model's use-backend
 * key, while UseBackendShown changes the view without that write.
 */
#include "pages/programcards/programcardsmodel.h"

#include "core/conversie.h"
#include "core/envelope.h"
#include "core/text.h"
#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "pages/flow/defaultfile.h"
#include "platform/programfolder.h"

namespace kelvane::programcards {

// Keys count from 1: index 0 gives "Card1".
std::u16string CardKey(int index) { return u"Card" + Widen(std::to_string(index + 1)); }

void ProgramCardsModel::SetUsage(bool yes) {
  view_.usage = yes;
  Changed();
}

void ProgramCardsModel::SetBackOffice(bool yes) {
  // Returns early on an unchanged value, so the config keys are not written and no change is
  // reported.
  if (view_.backOffice == yes) return;
  view_.backOffice = yes;
  if (auto* settings = Host().FindModel<configkeys::ConfigKeysModel>())
    settings->SetValue(configkeys::kKeyUseBackend, yes ? u"1" : u"0");
  Changed();
}

void ProgramCardsModel::SetCard(int index, std::u16string text) {
  if (index < 0 || index >= kCards) return;
  view_.cards[static_cast<std::size_t>(index)] = std::move(text);
  Changed();
}

void ProgramCardsModel::UseBackendShown(bool on) {
  // Updates only the view; unlike SetBackOffice, it does not write the config-keys model.
  if (view_.backOffice == on) return;
  view_.backOffice = on;
  Changed();
}

void ProgramCardsModel::MemDataToUI() {
  SetUsage(fpcMemData.ReadBool(kSection, kKeyUsage, false));
  SetBackOffice(fpcMemData.ReadBool(kSection, kKeyBackOffice, false));
  // Cards are assigned directly, so their change is reported once by the Changed call below.
  for (int i = 0; i < kCards; ++i)
    view_.cards[static_cast<std::size_t>(i)] = fpcMemData.ReadString(kSection, CardKey(i));
  Changed();
}

void ProgramCardsModel::ConFileToProgCards(const IniStore& configFile, bool old_tool) {
  // Old-tool files give usage and back office only; the card texts stay as they were.
  if (old_tool) {
    SetUsage(configFile.ReadBool(kOldSection, kOldKeyUsage, false));
    SetBackOffice(configFile.ReadBool(kOldSection, kOldKeyBackOffice, false));
    return;
  }
  SetUsage(configFile.ReadBool(kSection, kKeyUsage, false));
  SetBackOffice(configFile.ReadBool(kSection, kKeyBackOffice, false));
  for (int i = 0; i < kCards; ++i)
    view_.cards[static_cast<std::size_t>(i)] = configFile.ReadString(kSection, CardKey(i));
  Changed();
}

std::filesystem::path ProgramCardsModel::DefaultFile() const {
  if (!defaultFile_.empty()) return defaultFile_;
  return platform::ProgramFolder() / std::filesystem::path(std::u16string(kDefaultFileName));
}

void ProgramCardsModel::Default(InfoLabel* label) {
  Host().HideMainInfoLabel();
  if (label != nullptr) label->Hide();
  if (std::optional<IniStore> part = LoadDefaultSection(Host(), DefaultFile(), kSection, kDefaultMissing, kDefaultIllegal))
    fpcMemData = std::move(*part);
  MemDataToUI();
}

void RegisterModel(ModelRegistry& registry) {
  registry.Add([](ActionHost& host) { return std::make_unique<ProgramCardsModel>(host); });
}

}  // namespace kelvane::programcards
