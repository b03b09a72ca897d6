#include "sim/simhid.h"

namespace kelvane::sim {
namespace {

inline constexpr std::uint16_t kSimDeviceVersion = 0x0100;  // release number the adapter reports
inline constexpr std::u16string_view kVendorString = u"AMPLIQ";
inline constexpr int kReportLength = kReportDataLength + 1;  // report number included

// Hands each input report to the reader after its delay, unless the device
// is gone by then.  When the reports answer a request that was complete at
// requestedUs, the installation counts the bus time actually spent up to
// the answer's end (a timer may fire later than its delay).
void PostDeliveries(platform::EventLoop& loop, const std::weak_ptr<bool>& alive,
                    const platform::HidDevice::ReportHandler& handler, const std::vector<Adapter::Delivery>& deliveries,
                    Installation* installation = nullptr, std::weak_ptr<bool> installationAlive = {},
                    std::int64_t requestedUs = 0) {
  const std::size_t last = AnswerEnd(deliveries);
  for (std::size_t i = 0; i < deliveries.size(); ++i) {
    Installation* counting = i == last ? installation : nullptr;  // never when nothing is an answer
    loop.Post(
        [&loop, alive, handler, report = deliveries[i].report, counting, installationAlive, requestedUs] {
          const std::shared_ptr<bool> a = alive.lock();
          if (!a || !*a) return;
          if (counting != nullptr && !installationAlive.expired())
            counting->CountActualBusTime(loop.NowUs() - requestedUs);
          handler(0, report);
        },
        deliveries[i].delayMs);
  }
}

class SimHidDevice : public platform::HidDevice {
 public:
  SimHidDevice(SimHidBackend& backend, std::weak_ptr<bool> backendAlive, platform::EventLoop& loop)
      : backend_(backend),
        backendAlive_(std::move(backendAlive)),
        loop_(loop),
        generation_(backend.PlugGeneration()),
        alive_(std::make_shared<bool>(true)) {}

  ~SimHidDevice() override { *alive_ = false; }

  std::optional<std::string> WriteReport(std::string_view report) override {
    // A device handle from before an unplug stays dead, as a real one does,
    // even after the adapter is plugged in again.
    if (backendAlive_.expired() || backend_.PlugGeneration() != generation_ || backend_.GetAdapter().Unplugged())
      return Removed();
    if (report.empty() || report.size() > static_cast<std::size_t>(kReportLength))
      return std::string("output report of " + std::to_string(report.size()) + " bytes; the adapter takes 1 to 65");
    Adapter& adapter = backend_.GetAdapter();
    const std::int64_t requestedUs = loop_.NowUs();
    std::vector<Adapter::Delivery> deliveries = adapter.OnOutputReport(report);
    busOrder_.Keep(deliveries, requestedUs);
    if (adapter.Unplugged()) {
      backend_.NoteUnplugged();
      return Removed();
    }
    // What the installation does later on its own (a firmware update) runs
    // at its time whether or not anybody reads.
    for (TimedEvent& event : adapter.TakeTimedEvents()) {
      const int delay = event.afterMs;
      loop_.Post(
          [&backend = backend_, &loop = loop_, backendAlive = backendAlive_, alive = std::weak_ptr<bool>(alive_),
           handler = onReport_, event = std::move(event)] {
            if (backendAlive.expired()) return;
            const std::vector<Adapter::Delivery> later = backend.GetAdapter().RunTimed(event);
            if (handler) PostDeliveries(loop, alive, handler, later);
          },
          delay);
    }
    if (!onReport_) return std::nullopt;  // nobody reads: the answers are lost, as on a real device
    PostDeliveries(loop_, alive_, onReport_, deliveries, &backend_.GetInstallation(), backendAlive_, requestedUs);
    return std::nullopt;
  }

  void StartReading(ReportHandler onReport, ErrorHandler, GoneHandler onGone) override {
    onReport_ = std::move(onReport);
    onGone_ = std::move(onGone);
  }

 private:
  SimHidBackend& backend_;
  std::weak_ptr<bool> backendAlive_;
  platform::EventLoop& loop_;
  const std::uint64_t generation_;
  // The handle found dead: as a real reader would, it says so once (through
  // the event loop, as a reader thread's word arrives).
  std::string Removed() {
    if (onGone_) {
      std::weak_ptr<bool> alive = alive_;
      loop_.Post([alive, gone = std::move(onGone_)] {
        const std::shared_ptr<bool> a = alive.lock();
        if (a && *a) gone();
      });
      onGone_ = nullptr;
    }
    return "the device has been removed";
  }

  BusOrder busOrder_;
  std::shared_ptr<bool> alive_;  // posted deliveries check it, so none runs after the device is gone
  ReportHandler onReport_;
  GoneHandler onGone_;
};

}  // namespace

SimHidBackend::SimHidBackend(platform::EventLoop& loop, const SimOptions& options)
    : loop_(loop),
      options_(options),
      installation_(std::make_unique<Installation>(options)),
      adapter_(std::make_unique<Adapter>(*installation_, options)),
      alive_(std::make_shared<bool>(true)) {}

SimHidBackend::~SimHidBackend() { *alive_ = false; }

std::vector<platform::HidDeviceInfo> SimHidBackend::Enumerate() {
  if (adapter_->Unplugged()) return {};
  platform::HidDeviceInfo info;
  info.path = std::string(kSimDevicePath);
  info.vendorId = kAdapterVendorId;
  info.productId = kAdapterProductId;
  info.version = kSimDeviceVersion;
  info.vendor = std::u16string(kVendorString);
  info.product = adapter_->Product();
  info.serial = std::u16string(kAdapterSerial);
  info.inputLength = kReportLength;
  info.outputLength = kReportLength;
  info.featureLength = 0;
  return {info};
}

std::unique_ptr<platform::HidDevice> SimHidBackend::Open(const platform::HidDeviceInfo& info, std::string* error) {
  if (info.path != kSimDevicePath || adapter_->Unplugged()) {
    if (error != nullptr) *error = "no such device: " + info.path;
    return nullptr;
  }
  return std::make_unique<SimHidDevice>(*this, alive_, loop_);
}

void SimHidBackend::NoteUnplugged() {
  if (unplugNoted_) return;
  unplugNoted_ = true;
  if (onEvent_) onEvent_({platform::HidDeviceEvent::Kind::Removed, std::string(kSimDevicePath)});
}

void SimHidBackend::Replug() {
  SimOptions replugged = options_;
  replugged.unplugAfter = -1;
  adapter_ = std::make_unique<Adapter>(*installation_, replugged);
  ++plugGeneration_;
  // Taken out and put back: both are told, even when nothing saw the
  // unplug in between.
  NoteUnplugged();
  unplugNoted_ = false;
  if (onEvent_) onEvent_({platform::HidDeviceEvent::Kind::Arrived, std::string(kSimDevicePath)});
}

}  // namespace kelvane::sim
