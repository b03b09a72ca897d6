// The station link's progress bar on a Qt progress bar.  The range always
// starts at 0, and the position stays inside it: QProgressBar would reset
// itself to "no value" (minimum - 1) when its maximum drops below the value,
// where the link expects the position to follow the maximum down.
#pragma once

#include <QProgressBar>

#include <algorithm>

#include "platform/progress.h"

namespace kelvane::platform {

class QtProgressBar : public ProgressBar {
 public:
  // The bar must outlive this binding.
  explicit QtProgressBar(QProgressBar* bar) : bar_(bar) {
    bar_->setMinimum(0);
    if (bar_->maximum() < 0) bar_->setMaximum(0);
    if (bar_->value() < 0) bar_->setValue(0);
  }

  // A bar that was reset (value minimum - 1) stands at 0.
  int Position() const override { return std::max(bar_->value(), 0); }
  void SetPosition(int position) override { bar_->setValue(std::clamp(position, 0, bar_->maximum())); }
  int Max() const override { return bar_->maximum(); }
  void SetMax(int max) override {
    const int newMax = std::max(max, 0);
    const int position = std::min(Position(), newMax);
    bar_->setMaximum(newMax);
    bar_->setValue(position);
  }

 private:
  QProgressBar* bar_;
};

}  // namespace kelvane::platform
