// A page's model: its store (MemData), its controls' values as data, its
// validation and its part in the station actions - everything of a page
// but the widgets.  The form binds its widgets to it; the command line
// sets its fields directly.  Both then run the same routines.
//
// Each page folder provides
//   void kelvane::<name>::RegisterModel(ModelRegistry&);
// which adds the factory of its model; the composition roots create the
// models in the order of pages/pages.def.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "pages/flow/actionhost.h"

namespace kelvane {

class StationPart;

// What a model tells the form bound to it.
class PageView {
 public:
  virtual ~PageView() = default;
  // The model's values changed: show them (texts, marks, colours).
  virtual void ModelChanged() = 0;
};

class PageModel {
 public:
  explicit PageModel(ActionHost& host) : host_(host) {}
  virtual ~PageModel() = default;
  PageModel(const PageModel&) = delete;
  PageModel& operator=(const PageModel&) = delete;

  ActionHost& Host() const { return host_; }

  // The page's part in Read and Program Kelvane; nullptr for a page that
  // holds no station data.
  virtual StationPart* Part() { return nullptr; }

  // The form showing this model, or nullptr (the command line).
  void SetView(PageView* view) { view_ = view; }

  // The program is closing: an action of this model that is still running
  // stops at once (the firmware update's kill switch).
  virtual void ProgramClosing() {}

 protected:
  void Changed() {
    if (view_ != nullptr) view_->ModelChanged();
  }

 private:
  ActionHost& host_;
  PageView* view_ = nullptr;
};

class ModelRegistry {
 public:
  using Factory = std::function<std::unique_ptr<PageModel>(ActionHost& host)>;

  void Add(Factory factory) { factories_.push_back(std::move(factory)); }
  const std::vector<Factory>& Factories() const { return factories_; }

  // Every model, in registration order.
  std::vector<std::unique_ptr<PageModel>> Create(ActionHost& host) const {
    std::vector<std::unique_ptr<PageModel>> models;
    for (const Factory& make : factories_) models.push_back(make(host));
    return models;
  }

 private:
  std::vector<Factory> factories_;
};

}  // namespace kelvane
