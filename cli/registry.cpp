/*
 * Keeps commands in a vector in the order added, refuses unnamed, runnerless or duplicate ones,
 * and finds a command by a linear scan of names.
 */
#include "cli/registry.h"

#include <stdexcept>

#include "cli/commands.h"

namespace kelvane::cli {

void CommandRegistry::Add(CommandDef command) {
  if (command.name.empty() || !command.run) throw std::logic_error("a command needs a name and a runner");
  if (Find(command.name) != nullptr) throw std::logic_error("the command " + command.name + " is registered twice");
  commands_.push_back(std::move(command));
}

const CommandDef* CommandRegistry::Find(std::string_view name) const {
  for (const CommandDef& c : commands_)
    if (c.name == name) return &c;
  return nullptr;
}

void RegisterCommands(CommandRegistry& registry) {
  // This order is the order --help lists them in: check-config first, then the link's commands.
  RegisterCheckConfig(registry);
  RegisterLinkCommands(registry);
}

}  // namespace kelvane::cli
