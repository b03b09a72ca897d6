// The command line's action host: one command's link (on the adapter the
// composition root's factory builds), its dialogs on standard error (the
// answer of --yes), the trace of the communication history, and the pages'
// models - so that a command runs the same flows and routines as the
// window.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/terminal.h"
#include "core/inistore.h"
#include "core/settingsfile.h"
#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "pages/flow/actionhost.h"
#include "pages/flow/infolabel.h"
#include "pages/flow/pagemodel.h"
#include "platform/adapter.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"

namespace kelvane::cli {

// The dialogs of the command line (messages on standard error, the answer
// of --yes), wiping the progress line before a message is printed.
class TerminalDialogs : public platform::Dialogs {
 public:
  TerminalDialogs(bool yes, std::FILE* err, ProgressLine& progress) : console_(yes, err), progress_(progress) {}

  platform::DialogResult Message(platform::DialogKind kind, platform::DialogButtons buttons,
                                 std::u16string_view text) override;
  platform::DialogResult PlainMessage(platform::DialogKind kind, platform::DialogButtons buttons,
                                      std::u16string_view text) override;
  void Notice(std::u16string_view text) override;
  std::optional<std::u16string> OpenFile(const platform::FileDialogRequest& request) override {
    return console_.OpenFile(request);
  }
  std::optional<std::u16string> SaveFile(const platform::FileDialogRequest& request) override {
    return console_.SaveFile(request);
  }
  // True when an error or warning was shown.
  bool ProblemShown() const { return !console_.LastProblem().empty(); }

 private:
  platform::ConsoleDialogs console_;
  ProgressLine& progress_;
};

class ConsoleHost : public ActionHost {
 public:
  struct Options {
    platform::AdapterChoice adapter;
    bool yes = false;                       // questions are answered Yes
    bool trace = false;                     // history lines on err as they happen
    const ModelRegistry* models = nullptr;  // the pages' models, or none
  };

  // A host for a command that talks to no station (default-config): the
  // pages' models on a link without an adapter, which sends nothing.
  static std::unique_ptr<ConsoleHost> OpenOffline(const Options& options, ProgressLine& progress, std::FILE* err);

  // Opens the adapter and the link; nullptr and a message when the adapter
  // cannot be built.  A missing adapter is said on err; the commands then
  // fail on their first frame with the link's message.
  static std::unique_ptr<ConsoleHost> Open(const platform::AdapterFactory& factory, const Options& options,
                                           ProgressLine& progress, std::FILE* err, std::string* error);
  ~ConsoleHost() override;

  TComKelvane& StationLink() override { return *link_; }
  platform::Dialogs& Dialogs() override { return dialogs_; }
  // No buttons to lock.
  void ResetAll() override {}
  void StopAction() override {}
  SettingsFile& Settings() override { return settings_; }
  IniStore& Configuration() override { return configuration_; }
  const std::vector<PageModel*>& Models() const override { return modelPtrs_; }
  // The user's data folder's "kelvane-tool/backups", where the window keeps
  // them too: $XDG_DATA_HOME (else ~/.local/share) on Linux, %APPDATA% on
  // Windows; none when neither names a folder.
  std::filesystem::path BackupFolder() const override;

  TUSB_HID_Control& Transport() { return *hid_; }
  // Why the adapter cannot be reached, when its binding knows (then no
  // frame is worth sending); empty otherwise.
  const std::string& Unreachable() const { return unreachable_; }
  // True when an error or warning dialog was shown.
  bool ProblemShown() const { return dialogs_.ProblemShown(); }

  // frames=, retries=, wall_ms=, bus_ms=, bus_actual_ms= of the command so
  // far.
  void PrintStats() const;

  // Closes the link and the adapter; the simulated installation saves its
  // state.  False (the reason said on err) when the state was not saved:
  // what the command wrote is then lost, and the command failed.
  bool Close();

 private:
  ConsoleHost(bool yes, std::FILE* err, ProgressLine& progress);

  std::FILE* err_;
  platform::StdEventLoop loop_{platform::StdEventLoop::Clock::Real};
  TerminalDialogs dialogs_;
  std::unique_ptr<platform::Adapter> adapter_;
  std::unique_ptr<TUSB_HID_Control> hid_;
  std::unique_ptr<TComKelvane> link_;
  SettingsFile settings_;
  IniStore configuration_;
  std::vector<std::unique_ptr<PageModel>> models_;
  std::vector<PageModel*> modelPtrs_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool closed_ = false;
  std::string unreachable_;
};

}  // namespace kelvane::cli
