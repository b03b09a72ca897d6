// Which adapter the tool talks through, from its command line:
//   (nothing)                   the real USB adapter
//   --simulator[=k=v,...]       the simulated installation, in this process
//   --adapter socket:PATH       a peer on a Unix-domain socket (kelvane-sim --listen PATH)
// Shared by kelvane-cli and kelvane-tool.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/eventloop.h"
#include "platform/hid.h"

namespace kelvane::sim {
class SimHidBackend;
}

namespace kelvane {

struct AdapterChoice {
  enum class Kind { Usb, Simulator, Socket } kind = Kind::Usb;
  std::string simulatorOptions;  // k=v,... of --simulator
  std::string socketPath;
};

// Takes the adapter options out of args.  nullopt and a message for a bad
// option.
std::optional<AdapterChoice> TakeAdapterOptions(std::vector<std::string>& args, std::string* error);

class AdapterSetup {
 public:
  ~AdapterSetup();
  AdapterSetup(AdapterSetup&&) noexcept;
  AdapterSetup& operator=(AdapterSetup&&) noexcept;

  // Builds the backend for the choice; nullopt and a message when it cannot
  // be built (bad simulator options, no hidapi in this build).
  static std::optional<AdapterSetup> Make(const AdapterChoice& choice, platform::EventLoop& loop, std::string* error);

  platform::HidBackend& Backend() { return *backend_; }
  // The in-process simulated installation, or nullptr.
  sim::SimHidBackend* Simulator() { return simulator_; }
  bool IsSimulated() const { return simulator_ != nullptr; }
  // Saves the simulated installation's state when a state file was named;
  // the reason on failure.
  std::optional<std::string> SaveSimulatorState();

 private:
  AdapterSetup() = default;
  std::unique_ptr<platform::HidBackend> backend_;
  sim::SimHidBackend* simulator_ = nullptr;
  std::string stateFile_;
};

}  // namespace kelvane
