// The adapter a program talks through, as its command line chose it:
//   (nothing) or "usb"          the real USB adapter
//   --simulator[=k=v,...]       the simulated installation, in this process
//   --adapter socket:PATH       a peer on a Unix-domain socket (kelvane-sim --listen PATH)
// The composition root (each program's main) builds it with its factory;
// the layers above only see the HID backend it carries.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/eventloop.h"
#include "platform/hid.h"

namespace kelvane::platform {

struct AdapterChoice {
  enum class Kind { Usb, Simulator, Socket } kind = Kind::Usb;
  std::string simulatorOptions;  // k=v,... of --simulator
  std::string socketPath;
};

// The value of --adapter: "usb" or "socket:PATH"; nullopt and a message
// otherwise.
inline std::optional<AdapterChoice> ParseAdapterValue(std::string_view value, std::string* error) {
  AdapterChoice choice;
  if (value.substr(0, 7) == "socket:" && value.size() > 7) {
    choice.kind = AdapterChoice::Kind::Socket;
    choice.socketPath = std::string(value.substr(7));
    return choice;
  }
  if (value == "usb") return choice;
  *error = "--adapter " + std::string(value) + ": expected socket:PATH or usb";
  return std::nullopt;
}

// Takes the adapter options (--simulator[=...], --adapter VALUE) out of
// args; the last one given counts.  nullopt and a message for a bad option.
std::optional<AdapterChoice> TakeAdapterOptions(std::vector<std::string>& args, std::string* error);

class Adapter {
 public:
  virtual ~Adapter() = default;
  virtual HidBackend& Backend() = 0;
  // True when nothing reaches a real station.
  virtual bool IsSimulated() const = 0;
  // The time the simulated bus itself needed, ms (0 for a real adapter).
  virtual long long BusTimeMs() const { return 0; }
  // The bus time the simulated installation actually spent, microseconds:
  // its timers run late, so this is more than BusTimeMs (0 for a real
  // adapter).
  virtual long long BusActualUs() const { return 0; }
  // Saves the simulated installation's state when a state file was named;
  // the reason on failure.
  virtual std::optional<std::string> SaveState() { return std::nullopt; }
};

// Which adapters this build can reach.  The simulated installation is in
// every build; the USB adapter needs hidapi; the socket peer is in Linux
// builds only.  The composition root refuses an adapter the build lacks
// with AdapterUnavailable's text, and --help says so.
bool BuildHasUsbAdapter();
bool BuildHasSocketPeer();
// Why this build cannot reach the adapter kind; empty when it can.
std::string AdapterUnavailable(AdapterChoice::Kind kind);

// Builds the adapter for a choice; nullptr and a message when it cannot be
// built (bad simulator options, no USB support in this build).
using AdapterFactory =
    std::function<std::unique_ptr<Adapter>(const AdapterChoice& choice, EventLoop& loop, std::string* error)>;

}  // namespace kelvane::platform
