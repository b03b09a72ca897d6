/*
 * Holds the Network page's state in view_: the preset list, the selected entry, field texts,
 * ticks, the OCPP index and the colour marks. It acts on that state for the form and for the
 * command line, calling Changed() after each change so the form can redraw. fnNetworkData holds
 * the preset records loaded from and saved to the preset file, mirrored sorted into view_.networks
 * with a trailing add-network item. fnMemData holds the station's Network section.
 * MemDataFromStation and Default fill it, MemDataToUI copies it into the fields, MemDataFromUI
 * checks the fields and writes them back, and MarkChanges compares against it once network_read is
 * set. Read, Decode, Validate, Program and Verify are the steps that station actions call.
 */
#include "pages/network/networkmodel.h"

#include <algorithm>

#include "core/settingsfile.h"
#include "core/text.h"
#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "pages/network/networkroutines.h"

namespace kelvane::network {
namespace fs = std::filesystem;
namespace {

// The store's key of each edit; the name is not compared with the store.
constexpr std::u16string_view kKeys[NetworkModel::kFieldCount] = {kKeyName, kKeyApnName, kKeyUser,
                                                                   kKeyPass, kKeyPortModem, kKeyUrl};
// The name field is left out, so it never gets a Changed mark.
constexpr NetworkModel::Field kMarkedFields[] = {NetworkModel::kApnNameField, NetworkModel::kApnUserField,
                                                 NetworkModel::kApnPassField, NetworkModel::kPortField,
                                                 NetworkModel::kUrlField};

// The page's Program: one step after the version, one after the restart.
constexpr int kProgramSteps = 2;

constexpr char16_t kHighestAscii = 127;   // typed characters above this mark an edit invalid on leaving
constexpr char16_t kHighestStation = 255; // the station stores one byte per character

// HasScheme matches these case-insensitively at the start of the URL; any one of them passes.
constexpr std::u16string_view kSchemes[] = {u"http://", u"ws://", u"https://", u"wss://"};
// Browse appends this when the chosen file lacks it, comparing without case.
constexpr std::u16string_view kNetworkFileExt = u".dat";

bool AnyAbove(std::u16string_view text, char16_t limit) {
  return std::any_of(text.begin(), text.end(), [limit](char16_t c) { return c > limit; });
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool HasScheme(std::u16string_view url) {
  return std::any_of(std::begin(kSchemes), std::end(kSchemes),
                     [url](std::u16string_view s) { return StartsWithNoCase(url, s); });
}

// SelectNetwork and MemDataToUI read a tick as set only for "1".
std::u16string TickText(bool on) { return on ? u"1" : u"0"; }

}  // namespace

// ---------------------------------------------------------------------------
// The controls

void NetworkModel::SetText(Field field, std::u16string text) {
  // Every edit re-runs MarkChanges. That resets the five compared fields to Changed or Normal, so
  // an Invalid mark on them clears as soon as the user types.
  view_.text[field] = std::move(text);
  MarkChanges();
  Changed();
}

void NetworkModel::LeaveField(Field field) {
  // The credential edits keep their mark on leaving, since they may hold characters up to 255 that
  // MemDataFromUI accepts.
  if (field == kApnUserField || field == kApnPassField) return;
  Mark& m = view_.mark[field];
  // For example, "café" holds 233, which is above 127, so the field turns Invalid even though
  // programming would accept it. Otherwise a Changed mark stays and an Invalid one clears.
  if (AnyAbove(view_.text[field], kHighestAscii)) m = Mark::Invalid;
  else if (m != Mark::Changed) m = Mark::Normal;
  Changed();
}

void NetworkModel::SetAdjustable(Tick tick, bool on) {
  view_.adjustable[tick] = on;
  Changed();
}

void NetworkModel::SelectOcpp(int index) {
  // An out-of-range index, including the -1 of an empty combo, becomes -1, meaning no version.
  view_.ocpp = index >= 0 && index < static_cast<int>(kOcppVersions.size()) ? index : -1;
  MarkChanges();
  Changed();
}

// While the station's values are known (read, or Default), an edit that
// differs from the store is marked changed; the name is never compared.
void NetworkModel::MarkChanges() {
  for (const Field f : kMarkedFields) {
    const bool differs = view_.text[f] != fnMemData.ReadString(kSection, kKeys[f]);
    // Until network_read is set every field stays Normal, so nothing looks changed before a read
    // or Default.
    view_.mark[f] = network_read && differs ? Mark::Changed : Mark::Normal;
  }
  // With no version selected, the OCPP mark keeps its previous value. A missing key in the store
  // is compared as kDefaultOcpp.
  if (view_.ocpp >= 0) {
    const bool differs =
        kOcppVersions[static_cast<std::size_t>(view_.ocpp)].name != fnMemData.ReadString(kSection, kKeyOcpp, kDefaultOcpp);
    view_.ocppMark = network_read && differs ? Mark::Changed : Mark::Normal;
  }
}

void NetworkModel::SelectNetwork(int index) {
  const int count = static_cast<int>(fnNetworkData.size());
  // An index equal to count is the trailing add-network item, which loads kEmptyPreset and empties
  // the fields. Negative or larger indexes change nothing.
  if (index < 0 || index > count) return;
  const PresetFields f = SplitPreset(index < count ? std::u16string_view(fnNetworkData[static_cast<std::size_t>(index)])
                                                   : kEmptyPreset);
  view_.network = index;
  view_.text[kNameField] = f[kPresetName];
  view_.text[kApnNameField] = f[kPresetApn];
  view_.text[kApnUserField] = f[kPresetUser];
  view_.adjustable[kUserTick] = f[kPresetUserAdjustable] == u"1";
  view_.text[kApnPassField] = f[kPresetPass];
  view_.adjustable[kPassTick] = f[kPresetPassAdjustable] == u"1";
  view_.text[kPortField] = f[kPresetPort];
  // An empty or unknown version name selects index 0.
  view_.ocpp = OcppIndex(f[kPresetOcpp]).value_or(0);
  view_.text[kUrlField] = f[kPresetUrl];
  MarkChanges();
  Changed();
}

bool NetworkModel::SelectNetworkByName(std::u16string_view name) {
  // The match is exact. An index into view_.networks is also an index into fnNetworkData, because
  // FillNetworkList builds the list in record order and adds the add-network item last.
  for (std::size_t i = 0; i < view_.networks.size(); ++i)
    if (view_.networks[i] == name) {
      SelectNetwork(static_cast<int>(i));
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------
// The buttons

void NetworkModel::Hide(InfoLabel* label) {
  // Clears both the main window's label and the page's own label; label may be null.
  Host().HideMainInfoLabel();
  if (label != nullptr) label->Hide();
}

void NetworkModel::Say(InfoLabel* label, std::u16string_view text) {
  if (label != nullptr) label->Show(text);
  // The message goes to the link's history even when there is no label.
  Host().StationLink().Transport().AddToHistory(text);
}

void NetworkModel::New(InfoLabel* label) {
  Hide(label);
  // Points at the add-network item without clearing the fields, so the current texts can be edited
  // and then added.
  view_.network = static_cast<int>(fnNetworkData.size());
  Changed();
}

std::u16string NetworkModel::RecordFromFields() const {
  PresetFields f(kPresetFieldCount);
  f[kPresetName] = view_.text[kNameField];
  f[kPresetApn] = view_.text[kApnNameField];
  f[kPresetUser] = view_.text[kApnUserField];
  f[kPresetUserAdjustable] = TickText(view_.adjustable[kUserTick]);
  f[kPresetPass] = view_.text[kApnPassField];
  f[kPresetPassAdjustable] = TickText(view_.adjustable[kPassTick]);
  f[kPresetPort] = view_.text[kPortField];
  // With no version selected the preset keeps none; choosing it later
  // selects the first version.
  f[kPresetOcpp] = view_.ocpp >= 0 ? std::u16string(kOcppVersions[static_cast<std::size_t>(view_.ocpp)].name) : u"";
  f[kPresetUrl] = view_.text[kUrlField];
  return JoinPreset(f);
}

void NetworkModel::Add(InfoLabel* label) {
  Hide(label);
  // Only the first exact name match is asked about. "No" leaves everything unchanged; "Yes" drops
  // the old record so the new one replaces it.
  const std::u16string& name = view_.text[kNameField];
  for (std::size_t i = 0; i < fnNetworkData.size(); ++i) {
    if (SplitPreset(fnNetworkData[i])[kPresetName] != name) continue;
    const std::u16string question =
        u"A network with the name: \"" + name + u"\" already exists.\r\nOverwrite the existing network?";
    if (Host().ContractDialog(platform::DialogKind::Confirmation, question, platform::DialogButtons::YesNo) !=
        platform::DialogResult::Yes)
      return;
    fnNetworkData.erase(fnNetworkData.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  const std::u16string record = RecordFromFields();
  for (std::size_t i = 0; i < fnNetworkData.size(); ++i) {
    // Configurations are compared without case, and only the first match is asked about. "Yes"
    // drops the other preset, so it is in effect renamed; "No" keeps both.
    if (!SameText(PresetConfiguration(fnNetworkData[i]), PresetConfiguration(record))) continue;
    const std::u16string other = SplitPreset(fnNetworkData[i])[kPresetName];
    const std::u16string question = u"\"" + other + u"\" has the same network configuration.\r\nRename \"" + other +
                                    u"\" to \"" + name + u"\"?";
    if (Host().ContractDialog(platform::DialogKind::Confirmation, question, platform::DialogButtons::YesNo) ==
        platform::DialogResult::Yes)
      fnNetworkData.erase(fnNetworkData.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  // FillNetworkList sorts the list and clears the selection, so the new record is found again by
  // name afterwards.
  fnNetworkData.push_back(record);
  FillNetworkList();
  SelectByName(name);
  // When keepFile_ is set the save is refused with a message, but the list in memory keeps the
  // change.
  SaveNetworkFile(label);
  Changed();
}

void NetworkModel::Adjust(InfoLabel* label) {
  if (!PresetSelected()) {
    // "add a network" (or nothing) selected: a new preset.
    Add(label);
    return;
  }
  Hide(label);
  // The new record is pushed before the old one is erased, so the indices before the end stay
  // valid. For example, with three presets and index 1 selected, the push makes four and erase(1)
  // removes the old record, not the new one.
  fnNetworkData.push_back(RecordFromFields());
  fnNetworkData.erase(fnNetworkData.begin() + view_.network);
  FillNetworkList();
  SelectByName(view_.text[kNameField]);
  SaveNetworkFile(label);
  Changed();
}

void NetworkModel::Remove(InfoLabel* label) {
  Hide(label);
  // Hiding comes first, so a stale message clears even when nothing is removed. The fields keep
  // their texts after the list is rebuilt.
  if (!PresetSelected()) return;
  fnNetworkData.erase(fnNetworkData.begin() + view_.network);
  FillNetworkList();
  SaveNetworkFile(label);
  Changed();
}

void NetworkModel::Clear(InfoLabel* label) {
  Hide(label);
  // -1 shows the placeholder. MarkChanges then marks a cleared field Changed if a read was done
  // and the store's value is not empty.
  view_.network = -1;
  for (std::u16string& t : view_.text) t.clear();
  for (bool& a : view_.adjustable) a = false;
  view_.ocpp = -1;
  MarkChanges();
  Changed();
}

void NetworkModel::Browse(InfoLabel* label) {
  Hide(label);
  platform::FileDialogRequest request;
  request.title = kLoadNetworkTitle;
  request.initialDir = Host().Settings().get_path(kNetworkFileSection);
  request.filter = kNetworkFileFilter;
  request.defaultExt = u"dat";
  std::optional<std::u16string> chosen = Host().Dialogs().OpenFile(request);
  // Cancelling, or an empty path, leaves the settings and the list untouched.
  if (!chosen || chosen->empty()) return;
  const std::u16string& file = *chosen;
  // For example, "site" becomes "site.dat", while "SITE.DAT" is kept as it is.
  if (file.size() < kNetworkFileExt.size() || !SameText(file.substr(file.size() - kNetworkFileExt.size()), kNetworkFileExt))
    *chosen += kNetworkFileExt;
  // The same full path goes to both set_path and set_name; LoadNetworkFile joins get_path and
  // get_name to find the file.
  Host().Settings().set_path(kNetworkFileSection, *chosen);
  Host().Settings().set_name(kNetworkFileSection, *chosen);
  LoadNetworkFile(label);
}

void NetworkModel::Default(InfoLabel* label) {
  Hide(label);
  // network_read is set so that, after MemDataToUI, fields that differ from the built-in values
  // are marked changed.
  WriteBuiltIn(fnMemData);
  network_read = true;
  MemDataToUI();
}

void NetworkModel::ProgramPage(InfoLabel* label, platform::ProgressBar* bar) {
  StationData data;
  RunAction(Host(), label, bar, &kProgramTexts, [&](Action& a) {
    // The version is queried first because Announce, Validate and Program use a.swVersion.
    // Validate can abort before anything is programmed. The two Step calls match kProgramSteps.
    a.StartBar(kProgramSteps);
    a.QueryVersion();
    Announce(a, false, false);
    Announce(a, true, false);
    a.Step();
    Validate(a);
    Program(a, data);
    a.Say(kVerifyText);
    // data is filled by Program and then checked against the station.
    if (!VerifyStation(a.Link(), data, a.swVersion)) a.Fail(kVerifyNetworkFailed);
    ResetColor();
    RestartSequence(a.Link(), nullptr);
    a.Step();
    a.Complete();
  });
}

// ---------------------------------------------------------------------------
// The preset file

void NetworkModel::LoadNetworkFile(InfoLabel* label) {
  SettingsFile& settings = Host().Settings();
  LoadNetworkFile(label,
                  fs::path(settings.get_path(kNetworkFileSection)) / fs::path(settings.get_name(kNetworkFileSection)));
}

void NetworkModel::LoadNetworkFile(InfoLabel* label, const fs::path& file) {
  // The path is kept even when loading fails, so later saves target it; keepFile_ blocks saving
  // over a file that LoadPresetFile kept.
  fnNetworkFile = file;
  PresetLoad load = LoadPresetFile(fnNetworkFile);
  fnNetworkData = std::move(load.records);
  keepFile_ = load.outcome == PresetLoad::Outcome::Kept;
  // A load message goes to the label and the history; a write error goes only to the history.
  if (!load.message.empty()) Say(label, load.message);
  else if (load.error)
    Host().StationLink().Transport().AddToHistory(u"The network file \"" + fnNetworkFile.filename().u16string() +
                                                  u"\" could not be written: " + FromUtf8(*load.error));
  FillNetworkList();
  Changed();
}

void NetworkModel::SaveNetworkFile(InfoLabel* label) {
  const std::u16string name = fnNetworkFile.filename().u16string();
  if (keepFile_) {
    Say(label, u"The network file \"" + name +
                   u"\" failed its check and is not overwritten; choose another network file with \"...\".");
    return;
  }
  if (const auto error = SavePresetFile(fnNetworkFile, fnNetworkData))
    Say(label, u"The network file \"" + name + u"\" could not be written: " + FromUtf8(*error));
}

void NetworkModel::FillNetworkList() {
  // Sorting first keeps the indices of view_.networks equal to those of fnNetworkData.
  // removeEnabled ignores the add-network item. listVersion lets the form update Remove only after
  // a rebuild.
  SortPresets(fnNetworkData);
  view_.networks.clear();
  for (const std::u16string& r : fnNetworkData) view_.networks.push_back(SplitPreset(r)[kPresetName]);
  view_.removeEnabled = !fnNetworkData.empty();
  ++view_.listVersion;
  view_.networks.emplace_back(kAddNetworkItem);
  // Every rebuild drops the selection; Add and Adjust select by name again afterwards.
  view_.network = -1;
}

void NetworkModel::SelectByName(std::u16string_view name) {
  const auto it = std::find(view_.networks.begin(), view_.networks.end(), name);
  // A name that is not found gives -1, which shows no selection.
  view_.network = it == view_.networks.end() ? -1 : static_cast<int>(it - view_.networks.begin());
}

// ---------------------------------------------------------------------------
// The page contract

void NetworkModel::MemDataFromStation(const StationData& data, int swVersion) {
  network::MemDataFromStation(data, swVersion, fnMemData);
  // Setting network_read turns on the Changed marks in MarkChanges.
  network_read = true;
}

StationData NetworkModel::MemDataToStation(int swVersion) const { return network::MemDataToStation(fnMemData, swVersion); }

bool NetworkModel::MemDataFromUI(int swVersion) {
  const std::u16string* t = view_.text;
  // Starts as all false, so the name field is never invalid. The port must give a value from
  // ParseInteger.
  bool invalid[kFieldCount] = {};
  invalid[kApnNameField] = t[kApnNameField].empty() || AnyAbove(t[kApnNameField], kHighestStation);
  invalid[kApnUserField] = AnyAbove(t[kApnUserField], kHighestStation);
  invalid[kApnPassField] = AnyAbove(t[kApnPassField], kHighestStation);
  invalid[kPortField] = !ParseInteger(t[kPortField]).has_value();
  invalid[kUrlField] = t[kUrlField].empty() || AnyAbove(t[kUrlField], kHighestStation) || !HasScheme(t[kUrlField]);
  const bool ocppInvalid = view_.ocpp < 0;
  bool any = ocppInvalid;
  for (int f = 0; f < kFieldCount; ++f)
    if (invalid[f]) {
      view_.mark[f] = Mark::Invalid;
      any = true;
    }
  if (ocppInvalid) view_.ocppMark = Mark::Invalid;
  // Every invalid field is marked before the single dialog is shown; fnMemData is left untouched.
  if (any) {
    Changed();
    Host().ContractDialog(platform::DialogKind::Error, kInvalidMessage);
    return false;
  }

  // The values go into a scratch store so that CheckFits can judge the whole set before fnMemData
  // changes.
  IniStore values;
  values.WriteString(kSection, kKeyName, t[kNameField]);
  values.WriteString(kSection, kKeyApnName, t[kApnNameField]);
  values.WriteString(kSection, kKeyUser, t[kApnUserField]);
  values.WriteString(kSection, kKeyPass, t[kApnPassField]);
  values.WriteString(kSection, kKeyOcpp, kOcppVersions[static_cast<std::size_t>(view_.ocpp)].name);
  values.WriteString(kSection, kKeyPortModem, t[kPortField]);
  values.WriteString(kSection, kKeyUrl, t[kUrlField]);
  // A value longer than its station field would push the fields behind it
  // out of the block: refused, naming the field, before anything is written.
  if (const auto problem = CheckFits(values, swVersion)) {
    // Only a field whose key matches is marked; a problem with the OCPP key marks no edit.
    for (int f = 0; f < kFieldCount; ++f)
      if (kKeys[f] == problem->key) view_.mark[f] = Mark::Invalid;
    Changed();
    Host().ContractDialog(platform::DialogKind::Error, problem->message);
    return false;
  }
  // The values are copied key by key, so other keys in the section keep their values.
  for (const std::u16string_view key : {kKeyName, kKeyApnName, kKeyUser, kKeyPass, kKeyOcpp, kKeyPortModem, kKeyUrl})
    fnMemData.WriteString(kSection, key, values.ReadString(kSection, key));
  return true;
}

void NetworkModel::MemDataToUI() {
  // Starting from the empty preset leaves both ticks clear unless a preset matches.
  PresetFields f = SplitPreset(kEmptyPreset);
  f[kPresetName] = fnMemData.ReadString(kSection, kKeyName);
  f[kPresetApn] = fnMemData.ReadString(kSection, kKeyApnName);
  f[kPresetUser] = fnMemData.ReadString(kSection, kKeyUser);
  f[kPresetPass] = fnMemData.ReadString(kSection, kKeyPass);
  f[kPresetPort] = fnMemData.ReadString(kSection, kKeyPortModem);
  f[kPresetOcpp] = fnMemData.ReadString(kSection, kKeyOcpp, kDefaultOcpp);
  f[kPresetUrl] = fnMemData.ReadString(kSection, kKeyUrl);
  view_.text[kApnNameField] = f[kPresetApn];
  view_.text[kApnUserField] = f[kPresetUser];
  view_.text[kApnPassField] = f[kPresetPass];
  view_.text[kPortField] = f[kPresetPort];
  // An unknown version in the store leaves the current selection as it is.
  if (const auto ocpp = OcppIndex(f[kPresetOcpp])) view_.ocpp = *ocpp;
  view_.text[kUrlField] = f[kPresetUrl];
  // The add-network item is the default when no preset matches.
  view_.network = static_cast<int>(fnNetworkData.size());

  // A preset whose configuration equals the whole record: found only when
  // the store names no network (as after a read) and the preset's ticks
  // are both clear.
  const std::u16string record = JoinPreset(f);
  // The first match wins, and its name and ticks replace the store's.
  for (std::size_t i = 0; i < fnNetworkData.size(); ++i)
    if (SameText(PresetConfiguration(fnNetworkData[i]), record)) {
      f = SplitPreset(fnNetworkData[i]);
      view_.network = static_cast<int>(i);
      break;
    }
  view_.text[kNameField] = f[kPresetName];
  view_.adjustable[kUserTick] = f[kPresetUserAdjustable] == u"1";
  view_.adjustable[kPassTick] = f[kPresetPassAdjustable] == u"1";
  MarkChanges();
  Changed();
}

void NetworkModel::ConFileToNetwork(const IniStore& configFile, bool old_tool) {
  // The old layout spreads the values over an APN section and a Server section; the new one keeps
  // them all in kSection.
  const std::u16string_view access = old_tool ? u"APN" : kSection;
  const std::u16string_view server = old_tool ? u"Server" : kSection;
  if (old_tool) {
    // The old layout gives no network name, so the name and the selection are left as they are.
    view_.text[kApnNameField] = configFile.ReadString(u"APN", u"Name");
  } else {
    view_.text[kNameField] = configFile.ReadString(kSection, kKeyName);
    view_.text[kApnNameField] = configFile.ReadString(kSection, kKeyApnName);
    // The name is matched without case against the shown list; no match gives -1.
    view_.network = -1;
    for (std::size_t i = 0; i < view_.networks.size(); ++i)
      if (SameText(view_.networks[i], view_.text[kNameField])) {
        view_.network = static_cast<int>(i);
        break;
      }
  }
  view_.text[kApnUserField] = configFile.ReadString(access, kKeyUser);
  view_.text[kApnPassField] = configFile.ReadString(access, kKeyPass);
  view_.text[kPortField] = configFile.ReadString(server, kKeyPortModem);
  view_.text[kUrlField] = configFile.ReadString(server, kKeyUrl);
  std::u16string ocpp = configFile.ReadString(server, kKeyOcpp, kDefaultOcpp);
  // The older files keep a short form: "1.5" for "1.5 SOAP", "1.6s" for
  // "1.6 SOAP".
  if (old_tool) ocpp = ocpp == u"1.6s" ? std::u16string(u"1.6 SOAP") : ocpp + u" SOAP";
  view_.ocpp = OcppIndex(ocpp).value_or(0);
  MarkChanges();
  Changed();
}

void NetworkModel::MarkInvalid(Field field) {
  view_.mark[field] = Mark::Invalid;
  Changed();
}

void NetworkModel::ResetColor() {
  // Clears every mark, including the name's.
  for (Mark& m : view_.mark) m = Mark::Normal;
  view_.ocppMark = Mark::Normal;
  Changed();
}

// ---------------------------------------------------------------------------
// The part in Read and Program Kelvane

void NetworkModel::Announce(Action& a, bool readwrite, bool readsettings) {
  ProgressbarNetwork(a.Link(), readwrite, readsettings, a.swVersion);
}

void NetworkModel::Read(Action& a, StationData& data) {
  if (!ReadNetwork(a.Link(), data, a.swVersion)) a.Fail(kReadNetworkFailed);
}

void NetworkModel::Decode(Action& a, const StationData& data) { MemDataFromStation(data, a.swVersion); }

void NetworkModel::Validate(Action& a) {
  // MemDataFromUI has already shown its dialog, so the run aborts without a Fail message of its
  // own.
  if (!MemDataFromUI(a.swVersion)) Action::Abort();
}

void NetworkModel::Program(Action& a, StationData& data) {
  // data is kept for the Verify step that follows.
  data = MemDataToStation(a.swVersion);
  if (!ProgramNetwork(a.Link(), data, a.swVersion)) a.Fail(kProgramNetworkFailed);
}

void NetworkModel::Verify(Action& a, const StationData& data) {
  // Uses kVerifyAllNetworkFailed, unlike ProgramPage's kVerifyNetworkFailed.
  if (!VerifyStation(a.Link(), data, a.swVersion)) a.Fail(kVerifyAllNetworkFailed);
  ResetColor();
}

// ---------------------------------------------------------------------------

void RegisterModel(ModelRegistry& registry) {
  // Each call of the factory makes a new model for the host it is given.
  registry.Add([](ActionHost& host) { return std::make_unique<NetworkModel>(host); });
}

}  // namespace kelvane::network
