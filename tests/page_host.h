// An action host for page models without a window or a command line: the
// link of a test rig, its scripted dialogs, the models the test adds, and a
// count of the action lock.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "core/inistore.h"
#include "core/settingsfile.h"
#include "link/communicatie.h"
#include "pages/flow/actionhost.h"
#include "pages/flow/pagemodel.h"

namespace kelvane::test {

class TestHost : public ActionHost {
 public:
  TestHost(TComKelvane& link, platform::Dialogs& dialogs)
      : link_(&link), dialogs_(&dialogs), settings_(std::filesystem::temp_directory_path()) {}

  // From now on the actions talk to another rig's installation: a test
  // prepares the pages on one and acts on the other.
  void UseLink(TComKelvane& link, platform::Dialogs& dialogs) {
    link_ = &link;
    dialogs_ = &dialogs;
  }

  template <class Model>
  Model& Add() {
    models_.push_back(std::make_unique<Model>(*this));
    pointers_.push_back(models_.back().get());
    return static_cast<Model&>(*models_.back());
  }

  TComKelvane& StationLink() override { return *link_; }
  platform::Dialogs& Dialogs() override { return *dialogs_; }
  void ResetAll() override { ++locksTaken; }
  void StopAction() override { ++locksReleased; }
  SettingsFile& Settings() override { return settings_; }
  IniStore& Configuration() override { return configuration_; }
  const std::vector<PageModel*>& Models() const override { return pointers_; }
  std::filesystem::path BackupFolder() const override { return backupFolder; }

  // Where Read Kelvane keeps its backups; none unless a test sets it.
  std::filesystem::path backupFolder;
  // How often an action took the action lock and released it.
  int locksTaken = 0;
  int locksReleased = 0;
  bool Locked() const { return locksTaken != locksReleased; }

 private:
  TComKelvane* link_;
  platform::Dialogs* dialogs_;
  SettingsFile settings_;
  IniStore configuration_;
  std::vector<std::unique_ptr<PageModel>> models_;
  std::vector<PageModel*> pointers_;
};

}  // namespace kelvane::test
