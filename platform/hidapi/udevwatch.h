// The system's notice of HID devices plugged in and taken out, on Linux:
// a udev monitor of the hidraw subsystem on a thread of its own.
//
// Each notice names the device node, the path hidapi lists the device
// under ("/dev/hidraw3").  The monitor listens to udev's own events (not
// the kernel's), which come after the rules ran, so a device announced as
// plugged in already has the permissions the tool's rule gives it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/hid.h"

namespace kelvane::platform {

class UdevWatch {
 public:
  using Handler = std::function<void(const HidDeviceEvent& event)>;

  // Starts watching; nullptr and the reason when udev cannot be reached
  // (no udev in a container, for instance): the periodic scan then stands
  // alone.
  static std::unique_ptr<UdevWatch> Start(Handler handler, std::string* error);

  // Stops the thread; the handler is not called after it returns.
  ~UdevWatch();
  UdevWatch(const UdevWatch&) = delete;
  UdevWatch& operator=(const UdevWatch&) = delete;

  struct State;

 private:
  explicit UdevWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kelvane::platform
