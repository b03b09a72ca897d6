// The station link's progress bar on a Qt progress bar.
#pragma once

#include <QProgressBar>
#include <algorithm>

#include "platform/progress.h"

namespace kelvane::platform {

class QtProgressBar : public ProgressBar {
 public:
  explicit QtProgressBar(QProgressBar* bar) : bar_(bar) { bar_->setMinimum(0); }
  int Position() const override { return bar_->value(); }
  void SetPosition(int position) override { bar_->setValue(std::clamp(position, 0, std::max(bar_->maximum(), 0))); }
  int Max() const override { return bar_->maximum(); }
  void SetMax(int max) override { bar_->setMaximum(std::max(max, 0)); }

 private:
  QProgressBar* bar_;
};

}  // namespace kelvane::platform
