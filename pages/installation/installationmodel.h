// The footer's actions on the whole installation, without the window: Read
// Kelvane and Program Kelvane over every page, the configuration in hand -
// Default, Open and Save Configuration with the file it came from - the
// automatic backup of every configuration read, and the comparison of the
// installation with a configuration file.  The main window's footer calls
// it (pages/flow/footeractions.h); kelvane-cli's read-all, program-all,
// default-config and compare run the same.
//
// Open, Save and Default talk to no station and take no action lock.  They
// reach the pages through their models: the Station page's model edit, the
// Network, Configuration Keys and Program cards pages' file readers and
// Default buttons, the Connectors page's list and store.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/inistore.h"
#include "pages/flow/footeractions.h"
#include "pages/flow/pagemodel.h"
#include "pages/flow/stationactions.h"
#include "pages/installation/installationrecord.h"

namespace kelvane::installation {

class InstallationModel : public PageModel, public FooterActions, public KelvaneReadListener {
 public:
  explicit InstallationModel(ActionHost& host) : PageModel(host) {}

  // ---- The footer --------------------------------------------------------------
  // Read Kelvane: every page read; the configuration in hand released.
  void ReadKelvane(InfoLabel* label, platform::ProgressBar* bar) override;
  // Program Kelvane: every page checked, programmed, verified, and the
  // installation restarted.
  void ProgramKelvane(InfoLabel* label, platform::ProgressBar* bar) override;
  void DefaultConfiguration(InfoLabel* label, platform::ProgressBar* bar) override { Default(label, bar); }
  void OpenConfiguration(InfoLabel* label, platform::ProgressBar* bar) override;
  void SaveConfiguration(InfoLabel* label) override;
  const PathLabel& Path() const override { return path_; }

  // ---- The same without their file dialogs --------------------------------------
  enum class Opened {
    Legal,       // the pages show the file
    Refused,     // a file of the older layout, and the user did not go on
    Illegal,     // said; the pages are unchanged
    Unreadable,  // missing, no regular file, or far too large: said
  };
  // Open Configuration of this file (its name as the dialog gave it).
  Opened OpenFile(const std::filesystem::path& file, InfoLabel* label, platform::ProgressBar* bar);
  // Save Configuration as this file (replaced whole, or left as it was);
  // true when it was written.
  bool SaveFile(const std::filesystem::path& file, InfoLabel* label);
  // Default Configuration; true when the default file was legal.
  bool Default(InfoLabel* label, platform::ProgressBar* bar);
  // "default.dat" in the program's folder unless set (tests); setting it
  // sets it for the pages' Default buttons too.
  std::filesystem::path DefaultFile() const;
  void SetDefaultFile(std::filesystem::path file);

  // ConFileFromUI: checks the controls a configuration needs (failing ones
  // marked invalid), then writes Save's sections into the configuration in
  // hand; false, and nothing written, when a check fails.
  bool ConFileFromUI();
  // Save's content as the pages show it now, without the envelope: what a
  // comparison takes for the station.  It neither checks nor changes the
  // pages.
  IniStore ShownConfiguration() const;

  // ---- Comparing ---------------------------------------------------------------
  // The pages (as read) against a configuration file.  A file that cannot
  // be read, is illegal or of the older layout is a problem (its message);
  // the file on disk is never changed.
  struct Comparison {
    std::optional<std::u16string> problem;
    std::vector<Difference> differences;
  };
  Comparison CompareWithFile(const std::filesystem::path& file) const;

  // ---- Backups -------------------------------------------------------------------
  // Every Read Kelvane that completed saves what it read in the host's
  // backup folder; the communication history says where, or why not.
  void KelvaneRead(int swVersion) override;
  // The file of the last backup; empty when none was written (see
  // BackupProblem).
  const std::filesystem::path& LastBackup() const { return lastBackup_; }
  const std::u16string& BackupProblem() const { return backupProblem_; }

 private:
  void ShowPath(const std::filesystem::path& file);
  void HidePath();
  // Save's sections but the envelope's, as the pages show them, the
  // connector positions as the Connectors page's store holds them.
  void WriteSections(IniStore& file) const;
  // Writes the content sealed for the file; the reason when it was not.
  std::optional<std::string> WriteSealed(IniStore content, const std::filesystem::path& file) const;

  PathLabel path_;
  std::filesystem::path defaultFile_;
  std::filesystem::path lastBackup_;
  std::u16string backupProblem_;
};

void RegisterModel(ModelRegistry& registry);

}  // namespace kelvane::installation
