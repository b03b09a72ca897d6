// Fixtures of the link tests: the transport and the engine on a virtual-time
// event loop, against a scripted fake adapter or the simulated installation.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/communicatie.h"
#include "core/frame.h"
#include "link/usbhidctrl.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"
#include "sim/simhid.h"

namespace kelvane::test {

inline const std::string STX(1, frame::kStx);
inline const std::string ETX(1, frame::kEtx);

// A fake adapter whose traffic the test scripts: it records every output
// report, reassembles the request frames, and delivers input reports the
// test hands it, at virtual times the test chooses.
class FakeAdapter : public platform::HidBackend {
 public:
  explicit FakeAdapter(platform::EventLoop& loop, std::u16string product = u"AMPLIQ USB-to-Kelvane-LM")
      : loop_(loop), product_(std::move(product)) {}

  bool plugged = true;
  bool openFails = false;  // present, but the system refuses to open it
  int outputLength = 65;
  std::vector<std::string> reports;  // output reports as written
  std::vector<std::string> frames;   // request frames, STX..ETX 0xFF
  std::vector<std::int64_t> frameTimes;
  // Called for every complete request frame; may Deliver an answer.
  std::function<void(const std::string& frame)> onFrame;

  // An input report with this data (padded with zeros to 64 bytes) after delayMs.
  void Deliver(std::string data, int delayMs = 0) {
    if (data.size() < 64) data.resize(64, '\0');
    loop_.Post([this, data] {
      if (reader_) reader_(0, data);
    }, delayMs);
  }
  // Answers a request with a complete frame of this body, tail and padding.
  void Reply(const std::string& body, int delayMs = 5) { Deliver(frame::CompleteFrame(body) + '\xFF', delayMs); }

  std::vector<platform::HidDeviceInfo> Enumerate() override {
    if (!plugged) return {};
    platform::HidDeviceInfo info;
    info.path = "fake:1";
    info.vendorId = kAdapterVid;
    info.productId = kAdapterPid;
    info.product = product_;
    info.serial = std::u16string(kAdapterSerialNo);
    info.inputLength = 65;
    info.outputLength = outputLength;
    return {info};
  }
  std::unique_ptr<platform::HidDevice> Open(const platform::HidDeviceInfo&, std::string* error) override {
    if (openFails) {
      *error = "Permission denied";
      return nullptr;
    }
    ++opened;
    return std::make_unique<Device>(*this);
  }

  int opened = 0;  // handles opened so far

  void WatchDevices(std::function<void(const platform::HidDeviceEvent& event)> onEvent) override {
    watcher_ = std::move(onEvent);
  }
  // A notice of the system, as a watching binding gives it.
  void Notify(platform::HidDeviceEvent::Kind kind) {
    if (watcher_) watcher_({kind, "fake:1"});
  }

  // Taken out and put back at once, at the same path, with no notification:
  // the handle in use is dead (its writes fail, its reader says it is gone),
  // and only a new one works.
  void Replug() {
    if (current_ != nullptr) current_->Die();
  }
  // A failed read of the handle in use, as its reader reports it.
  void ReadError(int code, std::string message) {
    if (current_ != nullptr && current_->onError) {
      auto handler = current_->onError;
      loop_.Post([handler, code, message] { handler(code, message); });
    }
  }
  void SetProduct(std::u16string product) { product_ = std::move(product); }

 private:
  struct Device : platform::HidDevice {
    explicit Device(FakeAdapter& a) : a_(a) { a_.current_ = this; }
    ~Device() override {
      if (a_.current_ != this) return;  // a dead handle: the working one keeps its reader
      a_.current_ = nullptr;
      a_.reader_ = nullptr;
    }
    std::optional<std::string> WriteReport(std::string_view report) override {
      if (!a_.plugged || dead) return std::string("device gone");
      a_.OnReport(std::string(report));
      return std::nullopt;
    }
    void StartReading(ReportHandler onReport, ErrorHandler error, GoneHandler gone) override {
      onError = std::move(error);
      onGone = std::move(gone);
      a_.reader_ = std::move(onReport);
    }
    void Die() {
      dead = true;
      a_.reader_ = nullptr;
      a_.current_ = nullptr;
      if (onGone) a_.loop_.Post(onGone);
    }
    FakeAdapter& a_;
    bool dead = false;
    ErrorHandler onError;
    GoneHandler onGone;
  };

  void OnReport(const std::string& report) {
    reports.push_back(report);
    const std::string data = report.substr(1);
    pending_ += data.substr(0, data.find('\0'));
    const std::size_t end = pending_.find(std::string(1, frame::kEtx) + frame::kTail);
    if (end == std::string::npos) return;
    const std::string f = pending_.substr(0, end + 2);
    pending_.erase(0, end + 2);
    frames.push_back(f);
    frameTimes.push_back(loop_.NowMs());
    if (onFrame) onFrame(f);
  }

  platform::EventLoop& loop_;
  std::u16string product_;
  std::string pending_;
  platform::HidDevice::ReportHandler reader_;
  Device* current_ = nullptr;  // the handle opened last, while it lives
  std::function<void(const platform::HidDeviceEvent&)> watcher_;
};

// The body of a request frame: between STX and the checksum.
inline std::string Body(const std::string& f) { return f.substr(1, f.size() - 7); }

// Transport and engine on a virtual clock, over a given backend.
template <typename Backend>
struct LinkRig {
  template <typename... Args>
  explicit LinkRig(Args&&... args)
      : backend(loop, std::forward<Args>(args)...), hid(loop, backend, dialogs), link(loop, hid, dialogs) {
    hid.Scan();
  }
  ~LinkRig() { CancelRequested = false; }

  platform::StdEventLoop loop{platform::StdEventLoop::Clock::Virtual};
  platform::ScriptedDialogs dialogs;
  Backend backend;
  TUSB_HID_Control hid;
  TComKelvane link;
};

using FakeRig = LinkRig<FakeAdapter>;
using SimRig = LinkRig<sim::SimHidBackend>;

inline sim::SimOptions SimScenario(int fw, sim::AdapterKind adapter = sim::AdapterKind::LM, double latency = 5) {
  sim::SimOptions o;
  o.cpFirmware = fw;
  o.adapter = adapter;
  o.latencyMs = latency;
  return o;
}

}  // namespace kelvane::test
