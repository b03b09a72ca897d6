// Get Diagnostic without its widgets: the action on the Station page's
// diagnostics panel (its result label, bar and Cancel button as data), the
// save dialog with its remembered folder, the read, and the export.  The
// Station form shows it; the command line saves to a named file.
#pragma once

#include <string>
#include <string_view>

#include "pages/flow/action.h"
#include "pages/flow/pagemodel.h"
#include "platform/progress.h"

namespace kelvane::diagnostics {

// The result label's text while no export has been saved.
inline constexpr std::u16string_view kNoDiagnostics = u"no diagnostics saved...";
// The settings file's section for the export folder.
inline constexpr std::u16string_view kDiagnosticDir = u"Diagnostic_dir";
// The save dialog.
inline constexpr std::u16string_view kSaveTitle = u"Save Diagnostics";
inline constexpr std::u16string_view kFilter = u"Diagnostics (*.xls)|*.xls";
inline constexpr std::u16string_view kDefaultExt = u"xls";
// The bar before the read's frames: the version, the split, the export.
inline constexpr int kDiagnosticSteps = 3;

class DiagnosticsModel : public PageModel {
 public:
  explicit DiagnosticsModel(ActionHost& host) : PageModel(host) {}

  // What the diagnostics panel shows.
  struct View {
    std::u16string label{kNoDiagnostics};  // Stn_Diag_Label
    bool underlined = false;               // a file name (or an empty name after a cancelled dialog)
    bool cancelShown = false;              // Stn_cancelDiagnostics_Button, shown and usable
  };
  const View& Shown() const { return view_; }

  // Get Diagnostic: the file is chosen in the save dialog.
  void GetDiagnostic(platform::ProgressBar* bar);
  // The same with the file named beforehand (the command line); an empty
  // name asks with the dialog.
  void SaveDiagnostics(std::u16string_view file, platform::ProgressBar* bar);
  // The panel's Cancel: the running read stops after its frame in progress.
  void Cancel();

  // The label names a saved file, which a click opens.
  bool LabelOpensFile() const { return view_.label != kNoDiagnostics && !view_.label.empty(); }
  // The file the last run saved and its number of records; empty and 0
  // when it saved none.
  const std::u16string& SavedFile() const { return savedFile_; }
  int SavedRecords() const { return savedRecords_; }

 private:
  // file: empty to ask with the save dialog.
  void Run(std::u16string_view file, platform::ProgressBar* bar);
  void Fetch(Action& a, const std::u16string& file);

  View view_;
  std::u16string savedFile_;
  int savedRecords_ = 0;
};

void RegisterModel(ModelRegistry& registry);

}  // namespace kelvane::diagnostics
