// USB HID device access as the transport sees it: enumerate the present
// devices, claim one, write output reports, and read input reports in the
// background.
//
// Bindings: hidapi (the real adapter), a Unix-domain socket peer
// ("socket:PATH", for example kelvane-sim --listen), and the in-process
// simulated installation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::platform {

struct HidDeviceInfo {
  std::string path;  // the platform's identity of the device; unique among present devices
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t version = 0;
  std::u16string vendor;
  std::u16string product;
  std::u16string serial;
  int inputLength = 0;  // report lengths, report number included
  int outputLength = 0;
  int featureLength = 0;
};

// A device the system reports as plugged in or taken out.
struct HidDeviceEvent {
  enum class Kind { Arrived, Removed } kind;
  std::string path;  // as HidDeviceInfo::path
};

// A claimed device.  Destroying it gives it back (and ends its reader).
class HidDevice {
 public:
  using ReportHandler = std::function<void(std::uint8_t reportId, std::string data)>;
  using ErrorHandler = std::function<void(int code, std::string message)>;
  using GoneHandler = std::function<void()>;

  virtual ~HidDevice() = default;

  // Writes one whole output report: report number, then the data bytes
  // (output length - 1 of them).  Returns the system's message on failure.
  virtual std::optional<std::string> WriteReport(std::string_view report) = 0;

  // The system's error code of the last failed write or open, 0 when unknown.
  virtual int LastErrorCode() const { return 0; }

  // Starts the background reader.  onReport gets every input report's data
  // bytes (without report number, zero padding included); onError every read
  // failure, with the system's code and message text, after which reading
  // goes on; onGone once, when the handle is dead for good (its device was
  // taken out, however briefly: a device at the same path later is another
  // one and must be opened anew) - the reader has ended then.  All may be
  // called from any thread; callers post them into the user-interface
  // thread.  None is called after the device is destroyed.
  virtual void StartReading(ReportHandler onReport, ErrorHandler onError, GoneHandler onGone = {}) = 0;
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;

  // Every HID device present now.
  virtual std::vector<HidDeviceInfo> Enumerate() = 0;

  // Claims a present device; nullptr and the reason when it cannot be opened.
  virtual std::unique_ptr<HidDevice> Open(const HidDeviceInfo& info, std::string* error) = 0;

  // Starts the system's notifications of devices plugged in and taken out,
  // or stops them (an empty handler).  The handler may be called from any
  // thread; it is not called after the call that stops it returns.  A
  // binding without notifications ignores this: the transport's periodic
  // scan covers it, but cannot see a device taken out and put back between
  // two scans.
  virtual void WatchDevices(std::function<void(const HidDeviceEvent& event)> onEvent) { (void)onEvent; }

  // Why the last Enumerate found no device, when the binding can tell (a
  // socket path that is no socket, a peer that sent no first line); empty
  // when it cannot, or when there is no problem: the device may simply not
  // be plugged in.
  virtual std::string Problem() const { return {}; }
};

}  // namespace kelvane::platform
