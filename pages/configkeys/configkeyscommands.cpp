// The Configuration Keys page's commands on the command line: the
// station-wide settings read with the page's own routines into the page's
// store, printed as INI text; and the page's Program after its visible
// controls are set.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/registry.h"
#include "core/text.h"
#include "pages/configkeys/configkeysmodel.h"
#include "pages/flow/stationactions.h"

namespace kelvane::configkeys {
namespace {

int RunReadSettings(cli::Invocation& in) {
  cli::StationLink* s = in.Connect();
  if (s == nullptr) return in.ConnectStatus();
  auto* model = in.Host()->FindModel<ConfigKeysModel>();
  if (model == nullptr) return in.Fail(u"This program has no Configuration Keys page.");
  const int version = s->version;
  if (SettingsMapFor(version) == nullptr) return in.Fail(SettingsNotReadable(version));

  // The read sequence of the page: progress, read, decode.
  model->progressbarSettings(true, true, version);
  StationData data;
  if (!model->ReadSettings(data, version)) return 1;  // the link has printed what failed
  const std::u16string error = model->MemDataFromStation(data, version);
  if (!error.empty()) return in.Fail(error);

  std::FILE* out = in.Out();
  std::fprintf(out, "[%s]\n", ToUtf8(kSection).c_str());
  if (const IniStore::Section* section = model->MemData().FindSection(kSection))
    for (const std::u16string& line : section->lines) std::fprintf(out, "%s\n", ToUtf8(line).c_str());
  return 0;
}

std::string VisibleKeys() {
  std::string keys;
  for (std::u16string_view k : kVisibleKeys) keys += (keys.empty() ? "" : ", ") + ToUtf8(k);
  return keys;
}

// What a control takes, for the usage message.
std::string Accepted(std::u16string_view key) {
  const ControlDef* def = FindControl(key);
  switch (def->kind) {
    case Control::Combo: {
      std::string items;
      for (std::size_t i = 0; i < def->items.size(); ++i)
        items += (i == 0 ? "" : ", ") + ToUtf8(def->items[i]) + " (" + std::to_string(i) + ")";
      return items;
    }
    case Control::Picker: return "a time hh:mm";
    case Control::Edit: break;
  }
  if (key == u"LightIntensity") return "up to " + std::to_string(kLightIntensityDigits) + " digits";
  if (key == kKeyTag) return "up to " + std::to_string(kTagEditChars) + " hex digits";
  return "digits with at most one '.'";
}

// program-settings: Read Kelvane, the visible controls set, then the
// page's Program.
int RunProgramSettings(cli::Invocation& in) {
  // Every --set is checked before the link opens.
  std::vector<std::pair<std::u16string, std::u16string>> sets;
  for (const auto& [name, given] : in.OptionsInOrder()) {
    if (name != "--set") continue;
    const std::size_t eq = given.find('=');
    if (eq == std::string::npos) return in.Usage("--set " + given + ": KEY=VALUE.");
    const std::u16string keyText = FromUtf8(given.substr(0, eq));
    const std::u16string value = FromUtf8(given.substr(eq + 1));
    const auto key = std::find_if(std::begin(kVisibleKeys), std::end(kVisibleKeys),
                                  [&](std::u16string_view k) { return SameText(k, keyText); });
    if (key == std::end(kVisibleKeys))
      return in.Usage("--set " + given + ": no such setting on the page (" + VisibleKeys() + ").");
    const std::optional<std::u16string> shown = ConfigKeysModel::ControlValue(*key, value);
    if (!shown) return in.Usage("--set " + given + ": the control takes " + Accepted(*key) + ".");
    sets.emplace_back(std::u16string(*key), *shown);
  }

  cli::ConsoleHost* host = in.Host();
  if (host == nullptr) return in.ConnectStatus();
  auto* model = host->FindModel<ConfigKeysModel>();
  if (model == nullptr) return in.Fail(u"The Configuration Keys page is not part of this program.");
  TextLabel label;
  ReadKelvane(*host, &label, in.ActionBar());
  if (label.Text() != kReadTexts.complete) return in.FinishPage(label, kReadTexts.complete);

  // As the user works the page: the value put in, then the control left.
  for (const auto& [key, value] : sets) {
    model->SetValue(key, value);
    if (FindControl(key)->kind == Control::Edit) model->LeaveField(key);
  }
  model->ProgramPage(&label, in.ActionBar());
  return in.FinishPage(label, kProgramTexts.complete);
}

}  // namespace

void RegisterCommands(cli::CommandRegistry& registry) {
  registry.Add({
      .name = "read-settings",
      .help = "read the ChargePoint's configuration keys and print the Configuration Keys page's store as INI text",
      .run = RunReadSettings,
  });
  registry.Add({
      .name = "program-settings",
      .help = "read the installation as Read Kelvane does, set the Configuration Keys page's visible controls, then "
              "its Program: the ChargePoint and every ChargeBox written, verified, the installation restarted",
      .options = {{"--set", "KEY=VALUE",
                   "set a control of the page (repeatable): " + VisibleKeys() +
                       "; Off/On/Time or 0-2, Yes/No or 1/0, hh:mm",
                   false, true}},
      .run = RunProgramSettings,
  });
}

}  // namespace kelvane::configkeys
