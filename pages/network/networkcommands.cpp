// The Network page's commands on the command line: none yet.  Every page
// of pages.def registers its commands; this one's runners will live here.
#include "cli/registry.h"

namespace kelvane::network {

void RegisterCommands(cli::CommandRegistry& /*registry*/) {}

}  // namespace kelvane::network
