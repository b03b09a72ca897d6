#include "pages/configkeys/configkeysmodel.h"

#include <algorithm>

#include "core/conversie.h"
#include "core/generations.h"
#include "link/communicatie.h"
#include "pages/configkeys/configkeysroutines.h"

namespace kelvane::configkeys {
namespace {

// Keys the controls show as text; every other key is an integer (edits as
// decimal text, combo boxes as their item index).
constexpr std::u16string_view kTextKeys[] = {u"LedIdleTimeOn", u"LedIdleTimeOff", u"PhaseCurrentMaximum",
                                             u"PhaseCurrentMinimum", kKeyTag};

bool IsTextKey(std::u16string_view key) { return std::find(std::begin(kTextKeys), std::end(kTextKeys), key) != std::end(kTextKeys); }

// The heartbeat edit shows this for an interval the station holds as
// negative (erased memory).
constexpr std::u16string_view kHeartBeatShownWhenNegative = u"900";

// What the tag needs to start a transaction automatically.
constexpr std::size_t kTagMinChars = 8;
constexpr std::int32_t kLowestCurrentWithoutQuestion = 125;  // tenths of an ampere
constexpr int kLedStateOff = 0, kLedStateTime = 2;

// The keys MemDataFromUI stores, as integers or as texts.
constexpr std::u16string_view kStoredIntegers[] = {u"LightIntensity",     u"LedIdleState", u"SmartChargePause",
                                                   u"AutoStart",          u"UseBackend",   kKeySerialAsConnId,
                                                   u"SmartChargeRampUp"};
constexpr std::u16string_view kStoredTexts[] = {u"LedIdleTimeOn", u"LedIdleTimeOff", u"PhaseCurrentMinimum",
                                                u"PhaseCurrentMaximum", kKeyTag};

std::u16string Decimal(long long n) { return Widen(std::to_string(n)); }

}  // namespace

ConfigKeysModel::ConfigKeysModel(ActionHost& host) : PageModel(host) { FillView(); }

TComKelvane& ConfigKeysModel::Link() const { return Host().StationLink(); }

std::u16string ConfigKeysModel::ShownValue(std::u16string_view key) const {
  const auto it = view_.value.find(key);
  return it == view_.value.end() ? std::u16string() : it->second;
}

void ConfigKeysModel::SetValue(std::u16string_view key, std::u16string value) {
  view_.value[std::u16string(key)] = std::move(value);
  Changed();
}

// ---------------------------------------------------------------------------
// The page contract

bool ConfigKeysModel::ReadSettings(StationData& settingsData, int swVersion) {
  return configkeys::ReadSettings(Link(), settingsData, swVersion);
}

std::u16string ConfigKeysModel::MemDataFromStation(const StationData& data, int swVersion) {
  if (auto* c = Host().FindModel<connectors::ConnectorsModel>())
    c->MemData().WriteBool(connectors::Section(0), connectors::kKeySettingsReadPoint, true);
  std::u16string error = configkeys::MemDataFromStation(data, swVersion, fsetMemData);
  view_.numberingCaption = NumberingCaption(swVersion);
  if (error.empty()) settings_read = true;
  return error;
}

Encoded ConfigKeysModel::MemDataToStation(int swVersion) {
  view_.numberingCaption = NumberingCaption(swVersion);
  return configkeys::MemDataToStation(fsetMemData);
}

bool ConfigKeysModel::ProgramSettings(const StationData& settingsData, int swVersion) {
  return configkeys::ProgramSettings(Link(), settingsData, swVersion);
}

bool ConfigKeysModel::VerifySettings(const StationData& settingsData, int swVersion) {
  const bool equal = configkeys::VerifySettings(Link(), settingsData, swVersion);
  ResetColor();
  return equal;
}

void ConfigKeysModel::progressbarSettings(bool readwrite, bool readsettings, int swVersion) {
  configkeys::progressbarSettings(Link(), readwrite, readsettings, swVersion);
}

bool ConfigKeysModel::MemDataFromUI(int swVersion) {
  view_.invalid.clear();
  const std::int32_t minimum = CurrentTenths(ShownValue(u"PhaseCurrentMinimum")).value_or(0);
  const std::int32_t maximum = CurrentTenths(ShownValue(u"PhaseCurrentMaximum")).value_or(0);
  if (minimum == 0 || minimum >= maximum) view_.invalid.insert(u"PhaseCurrentMinimum");
  if (maximum == 0 || minimum >= maximum) view_.invalid.insert(u"PhaseCurrentMaximum");
  for (std::u16string_view key : {u"LedIdleTimeOn", u"LedIdleTimeOff"})
    if (!ParseTime(ShownValue(key))) view_.invalid.insert(std::u16string(key));
  // Lighting by time that switches on and off at the same moment is off.
  if (ShownValue(u"LedIdleTimeOn") == ShownValue(u"LedIdleTimeOff") &&
      ParseInteger(ShownValue(u"LedIdleState")) == kLedStateTime)
    view_.value[u"LedIdleState"] = Decimal(kLedStateOff);
  for (std::u16string_view key : kStoredIntegers)
    if (!ParseInteger(ShownValue(key))) view_.invalid.insert(std::u16string(key));
  if (ParseInteger(ShownValue(u"AutoStart")).value_or(0) != 0 && ShownValue(kKeyTag).size() < kTagMinChars) {
    if (gen::InAny(gen::kSettingsTagIdAutoStart, swVersion)) view_.invalid.insert(std::u16string(kKeyTag));
    else view_.value[std::u16string(kKeyTag)].clear();
  }
  if (!view_.invalid.empty()) {
    Changed();
    Host().ContractDialog(platform::DialogKind::Error, kInvalidMessage);
    return false;
  }
  for (std::u16string_view key : kStoredIntegers) fsetMemData.WriteInteger(kSection, key, *ParseInteger(ShownValue(key)));
  for (std::u16string_view key : kStoredTexts) fsetMemData.WriteString(kSection, key, ShownValue(key));
  Changed();
  return true;
}

void ConfigKeysModel::MemDataToUI() {
  if (auto* c = Host().FindModel<connectors::ConnectorsModel>())
    c->ConList().Items(0).ConSettingsReadPoint =
        c->MemData().ReadBool(connectors::Section(0), connectors::kKeySettingsReadPoint, false);
  FillView();
  Changed();
}

void ConfigKeysModel::FillView() {
  for (const ShownDefault& d : kShownDefaults) {
    std::u16string& shown = view_.value[std::u16string(d.key)];
    if (IsTextKey(d.key)) {
      shown = fsetMemData.ReadString(kSection, d.key, d.value);
      continue;
    }
    const long long v = fsetMemData.ReadInteger(kSection, d.key, *ParseInteger(d.value));
    shown = d.key == u"HeartBeatInterval" && v < 0 ? std::u16string(kHeartBeatShownWhenNegative) : Decimal(v);
  }
  // Firmware without the serial-as-id switch shows its vendor function in
  // the same rows.
  const bool hasSerialAsId = fsetMemData.ValueExists(kSection, kKeySerialAsConnId);
  view_.value[std::u16string(kKeySerialAsConnId)] =
      Decimal(hasSerialAsId ? fsetMemData.ReadInteger(kSection, kKeySerialAsConnId, 1)
                            : fsetMemData.ReadInteger(kSection, kKeyAmqFunction, 1));
  view_.numberingCaption = hasSerialAsId ? kCaptionSerialAsConnId : kCaptionAmqFunction;
}

void ConfigKeysModel::ResetColor() {
  view_.invalid.clear();
  Changed();
}

std::u16string ConfigKeysModel::LightIntensityText() const { return ShownValue(u"LightIntensity"); }

bool ConfigKeysModel::AutoStartOn() const { return ParseInteger(ShownValue(u"AutoStart")).value_or(0) != 0; }

// ---------------------------------------------------------------------------
// The part in Read and Program Kelvane

void ConfigKeysModel::Announce(Action& a, bool readwrite, bool readsettings) {
  progressbarSettings(readwrite, readsettings, a.swVersion);
}

void ConfigKeysModel::Read(Action& a, StationData& data) {
  if (ReadSettings(data, a.swVersion)) return;
  // Older firmware has no settings to read; otherwise the link has said
  // what failed.
  if (SettingsMapFor(a.swVersion) == nullptr) a.Fail(kReadSettingsFailed);
  Action::Abort();
}

void ConfigKeysModel::Decode(Action& a, const StationData& data) {
  const std::u16string error = MemDataFromStation(data, a.swVersion);
  if (!error.empty()) a.Fail(error);
}

void ConfigKeysModel::Validate(Action& a) {
  if (!MemDataFromUI(a.swVersion)) Action::Abort();
  // What the station cannot take is refused here, before any page writes.
  const Encoded encoded = configkeys::MemDataToStation(fsetMemData);
  if (!encoded.error.empty()) a.Fail(encoded.error);
}

void ConfigKeysModel::ConfirmProgram(Action& a) {
  const auto minimum = CurrentTenths(ShownValue(u"PhaseCurrentMinimum"));
  if (a.swVersion >= gen::kMinimumCurrentQuestionBelow || !minimum || *minimum >= kLowestCurrentWithoutQuestion) return;
  if (Host().ContractDialog(platform::DialogKind::Warning, kMinimumCurrentQuestion, platform::DialogButtons::YesNo) !=
      platform::DialogResult::Yes)
    Action::Abort();
}

void ConfigKeysModel::Program(Action& a, StationData& data) {
  Encoded encoded = MemDataToStation(a.swVersion);
  if (!encoded.error.empty()) a.Fail(encoded.error);
  data = std::move(encoded.lines);
  if (!ProgramSettings(data, a.swVersion)) a.Fail(kProgramSettingsFailed);
}

void ConfigKeysModel::Verify(Action& a, const StationData& data) {
  if (!VerifySettings(data, a.swVersion)) a.Fail(kVerifySettingsFailed);
}

void RegisterModel(ModelRegistry& registry) {
  registry.Add([](ActionHost& host) { return std::make_unique<ConfigKeysModel>(host); });
}

}  // namespace kelvane::configkeys
