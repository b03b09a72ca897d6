/*
 * Declares each page's RegisterCommands from pages/pages.def; AllCommands then registers cli's own
 * commands first and each page's after them, in the order pages.def lists them.
 */
#include "app/allcommands.h"

// Each page folder defines kelvane::<name>::RegisterCommands.
#define KELVANE_PAGE(name)                                 \
  namespace kelvane::name {                                \
  void RegisterCommands(cli::CommandRegistry& registry);   \
  }
#include "pages/pages.def"
#undef KELVANE_PAGE

namespace kelvane {

cli::CommandRegistry AllCommands() {
  cli::CommandRegistry registry;
  cli::RegisterCommands(registry);
#define KELVANE_PAGE(name) name::RegisterCommands(registry);
#include "pages/pages.def"
#undef KELVANE_PAGE
  return registry;
}

}  // namespace kelvane
