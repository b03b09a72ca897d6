// The diagnostics part has no tab of its own: the Station page's
// diagnostics panel shows its model (pages/station/formstation.*).
#include "ui/pageregistry.h"

namespace kelvane::diagnostics {

void RegisterPage(PageRegistry&) {}

}  // namespace kelvane::diagnostics
