// The flows' information label on a Qt label.
#pragma once

#include <QLabel>

#include "pages/flow/infolabel.h"
#include "platform/qt/qttext.h"

namespace kelvane {

class QtInfoLabel : public InfoLabel {
 public:
  // The label must outlive this binding.
  explicit QtInfoLabel(QLabel* label) : label_(label) {}
  void Show(std::u16string_view text) override {
    label_->setText(Q(text));
    label_->adjustSize();
    label_->show();
  }
  void Hide() override { label_->hide(); }
  std::u16string Text() const override { return U(label_->text()); }
  bool Visible() const override { return label_->isVisibleTo(label_->parentWidget()); }

 private:
  QLabel* label_;
};

}  // namespace kelvane
