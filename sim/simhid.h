// The simulated adapter plugged in at the platform boundary: a HidBackend
// whose one device is the simulated adapter, so that the transport and the
// engine run unchanged against it.  Answers are delivered through the event
// loop after their bus time (virtual or real).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/eventloop.h"
#include "platform/hid.h"
#include "sim/adapter.h"

namespace kelvane::sim {

class SimHidBackend : public platform::HidBackend {
 public:
  SimHidBackend(platform::EventLoop& loop, const SimOptions& options);
  ~SimHidBackend() override;

  std::vector<platform::HidDeviceInfo> Enumerate() override;
  std::unique_ptr<platform::HidDevice> Open(const platform::HidDeviceInfo& info, std::string* error) override;
  // Reports the unplug of the scenario and every Replug, as the system
  // reports a real adapter's.
  void WatchDevices(std::function<void(const platform::HidDeviceEvent& event)> onEvent) override {
    onEvent_ = std::move(onEvent);
  }
  // The unplug has just happened (a device saw it): tells the watcher once.
  void NoteUnplugged();

  Installation& GetInstallation() { return *installation_; }
  Adapter& GetAdapter() { return *adapter_; }

  // Plugs the adapter back in after an unplug (a new Adapter on the same
  // installation).  The scenario's unplug happens once: the new adapter
  // stays plugged in.  Devices opened before keep failing; the tool opens
  // the adapter again, as after a real replug.
  void Replug();

  // Counts the plug-ins; a device belongs to the one it was opened in.
  std::uint64_t PlugGeneration() const { return plugGeneration_; }

 private:
  platform::EventLoop& loop_;
  SimOptions options_;
  std::unique_ptr<Installation> installation_;
  std::unique_ptr<Adapter> adapter_;
  std::shared_ptr<bool> alive_;
  std::uint64_t plugGeneration_ = 0;
  std::function<void(const platform::HidDeviceEvent&)> onEvent_;
  bool unplugNoted_ = false;
};

// The device path under which the simulated adapter is listed.
inline constexpr std::string_view kSimDevicePath = "sim:adapter";

}  // namespace kelvane::sim
