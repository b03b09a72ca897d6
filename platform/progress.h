// A progress bar as the station link steps it: the pages attach theirs to
// the link, and every command steps it once per frame.
#pragma once

#include <algorithm>

namespace kelvane::platform {

class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual int Position() const = 0;
  virtual void SetPosition(int position) = 0;
  virtual int Max() const = 0;
  virtual void SetMax(int max) = 0;
  int StepSize() const { return step_; }
  void SetStep(int step) { step_ = step; }
  // Advances by the step size, never past the maximum.
  void StepIt() { SetPosition(std::min(Position() + step_, Max())); }

 private:
  int step_ = 1;
};

// A bar without a window: the command line and tests count with it.
class CountingProgressBar : public ProgressBar {
 public:
  int Position() const override { return position_; }
  void SetPosition(int position) override { position_ = std::clamp(position, 0, std::max(max_, 0)); }
  int Max() const override { return max_; }
  void SetMax(int max) override {
    max_ = max;
    position_ = std::min(position_, std::max(max_, 0));
  }

 private:
  int position_ = 0;
  int max_ = 100;
};

}  // namespace kelvane::platform
