// The page's model (its store, its controls as data, its part in the
// station actions).  The page keeps no data yet.
#include "pages/flow/pagemodel.h"

namespace kelvane::configkeys {

void RegisterModel(ModelRegistry&) {}

}  // namespace kelvane::configkeys
