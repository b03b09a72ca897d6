/*
 * Declares each page's RegisterModel from pages/pages.def and calls them into one ModelRegistry,
 * in the order that file lists them.
 */
#include "app/allmodels.h"

// Each page folder defines kelvane::<name>::RegisterModel.
#define KELVANE_PAGE(name)                    \
  namespace kelvane::name {                   \
  void RegisterModel(ModelRegistry& registry); \
  }
#include "pages/pages.def"
#undef KELVANE_PAGE

namespace kelvane {

ModelRegistry AllModels() {
  ModelRegistry registry;
#define KELVANE_PAGE(name) name::RegisterModel(registry);
#include "pages/pages.def"
#undef KELVANE_PAGE
  return registry;
}

}  // namespace kelvane
