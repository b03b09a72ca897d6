// kelvane-cli: the tool's functions without a window, for scripts, tests and
// service engineers at a terminal.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/adapterchoice.h"
#include "cli/cli_commands.h"
#include "kelvane_version.h"

namespace {

constexpr const char* kUsage =
    "Usage: kelvane-cli COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  check-config FILE   test a configuration file (or default.dat) for legality;\n"
    "                      a file holding the magic code is sealed first.\n"
    "                      Exit 0 legal, 1 illegal, 2 unreadable.\n"
    "  firmware-version    the ChargePoint's firmware version (4 hex digits) and\n"
    "                      its build number where the version has one\n"
    "  read-eeprom UNIT ADDR LEN    print LEN bytes of a unit's EEPROM as hex\n"
    "  write-eeprom UNIT ADDR HEX   write the bytes HEX into a unit's EEPROM\n"
    "  erase-eeprom ADDR END        erase the ChargePoint's EEPROM from ADDR to END\n"
    "  read-flash ADDR LEN          print LEN bytes of the ChargePoint's flash as hex\n"
    "                      UNIT: 128 the ChargePoint, 1..20 a ChargeBox. Numbers are\n"
    "                      decimal or 0x-hex. Exit 0 done, 1 the station failed.\n"
    "\n"
    "Station command options:\n"
    "  --simulator[=k=v,...]   use the simulated installation in this process; keys:\n"
    "                          fw, adapter=lm|standard, boxes, latency (ms), drop,\n"
    "                          corrupt, split, late (probabilities 0..1),\n"
    "                          unplug-after (frames), silent (units, e.g. 3+5),\n"
    "                          seed, state=FILE\n"
    "  --adapter socket:PATH   use a peer on a Unix-domain socket (kelvane-sim --listen)\n"
    "  --stats                 print frames=, retries=, wall_ms=, bus_ms= on stderr\n"
    "  (default: the USB adapter)\n"
    "\n"
    "Options:\n"
    "  --help              show this text\n"
    "  --version           show the version\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::printf("kelvane-cli %s\n", KELVANE_VERSION);
    return 0;
  }
  if (args[0] == "check-config") {
    if (args.size() != 2) {
      std::fputs("check-config needs exactly one FILE.\n", stderr);
      return 2;
    }
    return kelvane::cli::CheckConfig(args[1], stdout, stderr);
  }
  for (const auto& a : args)
    if (kelvane::cli::IsStationCommand(a)) return kelvane::cli::RunStationCommand(args, stdout, stderr, kelvane::MakeAdapter);
  std::fprintf(stderr, "Unknown command '%s'. Try kelvane-cli --help.\n", args[0].c_str());
  return 2;
}
