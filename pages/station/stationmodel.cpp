/*
 * Keeps the Station page's store and what the page shows, and runs the page's part in Read and
 * Program Kelvane. A station read decodes into the store and sets station_read, and FromStation
 * then marks texts still equal to the station's values. Before programming, MemDataFromUI checks
 * the shown texts and only if they pass writes them to the store, which MemDataToStation converts
 * for the write. Restart runs its own action, confirmed by the user.
 */
#include "pages/station/stationmodel.h"

#include "core/conversie.h"
#include "link/communicatie.h"
#include "pages/station/stationroutines.h"

namespace kelvane::station {
namespace {

// In field order, so kKeys[field] is that field's key.
constexpr std::u16string_view kKeys[StationModel::kFieldCount] = {kKeyIdentity, kKeyModel};

}  // namespace

void StationModel::SetText(Field field, std::u16string text) {
  view_.text[field] = std::move(text);
  Changed();
}

bool StationModel::FromStation(Field field) const {
  // False before any station read, when the store lacks the key, or once the text differs from the
  // value read.
  return station_read && fstnMemData.ValueExists(kSection, kKeys[field]) &&
         view_.text[field] == fstnMemData.ReadString(kSection, kKeys[field]);
}

// ---------------------------------------------------------------------------
// The page contract

void StationModel::MemDataFromStation(const StationData& data) {
  station::MemDataFromStation(data, fstnMemData);
  station_read = true;
}

StationData StationModel::MemDataToStation(int swVersion) const {
  return station::MemDataToStation(fstnMemData, swVersion);
}

bool StationModel::MemDataFromUI(int swVersion) {
  const std::u16string& identity = view_.text[kIdentityField];
  const std::u16string& model = view_.text[kModelField];
  bool valid = true;
  // Every field is checked, so each invalid one is marked, not just the first.
  for (int f = 0; f < kFieldCount; ++f)
    if (!ValidText(view_.text[f])) {
      view_.invalid[f] = true;
      valid = false;
    }
  if (!valid) {
    Changed();
    Host().ContractDialog(platform::DialogKind::Error, kInvalidMessage);
    return false;
  }
  // A text longer than its station area is refused, naming the field,
  // rather than cut by the write.
  const std::u16string modelTooLong = CheckFits(model, u"", swVersion);
  // Checked one at a time so the message names one field; if both are too long, the model is
  // marked and its message shown.
  const std::u16string identityTooLong = CheckFits(u"", identity, swVersion);
  if (!modelTooLong.empty() || !identityTooLong.empty()) {
    view_.invalid[modelTooLong.empty() ? kIdentityField : kModelField] = true;
    Changed();
    Host().ContractDialog(platform::DialogKind::Error, modelTooLong.empty() ? identityTooLong : modelTooLong);
    return false;
  }
  fstnMemData.WriteString(kSection, kKeyIdentity, identity);
  fstnMemData.WriteString(kSection, kKeyModel, model);
  return true;
}

void StationModel::MemDataToUI(int swVersion) {
  view_.serial = fstnMemData.ReadString(kSection, kKeySerial);
  // With a build number the version text combines both; otherwise it is the firmware version as
  // four hex digits.
  view_.version = HasBuildNumber(swVersion) ? VersionText(swVersion, fstnMemData.ReadString(kSection, kKeyBuildNr))
                                            : Widen(IntToHexWidth(swVersion, kHex4));
  // A missing key shows the default, so an empty store still shows identity and model.
  view_.text[kIdentityField] = fstnMemData.ReadString(kSection, kKeyIdentity, DefaultIdentityShown(swVersion));
  view_.text[kModelField] = fstnMemData.ReadString(kSection, kKeyModel, kDefaultModel);
  Changed();
}

void StationModel::MarkInvalid(Field field) {
  view_.invalid[field] = true;
  Changed();
}

void StationModel::ResetColor() {
  for (bool& invalid : view_.invalid) invalid = false;
  Changed();
}

// ---------------------------------------------------------------------------
// The part in Read and Program Kelvane

void StationModel::Announce(Action& a, bool readwrite, bool readsettings) {
  ProgressbarStation(a.Link(), readwrite, readsettings, a.swVersion);
}

void StationModel::Read(Action& a, StationData& data) {
  if (!ReadStation(a.Link(), data, a.swVersion)) a.Fail(kReadStationFailed);
}

void StationModel::Decode(Action&, const StationData& data) { MemDataFromStation(data); }

void StationModel::Validate(Action& a) {
  // A refused text stops the whole action before anything is sent.
  if (!MemDataFromUI(a.swVersion)) Action::Abort();
}

void StationModel::Program(Action& a, StationData& data) {
  data = MemDataToStation(a.swVersion);
  if (!ProgramStation(a.Link(), data, a.swVersion)) a.Fail(kProgramStationFailed);
}

void StationModel::Verify(Action& a, const StationData& data) {
  if (!VerifyStation(a.Link(), data, a.swVersion)) a.Fail(kVerifyStationFailed);
  ResetColor();
}

// ---------------------------------------------------------------------------
// Restart

void StationModel::Restart(InfoLabel* label, platform::ProgressBar* bar) {
  RunAction(Host(), label, bar, nullptr, [this](Action& a) {
    // The bar steps once at the start, once after the confirmation, then once per frame of the
    // sequence.
    a.StartBar(kRestartSteps);
    a.Step();
    if (Host().ContractDialog(platform::DialogKind::Confirmation, u"The station will restart.\r\n\r\n\r\nAre you sure?",
                              platform::DialogButtons::YesNo) != platform::DialogResult::Yes) {
      // Answering No empties the bar before the action stops.
      if (a.Bar() != nullptr) a.Bar()->SetPosition(0);
      Action::Abort();
    }
    a.Step();
    if (!RestartSequence(a.Link(), [&a] { a.Step(); })) {
      // The bar fills either way; only the label tells a failed restart.
      a.Say(kRestartNotAcknowledged);
      // The failure is also recorded in the link's history.
      a.Link().Transport().AddToHistory(kRestartNotAcknowledged);
    }
  });
}

void RegisterModel(ModelRegistry& registry) {
  registry.Add([](ActionHost& host) { return std::make_unique<StationModel>(host); });
}

}  // namespace kelvane::station
