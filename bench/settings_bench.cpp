// Configuration Keys benchmark: the page's Program on a full installation.
//
// Programs the station-wide settings of a ChargePoint on firmware 0x430
// with 20 ChargeBoxes, through the simulated LM adapter at 2 ms bus
// latency, on a real clock: the connector table read, the nine settings
// blocks written, every box written (command 34) and read back (command
// 33), the blocks read back, and the restart.  The restart's waits are
// mandated - 100 ms before each of its three resets, and one reply time-out
// (1000 ms) after each of the two broadcast resets nobody answers - so the
// figure is the wall time against the simulator's bus time plus those.
// Target: wall / (bus + mandated) at most 1.05.  The second figure sets
// the mandated waits aside: the wall time the transfers themselves took
// against the bus time they needed.
//
// Prints one line; the figures are for people, not tests.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/settingsfile.h"
#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "pages/configkeys/configkeysmodel.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"
#include "sim/simhid.h"

namespace {

using namespace kelvane;
using Clock = std::chrono::steady_clock;

// The pages' models on the link, without a window.
class BenchHost : public ActionHost {
 public:
  BenchHost(TComKelvane& link, platform::Dialogs& dialogs)
      : link_(link), dialogs_(dialogs), settings_(std::filesystem::temp_directory_path()) {}
  template <class Model>
  Model& Add() {
    models_.push_back(std::make_unique<Model>(*this));
    pointers_.push_back(models_.back().get());
    return static_cast<Model&>(*models_.back());
  }
  TComKelvane& StationLink() override { return link_; }
  platform::Dialogs& Dialogs() override { return dialogs_; }
  void ResetAll() override {}
  void StopAction() override {}
  SettingsFile& Settings() override { return settings_; }
  IniStore& Configuration() override { return configuration_; }
  const std::vector<PageModel*>& Models() const override { return pointers_; }

 private:
  TComKelvane& link_;
  platform::Dialogs& dialogs_;
  SettingsFile settings_;
  IniStore configuration_;
  std::vector<std::unique_ptr<PageModel>> models_;
  std::vector<PageModel*> pointers_;
};

// The restart's waits no bus time accounts for.
constexpr int kRestartPauses = 3;
constexpr int kUnansweredResets = 2;
constexpr double kMandatedMs =
    kRestartPauses * TComKelvane::kRestartPauseMs + kUnansweredResets * TComKelvane::kReplyTimeOutMs;

}  // namespace

int main() {
  constexpr int kFirmware = 0x430;
  constexpr int kBoxes = 20;
  constexpr double kLatencyMs = 2.0;
  platform::StdEventLoop loop(platform::StdEventLoop::Clock::Real);
  platform::ScriptedDialogs dialogs;
  sim::SimOptions options;
  options.cpFirmware = kFirmware;
  options.boxes = kBoxes;
  options.latencyMs = kLatencyMs;
  sim::SimHidBackend backend(loop, options);
  TUSB_HID_Control hid(loop, backend, dialogs);
  TComKelvane link(loop, hid, dialogs);
  hid.Scan();
  link.WaitBusQuiet();

  BenchHost host(link, dialogs);
  auto& settings = host.Add<configkeys::ConfigKeysModel>();
  host.Add<connectors::ConnectorsModel>();
  settings.SetValue(u"LightIntensity", u"70");
  TextLabel label;

  const sim::Installation& station = backend.GetInstallation();
  const long long busBefore = station.Counters().busTimeMs;
  const long long framesBefore = link.FramesSent();
  const auto t0 = Clock::now();
  settings.ProgramPage(&label, nullptr);
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const double bus = static_cast<double>(station.Counters().busTimeMs - busBefore);
  const bool complete = label.Text() == kProgramTexts.complete;
  std::printf("program the configuration keys, 20 ChargeBoxes, LM adapter, 2 ms latency: frames=%lld wall_ms=%.0f "
              "bus_ms=%.0f mandated_ms=%.0f wall/(bus+mandated)=%.3f (target <= 1.05) "
              "(wall-mandated)/bus=%.3f%s\n",
              link.FramesSent() - framesBefore, wall, bus, kMandatedMs, wall / (bus + kMandatedMs),
              (wall - kMandatedMs) / bus, complete ? "" : " PROGRAMMING FAILED");
  return complete ? 0 : 1;
}
