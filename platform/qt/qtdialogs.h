// The tool's dialogs on Qt: contract dialogs (modal, white, tool-window
// border), the plain message box, notices and file dialogs.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/dialogs.h"

namespace kelvane::platform {

class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  DialogResult Message(DialogKind kind, DialogButtons buttons, std::u16string_view text) override;
  DialogResult PlainMessage(DialogKind kind, DialogButtons buttons, std::u16string_view text) override;
  void Notice(std::u16string_view text) override;
  std::optional<std::u16string> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::u16string> SaveFile(const FileDialogRequest& request) override;

 private:
  QPointer<QWidget> parent_;
};

// "Caption (*.ext)|*.ext|Other (*.o)|*.o" as Qt's filter list.
QString QtFilter(std::u16string_view filter);

}  // namespace kelvane::platform
