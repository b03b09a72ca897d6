// The commands of kelvane-cli as a registry.  Each command declares, next to
// the code it runs, its name, its arguments and options, its help line and
// its runner; the command line's parser and its --help are built from this
// table (cli/commandline.h), so a command is added in one place.
//
// Who registers: cli/ its own commands (check-config and the link's memory
// and version commands, cli::RegisterCommands), each page of pages/pages.def
// its commands (kelvane::<page>::RegisterCommands), collected by the
// composition root (app/allcommands.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"

namespace kelvane::cli {

// A word the command takes in order after its name ("UNIT").  Every one is
// required, but the last may be optional ("[FILE]"): left out, it reads "".
struct ArgumentDef {
  std::string name;
  std::string help;
  bool required = true;
};

// An option of the command itself, with a value ("--identity TEXT") or,
// for a flag, without one ("--add").  It may stand before or after the
// command name.  Given twice, the later value counts; a repeatable option
// keeps every value, and Invocation::OptionsInOrder lists the command's
// options in the order they were given.
struct OptionDef {
  std::string name;       // with its dashes: "--identity"
  std::string valueName;  // as --help shows the value: "TEXT"; "" for a flag
  std::string help;
  bool flag = false;
  bool repeatable = false;
};

// The runner gets the parsed command line and returns the exit status:
// 0 done, 1 the station (or the file) failed, 2 bad usage.
using Runner = std::function<int(Invocation& invocation)>;

struct CommandDef {
  std::string name;
  std::string help;  // the line of --help
  std::vector<ArgumentDef> arguments = {};
  std::vector<OptionDef> options = {};
  // Whether it opens the link; the station options (--simulator, --adapter,
  // --stats, --yes, --trace) are refused for a command that does not.
  bool talksToStation = true;
  // The message for a wrong number of arguments; empty for the usual
  // "<name>: wrong number of arguments."
  std::string wrongCountMessage = {};
  Runner run = {};
};

class CommandRegistry {
 public:
  // Adds a command after those already there (--help lists them in this
  // order).  A name that is taken, or a command without name or runner, is
  // a programming error: std::logic_error.
  void Add(CommandDef command);

  const std::vector<CommandDef>& Commands() const { return commands_; }
  const CommandDef* Find(std::string_view name) const;

 private:
  std::vector<CommandDef> commands_;
};

// cli/'s own commands: check-config, firmware-version, read-eeprom,
// write-eeprom, erase-eeprom, read-flash.
void RegisterCommands(CommandRegistry& registry);

}  // namespace kelvane::cli
