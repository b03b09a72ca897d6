// Every message box, confirmation and file dialog of the tool goes through
// this interface.  Bindings: Qt (modal, white, tool-window border), scripted
// (tests: records messages, answers from a script), and the command line
// (prints to standard error, answers from flags).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane::platform {

enum class DialogKind { Warning, Error, Information, Confirmation, None };
enum class DialogButtons { Ok, YesNo };
enum class DialogResult { Ok, Yes, No, Cancel };

struct FileDialogRequest {
  std::u16string title;
  std::u16string initialDir;
  std::u16string filter;      // "Caption (*.ext)|*.ext"
  std::u16string defaultExt;  // without dot
  bool confirmOverwrite = false;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // The contract dialog: modal, of a kind, white, tool-window border.
  virtual DialogResult Message(DialogKind kind, DialogButtons buttons, std::u16string_view text) = 0;

  // The platform's plain message box (error icon, not recoloured).
  virtual DialogResult PlainMessage(DialogKind kind, DialogButtons buttons, std::u16string_view text) = 0;

  // A short notice without kind ("Copied :)").
  virtual void Notice(std::u16string_view text) = 0;

  virtual std::optional<std::u16string> OpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::u16string> SaveFile(const FileDialogRequest& request) = 0;
};

}  // namespace kelvane::platform
