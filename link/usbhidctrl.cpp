#include "link/usbhidctrl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/atomicfile.h"
#include "core/text.h"
#include "core/conversie.h"

namespace kelvane {
namespace {

std::u16string Ascii(const std::string& s) { return Widen(s); }

std::u16string Hex2Lower(unsigned value) {
  constexpr char16_t kDigits[] = u"0123456789abcdef";
  return {kDigits[(value >> 4) & 0xFu], kDigits[value & 0xFu]};
}

std::u16string HexLower(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", value);
  return Ascii(buf);
}

// "dd-mm-yy hh:nn:ss.zzz" in local time.  Every frame written and read
// gets a stamped history line, so the stamp is on the path of every frame:
// the text up to the seconds is made once a second (the local time zone is
// looked up then), and only the milliseconds are put in for each line.
std::u16string LocalTimeStamp() {
  thread_local std::time_t second = -1;
  thread_local std::u16string upToSeconds;  // "dd-mm-yy hh:nn:ss."
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  const auto t = static_cast<std::time_t>(ms / 1000);
  if (t != second) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d:%02d.", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    upToSeconds = Ascii(buf);
    second = t;
  }
  const int milli = static_cast<int>(ms % 1000);
  std::u16string stamp = upToSeconds;
  stamp += static_cast<char16_t>(u'0' + milli / 100);
  stamp += static_cast<char16_t>(u'0' + milli / 10 % 10);
  stamp += static_cast<char16_t>(u'0' + milli % 10);
  return stamp;
}

bool SameIdentity(const TUSB_HID_Device& d, const platform::HidDeviceInfo& info) {
  return d.VendorID == info.vendorId && d.ProductID == info.productId && d.SerialNo == info.serial;
}

// The same device as an earlier scan saw: the same path alone is not enough,
// the system gives a freed path to the next device plugged in.
bool SameDevice(const platform::HidDeviceInfo& a, const platform::HidDeviceInfo& b) {
  return a.path == b.path && a.vendorId == b.vendorId && a.productId == b.productId && a.serial == b.serial &&
         a.product == b.product;
}

}  // namespace

TUSB_HID_Control::TUSB_HID_Control(platform::EventLoop& loop, platform::HidBackend& backend,
                                   platform::Dialogs& dialogs)
    : loop_(loop), backend_(backend), dialogs_(dialogs), stamp_(LocalTimeStamp) {}

TUSB_HID_Control::~TUSB_HID_Control() {
  backend_.WatchDevices(nullptr);  // no notification after this
  *alive_ = false;
  listed_.clear();  // gives the claimed devices back before the entries go
}

bool TUSB_HID_Control::AddDevice(std::uint16_t vid, std::uint16_t pid, std::u16string_view serial,
                                 TUSB_HID_OnRead onShowRead) {
  for (const auto& d : devices_)
    if (d->VendorID == vid && d->ProductID == pid && d->SerialNo == serial) {
      dialogs_.Notice(u"Not adding device again !!!");
      return false;
    }
  devices_.push_back(std::make_unique<TUSB_HID_Device>(vid, pid, std::u16string(serial), std::move(onShowRead)));
  BindDevices();
  return true;
}

std::u16string TUSB_HID_Control::ProductName(std::uint16_t vid, std::uint16_t pid,
                                             std::u16string_view serial) const {
  // Only a device the tool holds open counts: one that cannot be opened
  // carries no frame, whatever kind it says it is.
  std::u16string name;
  for (const Listed& l : listed_)
    if (l.device && l.info.vendorId == vid && l.info.productId == pid && l.info.serial == serial)
      name = l.info.product;
  return name;
}

void TUSB_HID_Control::Write(std::u16string_view serial, std::uint8_t reportId, std::string_view data) {
  const auto entry = std::find_if(devices_.begin(), devices_.end(),
                                  [&](const auto& d) { return d->SerialNo == serial; });
  if (entry == devices_.end() || (*entry)->DevicePath.empty()) return;
  Listed* listed = FindListed((*entry)->DevicePath);
  if (listed == nullptr || !listed->device) return;
  const int length = std::min((*entry)->OutputLength, kMaxReportLength);
  if (length <= 0 || data.size() >= static_cast<std::size_t>(length)) return;

  std::string report(static_cast<std::size_t>(length), '\0');
  report[0] = static_cast<char>(reportId);
  std::copy(data.begin(), data.end(), report.begin() + 1);
  if (const auto error = listed->device->WriteReport(report)) {
    AddToHistory(u"WRITE ERROR: " + FromUtf8(*error) + u" (" +
                 HexLower(static_cast<unsigned>(listed->device->LastErrorCode())) + u")");
    return;
  }
  AddToHistory(listed->info.product + u"  WR " + Hex2Lower(reportId) + u"  " + Widen(data));
}

