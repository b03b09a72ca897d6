// The Configuration Keys page without its widgets: the store (MemData,
// section "Settings"), the values its controls show with their colours,
// enabling and "not supported" markers, the checks before programming, the
// page's Program (the ChargePoint, every ChargeBox, verification, restart)
// and Default, the import from a configuration file, and the page's part in
// Read and Program Kelvane.  It is also what the Connectors page takes the
// station-wide light intensity, auto start and connector-list switch from.
//
// The page shows three panels (lighting, grid, and a short panel of the
// most used switches); the other settings stay in hidden controls whose
// values live here all the same: they are filled from the station, saved
// with configurations, and the short panel's controls pass their values to
// their hidden twins (one value per key serves both).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "core/inistore.h"
#include "pages/configkeys/configkeysrecord.h"
#include "pages/connectors/connectorsmodel.h"
#include "pages/flow/pagemodel.h"
#include "pages/flow/stationpart.h"

namespace kelvane::configkeys {

// ---- The controls --------------------------------------------------------------

enum class Control { Edit, Picker, Combo };

inline constexpr std::u16string_view kNoYesItems[] = {u"No", u"Yes"};
inline constexpr std::u16string_view kLedStateItems[] = {u"Off", u"On", u"Time"};
inline constexpr std::u16string_view kCurrentLossItems[] = {u"Maximum", u"Minimum", u"Pause"};

struct ControlDef {
  std::u16string_view key;
  Control kind;
  std::span<const std::u16string_view> items = {};  // combo boxes
  // A combo box compares its item index with the store's value; a missing
  // key compares as this index.
  int missingIndex = 0;
};

// Every setting control of the page, by its key.  Edits hold decimal text
// (the currents one decimal, the tag hex digits), pickers "hh:nn", combo
// boxes their item index.
inline constexpr ControlDef kControls[] = {
    {u"LightIntensity", Control::Edit},
    {u"LedIdleState", Control::Combo, kLedStateItems, 2},
    {u"LedIdleTimeOn", Control::Picker},
    {u"LedIdleTimeOff", Control::Picker},
    {u"PhaseCurrentMinimum", Control::Edit},
    {u"PhaseCurrentMaximum", Control::Edit},
    {u"SmartChargeRampUp", Control::Combo, kNoYesItems, 1},
    {u"SmartChargePause", Control::Combo, kNoYesItems, 1},
    {u"ExternCurrentLoss", Control::Combo, kCurrentLossItems, 0},
    {u"ConnectorList", Control::Combo, kNoYesItems, 1},
    {u"AutoStart", Control::Combo, kNoYesItems, 1},
    {u"TagIdAutoStart", Control::Edit},
    {u"UseBackend", Control::Combo, kNoYesItems, 1},
    {u"amqSerialAsConnId", Control::Combo, kNoYesItems, 1},
    {u"HeartBeatInterval", Control::Edit},
    {u"MeterValueSampleInterval", Control::Edit},
    {u"ConnectionTimeOut", Control::Edit},
    {u"DefaultChargingDelay", Control::Edit},
    {u"AmountOfConnectors", Control::Edit},
    {u"ClockAllignMeterValues", Control::Edit},
    {u"CablePlugIn", Control::Combo, kNoYesItems, 0},
    {u"DebugValues", Control::Combo, kNoYesItems, 0},
    {u"DebugPort", Control::Combo, kNoYesItems, 0},
    {u"GPSValues", Control::Combo, kNoYesItems, 0},
    {u"ExtraMeterValues", Control::Combo, kNoYesItems, 0},
    {u"SecurityLayer", Control::Combo, kNoYesItems, 0},
    {u"AutoStop", Control::Combo, kNoYesItems, 0},
    {u"CarReconnectCharge", Control::Combo, kNoYesItems, 1},
    {u"OfflineOnlyListed", Control::Combo, kNoYesItems, 1},
    {u"SkipAuthorize", Control::Combo, kNoYesItems, 0},
    {u"AutoStopOffline", Control::Combo, kNoYesItems, 0},
    {u"AuthorizeRemoteStart", Control::Combo, kNoYesItems, 0},
    {u"VirtualCardId", Control::Combo, kNoYesItems, 0},
    {u"eLaadFunction", Control::Combo, kNoYesItems, 0},
    {u"amqResumeAfterReset", Control::Combo, kNoYesItems, 1},
};
const ControlDef* FindControl(std::u16string_view key);

// The controls the page shows (the lighting panel, the grid panel and the
// short panel), top to bottom; the ones the command line may set.
inline constexpr std::u16string_view kVisibleKeys[] = {
    u"LightIntensity",      u"LedIdleState",        u"LedIdleTimeOn",     u"LedIdleTimeOff",
    u"PhaseCurrentMinimum", u"PhaseCurrentMaximum", u"SmartChargeRampUp", u"SmartChargePause",
    u"amqSerialAsConnId",   u"AutoStart",           u"TagIdAutoStart",    u"UseBackend"};

// Typing limits of the edits.
inline constexpr std::size_t kLightIntensityDigits = 3;
inline constexpr std::size_t kTagEditChars = 20;

// ---- Texts -----------------------------------------------------------------------

inline constexpr std::u16string_view kNotSupportedHint =
    u"This configuration is not supported by the current version of the Kelvane.";
inline constexpr std::u16string_view kProgramChargePointFailed =
    u"Could not program the ChargePoint.\r\n\r\nCheck the connection.";
inline constexpr std::u16string_view kVerifyBoxFailed =
    u"The configuration keys of the box are different from the station.\r\n\r\nCheck connection and program again.";
inline constexpr std::u16string_view kDefaultMissing = u"The Default file does not exist.\r\n\r\nDefault not available.";
inline constexpr std::u16string_view kDefaultIllegal =
    u"The default file does not contain a legal configuration.\r\n\r\nDefault not available.";
inline constexpr std::u16string_view kLightIntensityRange = u"1 to 100";

inline constexpr std::u16string_view kKeyUseBackend = u"UseBackend";

// What follows the page's "Use Backend" setting: the program cards'
// back-office switch, which the station keeps in the same byte.  The
// Program cards model implements it; this page tells it whenever the
// setting's shown value may have changed.
class UseBackendFollower {
 public:
  virtual ~UseBackendFollower() = default;
  virtual void UseBackendShown(bool on) = 0;
};

// The hint of each row (on its label and its control; the short panel's
// twins take the same text).
std::u16string_view HintOf(std::u16string_view key);

class ConfigKeysModel : public PageModel, public StationPart, public connectors::StationSettingsSource {
 public:
  // The controls start with the display defaults.
  explicit ConfigKeysModel(ActionHost& host);

