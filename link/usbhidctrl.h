// USBHIDCtrl: the USB HID transport and its communication history.
//
// TUSB_HID_Control keeps the list of HID devices present, binds registered
// devices to them, writes output reports, hands every input report of a
// bound device to its registered receiver, and keeps a time-stamped history
// of all traffic and device events.  The history window (a Qt widget) shows
// the history; this class holds no widgets, so the command line and the
// tests use it as it is.
//
// History lines:
//   "Arrival of <device name>"            a device appeared
//   "Removal of <device name>"            a device went away
//   "<product>  WR 00  <frame piece>"     an output report was written
//   "<product>  RD 00  <report data>"     an input report arrived (up to its first NUL)
//   "WRITE ERROR: <message> (<code>)"     / "READ ERROR: <message> (<code>)"
// each prefixed with the local time "dd-mm-yy hh:nn:ss.zzz" and two spaces.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/hid.h"

namespace kelvane {

using TUSB_HID_OnRead = std::function<void(const std::string& data)>;

// One registered device.
struct TUSB_HID_Device {
  TUSB_HID_Device(std::uint16_t vid, std::uint16_t pid, std::u16string serial, TUSB_HID_OnRead onRead)
      : VendorID(vid), ProductID(pid), SerialNo(std::move(serial)), OnRead(std::move(onRead)) {}

  std::uint16_t VendorID;
  std::uint16_t ProductID;
  std::uint16_t Version = 0;
  std::u16string VendorName;
  std::u16string ProductName;
  std::u16string SerialNo;
  int InputLength = 0;
  int OutputLength = 0;
  int FeatureLength = 0;
  TUSB_HID_OnRead OnRead;
  std::string DevicePath;  // the listed device bound to this entry; empty when none
};

class TUSB_HID_Control {
 public:
  // The largest output report the transport writes: report number + 64 bytes.
  static constexpr int kMaxReportLength = 65;
  // How often the device set is scanned for arrivals and removals.
  static constexpr int kScanIntervalMs = 1000;
  // The history keeps at most this many lines and drops the oldest beyond
  // it, so that a device flooding reports cannot exhaust memory.
  static constexpr std::size_t kMaxHistoryLines = 200000;

  TUSB_HID_Control(platform::EventLoop& loop, platform::HidBackend& backend, platform::Dialogs& dialogs);
  ~TUSB_HID_Control();
  TUSB_HID_Control(const TUSB_HID_Control&) = delete;
  TUSB_HID_Control& operator=(const TUSB_HID_Control&) = delete;

  // Registers a device; false (and the message "Not adding device again
  // !!!") when one with the same vendor, product and serial is registered.
  bool AddDevice(std::uint16_t vid, std::uint16_t pid, std::u16string_view serial, TUSB_HID_OnRead onShowRead);

  // Product string of the listed device with that identity (the last one in
  // list order); empty when there is none.
  std::u16string ProductName(std::uint16_t vid, std::uint16_t pid, std::u16string_view serial) const;

  // Sends data (one character per byte) as one output report to the device
  // bound to the first entry with that serial.  Data not shorter than the
  // output report length is not sent.
  void Write(std::u16string_view serial, std::uint8_t reportId, std::string_view data);

  // Scans the present devices now and raises arrival, removal and change.
  // A device counts as the same only with the same path and identity
  // (vendor, product, serial, product string).  Runs by itself every
  // kScanIntervalMs once StartMonitoring was called, and at once whenever
  // the system reports a device plugged in or taken out.
  void Scan();
  void StartMonitoring();

  const std::vector<std::unique_ptr<TUSB_HID_Device>>& Devices() const { return devices_; }
  std::vector<std::u16string> DeviceLines() const;  // the device list as shown

  // The history.
  const std::deque<std::u16string>& History() const { return history_; }
  void AddToHistory(std::u16string_view line);
  void ClearHistory();
  std::optional<std::string> SaveHistory(const std::filesystem::path& path) const;  // 8-bit, CR LF
  // Called with every new line (the window appends it); and on clearing.
  void SetHistoryListener(std::function<void(const std::u16string& line)> onLine, std::function<void()> onClear);
  // Replaces the clock of the history's time stamps (tests).
  void SetTimeSource(std::function<std::u16string()> stamp) { stamp_ = std::move(stamp); }

  platform::Dialogs& GetDialogs() { return dialogs_; }

 private:
  struct Listed {
    platform::HidDeviceInfo info;
    std::unique_ptr<platform::HidDevice> device;  // claimed when it matches a registered entry
    std::uint64_t claim = 0;                      // which opening of the device (a late word of an old handle is ignored)
  };

  static std::u16string DeviceName(const platform::HidDeviceInfo& info);
  void HidCtlArrival(const platform::HidDeviceInfo& info);
  void HidCtlRemoval(const platform::HidDeviceInfo& info);
  void HidCtlDeviceChange(const std::vector<platform::HidDeviceInfo>& present);
  // A device taken out, as the system's notification or its dead reader
  // tells: a removal now, whatever the next scan finds at its path (the
  // device put back is an arrival, and is opened anew).
  void DeviceGone(const std::string& path);
  void OnDeviceEvent(const platform::HidDeviceEvent& event);
  void BindDevices();
  void ShowRead(const std::string& path, std::uint8_t reportId, const std::string& data);
  Listed* FindListed(const std::string& path);

  platform::EventLoop& loop_;
  platform::HidBackend& backend_;
  platform::Dialogs& dialogs_;
  std::vector<std::unique_ptr<TUSB_HID_Device>> devices_;
  std::vector<Listed> listed_;
  std::vector<platform::HidDeviceInfo> lastScan_;
  bool scannedOnce_ = false;
  std::string lastProblem_;  // the backend's last Problem(), said in the history
  std::unique_ptr<platform::Timer> scanTimer_;
  std::uint64_t claims_ = 0;  // devices opened so far
  std::deque<std::u16string> history_;
  std::function<void(const std::u16string&)> onLine_;
  std::function<void()> onClear_;
  std::function<std::u16string()> stamp_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelvane
