/*
 * Declares each page's RegisterPage from pages/pages.def and calls them into one PageRegistry, in
 * the order that file lists them.
 */
#include "app/allpages.h"

// Each page folder defines kelvane::<name>::RegisterPage.
#define KELVANE_PAGE(name)                      \
  namespace kelvane::name {                     \
  void RegisterPage(PageRegistry& registry);    \
  }
#include "pages/pages.def"
#undef KELVANE_PAGE

namespace kelvane {

PageRegistry AllPages() {
  PageRegistry registry;
#define KELVANE_PAGE(name) name::RegisterPage(registry);
#include "pages/pages.def"
#undef KELVANE_PAGE
  return registry;
}

}  // namespace kelvane