std::u16string TUSB_HID_Control::DeviceName(const platform::HidDeviceInfo& info) {
  std::u16string name = info.product;
  if (name.empty()) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "Device VID=%.4x PID=%.4x", info.vendorId, info.productId);
    name = Ascii(buf);
  }
  if (!info.serial.empty()) name += u" (Serial=" + info.serial + u")";
  return name;
}

std::vector<std::u16string> TUSB_HID_Control::DeviceLines() const {
  std::vector<std::u16string> lines;
  for (const Listed& l : listed_) lines.push_back(DeviceName(l.info));
  return lines;
}

void TUSB_HID_Control::StartMonitoring() {
  if (scanTimer_) return;
  scanTimer_ = loop_.CreateTimer();
  scanTimer_->SetInterval(kScanIntervalMs);
  scanTimer_->SetHandler([this] { Scan(); });
  scanTimer_->SetEnabled(true);
  // The system's notifications, where the binding has them: a device taken
  // out and put back within one scan interval is still seen to go.
  std::weak_ptr<bool> alive = alive_;
  backend_.WatchDevices([this, alive](const platform::HidDeviceEvent& event) {
    loop_.Post([this, alive, event] {
      if (!alive.expired()) OnDeviceEvent(event);
    });
  });
  // The first scan runs as soon as the event loop runs.
  loop_.Post([this, alive] {
    if (!alive.expired() && !scannedOnce_) Scan();
  });
}

void TUSB_HID_Control::Scan() {
  const std::vector<platform::HidDeviceInfo> present = backend_.Enumerate();
  // Why the binding found nothing, when it can tell: once, when it changes.
  if (std::string problem = backend_.Problem(); problem != lastProblem_) {
    lastProblem_ = std::move(problem);
    if (!lastProblem_.empty()) AddToHistory(FromUtf8(lastProblem_));
  }
  auto contains = [](const std::vector<platform::HidDeviceInfo>& set, const platform::HidDeviceInfo& d) {
    return std::any_of(set.begin(), set.end(), [&](const auto& x) { return SameDevice(x, d); });
  };
  bool changed = !scannedOnce_;
  for (const auto& d : present)
    if (!contains(lastScan_, d)) {
      HidCtlArrival(d);
      changed = true;
    }
  for (const auto& d : lastScan_)
    if (!contains(present, d)) {
      HidCtlRemoval(d);
      changed = true;
    }
  scannedOnce_ = true;
  lastScan_ = present;
  if (changed) HidCtlDeviceChange(present);
}

void TUSB_HID_Control::HidCtlArrival(const platform::HidDeviceInfo& info) {
  AddToHistory(u"Arrival of " + DeviceName(info));
}

void TUSB_HID_Control::HidCtlRemoval(const platform::HidDeviceInfo& info) {
  AddToHistory(u"Removal of " + DeviceName(info));
  for (auto& d : devices_)
    if (SameIdentity(*d, info)) d->DevicePath.clear();
  if (Listed* l = FindListed(info.path)) l->device.reset();
}

void TUSB_HID_Control::OnDeviceEvent(const platform::HidDeviceEvent& event) {
  if (event.kind == platform::HidDeviceEvent::Kind::Removed) DeviceGone(event.path);
  Scan();
  // The system announces a device once it is ready (on Linux after the
  // rules gave it its permissions): one that a scan found too early to
  // open is tried again now.
  if (event.kind == platform::HidDeviceEvent::Kind::Arrived) BindDevices();
}

void TUSB_HID_Control::DeviceGone(const std::string& path) {
  const auto seen = std::find_if(lastScan_.begin(), lastScan_.end(), [&](const auto& d) { return d.path == path; });
  if (seen == lastScan_.end()) return;  // its removal was raised already
  const platform::HidDeviceInfo info = *seen;
  lastScan_.erase(seen);
  HidCtlRemoval(info);
  listed_.erase(std::remove_if(listed_.begin(), listed_.end(), [&](const Listed& l) { return l.info.path == path; }),
                listed_.end());
}

