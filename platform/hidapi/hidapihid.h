// The real USB adapter through hidapi (the hidraw backend on Linux, the
// native one on Windows).  Nothing else in the tool includes hidapi.h.
//
// hidapi has no hot-plug notification in the versions Debian ships: on
// Linux a udev monitor (udevwatch.h) tells of devices plugged in and taken
// out, and the transport's scan about once a second stands in where there
// is none.  Each claimed device has one reader thread calling
// hid_read_timeout; every other call on the device happens in the
// user-interface thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hid.h"

namespace kelvane::platform {

class UdevWatch;

class HidapiBackend : public HidBackend {
 public:
  HidapiBackend();
  ~HidapiBackend() override;
  std::vector<HidDeviceInfo> Enumerate() override;
  std::unique_ptr<HidDevice> Open(const HidDeviceInfo& info, std::string* error) override;
  void WatchDevices(std::function<void(const HidDeviceEvent& event)> onEvent) override;

 private:
  std::unique_ptr<UdevWatch> watch_;
};

struct ReportLengths {
  int input = 0;  // bytes, report number included
  int output = 0;
  int feature = 0;
};

// The longest input, output and feature report of a HID report descriptor,
// each counted with its report number byte as the system's device
// capabilities count it.  nullopt for a descriptor that cannot be walked.
std::optional<ReportLengths> ReportLengthsFromDescriptor(std::string_view descriptor);

}  // namespace kelvane::platform