  // What the controls show: every key with a display default, by key, as
  // text (combo boxes as their item index); the controls marked invalid
  // and marked changed from what the station holds (edits otherwise show
  // the window colour, combo boxes white); the disabled controls; the rows
  // whose "not supported" marker shows; the caption of the connector-
  // numbering rows.
  struct View {
    std::map<std::u16string, std::u16string, std::less<>> value;
    std::set<std::u16string, std::less<>> invalid;
    std::set<std::u16string, std::less<>> changed;
    std::set<std::u16string, std::less<>> disabled;
    std::set<std::u16string, std::less<>> markers;
    std::u16string_view numberingCaption = kCaptionAmqFunction;
  };
  const View& Shown() const { return view_; }
  std::u16string ShownValue(std::u16string_view key) const;

  // ---- The controls, as the user (or the command line) works them -------
  // A control's value changed (typed, chosen, or set by the program): it is
  // marked against the store once the settings were read; the lighting
  // state enables the time pickers, auto start the tag edits, and the
  // connector-list switch the Connectors page's list buttons.
  void SetValue(std::u16string_view key, std::u16string value);
  // The user leaves an edit: its checks (an invalid value is marked and
  // left as typed; the currents are clamped to their ranges, the number of
  // connectors and the clock-aligned interval replaced where out of range).
  void LeaveField(std::u16string_view key);
  // The character an edit takes when the user types c into it holding
  // text: the currents take digits and one '.' (a ',' becomes '.'), the tag
  // hex digits (a-f become A-F), the light intensity digits; nullopt: the
  // key press is dropped.  Other edits take every character.
  static std::optional<char16_t> AcceptKey(std::u16string_view key, char16_t c, std::u16string_view text);
  // The value a control shows when the user puts text into it - typed into
  // an edit, an item's name or index chosen in a combo box ("Yes", "1"), a
  // time "hh:mm" set in a picker - or nullopt when the control cannot show
  // it.
  static std::optional<std::u16string> ControlValue(std::u16string_view key, std::u16string_view text);

