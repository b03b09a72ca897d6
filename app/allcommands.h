// The composition root's list of commands: cli/'s own, then every page's of
// pages/pages.def in tab order.
#pragma once

#include "cli/registry.h"

namespace kelvane {

cli::CommandRegistry AllCommands();

}  // namespace kelvane
