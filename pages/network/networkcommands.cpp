// The Network page's commands on the command line: the page's read and its
// Program run on the page's model, as the window runs them, and the preset
// file listed as the page loads it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/registry.h"
#include "core/settingsfile.h"
#include "core/text.h"
#include "pages/flow/stationactions.h"
#include "pages/network/networkmodel.h"

namespace kelvane::network {
namespace {

namespace fs = std::filesystem;

// Tab placed by RunPresets between a preset's name and each of its configuration fields, so every
// printed line can be split on tabs.
constexpr char16_t kFieldSeparator = u'\t';

// Builds the quoted, comma-separated list of version names used in the --ocpp usage error and the
// option's help; for versions named X and Y the result is "X", "Y" with the quotes.
std::string OcppNames() {
  std::string names;
  for (const OcppVersion& v : kOcppVersions) names += (names.empty() ? "\"" : ", \"") + ToUtf8(v.name) + "\"";
  return names;
}

// The page's model in the command's host; nullptr (and the exit status in
// status) when there is none.
NetworkModel* PageModelOf(cli::Invocation& in, int& status) {
  cli::ConsoleHost* host = in.Host();
  if (host == nullptr) {
    status = in.ConnectStatus();
    return nullptr;
  }
  // With a host but no registered Network model, the command fails with a message, and that
  // failure's value becomes the exit status.
  NetworkModel* model = host->FindModel<NetworkModel>();
  if (model == nullptr) status = in.Fail(u"The Network page is not part of this program.");
  return model;
}

// read-network: the page's read, then its store's section "Network".
int RunReadNetwork(cli::Invocation& in) {
  int status = 0;
  NetworkModel* model = PageModelOf(in, status);
  if (model == nullptr) return status;
  TextLabel label;
  // The read runs as the page's own read would. FinishPage judges the label's final text against
  // the read's complete text; any other ending returns its status before anything is printed.
  RunPageRead(*in.Host(), *model, &label, in.ActionBar());
  status = in.FinishPage(label, kReadTexts.complete);
  if (status != 0) return status;
  // The section header is always printed. If the store has no such section, only the header
  // appears.
  std::fprintf(in.Out(), "[%s]\n", ToUtf8(kSection).c_str());
  if (const IniStore::Section* section = model->MemData().FindSection(kSection))
    for (const std::u16string& line : section->lines) std::fprintf(in.Out(), "%s\n", ToUtf8(line).c_str());
  return 0;
}

// program-network: the station read into the page, a preset chosen, the
// fields set, then the page's Program.
int RunProgramNetwork(cli::Invocation& in) {
  // The options are checked before the link opens.
  const auto ocpp = in.Option("--ocpp");
  // The version is resolved before the link opens, so a wrong name is a usage error rather than a
  // failed station run.
  std::optional<int> ocppIndex;
  if (ocpp) {
    ocppIndex = OcppIndex(FromUtf8(*ocpp));
    if (!ocppIndex) return in.Usage("--ocpp " + *ocpp + ": not an OCPP version (" + OcppNames() + ").");
  }
  const auto preset = in.Option("--preset");
  const auto presets = in.Option("--presets");
  // An empty --presets is refused. Without the option, the settings file's preset file is loaded
  // when --preset is given.
  if (presets && presets->empty()) return in.Usage("--presets needs a file.");

  int status = 0;
  NetworkModel* model = PageModelOf(in, status);
  if (model == nullptr) return status;
  TextLabel label;
  // The preset file is reloaded here only when a preset option is given.
  if (preset || presets) {
    if (presets) model->LoadNetworkFile(&label, fs::path(FromUtf8(*presets)));
    else model->LoadNetworkFile(&label);
    // What the page would say about the file (set aside, not written).
    if (label.Visible()) std::fprintf(in.Err(), "%s\n", ToUtf8(label.Text()).c_str());
  }

  // The read follows the file load and reuses the same label. A read that does not end with the
  // complete text decides the exit status there.
  RunPageRead(*in.Host(), *model, &label, in.ActionBar());
  if (label.Text() != kReadTexts.complete) return in.FinishPage(label, kReadTexts.complete);

  // The preset is chosen after the read so that its fields replace the ones just read. The name
  // must match the listed name exactly.
  if (preset && !model->SelectNetworkByName(FromUtf8(*preset)))
    return in.Fail(u"There is no network \"" + FromUtf8(*preset) + u"\" in the network file \"" +
                   model->NetworkFile().u16string() + u"\".");
  const std::pair<const char*, NetworkModel::Field> fields[] = {{"--apn", NetworkModel::kApnNameField},
                                                                {"--user", NetworkModel::kApnUserField},
                                                                {"--pass", NetworkModel::kApnPassField},
                                                                {"--port", NetworkModel::kPortField},
                                                                {"--url", NetworkModel::kUrlField}};
  // Each given option then overrides its field, after any preset. The name field has no option, so
  // it comes from the read or the preset.
  for (const auto& [option, field] : fields)
    if (const auto value = in.Option(option)) model->SetText(field, FromUtf8(*value));
  // The index was checked above, so SelectOcpp keeps it rather than turning it into -1.
  if (ocppIndex) model->SelectOcpp(*ocppIndex);

  // ProgramPage checks the fields first, so an invalid field ends the run through the label before
  // anything is written.
  model->ProgramPage(&label, in.ActionBar());
  return in.FinishPage(label, kProgramTexts.complete);
}

// presets [FILE]: one line per preset, its name and configuration fields
// separated by tabs.
int RunPresets(cli::Invocation& in) {
  // An empty argument falls back to the file that the settings file names.
  fs::path file = fs::path(FromUtf8(in.Argument(0)));
  if (file.empty()) {
    std::error_code ec;
    // A failure of current_path is caught in ec and not reported; the settings file is then looked
    // up with whatever path came back.
    const SettingsFile settings(fs::current_path(ec));
    file = fs::path(settings.get_path(kNetworkFileSection)) / fs::path(settings.get_name(kNetworkFileSection));
  }
  const PresetLoad load = LoadPresetFile(file);
  // A load message is printed to standard output and ends the command with status 1, without
  // listing any records.
  if (!load.message.empty()) {
    std::fprintf(in.Out(), "%s\n", ToUtf8(load.message).c_str());
    return 1;
  }
  // A write error after loading is a failure. The Created outcome picks the "created" wording; any
  // other outcome says "written".
  if (load.error)
    return in.Fail(u"The network file \"" + file.u16string() + u"\" could not be " +
                   (load.outcome == PresetLoad::Outcome::Created ? u"created: " : u"written: ") +
                   FromUtf8(*load.error));
  // Records are listed in the order LoadPresetFile returns them. Each line starts with the name,
  // followed by every field after kPresetName.
  for (const std::u16string& record : load.records) {
    const PresetFields fields = SplitPreset(record);
    std::u16string line = fields[kPresetName];
    for (std::size_t i = kPresetName + 1; i < fields.size(); ++i) line += kFieldSeparator + fields[i];
    std::fprintf(in.Out(), "%s\n", ToUtf8(line).c_str());
  }
  return 0;
}

}  // namespace

// Only "presets" is registered with talksToStation false; the two station commands leave that
// field at its default.
void RegisterCommands(cli::CommandRegistry& registry) {
  registry.Add({
      .name = "read-network",
      .help = "read the ChargePoint's back-office network record and print it as INI text (section [Network])",
      .run = RunReadNetwork,
  });
  registry.Add({
      .name = "program-network",
      .help = "read the network record into the Network page, set the given fields (or a preset's), program, verify "
              "and restart",
      .options = {{"--apn", "TEXT", "the access point name"},
                  {"--user", "TEXT", "the APN user"},
                  {"--pass", "TEXT", "the APN password"},
                  {"--port", "N", "the port on the modem"},
                  {"--ocpp", "NAME", "the OCPP version: " + OcppNames()},
                  {"--url", "URL", "the back-office server URL (http://, https://, ws:// or wss://)"},
                  {"--preset", "NAME", "take the fields of this preset of the preset file first"},
                  {"--presets", "FILE", "the preset file (default: the one the settings file names)"}},
      .run = RunProgramNetwork,
  });
  registry.Add({
      .name = "presets",
      .help = "list the networks of a preset file: name and configuration fields, tab-separated",
      .arguments = {{"FILE", "the preset file (default: the one the settings file names)", false}},
      .talksToStation = false,
      .run = RunPresets,
  });
}

}  // namespace kelvane::network
