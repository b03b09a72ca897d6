// Dialog bindings without a window.
//
// ScriptedDialogs: for tests.  Records every message with its kind and
// answers confirmations and file dialogs from a script; never blocks.
//
// ConsoleDialogs: for the command line.  Prints messages to standard error
// (CR LF shown as plain new lines) and answers confirmations with a fixed
// answer (the --yes flag).
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace kelvane::platform {

class ScriptedDialogs : public Dialogs {
 public:
  struct Shown {
    enum class Style { Contract, Plain, Notice } style;
    DialogKind kind;
    DialogButtons buttons;
    std::u16string text;
  };

  DialogResult Message(DialogKind kind, DialogButtons buttons, std::u16string_view text) override;
  DialogResult PlainMessage(DialogKind kind, DialogButtons buttons, std::u16string_view text) override;
  void Notice(std::u16string_view text) override;
  std::optional<std::u16string> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::u16string> SaveFile(const FileDialogRequest& request) override;

  // Answers for the next Yes/No questions, in order; when none is left the
  // answer is No.
  void AnswerNext(DialogResult answer) { answers_.push_back(answer); }
  // File names for the next file dialogs, in order; when none is left the
  // dialog is cancelled.
  void ChooseNextFile(std::u16string name) { files_.push_back(std::move(name)); }

  const std::vector<Shown>& Messages() const { return shown_; }
  std::vector<FileDialogRequest> FileRequests() const { return fileRequests_; }
  void Clear() { shown_.clear(); }

 private:
  DialogResult Answer(DialogButtons buttons);
  std::vector<Shown> shown_;
  std::deque<DialogResult> answers_;
  std::deque<std::u16string> files_;
  std::vector<FileDialogRequest> fileRequests_;
};

class ConsoleDialogs : public Dialogs {
 public:
  explicit ConsoleDialogs(bool answerYes = false, std::FILE* out = stderr) : yes_(answerYes), out_(out) {}
  DialogResult Message(DialogKind kind, DialogButtons buttons, std::u16string_view text) override;
  DialogResult PlainMessage(DialogKind kind, DialogButtons buttons, std::u16string_view text) override;
  void Notice(std::u16string_view text) override;
  std::optional<std::u16string> OpenFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::u16string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }

  // The last error or warning text shown (the command line's exit message).
  const std::u16string& LastProblem() const { return lastProblem_; }

 private:
  bool yes_;
  std::FILE* out_;
  std::u16string lastProblem_;
};

// A dialog text for a terminal: CR LF and lone CR become new lines, UTF-8.
std::string TerminalText(std::u16string_view text);

}  // namespace kelvane::platform
