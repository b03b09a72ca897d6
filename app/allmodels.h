// The composition root's list of page models: every page of
// pages/pages.def, registered in tab order (the window and the command
// line).
#pragma once

#include "pages/flow/pagemodel.h"

namespace kelvane {

ModelRegistry AllModels();

}  // namespace kelvane
