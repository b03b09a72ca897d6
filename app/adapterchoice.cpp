/*
 * Turns an AdapterChoice into a platform::Adapter bound to one HID backend. The socket peer and
 * hidapi USB backends are wrapped in PlainAdapter, which only hands out its backend. The simulator
 * is wrapped in SimulatedAdapter, which also reports the simulated installation's bus counters and
 * saves its state to the file it was built with. The socket and USB cases exist only when their
 * build macros are defined; otherwise they set an explanatory error and return null.
 */
#include "app/adapterchoice.h"

#include <filesystem>

#include "core/text.h"
#include "sim/options.h"
#include "sim/simhid.h"
#ifdef KELVANE_HAVE_SOCKET_PEER
#include "platform/socket/sockethid.h"
#endif
#ifdef KELVANE_HAVE_HIDAPI
#include "platform/hidapi/hidapihid.h"
#endif

namespace kelvane {
namespace {

using platform::AdapterChoice;

class PlainAdapter : public platform::Adapter {
 public:
  explicit PlainAdapter(std::unique_ptr<platform::HidBackend> backend) : backend_(std::move(backend)) {}
  platform::HidBackend& Backend() override { return *backend_; }
  bool IsSimulated() const override { return false; }

 private:
  std::unique_ptr<platform::HidBackend> backend_;
};

class SimulatedAdapter : public platform::Adapter {
 public:
  SimulatedAdapter(std::unique_ptr<sim::SimHidBackend> backend, std::string stateFile)
      : backend_(std::move(backend)), stateFile_(std::move(stateFile)) {}
  platform::HidBackend& Backend() override { return *backend_; }
  bool IsSimulated() const override { return true; }
  long long BusTimeMs() const override { return backend_->GetInstallation().Counters().busTimeMs; }
  long long BusActualUs() const override { return backend_->GetInstallation().Counters().busActualUs; }
  // With no state file configured, nothing is saved and no error is reported; otherwise the
  // installation's save result is passed on.
  std::optional<std::string> SaveState() override {
    if (stateFile_.empty()) return std::nullopt;
    return backend_->GetInstallation().SaveState(stateFile_);
  }

 private:
  std::unique_ptr<sim::SimHidBackend> backend_;
  std::string stateFile_;
};

}  // namespace

std::unique_ptr<platform::Adapter> MakeAdapter(const AdapterChoice& choice, platform::EventLoop& loop,
                                               std::string* error) {
  switch (choice.kind) {
    case AdapterChoice::Kind::Simulator: {
      const auto options = sim::ParseSimOptions(choice.simulatorOptions, error);
      if (!options) return nullptr;
      auto backend = std::make_unique<sim::SimHidBackend>(loop, *options);
      std::error_code ec;
      // State is loaded only when a file is named and exists. The error_code overload of exists
      // does not throw and yields false when the path cannot be checked, so such a file counts as
      // absent and the simulator starts without it.
      if (!options->stateFile.empty() && std::filesystem::exists(PathFromUtf8(options->stateFile), ec) &&
          !backend->GetInstallation().LoadState(options->stateFile, error))
        return nullptr;
      // The same file name goes to the adapter, so SaveState later writes back to the file just
      // loaded.
      return std::make_unique<SimulatedAdapter>(std::move(backend), options->stateFile);
    }
    case AdapterChoice::Kind::Socket:
#ifdef KELVANE_HAVE_SOCKET_PEER
      return std::make_unique<PlainAdapter>(std::make_unique<platform::SocketHidBackend>(choice.socketPath));
#else
      *error = platform::AdapterUnavailable(choice.kind);
      return nullptr;
#endif
    case AdapterChoice::Kind::Usb:
#ifdef KELVANE_HAVE_HIDAPI
      return std::make_unique<PlainAdapter>(std::make_unique<platform::HidapiBackend>());
#else
      *error = platform::AdapterUnavailable(choice.kind);
      return nullptr;
#endif
  }
  // Reached only for a kind outside the enumeration, and then error is left untouched.
  return nullptr;
}

}  // namespace kelvane
