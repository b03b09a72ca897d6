// The command line of kelvane-cli: parsed with CLI11 against the command
// registry; --help and COMMAND --help are generated from the registry and
// the table of global options below.
//
//   kelvane-cli [OPTIONS] COMMAND [ARGS...] [OPTIONS]
//
// Options may stand before or after the command, the command's own options
// too.  Exit status: 0 done, 1 the station (or the file) failed, 2 bad usage;
// a usage problem is printed with "Try kelvane-cli --help." on standard
// error.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/registry.h"
#include "pages/flow/pagemodel.h"
#include "platform/adapter.h"

namespace kelvane::cli {

// An option of the whole command line.
struct GlobalOptionDef {
  std::string name;       // "--adapter"
  std::string valueText;  // as --help shows the value: "socket:PATH|usb", "[=k=v,...]" (no space); "" for a flag
  std::string help;
  bool station;  // only for the commands that talk to the station
};

// --version, and the station options --simulator, --adapter, --stats,
// --yes, --trace.
const std::vector<GlobalOptionDef>& GlobalOptions();

// Runs kelvane-cli with args (without the program name) and returns its exit
// status.  factory builds the adapter the station options chose; models are
// the pages' models a page command's host creates (may be null).  A long
// command's progress line shows on err only when err is a terminal.
int RunCommandLine(const CommandRegistry& registry, const std::vector<std::string>& args,
                   const platform::AdapterFactory& factory, std::FILE* out, std::FILE* err,
                   const ModelRegistry* models = nullptr);

}  // namespace kelvane::cli
