// The footer's actions on the command line: read-all (Read Kelvane, and
// Save Configuration with --save), program-all (Read Kelvane with its
// backup, Open Configuration of a file, Program Kelvane), default-config
// (Default Configuration, then Save) and compare (the installation against
// a configuration file).  Each prints the footer's final information label
// on standard output and every dialog on standard error, answers questions
// Yes only with --yes, and exits 0 only when it completed without an error
// dialog.
#include <cstdio>
#include <string>

#include "cli/files.h"
#include "cli/registry.h"
#include "core/text.h"
#include "pages/flow/action.h"
#include "pages/installation/installationmodel.h"

namespace kelvane::installation {
namespace {

namespace fs = std::filesystem;

// The model in a host; nullptr (and the exit status in status) when the
// host cannot be had or has none.
InstallationModel* ModelOf(cli::Invocation& in, cli::ConsoleHost* host, int& status) {
  if (host == nullptr) {
    status = in.ConnectStatus();
    return nullptr;
  }
  auto* model = host->FindModel<InstallationModel>();
  if (model == nullptr) status = in.Fail(u"This program cannot read or program the whole installation.");
  return model;
}

// FILE must be there to be read; otherwise bad usage, before the link opens.
std::optional<int> RefuseMissing(cli::Invocation& in, const std::string& file) {
  if (const std::string problem = cli::FileProblem(PathFromUtf8(file)); !problem.empty())
    return in.Usage(file + ": " + problem);
  return std::nullopt;
}

int RunReadAll(cli::Invocation& in) {
  const std::optional<std::string> save = in.Option("--save");
  if (save && save->empty()) return in.Usage("--save needs a FILE.");
  int status = 0;
  InstallationModel* model = ModelOf(in, in.Host(), status);
  if (model == nullptr) return status;
  TextLabel label;
  model->ReadKelvane(&label, in.ActionBar());
  if (label.Text() == kReadTexts.complete && save) {
    // Saving hides the footer's label; what it read stays the result.
    model->SaveFile(PathFromUtf8(*save), nullptr);
  }
  return in.FinishPage(label, kReadTexts.complete);
}

int RunProgramAll(cli::Invocation& in) {
  const std::string& file = in.Argument(0);
  if (const auto refused = RefuseMissing(in, file)) return *refused;
  int status = 0;
  InstallationModel* model = ModelOf(in, in.Host(), status);
  if (model == nullptr) return status;

  TextLabel label;
  model->ReadKelvane(&label, in.ActionBar());
  if (label.Text() != kReadTexts.complete) return in.FinishPage(label, kReadTexts.complete);
  // The installation is about to be overwritten: without the copy of what
  // it held, nothing is written.
  if (!in.Host()->BackupFolder().empty() && model->LastBackup().empty())
    return in.Fail(model->BackupProblem() + u"\r\nNothing was programmed.");

  if (model->OpenFile(PathFromUtf8(file), &label, nullptr) != InstallationModel::Opened::Legal) return 1;
  model->ProgramKelvane(&label, in.ActionBar());
  return in.FinishPage(label, kProgramTexts.complete);
}

int RunDefaultConfig(cli::Invocation& in) {
  const std::optional<std::string> save = in.Option("--save");
  if (!save || save->empty()) return in.Usage("default-config needs --save FILE.");
  int status = 0;
  InstallationModel* model = ModelOf(in, in.OfflineHost(), status);
  if (model == nullptr) return status;
  if (!model->Default(nullptr, nullptr)) return 1;
  if (!model->SaveFile(PathFromUtf8(*save), nullptr)) return 1;
  return in.ProblemShown() ? 1 : 0;
}

int RunCompare(cli::Invocation& in) {
  const std::string& file = in.Argument(0);
  if (const auto refused = RefuseMissing(in, file)) return *refused;
  int status = 0;
  InstallationModel* model = ModelOf(in, in.Host(), status);
  if (model == nullptr) return status;

  TextLabel label;
  model->ReadKelvane(&label, in.ActionBar());
  status = in.FinishPage(label, kReadTexts.complete);
  if (label.Text() != kReadTexts.complete) return status;
  const InstallationModel::Comparison c = model->CompareWithFile(PathFromUtf8(file));
  if (c.problem) return in.Fail(*c.problem);
  for (const Difference& d : c.differences) std::fprintf(in.Out(), "%s\n", ToUtf8(DifferenceLine(d)).c_str());
  return c.differences.empty() ? status : 1;
}

}  // namespace

void RegisterCommands(cli::CommandRegistry& registry) {
  registry.Add({
      .name = "read-all",
      .help = "Read Kelvane: the whole installation into the pages (a backup of it is kept in the user's data "
              "folder); with --save, then Save Configuration to FILE. Prints the information label; exit 0 only "
              "for \"Reading complete!\" (and the file saved) without an error.",
      .options = {{"--save", "FILE.amq", "save the configuration read as this configuration file"}},
      .run = RunReadAll,
  });
  registry.Add({
      .name = "program-all",
      .help = "Read Kelvane (keeping its backup), Open Configuration of FILE, then Program Kelvane: every page "
              "programmed, verified and the installation restarted. Questions are answered Yes only with --yes. "
              "Exit 0 only for \"Programming complete!\" without an error.",
      .arguments = {{"FILE.amq", "the configuration file to program"}},
      .wrongCountMessage = "program-all needs exactly one FILE.amq.",
      .run = RunProgramAll,
  });
  registry.Add({
      .name = "default-config",
      .help = "Default Configuration from default.dat beside the program, then Save Configuration to FILE "
              "(no station needed).",
      .options = {{"--save", "FILE.amq", "the configuration file to write (required)"}},
      .talksToStation = false,
      .run = RunDefaultConfig,
  });
  registry.Add({
      .name = "compare",
      .help = "Read Kelvane, then print each value Save Configuration would write where the installation and "
              "FILE differ (Section.Key: station=<v> file=<v>). Exit 0 when they are alike, 1 when they differ "
              "or a step failed.",
      .arguments = {{"FILE.amq", "the configuration file to compare with"}},
      .wrongCountMessage = "compare needs exactly one FILE.amq.",
      .run = RunCompare,
  });
}

}  // namespace kelvane::installation
