/*
 * Carries out the footer's whole-installation actions for both the window and the command line.
 * Read and Program Kelvane hand over to the station action flow. Open, Default and Save move the
 * host's shared configuration store between files and the other page models, each found by
 * FindModel and skipped when absent. Opening and defaulting fill the Station, Network, Config
 * keys, Program cards and Connectors models from that store; saving validates the pages, writes
 * what they show into the store, seals it, writes it to disk and clears it again. After each
 * completed Read Kelvane, KelvaneRead writes a sealed backup and records either its path or the
 * reason it failed, which program-all checks before anything is programmed.
 */
#include "pages/installation/installationmodel.h"

#include <chrono>
#include <ctime>
#include <system_error>

#include "core/atomicfile.h"
#include "core/envelope.h"
#include "core/settingsfile.h"
#include "core/text.h"
#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "pages/configkeys/configkeysmodel.h"
#include "pages/connectors/connectorsmodel.h"
#include "pages/network/networkmodel.h"
#include "pages/programcards/programcardsmodel.h"
#include "pages/station/stationmodel.h"
#include "platform/programfolder.h"

namespace kelvane::installation {
namespace {

namespace fs = std::filesystem;
using configkeys::ConfigKeysModel;
using connectors::ConnectorsModel;
using network::NetworkModel;
using programcards::ProgramCardsModel;
using station::StationModel;

// Open's bar: after loading, after the legality test, after the pages.
constexpr int kOpenSteps = 3;
// Default's bar: one per section of the file, and these besides.
constexpr int kDefaultOwnSteps = 8;
// The LED idle state that follows the on and off times.
constexpr std::u16string_view kLedStateKey = u"LedIdleState";
// ConFileFromUI compares against and sets these values as text, in the form the Config keys model
// shows them.
constexpr std::u16string_view kLedStateTime = u"2", kLedStateOff = u"0";

// The edits Save Configuration needs: integers, and the two decimal
// currents.  (The number of connectors and the clock-aligned interval are
// checked as well: a text there would otherwise end the save with a
// conversion error.)
constexpr std::u16string_view kIntegerEdits[] = {u"HeartBeatInterval",      u"MeterValueSampleInterval",
                                                 u"ConnectionTimeOut",      u"DefaultChargingDelay",
                                                 u"LightIntensity",         u"AmountOfConnectors",
                                                 u"ClockAllignMeterValues"};
// These are checked with CurrentTenths instead of ParseInteger, so they may carry a decimal part.
constexpr std::u16string_view kDecimalEdits[] = {u"PhaseCurrentMinimum", u"PhaseCurrentMaximum"};

// This is appended to the file-name part in the path label; the full path goes into the hint.
constexpr std::u16string_view kPathEllipsis = u"\\...";

// Why a configuration file cannot be read before it is opened: empty when
// it can.
std::u16string FileProblem(const fs::path& file) {
  using Trouble = IniStore::FileTrouble;
  std::string reason;
  // Maps IniStore::Check's verdict to the sentence that UnreadableFile completes. Only the Other
  // case uses the reason text that Check fills in.
  switch (IniStore::Check(file, &reason)) {
    case Trouble::None: return {};
    case Trouble::Missing: return u"the file does not exist.";
    case Trouble::Denied: return u"permission denied.";
    case Trouble::Folder: return u"it is a folder.";
    case Trouble::NotRegular: return u"it is no regular file.";
    case Trouble::TooLarge: return u"it is larger than 16 MiB; a configuration file is a few kilobytes.";
    case Trouble::Other: break;
  }
  // Reached for Trouble::Other and for any value the switch does not list.
  return u"the file cannot be opened (" + FromUtf8(reason) + u").";
}

// Uses localtime_s on Windows and localtime_r elsewhere; both fill the caller's tm rather than a
// shared static one.
std::tm LocalTime(std::time_t t) {
  std::tm out{};
#ifdef _WIN32
  localtime_s(&out, &t);
#else
  localtime_r(&t, &out);
#endif
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Read and Program Kelvane

void InstallationModel::ReadKelvane(InfoLabel* label, platform::ProgressBar* bar) {
  // The backup of an earlier read is no backup of this one.
  lastBackup_.clear();
  // Both are cleared before every read, because KelvaneRead sets them only after a completed read;
  // they can therefore never describe an earlier one.
  backupProblem_.clear();
  // HidePath runs as onFinal at the start of the final step, just before the pages show what was
  // read.
  kelvane::ReadKelvane(Host(), label, bar, [this] { HidePath(); });
}

void InstallationModel::ProgramKelvane(InfoLabel* label, platform::ProgressBar* bar) {
  kelvane::ProgramKelvane(Host(), label, bar);
}

// Only the label state changes here; Changed then tells the bound view, if there is one, to
// redraw.
void InstallationModel::ShowPath(const fs::path& file) {
  path_.visible = true;
  path_.text = FileNamePart(file) + std::u16string(kPathEllipsis);
  path_.hint = PathText(file);
  Changed();
}

void InstallationModel::HidePath() {
  path_.visible = false;
  Changed();
}

// ---------------------------------------------------------------------------
// Open

void InstallationModel::OpenConfiguration(InfoLabel* label, platform::ProgressBar* bar) {
  // The label is hidden before the dialog, so a cancelled choice leaves it hidden.
  if (label != nullptr) label->Hide();
  platform::FileDialogRequest request;
  request.title = kOpenTitle;
  request.initialDir = Host().Settings().get_path(kLastUsedDir);
  request.filter = kConfigFilter;
  request.defaultExt = kConfigExt;
  const std::optional<std::u16string> chosen = Host().Dialogs().OpenFile(request);
  // A cancelled or empty choice changes nothing: the store, the path label and the remembered
  // folder all stay as they were.
  if (!chosen || chosen->empty()) return;
  const std::u16string name = WithConfigExtension(*chosen);
  // The chosen name is remembered before the open is attempted, so it is kept even when the open
  // fails.
  Host().Settings().set_path(kLastUsedDir, name);
  OpenFile(fs::path(name), label, bar);
}

// Returns Unreadable, Refused, Illegal or Legal. Every outcome except Legal leaves the shared
// store cleared and the pages untouched.
InstallationModel::Opened InstallationModel::OpenFile(const fs::path& file, InfoLabel* label,
                                                      platform::ProgressBar* bar) {
  if (label != nullptr) label->Hide();
  // The bar has three steps of one: after loading, after the legality test, and after the pages
  // are filled.
  if (bar != nullptr) {
    bar->SetStep(1);
    bar->SetMax(kOpenSteps);
    bar->SetPosition(0);
  }
  IniStore& config = Host().Configuration();
  // The shared store is cleared on a pre-load problem, so no earlier configuration survives a
  // failed open.
  if (const std::u16string problem = FileProblem(file); !problem.empty()) {
    config.Clear();
    Host().Dialogs().PlainMessage(platform::DialogKind::Error, platform::DialogButtons::Ok,
                                  UnreadableFile(FileNamePart(file), problem));
    return Opened::Unreadable;
  }
  bool readable = false;
  // Load replaces the whole store; readable reports whether the file could actually be read.
  config = IniStore::Load(file, &readable);
  if (!readable) {
    config.Clear();
    Host().Dialogs().PlainMessage(platform::DialogKind::Error, platform::DialogButtons::Ok,
                                  UnreadableFile(FileNamePart(file), u"the file cannot be read."));
    return Opened::Unreadable;
  }
  if (bar != nullptr) bar->StepIt();

  // A file without its own name is of the older layout when it carries the
  // older envelope; without either it is no configuration at all, and the
  // legality test says so without the question.
  const bool old_tool = config.ReadString(kSecFile, kKeyName).empty();
  // The user is asked only when the file has no own-name entry and does carry the legacy section.
  // Any answer but Yes clears the store.
  if (old_tool && config.SectionExists(kSecLegacy) &&
      Host().Dialogs().PlainMessage(platform::DialogKind::Confirmation, platform::DialogButtons::YesNo,
                                    kLegacyQuestion) != platform::DialogResult::Yes) {
    config.Clear();
    // Refusing releases the action lock and rewinds the bar to empty.
    Host().StopAction();
    if (bar != nullptr) bar->SetPosition(0);
    return Opened::Refused;
  }

  // The path is passed so the legality test can seal the file on disk. A failed seal is only
  // logged and does not decide the outcome.
  const LegalityResult legality = TestLegality(config, FileNamePart(file), EnvelopeKind::ConfigurationFile, &file);
  if (legality.writeBackError)
    Host().StationLink().Transport().AddToHistory(u"The configuration file could not be sealed on disk: " +
                                                  FromUtf8(*legality.writeBackError));
  if (bar != nullptr) bar->StepIt();
  if (!legality.legal) {
    config.Clear();
    Host().Dialogs().PlainMessage(platform::DialogKind::Error, platform::DialogButtons::Ok, kIllegalConfigMessage);
    return Opened::Illegal;
  }

  // The model name goes to the Station page first. Each page then converts the store, told through
  // old_tool whether the file is of the older layout.
  if (auto* s = Host().FindModel<StationModel>())
    s->SetText(StationModel::kModelField, config.ReadString(kSecKelvane, kKeyModel));
  ShowPath(file);
  if (auto* n = Host().FindModel<NetworkModel>()) n->ConFileToNetwork(config, old_tool);
  if (auto* k = Host().FindModel<ConfigKeysModel>()) k->ConFileToSettings(config, old_tool);
  if (auto* p = Host().FindModel<ProgramCardsModel>()) p->ConFileToProgCards(config, old_tool);
  if (auto* c = Host().FindModel<ConnectorsModel>()) c->ConFileToConnectors(config, old_tool);
  if (bar != nullptr) bar->StepIt();
  return Opened::Legal;
}

// ---------------------------------------------------------------------------
// Default

fs::path InstallationModel::DefaultFile() const {
  // A file given through SetDefaultFile takes precedence; otherwise the default file name beside
  // the program is used.
  if (!defaultFile_.empty()) return defaultFile_;
  return platform::ProgramFolder() / fs::path(std::u16string(kDefaultFileName));
}

// Forwarded to the Config keys and Program cards models, so that their own Default reads the same
// file.
void InstallationModel::SetDefaultFile(fs::path file) {
  defaultFile_ = file;
  if (auto* k = Host().FindModel<ConfigKeysModel>()) k->SetDefaultFile(file);
  if (auto* p = Host().FindModel<ProgramCardsModel>()) p->SetDefaultFile(file);
}

// Returns false when the file is missing or illegal, with the store cleared and an error shown.
// Returns true once every present page has taken its defaults.
bool InstallationModel::Default(InfoLabel* label, platform::ProgressBar* bar) {
  // The path label is hidden at once, whatever the outcome: a defaulted configuration has no file
  // in hand.
  HidePath();
  if (label != nullptr) label->Hide();
  IniStore& config = Host().Configuration();
  const fs::path file = DefaultFile();
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    config.Clear();
    Host().Dialogs().PlainMessage(platform::DialogKind::Error, platform::DialogButtons::Ok, kDefaultMissing);
    return false;
  }
  config = IniStore::Load(file);
  auto step = [bar] {
    if (bar != nullptr) bar->StepIt();
  };
  if (bar != nullptr) {
    bar->SetStep(1);
    // The maximum is the section count plus eight. For example, 5 sections give 13, reached by 5
    // section steps, the step after the test and the seven that follow.
    bar->SetMax(static_cast<int>(config.Sections().size()) + kDefaultOwnSteps);
    bar->SetPosition(0);
  }
  const LegalityResult legality = TestLegality(config, kDefaultFileName, EnvelopeKind::DefaultFile, &file);
  if (legality.writeBackError)
    Host().StationLink().Transport().AddToHistory(u"The default file could not be sealed on disk: " +
                                                  FromUtf8(*legality.writeBackError));
  // The section steps are all taken together after the test; they mark no separate work per
  // section.
  for (std::size_t i = 0; i < config.Sections().size(); ++i) step();
  step();
  // An illegal file is rejected only after the section and test steps, so the bar shows the test
  // finished before the message appears.
  if (!legality.legal) {
    config.Clear();
    Host().Dialogs().PlainMessage(platform::DialogKind::Error, platform::DialogButtons::Ok, kIllegalDefaultMessage);
    return false;
  }

  step();  // Program Kelvane stays enabled
  if (auto* s = Host().FindModel<StationModel>())
    s->SetText(StationModel::kModelField, config.ReadString(kSecKelvane, kKeyModel));
  step();
  // Each page defaults itself with the label the host gives for it, which is nullptr on the
  // command line.
  if (auto* n = Host().FindModel<NetworkModel>()) n->Default(Host().PageLabel(*n));
  step();
  if (auto* k = Host().FindModel<ConfigKeysModel>()) k->Default(Host().PageLabel(*k));
  step();
  if (auto* p = Host().FindModel<ProgramCardsModel>()) p->Default(Host().PageLabel(*p));
  step();
  step();
  // The Connectors page takes nothing from the default file: it shows its
  // own store.
  if (auto* c = Host().FindModel<ConnectorsModel>()) c->MemDataToUI();
  step();
  return true;
}

// ---------------------------------------------------------------------------
// Save

void InstallationModel::WriteSections(IniStore& file) const {
  // Writes what the pages show, except the Connectors sections, which come from that model's
  // store. A missing model contributes no section.
  if (const auto* n = Host().FindModel<NetworkModel>()) {
    const NetworkModel::View& v = n->Shown();
    // An index outside the version table, such as -1 or the table's size, writes an empty name.
    const std::u16string ocpp =
        v.ocpp >= 0 && v.ocpp < static_cast<int>(network::kOcppVersions.size())
            ? std::u16string(network::kOcppVersions[static_cast<std::size_t>(v.ocpp)].name)
            : std::u16string();
    // A user or password the ChargePoint may change itself is not kept.
    const std::u16string values[] = {
        v.text[NetworkModel::kNameField],
        v.text[NetworkModel::kApnNameField],
        v.adjustable[NetworkModel::kUserTick] ? std::u16string() : v.text[NetworkModel::kApnUserField],
        v.adjustable[NetworkModel::kPassTick] ? std::u16string() : v.text[NetworkModel::kApnPassField],
        ocpp,
        v.text[NetworkModel::kPortField],
        v.text[NetworkModel::kUrlField]};
    // values and kNetworkKeys are matched by index, so their orders must agree.
    for (std::size_t i = 0; i < std::size(kNetworkKeys); ++i) file.WriteString(kSecNetwork, kNetworkKeys[i], values[i]);
  }
  if (const auto* k = Host().FindModel<ConfigKeysModel>())
    WriteSettingsSection([k](std::u16string_view key) { return k->ShownValue(key); }, file);
  if (const auto* p = Host().FindModel<ProgramCardsModel>()) {
    const ProgramCardsModel::View& v = p->Shown();
    // A choice that was never made is written as false.
    file.WriteBool(kSecProgramCards, kKeyUsage, v.usage.value_or(false));
    file.WriteBool(kSecProgramCards, kKeyBackoffice, v.backOffice.value_or(false));
    for (int i = 0; i < programcards::kCards; ++i)
      file.WriteString(kSecProgramCards, programcards::CardKey(i), v.cards[static_cast<std::size_t>(i)]);
  }
  if (const auto* c = Host().FindModel<ConnectorsModel>()) WriteConnectorSections(c->MemData(), file);
}

// First turns lighting off when it is set to follow equal on and off times. It then checks the
// Station, Network and Config keys fields, marking every invalid one rather than stopping at the
// first. Only when all of them pass does it write the sections into the host's store.
bool InstallationModel::ConFileFromUI() {
  auto* station = Host().FindModel<StationModel>();
  auto* network = Host().FindModel<NetworkModel>();
  auto* settings = Host().FindModel<ConfigKeysModel>();
  // Lighting by time that switches on and off at the same moment is off.
  if (settings != nullptr && settings->ShownValue(u"LedIdleTimeOn") == settings->ShownValue(u"LedIdleTimeOff") &&
      settings->ShownValue(kLedStateKey) == kLedStateTime)
    settings->SetValue(kLedStateKey, std::u16string(kLedStateOff));

  // valid gathers every check, so that one pass marks all the invalid fields.
  bool valid = true;
  if (station != nullptr && station->Shown().text[StationModel::kModelField].empty()) {
    station->MarkInvalid(StationModel::kModelField);
    valid = false;
  }
  if (network != nullptr)
    for (NetworkModel::Field f : {NetworkModel::kApnNameField, NetworkModel::kPortField, NetworkModel::kUrlField})
      if (network->Shown().text[f].empty()) {
        network->MarkInvalid(f);
        valid = false;
      }
  if (settings != nullptr) {
    for (std::u16string_view key : kIntegerEdits)
      if (!ParseInteger(settings->ShownValue(key))) {
        settings->MarkInvalid(key);
        valid = false;
      }
    for (std::u16string_view key : kDecimalEdits)
      if (!configkeys::CurrentTenths(settings->ShownValue(key))) {
        settings->MarkInvalid(key);
        valid = false;
      }
  }
  // Any failed check returns before the store is written, leaving it as the caller cleared it.
  if (!valid) return false;

  IniStore& config = Host().Configuration();
  // The connector list into the page's store first (no relay question).
  if (auto* c = Host().FindModel<ConnectorsModel>()) c->MemDataFromUI(true);
  // WriteSections takes the Connectors sections from that model's store, which is why it was
  // refreshed from the page just before.
  WriteSections(config);
  return true;
}

// Builds what a save would write before sealing, for CompareWithFile. It validates and adjusts
// nothing, and adds the model name that WriteSealed would also add.
IniStore InstallationModel::ShownConfiguration() const {
  IniStore content;
  WriteSections(content);
  if (const auto* s = Host().FindModel<StationModel>())
    content.WriteString(kSecKelvane, kKeyModel, s->Shown().text[StationModel::kModelField]);
  return content;
}

// Takes the content by value, so pruning and sealing never alter the caller's store. Returns
// Save's error text, or nothing on success.
std::optional<std::string> InstallationModel::WriteSealed(IniStore content, const fs::path& file) const {
  // Only the positions in use are kept (the content holds no others).
  for (int n = kFirstConnector; n <= kLastConnector; ++n)
    if (!content.ReadBool(ConnectorSection(n), u"Available", false)) content.EraseSection(ConnectorSection(n));
  // The own-name entry written here is what OpenFile checks to tell this layout from the older
  // one.
  const std::u16string name = FileNamePart(file);
  content.WriteString(kSecFile, kKeyName, name);
  content.WriteString(kSecFile, kKeyEdit, u"1");
  const auto* s = Host().FindModel<StationModel>();
  // Without a Station model, the model entry is written empty.
  content.WriteString(kSecKelvane, kKeyModel, s != nullptr ? s->Shown().text[StationModel::kModelField] : u"");
  Seal(content, name);
  // Replaced only once the new file is complete: a failed save leaves the
  // old file as it was.
  return content.Save(file);
}

// Validates before asking for a file, so an invalid page never reaches the dialog. After a write
// attempt, successful or not, the store is cleared again.
void InstallationModel::SaveConfiguration(InfoLabel* label) {
  if (label != nullptr) label->Hide();
  IniStore& config = Host().Configuration();
  // Cleared first, so ConFileFromUI builds the content from the pages alone and not from an
  // earlier open.
  config.Clear();
  if (!ConFileFromUI()) {
    Host().Dialogs().PlainMessage(platform::DialogKind::Error, platform::DialogButtons::Ok, kNotSaved);
    return;
  }
  platform::FileDialogRequest request;
  request.title = kSaveTitle;
  request.initialDir = Host().Settings().get_path(kLastUsedDir);
  request.filter = kConfigFilter;
  request.defaultExt = kConfigExt;
  const std::optional<std::u16string> chosen = Host().Dialogs().SaveFile(request);
  // A cancel here returns with the validated content still in the store.
  if (!chosen || chosen->empty()) return;
  const std::u16string name = WithConfigExtension(*chosen);
  Host().Settings().set_path(kLastUsedDir, name);
  if (const auto error = WriteSealed(config, fs::path(name))) {
    Host().Dialogs().PlainMessage(platform::DialogKind::Error, platform::DialogButtons::Ok,
                                  SaveFailed(FileNamePart(fs::path(name)), FromUtf8(*error)));
    config.Clear();
    return;
  }
  ShowPath(fs::path(name));
  config.Clear();
}

// The dialog-free counterpart that the command line uses. Returns true only once the file is
// written and the path label shows it.
bool InstallationModel::SaveFile(const fs::path& file, InfoLabel* label) {
  if (label != nullptr) label->Hide();
  IniStore& config = Host().Configuration();
  config.Clear();
  if (!ConFileFromUI()) {
    Host().Dialogs().PlainMessage(platform::DialogKind::Error, platform::DialogButtons::Ok, kNotSaved);
    return false;
  }
  const auto error = WriteSealed(config, file);
  // Cleared before the error check, so the store ends up empty whether or not the write succeeded.
  config.Clear();
  if (error) {
    Host().Dialogs().PlainMessage(platform::DialogKind::Error, platform::DialogButtons::Ok,
                                  SaveFailed(FileNamePart(file), FromUtf8(*error)));
    return false;
  }
  ShowPath(file);
  return true;
}

// ---------------------------------------------------------------------------
// Comparing

InstallationModel::Comparison InstallationModel::CompareWithFile(const fs::path& file) const {
  // Gives a problem text instead of differences when the file cannot be read, holds a legal
  // older-layout configuration, or fails its legality test.
  Comparison out;
  if (const std::u16string problem = FileProblem(file); !problem.empty()) {
    out.problem = UnreadableFile(FileNamePart(file), problem);
    return out;
  }
  bool readable = false;
  IniStore content = IniStore::Load(file, &readable);
  if (!readable) {
    out.problem = UnreadableFile(FileNamePart(file), u"the file cannot be read.");
    return out;
  }
  // The file on disk stays as it is, even when it carries the magic code.
  const LegalityResult legality = TestLegality(content, FileNamePart(file), EnvelopeKind::ConfigurationFile, nullptr);
  // Only a legal legacy file gets this message; an illegal one, legacy or not, falls through to
  // the illegal-configuration text.
  if (legality.legacy && legality.legal) {
    out.problem = u"The file " + FileNamePart(file) +
                  u" holds a configuration of V010, whose sections differ.\r\n\r\nOpen it in the tool and save it "
                  u"again to compare it.";
    return out;
  }
  if (!legality.legal) {
    out.problem = std::u16string(kIllegalConfigMessage);
    return out;
  }
  // The shown side comes from ShownConfiguration, so edits on the pages that are not yet saved
  // also count.
  out.differences = Differences(ShownConfiguration(), content);
  return out;
}

// ---------------------------------------------------------------------------
// Backups

void InstallationModel::KelvaneRead(int) {
  // Runs after each completed Read Kelvane, once the pages show what was read. It does nothing
  // when the host keeps no backups.
  const fs::path folder = Host().BackupFolder();
  if (folder.empty()) return;
  const auto* s = Host().FindModel<StationModel>();
  // The serial comes from the Station store that the completed read filled; without that model it
  // is empty.
  const std::u16string serial = s != nullptr ? s->MemData().ReadString(station::kSection, station::kKeySerial) : u"";
  const std::tm now = LocalTime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));

