// The main window as the pages' window tests use it: offscreen, over the
// simulated installation in virtual time, with scripted dialogs, working
// in a folder of its own (its settings file and preset file live there).
#pragma once

#include <filesystem>
#include <functional>

#include "app/allmodels.h"
#include "app/allpages.h"
#include "link/usbhidctrl.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"
#include "sim/simhid.h"
#include "test_util.h"
#include "ui/mainwindow.h"

namespace kelvane::test {

// Makes a folder the current one for the life of the scope.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& dir) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentFolder() { std::filesystem::current_path(before_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path before_;
};

struct WindowRig {
  // prepare: puts files into the folder before the window starts there.
  explicit WindowRig(const sim::SimOptions& options, const std::function<void(const TempDir&)>& prepare = {})
      : folder((prepare ? prepare(dir) : void(), dir.path())),
        backend(loop, options),
        window(loop, backend, dialogs, Options(), AllModels(), AllPages()) {
    window.USB_HID_Control().Scan();
    window.resize(854, 684);
  }
  // An installation of this ChargePoint firmware, as the simulator builds it.
  static sim::SimOptions Firmware(int fw) {
    sim::SimOptions o;
    o.cpFirmware = fw;
    return o;
  }
  static TFormMain::Options Options() {
    TFormMain::Options o;
    o.simulated = true;
    return o;
  }

  TempDir dir;
  CurrentFolder folder;
  platform::StdEventLoop loop{platform::StdEventLoop::Clock::Virtual};
  platform::ScriptedDialogs dialogs;
  sim::SimHidBackend backend;
  TFormMain window;
};

}  // namespace kelvane::test
