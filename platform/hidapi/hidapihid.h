// The real USB adapter through hidapi (the hidraw backend on Linux, the
// native one on Windows).  Nothing else in the tool includes hidapi.h.
//
// hidapi has no hot-plug notification in the versions Debian ships; the
// transport scans (Enumerate) about once a second instead.  Each claimed
// device has one reader thread calling hid_read_timeout; every other call
// on the device happens in the user-interface thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/hid.h"

namespace kelvane::platform {

class HidapiBackend : public HidBackend {
 public:
  HidapiBackend();
  ~HidapiBackend() override;
  std::vector<HidDeviceInfo> Enumerate() override;
  std::unique_ptr<HidDevice> Open(const HidDeviceInfo& info, std::string* error) override;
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
