// cli/'s own commands, each group in its file; cli::RegisterCommands
// (cli/registry.h) registers them in the order --help lists them.
#pragma once

#include "cli/registry.h"

namespace kelvane::cli {

// check-config FILE (checkconfig.cpp).
void RegisterCheckConfig(CommandRegistry& registry);

// firmware-version, read-eeprom, write-eeprom, erase-eeprom, read-flash
// (linkcommands.cpp).
void RegisterLinkCommands(CommandRegistry& registry);

}  // namespace kelvane::cli
