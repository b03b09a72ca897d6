// What a page's form may ask of the main window that hosts it, besides the
// action host's services: the other pages (where the program couples
// settings) and the window that dialogs open over.  TFormMain implements
// it; pages never include the main window itself.
#pragma once

#include <vector>

#include "pages/flow/actionhost.h"

class QWidget;

namespace kelvane {

class TPage;

class PageHost : public ActionHost {
 public:
  // The pages in tab order, and the one of a given class (nullptr when the
  // tool has none).
  virtual const std::vector<TPage*>& Pages() const = 0;
  template <class T>
  T* FindPage() const {
    for (TPage* p : Pages())
      if (auto* t = dynamic_cast<T*>(p)) return t;
    return nullptr;
  }

  // The window dialogs and sub-windows open over.
  virtual QWidget* Window() = 0;
};

}  // namespace kelvane
