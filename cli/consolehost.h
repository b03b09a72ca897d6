// The command line's action host: one command's link (on the adapter the
// composition root's factory builds), its dialogs on the console, and the
// pages' models, so that a command runs the same flows and routines as the
// window.  Questions are answered Yes only with --yes; every dialog text
// goes to standard error.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

class ConsoleHost : public ActionHost {
 public:
  struct Options {
    bool yes = false;                       // answer questions Yes
    const ModelRegistry* models = nullptr;  // the pages' models, or none
  };

  // Opens the adapter and the link; nullptr and a message when the adapter
  // cannot be built.  A missing adapter is said on standard error; the
  // commands then fail on their first frame with the link's message.
  static std::unique_ptr<ConsoleHost> Open(const platform::AdapterFactory& factory,
                                           const platform::AdapterChoice& choice, const Options& options,
                                           std::string* error);
  ~ConsoleHost() override;

  TComKelvane& StationLink() override { return *link_; }
  platform::Dialogs& Dialogs() override { return dialogs_; }
  // No buttons to lock.
  void ResetAll() override {}
  void StopAction() override {}
  SettingsFile& Settings() override { return settings_; }
  IniStore& Configuration() override { return configuration_; }
  const std::vector<PageModel*>& Models() const override { return modelPtrs_; }

  TUSB_HID_Control& Transport() { return *hid_; }
  platform::StdEventLoop& Loop() { return loop_; }
  // True when an error or warning dialog was shown.
  bool ProblemShown() const { return !dialogs_.LastProblem().empty(); }

  // frames=, retries=, wall_ms=, bus_ms= of the command so far.
  void PrintStats(std::FILE* err) const;

 private:
  explicit ConsoleHost(bool yes);

  platform::StdEventLoop loop_{platform::StdEventLoop::Clock::Real};
  platform::ConsoleDialogs dialogs_;
  std::unique_ptr<platform::Adapter> adapter_;
  std::unique_ptr<TUSB_HID_Control> hid_;
  std::unique_ptr<TComKelvane> link_;
  SettingsFile settings_;
  IniStore configuration_;
  std::vector<std::unique_ptr<PageModel>> models_;
  std::vector<PageModel*> modelPtrs_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The end of a page command: the action's final information label on
// standard output; exit status 0 only when it reads the complete text and
// no error or warning dialog was shown, 1 otherwise.
int FinishPageCommand(const ConsoleHost& host, const InfoLabel& label, std::u16string_view complete,
                      std::FILE* out);

}  // namespace kelvane::cli
