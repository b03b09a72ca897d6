// The pages a program hosts, in tab order.  Each page folder provides
//   void kelvane::<name>::RegisterPage(PageRegistry&);
// which adds the factory of its tab (or nothing, for a part that lives on
// another page).  The composition root calls them in the order of
// pages/pages.def.
#pragma once

#include <functional>
#include <vector>

class QWidget;

namespace kelvane {

class PageHost;
class TPage;

class PageRegistry {
 public:
  using Factory = std::function<TPage*(PageHost& host, QWidget* parent)>;

  void Add(Factory factory) { factories_.push_back(std::move(factory)); }
  const std::vector<Factory>& Factories() const { return factories_; }

 private:
  std::vector<Factory> factories_;
};

}  // namespace kelvane
