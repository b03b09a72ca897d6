#include "platform/adapter.h"

namespace kelvane::platform {

std::optional<AdapterChoice> TakeAdapterOptions(std::vector<std::string>& args, std::string* error) {
  AdapterChoice choice;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--simulator" || a.rfind("--simulator=", 0) == 0) {
      choice = AdapterChoice{};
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
      const auto parsed = ParseAdapterValue(value, error);
      if (!parsed) return std::nullopt;
      choice = *parsed;
    } else {
      rest.push_back(a);
    }
  }
  args = std::move(rest);
  return choice;
}

}  // namespace kelvane::platform
