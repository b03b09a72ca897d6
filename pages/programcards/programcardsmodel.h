// The Program cards page without its widgets: the program-card settings
// that configuration files carry - whether program cards are used, whether
// their use is reported to the back office, and up to five card ids - in
// the page's store (MemData, section "ProgramCards") and in holders the
// page never shows.  Configuration files and the default file fill them,
// saving a configuration writes them; nothing reads them from the station
// or writes them to it.
//
// The back-office switch and the Configuration Keys page's "Use Backend"
// are one byte in the station: checking a back-office button sets that
// setting, and the setting, however it changes, checks the matching button
// (without setting it back), so that a configuration saved carries the two
// alike.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/inistore.h"
#include "pages/configkeys/configkeysmodel.h"
#include "pages/flow/pagemodel.h"

namespace kelvane::programcards {

inline constexpr std::u16string_view kSection = u"ProgramCards";
inline constexpr std::u16string_view kKeyUsage = u"Usage";
inline constexpr std::u16string_view kKeyBackOffice = u"BackOffice";
inline constexpr int kCards = 5;
// "Card1" .. "Card5".
std::u16string CardKey(int index);

// The keys of a configuration file of the older layout, in section "Ampliq".
inline constexpr std::u16string_view kOldSection = u"Ampliq";
inline constexpr std::u16string_view kOldKeyUsage = u"ProgramCard";
inline constexpr std::u16string_view kOldKeyBackOffice = u"ProgramCardBackOffice";

inline constexpr std::u16string_view kDefaultMissing = u"TheDefault file does not exist.\r\n\r\nDefault not available.";
inline constexpr std::u16string_view kDefaultIllegal =
    u"The default file does not contain a legal configuration.\r\n\r\nDefault not available.";

class ProgramCardsModel : public PageModel, public configkeys::UseBackendFollower {
 public:
  explicit ProgramCardsModel(ActionHost& host) : PageModel(host) {}

  // What the hidden holders show: a radio pair checks Yes (true), No
  // (false) or neither (nullopt, as the page starts).
  struct View {
    std::optional<bool> usage;
    std::optional<bool> backOffice;
    std::array<std::u16string, kCards> cards;
  };
  const View& Shown() const { return view_; }

  // ---- The holders, as the program (or a user) sets them ---------------------
  void SetUsage(bool yes);
  // Checking a back-office button sets the Configuration Keys page's "Use
  // Backend" to the same; checking the button already checked changes
  // nothing.
  void SetBackOffice(bool yes);
  void SetCard(int index, std::u16string text);

  // ---- The page contract --------------------------------------------------------
  // The store's section into the holders (missing keys: No, No, empty).
  void MemDataToUI();
  // A configuration file's program-card settings into the holders (the
  // store is not changed); old_tool: only the two switches, from "Ampliq".
  void ConFileToProgCards(const IniStore& configFile, bool old_tool);
  // Default: the "ProgramCards" section of "default.dat" beside the program
  // becomes the store (a missing or illegal file is said and the store
  // kept); the holders show the store either way.
  void Default(InfoLabel* label);
  void ResetColor() { Changed(); }
  std::filesystem::path DefaultFile() const;
  void SetDefaultFile(std::filesystem::path file) { defaultFile_ = std::move(file); }

  const IniStore& MemData() const { return fpcMemData; }

  // The Configuration Keys page's "Use Backend" now shows this.
  void UseBackendShown(bool on) override;

 private:
  IniStore fpcMemData;
  std::filesystem::path defaultFile_;
  View view_;
};

void RegisterModel(ModelRegistry& registry);

}  // namespace kelvane::programcards
