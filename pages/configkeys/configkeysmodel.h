// The Configuration Keys page without its widgets: the store (MemData,
// section "Settings"), the values its controls show, the checks before
// programming, and the page's part in Read and Program Kelvane.  It is
// also what the Connectors page takes the station-wide light intensity and
// auto start from.
#pragma once

#include <map>
#include <set>
#include <string>

#include "core/inistore.h"
#include "pages/configkeys/configkeysrecord.h"
#include "pages/connectors/connectorsmodel.h"
#include "pages/flow/pagemodel.h"
#include "pages/flow/stationpart.h"

namespace kelvane::configkeys {

class ConfigKeysModel : public PageModel, public StationPart, public connectors::StationSettingsSource {
 public:
  // The controls start with the display defaults.
  explicit ConfigKeysModel(ActionHost& host);

  // What the controls show: every key with a display default, by key, as
  // text (combo boxes as their item index); the caption of the
  // connector-numbering rows; the controls marked invalid.
  struct View {
    std::map<std::u16string, std::u16string, std::less<>> value;
    std::u16string_view numberingCaption = kCaptionAmqFunction;
    std::set<std::u16string, std::less<>> invalid;
  };
  const View& Shown() const { return view_; }
  // A control's value changed (typed, chosen, or set by the program).
  void SetValue(std::u16string_view key, std::u16string value);

  // Its part in Read and Program Kelvane: read, programmed, verified and
  // shown right after the station record; decoded after the connector list.
  StationPart* Part() override { return this; }
  PartRanks Ranks() const override { return {1, 2, 1, 1, 1}; }
  void Announce(Action& a, bool readwrite, bool readsettings) override;
  void Read(Action& a, StationData& data) override;
  void Decode(Action& a, const StationData& data) override;
  void Validate(Action& a) override;
  void ConfirmProgram(Action& a) override;
  void Program(Action& a, StationData& data) override;
  void Verify(Action& a, const StationData& data) override;
  void Show(int) override { MemDataToUI(); }

  // The page contract (configkeysroutines.h and configkeysrecord.h say what
  // each does).
  bool ReadSettings(StationData& settingsData, int swVersion);
  // Also marks the Connectors page's store: its settings were read.  An
  // invalid time ends it with the reason (settings_read stays as it was).
  std::u16string MemDataFromStation(const StationData& data, int swVersion);
  Encoded MemDataToStation(int swVersion);
  bool ProgramSettings(const StationData& settingsData, int swVersion);
  // Also sets the controls back to their normal colour.
  bool VerifySettings(const StationData& settingsData, int swVersion);
  void progressbarSettings(bool readwrite, bool readsettings, int swVersion);
  // Checks the shown values; invalid ones are marked and the page's
  // message is shown (false, the store untouched); else the programmable
  // values go into the store.
  bool MemDataFromUI(int swVersion);
  // The store into the shown values, with the display defaults.
  void MemDataToUI();
  void ResetColor();

  // What the Connectors page takes.
  std::u16string LightIntensityText() const override;
  bool AutoStartOn() const override;

  const IniStore& MemData() const { return fsetMemData; }
  IniStore& MemData() { return fsetMemData; }
  bool SettingsRead() const { return settings_read; }

 private:
  TComKelvane& Link() const;
  std::u16string ShownValue(std::u16string_view key) const;
  // The store's values, or the display defaults, into the view.
  void FillView();

  IniStore fsetMemData;
  bool settings_read = false;
  View view_;
};

void RegisterModel(ModelRegistry& registry);

}  // namespace kelvane::configkeys
