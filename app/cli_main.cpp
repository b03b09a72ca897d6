// kelvane-cli: the tool's functions without a window, for scripts, tests and
// service engineers at a terminal.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "kelvane_version.h"

namespace {

constexpr const char* kUsage =
    "Usage: kelvane-cli COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  check-config FILE   test a configuration file (or default.dat) for legality;\n"
    "                      a file holding the magic code is sealed first.\n"
    "                      Exit 0 legal, 1 illegal, 2 unreadable.\n"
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
  std::fprintf(stderr, "Unknown command '%s'. Try kelvane-cli --help.\n", args[0].c_str());
  return 2;
}
