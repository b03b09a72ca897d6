/*
 * Implements the two windowless dialog bindings: one records each message and answers from queued
 * answers and file names, the other prints to a stream and answers with a fixed choice. In
 * ScriptedDialogs every message goes through Answer, and save dialogs reuse OpenFile. In
 * ConsoleDialogs, PlainMessage reuses Message. TerminalText turns dialog text into UTF-8 terminal
 * lines for the console binding.
 */
#include "platform/std/scripteddialogs.h"

#include "core/text.h"

namespace kelvane::platform {

DialogResult ScriptedDialogs::Answer(DialogButtons buttons) {
  // An Ok-only message takes no scripted answer, so queued answers stay matched, in order, to the
  // Yes/No questions alone.
  if (buttons == DialogButtons::Ok) return DialogResult::Ok;
  if (answers_.empty()) return DialogResult::No;
  const DialogResult r = answers_.front();
  answers_.pop_front();
  return r;
}

DialogResult ScriptedDialogs::Message(DialogKind kind, DialogButtons buttons, std::u16string_view text) {
  shown_.push_back({Shown::Style::Contract, kind, buttons, std::u16string(text)});
  return Answer(buttons);
}

DialogResult ScriptedDialogs::PlainMessage(DialogKind kind, DialogButtons buttons, std::u16string_view text) {
  shown_.push_back({Shown::Style::Plain, kind, buttons, std::u16string(text)});
  return Answer(buttons);
}

void ScriptedDialogs::Notice(std::u16string_view text) {
  shown_.push_back({Shown::Style::Notice, DialogKind::None, DialogButtons::Ok, std::u16string(text)});
}

// The request is recorded even when no file name is queued, so a test can check a cancelled
// dialog.
std::optional<std::u16string> ScriptedDialogs::OpenFile(const FileDialogRequest& request) {
  fileRequests_.push_back(request);
  if (files_.empty()) return std::nullopt;
  std::u16string name = files_.front();
  files_.pop_front();
  return name;
}

// Save and open dialogs draw from one queue of names, so a test scripts both in a single sequence.
std::optional<std::u16string> ScriptedDialogs::SaveFile(const FileDialogRequest& request) { return OpenFile(request); }

std::string TerminalText(std::u16string_view text) {
  std::string out;
  const std::string utf8 = ToUtf8(text);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Example: "a\r\nb\rc" becomes "a\nb\nc"; skipping the LF after a CR keeps a CR LF from giving
    // two new lines.
    if (utf8[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else {
      out.push_back(utf8[i]);
    }
  }
  return out;
}

DialogResult ConsoleDialogs::Message(DialogKind kind, DialogButtons buttons, std::u16string_view text) {
  // A question answered Yes is no problem; answered No, the action fails.
  if ((kind == DialogKind::Error || kind == DialogKind::Warning) && buttons == DialogButtons::Ok)
    lastProblem_ = std::u16string(text);
  std::fprintf(out_, "%s\n", TerminalText(text).c_str());
  // Ok-only messages print no answer line and always return Ok, whatever yes_ is.
  if (buttons == DialogButtons::Ok) return DialogResult::Ok;
  std::fprintf(out_, "%s\n", yes_ ? "(answered Yes)" : "(answered No; pass --yes to agree)");
  return yes_ ? DialogResult::Yes : DialogResult::No;
}

DialogResult ConsoleDialogs::PlainMessage(DialogKind kind, DialogButtons buttons, std::u16string_view text) {
  return Message(kind, buttons, text);
}

void ConsoleDialogs::Notice(std::u16string_view text) { std::fprintf(out_, "%s\n", TerminalText(text).c_str()); }

}  // namespace kelvane::platform