void TUSB_HID_Control::HidCtlDeviceChange(const std::vector<platform::HidDeviceInfo>& present) {
  // Rebuild the list.  A device that stays present keeps its claim, so that
  // plugging in some other device never interrupts a transfer.
  std::vector<Listed> rebuilt;
  for (const auto& info : present) {
    Listed l{info, nullptr};
    if (Listed* old = FindListed(info.path); old != nullptr && SameDevice(old->info, info)) {
      l.device = std::move(old->device);
      l.claim = old->claim;
    }
    rebuilt.push_back(std::move(l));
  }
  listed_ = std::move(rebuilt);
  BindDevices();
}

void TUSB_HID_Control::BindDevices() {
  for (Listed& l : listed_) {
    const auto entry =
        std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return SameIdentity(*d, l.info); });
    if (entry == devices_.end()) {
      l.device.reset();  // a device nobody registered is not kept
      continue;
    }
    if (!l.device) {
      std::string error;
      l.device = backend_.Open(l.info, &error);
      if (!l.device) {
        AddToHistory(u"Cannot open " + DeviceName(l.info) + u": " + FromUtf8(error) +
                     u". On Linux install packaging/linux/70-kelvane-adapter.rules into /etc/udev/rules.d/ "
                     u"and plug the adapter in again.");
        // Another device of the same identity may be bound: it stays.
        if ((*entry)->DevicePath == l.info.path) (*entry)->DevicePath.clear();
        continue;
      }
      l.claim = ++claims_;
      std::weak_ptr<bool> alive = alive_;
      const std::string path = l.info.path;
      const std::uint64_t claim = l.claim;
      l.device->StartReading(
          [this, alive, path](std::uint8_t reportId, std::string data) {
            loop_.Post([this, alive, path, reportId, data = std::move(data)] {
              if (!alive.expired()) ShowRead(path, reportId, data);
            });
          },
          [this, alive](int code, std::string message) {
            loop_.Post([this, alive, code, message = std::move(message)] {
              if (!alive.expired())
                AddToHistory(u"READ ERROR: " + FromUtf8(message) + u" (" + HexLower(static_cast<unsigned>(code)) +
                             u")");
            });
          },
          // A dead reader means the device was taken out: a removal, and
          // the device found again at its path is claimed anew.
          [this, alive, path, claim] {
            loop_.Post([this, alive, path, claim] {
              if (alive.expired()) return;
              const Listed* l = FindListed(path);
              if (l == nullptr || l->claim != claim) return;  // that handle was given back meanwhile
              DeviceGone(path);
              Scan();
            });
          });
    }
    TUSB_HID_Device& d = **entry;
    d.Version = l.info.version;
    d.VendorName = l.info.vendor;
    d.ProductName = l.info.product;
    d.InputLength = l.info.inputLength;
    d.OutputLength = l.info.outputLength;
    d.FeatureLength = l.info.featureLength;
    d.DevicePath = l.info.path;
  }
}

void TUSB_HID_Control::ShowRead(const std::string& path, std::uint8_t reportId, const std::string& data) {
  Listed* l = FindListed(path);
  if (l == nullptr || !l->device) return;  // given back meanwhile
  AddToHistory(l->info.product + u"  RD " + Hex2Lower(reportId) + u"  " + Widen(data));
  for (auto& d : devices_)
    if (d->DevicePath == path && d->OnRead) {
      d->OnRead(data);
      break;
    }
}

TUSB_HID_Control::Listed* TUSB_HID_Control::FindListed(const std::string& path) {
  for (Listed& l : listed_)
    if (l.info.path == path) return &l;
  return nullptr;
}

void TUSB_HID_Control::AddToHistory(std::u16string_view line) {
  const std::size_t nul = line.find(u'\0');
  if (nul != std::u16string_view::npos) line = line.substr(0, nul);
  std::u16string stamped = stamp_();
  stamped.reserve(stamped.size() + 2 + line.size());
  stamped += u"  ";
  stamped += line;
  if (history_.size() >= kMaxHistoryLines) history_.pop_front();
  history_.push_back(std::move(stamped));
  if (onLine_) onLine_(history_.back());
}

void TUSB_HID_Control::ClearHistory() {
  history_.clear();
  if (onClear_) onClear_();
}

std::optional<std::string> TUSB_HID_Control::SaveHistory(const std::filesystem::path& path) const {
  std::u16string text;
  for (const auto& line : history_) {
    text += line;
    text += u"\r\n";
  }
  return WriteFileAtomically(path, EncodeCp1252(text));
}

void TUSB_HID_Control::SetHistoryListener(std::function<void(const std::u16string&)> onLine,
                                          std::function<void()> onClear) {
  onLine_ = std::move(onLine);
  onClear_ = std::move(onClear);
}

}  // namespace kelvane
