/*
 * Runs Get Diagnostic as one action and keeps its result for the panel and the command line. Run
 * clears the last result and, inside RunAction, resets the panel view, starts the bar, queries the
 * station's firmware version, takes the file from the caller or the save dialog, and calls Fetch.
 * Fetch reads the log area for that version, splits it into slots, turns them into export lines
 * and replaces the file in one atomic write, then records the file and its record count. The
 * second callback of RunAction hides Cancel and clears the cancel flag.
 */
#include "pages/diagnostics/diagnosticsmodel.h"

#include <filesystem>

#include "core/atomicfile.h"
#include "core/settingsfile.h"
#include "core/text.h"
#include "link/communicatie.h"
#include "pages/diagnostics/diagnosticsrecord.h"
#include "pages/diagnostics/diagnosticsroutines.h"

namespace kelvane::diagnostics {
namespace {

std::filesystem::path PathOf(const std::u16string& file) { return std::filesystem::path(file); }

std::u16string CannotSave(const std::u16string& file, const std::string& reason) {
  return u"The diagnostics could not be saved to " + file + u".\r\n" + FromUtf8(reason) +
         u"\r\n\r\nChoose another folder and retry.";
}

}  // namespace

void DiagnosticsModel::GetDiagnostic(platform::ProgressBar* bar) { Run({}, bar); }

void DiagnosticsModel::SaveDiagnostics(std::u16string_view file, platform::ProgressBar* bar) { Run(file, bar); }

void DiagnosticsModel::Cancel() { CancelRequested = true; }

void DiagnosticsModel::Run(std::u16string_view givenFile, platform::ProgressBar* bar) {
  // Cleared before the action so that a run that ends before Fetch records a file leaves SavedFile
  // empty, which the diagnostics command reports as a failure.
  savedFile_.clear();
  savedRecords_ = 0;
  RunAction(
      Host(), nullptr, bar, nullptr,
      [&](Action& a) {
        // Reset at the start so a Cancel pressed during an earlier run does not stop this one.
        CancelRequested = false;
        view_ = View{};
        view_.cancelShown = true;  // usable under the action lock
        Changed();
        a.StartBar(kDiagnosticSteps);
        // Fetch picks the log area and slot size from this version, so the query has to come
        // before the read.
        a.QueryVersion();
        a.Step();

        std::u16string file(givenFile);
        if (file.empty()) {
          platform::FileDialogRequest request;
          request.title = std::u16string(kSaveTitle);
          request.initialDir = Host().Settings().get_path(kDiagnosticDir);
          request.filter = std::u16string(kFilter);
          request.defaultExt = std::u16string(kDefaultExt);
          request.confirmOverwrite = true;
          file = Host().Dialogs().SaveFile(request).value_or(std::u16string());
          // The folder is remembered only when a name was chosen, so a cancelled dialog keeps the
          // previous folder for the next time.
          if (!file.empty()) Host().Settings().set_path(kDiagnosticDir, file);
        }
        if (!file.empty()) Fetch(a, file);
        // The dialog's name; empty when it was cancelled.
        view_.label = file;
        view_.underlined = true;
        Changed();
      },
      [&](Action&) {
        view_.cancelShown = false;
        CancelRequested = false;
        Changed();
      });
}

void DiagnosticsModel::Fetch(Action& a, const std::u16string& file) {
  // A Cancel that arrived during the version query or the dialog ends the run here, before the
  // read starts.
  if (CancelRequested) Action::Abort();
  ProgressDiagnostics(a.Link(), a.swVersion);
  const std::optional<std::string> bytes = ReadDiagnostics(a.Link(), a.swVersion);
  if (!bytes) Action::Abort();  // failed (the link has said so) or cancelled
  const std::vector<std::string_view> slots = SplitSlots(*bytes, LogAreaFor(a.swVersion).slotSize);
  a.Step();
  // DiagnosticsToFile: the chosen records, written so that a failed write
  // keeps the old file.
  const std::vector<std::u16string> lines = ExportLines(slots);
  // WriteFileAtomically returns an error text on failure; the user sees it wrapped by CannotSave.
  if (const auto error = WriteFileAtomically(PathOf(file), ExportFileBytes(lines)))
    a.Fail(CannotSave(file, *error));
  savedFile_ = file;
  // The first line is the header, so the count is one less than the lines: three records make four
  // lines and give 3.
  savedRecords_ = static_cast<int>(lines.size()) - 1;
  a.Step();
}

void RegisterModel(ModelRegistry& registry) {
  registry.Add([](ActionHost& host) { return std::make_unique<DiagnosticsModel>(host); });
}

}  // namespace kelvane::diagnostics