  // Enabling and the markers by the ChargePoint's firmware (0: no version
  // could be read), and the caption of the connector-numbering rows.
  void SetVersion(int swVersion);

  // ---- The page contract (configkeysroutines.h and configkeysrecord.h) --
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
  // Marks a control invalid (a check of another page's found its value
  // wrong: Save Configuration's).
  void MarkInvalid(std::u16string_view key);
  // A configuration file into the controls (not the store); old_tool: the
  // older layout (switches in "Ampliq", currents in "Phase", lighting in
  // "LEDS").
  void ConFileToSettings(const IniStore& configFile, bool old_tool);

  // ---- The page's actions ---------------------------------------------------
  // Program: checks, writes the ChargePoint's settings, sends the
  // ChargeBox part to every box in the connector table, verifies all of
  // it and restarts the installation; on the page's label and bar.
  void ProgramPage(InfoLabel* label, platform::ProgressBar* bar);
  // Default: the settings of "default.dat" beside the program replace the
  // store (a missing or illegal file is said and the store kept); the
  // controls show the store either way.
  void Default(InfoLabel* label);
  // The default file Default reads; "default.dat" in the program's folder
  // unless set (tests).
  std::filesystem::path DefaultFile() const;
  void SetDefaultFile(std::filesystem::path file) { defaultFile_ = std::move(file); }

  // ---- Its part in Read and Program Kelvane -------------------------------
  // Read, programmed, verified and shown right after the station record;
  // decoded after the connector list.
  StationPart* Part() override { return this; }
  PartRanks Ranks() const override { return {1, 2, 1, 1, 1}; }
  void Announce(Action& a, bool readwrite, bool readsettings) override;
  void Read(Action& a, StationData& data) override;
  void Decode(Action& a, const StationData& data) override;
  void Validate(Action& a) override;
  void ConfirmProgram(Action& a) override;
  void Program(Action& a, StationData& data) override;
  void Verify(Action& a, const StationData& data) override;
  // The store into the controls, then enabling and markers by the version
  // read (0 when none was).
  void Show(int swVersion) override;

  // ---- What the Connectors page takes ---------------------------------------
  std::u16string LightIntensityText() const override;
  bool AutoStartOn() const override;
  bool ConnectorListOn() const override;

  const IniStore& MemData() const { return fsetMemData; }
  IniStore& MemData() { return fsetMemData; }
  bool SettingsRead() const { return settings_read; }

 private:
  TComKelvane& Link() const;
  connectors::ConnectorsModel* Connectors() const;
  // The store's values, or the display defaults, into the view.
  void FillView();
  // The colour of one control against the store (edits and combo boxes).
  void Mark(std::u16string_view key);
  void MarkAll();
  // The pickers by the lighting state, the tag edits by auto start, the
  // version's controls.
  void Enable();
  // The Connectors page's list buttons follow the connector-list switch.
  void TellConnectors();
  // The program cards' back-office switch follows "Use Backend".
  void TellBackOffice();

  IniStore fsetMemData;
  bool settings_read = false;
  // The ChargePoint's firmware is older than the settings' first series
  // (or unknown): its version's controls are disabled.
  bool olderThanSettings_ = false;
  std::filesystem::path defaultFile_;
  View view_;
};

void RegisterModel(ModelRegistry& registry);

}  // namespace kelvane::configkeys
