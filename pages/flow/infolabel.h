// An action's information label as the flows see it: the window shows it
// on the page, the command line prints its final text.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

class InfoLabel {
 public:
  virtual ~InfoLabel() = default;
  // Shows the text (and makes the label visible).
  virtual void Show(std::u16string_view text) = 0;
  virtual void Hide() = 0;
  virtual std::u16string Text() const = 0;
  virtual bool Visible() const = 0;
};

// A label without a window: keeps its text.
class TextLabel : public InfoLabel {
 public:
  void Show(std::u16string_view text) override {
    text_ = std::u16string(text);
    visible_ = true;
  }
  void Hide() override { visible_ = false; }
  std::u16string Text() const override { return text_; }
  bool Visible() const override { return visible_; }

 private:
  std::u16string text_;
  bool visible_ = false;
};

}  // namespace kelvane
