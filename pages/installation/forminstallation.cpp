// The footer's actions have no tab of their own: the main window's footer
// runs the model (pages/flow/footeractions.h) and shows the file in hand.
#include "ui/pageregistry.h"

namespace kelvane::installation {

void RegisterPage(PageRegistry&) {}

}  // namespace kelvane::installation
