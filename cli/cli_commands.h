// The commands of kelvane-cli, apart from argument parsing so that tests can
// run them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/adapter.h"

namespace kelvane::cli {

// Loads FILE as a configuration file (or as the default file when its name
// is default.dat), seals a magic-value file, and tests its legality against
// its own file name.  0 legal, 1 illegal, 2 missing or unreadable.
int CheckConfig(const std::string& file, std::FILE* out, std::FILE* err);

// The commands that talk to the station (firmware-version, read-eeprom,
// write-eeprom, erase-eeprom, read-flash).  args: the command and its
// arguments and options.  0 success, 1 the station failed, 2 bad usage.
bool IsStationCommand(const std::string& name);
int RunStationCommand(std::vector<std::string> args, std::FILE* out, std::FILE* err,
                      const platform::AdapterFactory& factory);

}  // namespace kelvane::cli