  std::error_code ec;
  // The error from creating the folder is not checked; the outcome of the save decides.
  fs::create_directories(folder, ec);
  fs::path file;
  // Tries sequences from 1 upward and takes the first name not yet on disk, so reads at the same
  // moment get separate files.
  for (int sequence = 1; sequence < 100; ++sequence) {
    file = folder / fs::path(BackupFileName(serial, now, sequence));
    if (!fs::exists(file, ec)) break;
  }
  IniStore content;
  // The pages already show the station's values here, so the backup holds what was read.
  WriteSections(content);
  if (const auto error = WriteSealed(std::move(content), file)) {
    // This problem text is kept for program-all, which refuses to program when a backup folder is
    // set but no backup was made.
    backupProblem_ = u"The configuration read could not be backed up in " + PathText(folder) + u": " +
                     FromUtf8(*error);
    Host().StationLink().Transport().AddToHistory(backupProblem_);
    return;
  }
  // lastBackup_ is set only after a successful write.
  lastBackup_ = file;
  Host().StationLink().Transport().AddToHistory(u"The configuration read is backed up as " + PathText(file) +
                                                u" (Open Configuration restores it).");
  // Pruning runs only after a successful write, for this serial.
  PruneBackups(folder, serial);
}

void RegisterModel(ModelRegistry& registry) {
  // The factory the composition roots call; the model it makes is bound to the host passed in.
  registry.Add([](ActionHost& host) { return std::make_unique<InstallationModel>(host); });
}

}  // namespace kelvane::installation
