// The composition root's list of page forms: every page of pages/pages.def,
// registered in tab order (the window).
#pragma once

#include "ui/pageregistry.h"

namespace kelvane {

PageRegistry AllPages();

}  // namespace kelvane
