// What kelvane-cli shows on standard error while a command runs: the
// progress of a long command as one line rewritten in place, and the
// communication history when --trace asks for it.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/progress.h"

namespace kelvane::cli {

// True when the stream is a terminal (not a file, pipe or /dev/null).
bool IsTerminal(std::FILE* stream);

// The link's progress bar as one line of text:
//   "read-eeprom [###############...............]  50%"
// rewritten in place with a carriage return as the link steps it, and wiped
// when the command prints anything or ends.  It draws only when enabled -
// standard error is a terminal - so that scripts and logs which capture
// standard error never see it; and only once the command has run for
// kShowAfter, so that short commands finish without a flicker.
class ProgressLine : public platform::ProgressBar {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kShowAfter{300};
  static constexpr int kCells = 30;  // characters of the bar between its brackets

  ProgressLine(std::FILE* out, bool enabled, std::string label, Clock clock = &std::chrono::steady_clock::now);
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool Enabled() const { return enabled_; }

  int Position() const override { return position_; }
  void SetPosition(int position) override;
  int Max() const override { return max_; }
  void SetMax(int max) override;

  // Wipes the line when it is shown; the next step draws it again.
  void Clear();
  // Prints a line of its own (a trace line), keeping the progress line
  // beneath it.
  void PrintLine(std::string_view line);

  // The text of the line at the present position.
  std::string Text() const;

 private:
  void Draw();

  std::FILE* out_;
  bool enabled_;
  std::string label_;
  Clock clock_;
  int position_ = 0;
  int max_ = 0;
  std::optional<std::chrono::steady_clock::time_point> since_;  // when the first total was announced
  std::string shown_;  // the text on the terminal; empty when nothing is shown
};

// A communication-history line for a terminal, in UTF-8.  The frames carry
// control characters (STX and ETX around each) that a terminal would act on
// rather than show, and a device could send escape sequences: each C0 code
// is written as its name in angle brackets ("<STX>", "<ESC>"), DEL as
// "<DEL>" and a C1 code as its hex value ("<85>"), as the history window
// shows them.
std::string TraceText(std::u16string_view line);

}  // namespace kelvane::cli
