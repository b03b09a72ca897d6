#include "platform/hidapi/hidapihid.h"

#ifdef KELVANE_HAVE_LIBUDEV
#include "platform/hidapi/udevwatch.h"
#endif

#include <hidapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace kelvane::platform {
namespace {

// Lengths assumed when the descriptor cannot be read: report number and 64
// bytes, the adapter's reports.
constexpr int kDefaultReportLength = 65;
constexpr int kReadTimeoutMs = 100;
constexpr int kMaxReportBytes = 256;
// After a failed read the reader pauses this long before the next one, so
// that a failing handle does not spin.
constexpr int kReadErrorPauseMs = 100;
// A handle whose reads fail this many times in a row, with no report in
// between, is dead (a device taken out leaves its handle failing at once,
// for good): the reader ends and says so, and the transport gives the
// handle back and opens the device again if it is there.
constexpr int kDeadAfterFailures = 3;

std::u16string FromWide(const wchar_t* s) {
  std::u16string out;
  if (s == nullptr) return out;
  for (; *s != 0; ++s) {
    const auto c = static_cast<char32_t>(*s);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// The system's message for an error code; hidapi's own error text is
// per device and not safe to read from the reader thread while the
// user-interface thread writes.
std::string SystemText(int code) {
  return code != 0 ? std::string(std::strerror(code)) : std::string("the device reported a failure");
}

#ifdef __linux__
// The device node a handle was opened on, to tell a handle whose device was
// taken out (the node is gone, or is a new node of a device put back) from
// one that failed once.
struct NodeIdentity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

NodeIdentity NodeOf(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return {};
  return {true, st.st_dev, st.st_ino};
}
#endif

std::string ErrorText(hid_device* dev) {
  const wchar_t* e = hid_error(dev);
  std::string out;
  if (e != nullptr)
    for (; *e != 0; ++e) out.push_back(*e < 128 ? static_cast<char>(*e) : '?');
  return out.empty() ? std::string("unknown error") : out;
}

// On Linux the hidraw node's report descriptor lies in sysfs.
ReportLengths LengthsOf(const char* path) {
  ReportLengths fallback{kDefaultReportLength, kDefaultReportLength, 0};
#ifdef __linux__
  const std::filesystem::path node(path);
  const auto file = std::filesystem::path("/sys/class/hidraw") / node.filename() / "device" / "report_descriptor";
  std::ifstream in(file, std::ios::binary);
  if (!in) return fallback;
  const std::string descriptor((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ReportLengthsFromDescriptor(descriptor).value_or(fallback);
#else
  (void)path;
  return fallback;
#endif
}

class HidapiDevice : public HidDevice {
 public:
  HidapiDevice(hid_device* dev, int inputLength, std::string path)
      : dev_(dev), inputLength_(inputLength), path_(std::move(path)) {
#ifdef __linux__
    node_ = NodeOf(path_.c_str());
#endif
  }
  ~HidapiDevice() override {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    hid_close(dev_);
  }

  std::optional<std::string> WriteReport(std::string_view report) override {
    const int n = hid_write(dev_, reinterpret_cast<const unsigned char*>(report.data()), report.size());
    if (n < 0) {
      lastError_ = errno;
      return SystemText(lastError_);
    }
    return std::nullopt;
  }
  int LastErrorCode() const override { return lastError_; }

  // The 128 input buffers the adapter is meant to have: on Linux the hidraw driver
  // keeps a queue of its own per open handle, of a size hidapi has no call
  // to change (nor has it one on the other systems in the versions we
  // use).  What the buffers are for - no report lost while the user-
  // interface thread is busy - this reader gives: it takes every report off
  // the handle at once and queues it in the event loop, which has no limit.
  void StartReading(ReportHandler onReport, ErrorHandler onError, GoneHandler onGone) override {
    reader_ = std::thread([this, onReport = std::move(onReport), onError = std::move(onError),
                           onGone = std::move(onGone)] {
      unsigned char buf[kMaxReportBytes];
      const int want = std::clamp(inputLength_ - 1, 1, kMaxReportBytes);
      int failures = 0;
      while (!stop_) {
        errno = 0;
        const int n = hid_read_timeout(dev_, buf, static_cast<std::size_t>(want), kReadTimeoutMs);
        if (n >= 0) {
          if (n > 0) {
            failures = 0;
            onReport(0, std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n)));
          }
          continue;
        }
        const int code = errno;
        onError(code, SystemText(code));
        if (++failures >= kDeadAfterFailures || NodeReplaced()) {
          if (onGone) onGone();
          return;
        }
        // Reading goes on with the next report after a pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(kReadErrorPauseMs));
      }
    });
  }

 private:
  // True when the handle's device node is gone or is another node now.
  bool NodeReplaced() const {
#ifdef __linux__
    if (!node_.known) return false;
    const NodeIdentity now = NodeOf(path_.c_str());
    return !now.known || now.device != node_.device || now.inode != node_.inode;
#else
    return false;
#endif
  }

  hid_device* dev_;
  int inputLength_;
  std::string path_;
#ifdef __linux__
  NodeIdentity node_;
#endif
  std::thread reader_;
  std::atomic<bool> stop_{false};
  int lastError_ = 0;
};

}  // namespace

std::optional<ReportLengths> ReportLengthsFromDescriptor(std::string_view d) {
  // Short items only: prefix byte (tag 4 bits, type 2 bits, size 2 bits).
  std::map<int, int> bits[3];  // input, output, feature: report id -> bits
  std::uint32_t reportSize = 0, reportCount = 0;
  int reportId = 0;
  bool numbered = false;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
  for (std::size_t i = 0; i < d.size();) {
    const auto prefix = static_cast<unsigned char>(d[i]);
    if (prefix == 0xFE) {  // long item: skip
      if (i + 1 >= d.size()) return std::nullopt;
      i += 3 + static_cast<unsigned char>(d[i + 1]);
      continue;
    }
    const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (i + 1 + size > d.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < size; ++k) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(d[i + 1 + k])) << (8 * k);
    switch (prefix & 0xFC) {
      case 0x74: reportSize = value; break;
      case 0x94: reportCount = value; break;
      case 0x84: reportId = static_cast<int>(value); numbered = true; break;
      case 0xA4: stack.emplace_back(reportSize, reportCount); break;
      case 0xB4:
        if (!stack.empty()) std::tie(reportSize, reportCount) = stack.back(), stack.pop_back();
        break;
      case 0x80: bits[0][reportId] += static_cast<int>(reportSize * reportCount); break;
      case 0x90: bits[1][reportId] += static_cast<int>(reportSize * reportCount); break;
      case 0xB0: bits[2][reportId] += static_cast<int>(reportSize * reportCount); break;
      default: break;
    }
    i += 1 + size;
  }
  (void)numbered;
  auto longest = [](const std::map<int, int>& m) {
    int best = 0;
    for (const auto& [id, b] : m) best = std::max(best, (b + 7) / 8);
    return best == 0 ? 0 : best + 1;  // the report number byte counts, numbered or not
  };
  return ReportLengths{longest(bits[0]), longest(bits[1]), longest(bits[2])};
}

HidapiBackend::HidapiBackend() { hid_init(); }
HidapiBackend::~HidapiBackend() {
  watch_.reset();
  hid_exit();
}

void HidapiBackend::WatchDevices(std::function<void(const HidDeviceEvent& event)> onEvent) {
  watch_.reset();  // the old handler is not called after this
#ifdef KELVANE_HAVE_LIBUDEV
  if (onEvent) watch_ = UdevWatch::Start(std::move(onEvent), nullptr);
#else
  (void)onEvent;
#endif
}

std::vector<HidDeviceInfo> HidapiBackend::Enumerate() {
  std::vector<HidDeviceInfo> out;
  hid_device_info* list = hid_enumerate(0, 0);
  for (hid_device_info* d = list; d != nullptr; d = d->next) {
    HidDeviceInfo info;
    info.path = d->path ? d->path : "";
    info.vendorId = d->vendor_id;
    info.productId = d->product_id;
    info.version = d->release_number;
    info.vendor = FromWide(d->manufacturer_string);
    info.product = FromWide(d->product_string);
    info.serial = FromWide(d->serial_number);
    const ReportLengths lengths = LengthsOf(info.path.c_str());
    info.inputLength = lengths.input;
    info.outputLength = lengths.output;
    info.featureLength = lengths.feature;
    out.push_back(std::move(info));
  }
  hid_free_enumeration(list);
  return out;
}

std::unique_ptr<HidDevice> HidapiBackend::Open(const HidDeviceInfo& info, std::string* error) {
  hid_device* dev = hid_open_path(info.path.c_str());
  if (dev == nullptr) {
    if (error != nullptr) *error = errno != 0 ? std::strerror(errno) : ErrorText(nullptr);
    return nullptr;
  }
  return std::make_unique<HidapiDevice>(dev, info.inputLength, info.path);
}

}  // namespace kelvane::platform
