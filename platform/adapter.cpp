/*
 * Takes the adapter options out of a command line and tells which adapter kinds this build can
 * reach. TakeAdapterOptions keeps every other argument in order and hands --adapter values to
 * ParseAdapterValue. The Build functions answer from compile-time flags, and AdapterUnavailable
 * turns a missing kind into refusal text.
 */
#include "platform/adapter.h"

namespace kelvane::platform {

std::optional<AdapterChoice> TakeAdapterOptions(std::vector<std::string>& args, std::string* error) {
  AdapterChoice choice;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // rfind at position 0 is a prefix test.
    if (a == "--simulator" || a.rfind("--simulator=", 0) == 0) {
      // The choice is reset so that an earlier socket path does not survive; the last option given
      // wins.
      choice = AdapterChoice{};
      choice.kind = AdapterChoice::Kind::Simulator;
      // 12 is the length of "--simulator=": "--simulator=a=1" gives "a=1", and a bare
      // "--simulator" gives empty options.
      choice.simulatorOptions = a.size() > 12 ? a.substr(12) : "";
    } else if (a == "--adapter" || a.rfind("--adapter=", 0) == 0) {
      std::string value;
      if (a == "--adapter") {
        if (i + 1 >= args.size()) {
          *error = "--adapter needs a value, for example socket:/tmp/kelvane.sock or usb";
          return std::nullopt;
        }
        // The value is consumed here so it does not stay among the remaining arguments.
        value = args[++i];
      } else {
        // 10 is the length of "--adapter=".
        value = a.substr(10);
      }
      const auto parsed = ParseAdapterValue(value, error);
      // ParseAdapterValue has set the message; args is left untouched on failure.
      if (!parsed) return std::nullopt;
      choice = *parsed;
    } else {
      rest.push_back(a);
    }
  }
  // args is replaced only when every option parsed.
  args = std::move(rest);
  return choice;
}

bool BuildHasUsbAdapter() {
#ifdef KELVANE_HAVE_HIDAPI
  return true;
#else
  return false;
#endif
}

bool BuildHasSocketPeer() {
#ifdef KELVANE_HAVE_SOCKET_PEER
  return true;
#else
  return false;
#endif
}

std::string AdapterUnavailable(AdapterChoice::Kind kind) {
  // The alternatives this build does offer.
  const std::string use = std::string("use --simulator") + (BuildHasSocketPeer() ? " or --adapter socket:PATH" : "");
  switch (kind) {
    case AdapterChoice::Kind::Usb:
      return BuildHasUsbAdapter() ? std::string() : "this build has no USB support (hidapi was missing); " + use;
    case AdapterChoice::Kind::Socket:
      return BuildHasSocketPeer() ? std::string()
                                  : std::string("this build has no socket peer (Unix-domain sockets are supported "
                                                "in Linux builds only); use --simulator") +
                                        (BuildHasUsbAdapter() ? " or the USB adapter" : "");
    case AdapterChoice::Kind::Simulator:
      return {};
  }
  // Reached only for a value outside the enum.
  return {};
}

}  // namespace kelvane::platform
