// The composition root's list of pages: every page of pages/pages.def,
// registered in tab order.
#pragma once

#include "ui/pageregistry.h"

namespace kelvane {

PageRegistry AllPages();

}  // namespace kelvane
