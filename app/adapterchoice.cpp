#include "app/adapterchoice.h"

#include <filesystem>

#include "platform/sockethid.h"
#include "sim/options.h"
#include "sim/simhid.h"
#ifdef KELVANE_HAVE_HIDAPI
#include "platform/hidapihid.h"
#endif

namespace kelvane {

std::optional<AdapterChoice> TakeAdapterOptions(std::vector<std::string>& args, std::string* error) {
  AdapterChoice choice;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--simulator" || a.rfind("--simulator=", 0) == 0) {
      choice.kind = AdapterChoice::Kind::Simulator;
      choice.simulatorOptions = a.size() > 12 ? a.substr(12) : "";
    } else if (a == "--adapter" || a.rfind("--adapter=", 0) == 0) {
      std::string value;
      if (a == "--adapter") {
        if (i + 1 >= args.size()) {
          *error = "--adapter needs a value, for example socket:/tmp/kelvane.sock or usb";
          return std::nullopt;
        }
        value = args[++i];
      } else {
        value = a.substr(10);
      }
      if (value.rfind("socket:", 0) == 0 && value.size() > 7) {
        choice.kind = AdapterChoice::Kind::Socket;
        choice.socketPath = value.substr(7);
      } else if (value == "usb") {
        choice.kind = AdapterChoice::Kind::Usb;
      } else {
        *error = "--adapter " + value + ": expected socket:PATH or usb";
        return std::nullopt;
      }
    } else {
      rest.push_back(a);
    }
  }
  args = std::move(rest);
  return choice;
}

AdapterSetup::~AdapterSetup() = default;
AdapterSetup::AdapterSetup(AdapterSetup&&) noexcept = default;
AdapterSetup& AdapterSetup::operator=(AdapterSetup&&) noexcept = default;

std::optional<AdapterSetup> AdapterSetup::Make(const AdapterChoice& choice, platform::EventLoop& loop,
                                               std::string* error) {
  AdapterSetup setup;
  switch (choice.kind) {
    case AdapterChoice::Kind::Simulator: {
      const auto options = sim::ParseSimOptions(choice.simulatorOptions, error);
      if (!options) return std::nullopt;
      auto backend = std::make_unique<sim::SimHidBackend>(loop, *options);
      setup.stateFile_ = options->stateFile;
      std::error_code ec;
      if (!setup.stateFile_.empty() && std::filesystem::exists(setup.stateFile_, ec) &&
          !backend->GetInstallation().LoadState(setup.stateFile_, error))
        return std::nullopt;
      setup.simulator_ = backend.get();
      setup.backend_ = std::move(backend);
      break;
    }
    case AdapterChoice::Kind::Socket:
      setup.backend_ = std::make_unique<platform::SocketHidBackend>(choice.socketPath);
      break;
    case AdapterChoice::Kind::Usb:
#ifdef KELVANE_HAVE_HIDAPI
      setup.backend_ = std::make_unique<platform::HidapiBackend>();
      break;
#else
      *error = "this build has no USB support (hidapi was missing); use --simulator or --adapter socket:PATH";
      return std::nullopt;
#endif
  }
  return setup;
}

std::optional<std::string> AdapterSetup::SaveSimulatorState() {
  if (simulator_ == nullptr || stateFile_.empty()) return std::nullopt;
  return simulator_->GetInstallation().SaveState(stateFile_);
}

}  // namespace kelvane
