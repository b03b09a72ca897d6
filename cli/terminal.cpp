/*
 * Tells whether a stream is a terminal, draws the progress bar as one line rewritten with carriage
 * returns, and makes trace lines printable. ProgressLine keeps the position, the total, the time
 * the first positive total arrived and the text last drawn. SetPosition and SetMax clamp, then
 * call Draw. Draw writes only after kShowAfter has passed, and only when the text changed. Clear
 * and PrintLine wipe the drawn text by overwriting it with spaces.
 */
#include "cli/terminal.h"

#include <algorithm>
#include <cstdint>

#include "core/text.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kelvane::cli {

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

ProgressLine::ProgressLine(std::FILE* out, bool enabled, std::string label, Clock clock)
    : out_(out), enabled_(enabled), label_(std::move(label)), clock_(std::move(clock)) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::SetPosition(int position) {
  // The position is clamped to 0..max, and held at 0 while max is zero or negative: SetPosition(7)
  // with max 0 stores 0.
  position_ = std::clamp(position, 0, std::max(max_, 0));
  Draw();
}

void ProgressLine::SetMax(int max) {
  max_ = max;
  position_ = std::min(position_, std::max(max_, 0));
  // The clock starts at the first positive total only, so kShowAfter counts from the first
  // transfer announced, not from construction.
  if (max_ > 0 && !since_) since_ = clock_();
  Draw();
}

std::string ProgressLine::Text() const {
  const long long max = std::max(max_, 1);
  // Max is at least 1, so an unset total divides safely, and the products are taken in long long
  // so they cannot overflow int: position 15 of 30 fills 15 cells and shows 50%.
  const int filled = static_cast<int>(static_cast<long long>(position_) * kCells / max);
  const int percent = static_cast<int>(static_cast<long long>(position_) * 100 / max);
  char number[8];
  std::snprintf(number, sizeof number, "%3d%%", percent);
  return label_ + " [" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kCells - filled), '.') + "] " + number;
}

void ProgressLine::Draw() {
  if (!enabled_ || max_ <= 0 || !since_ || clock_() - *since_ < kShowAfter) return;
  const std::string text = Text();
  if (text == shown_) return;  // a step too small to show: no rewrite
  std::string line = "\r" + text;
  // The text keeps its width as the bar fills; pad should it ever be shorter.
  if (text.size() < shown_.size()) line.append(shown_.size() - text.size(), ' ');
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
  shown_ = text;
}

void ProgressLine::Clear() {
  if (shown_.empty()) return;
  std::fputs(("\r" + std::string(shown_.size(), ' ') + "\r").c_str(), out_);
  std::fflush(out_);
  shown_.clear();
}

void ProgressLine::PrintLine(std::string_view line) {
  const bool wasShown = !shown_.empty();
  Clear();
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  // The bar is redrawn only when it was on screen before, so a trace line never brings up a bar
  // that had not yet appeared.
  if (wasShown) Draw();
  std::fflush(out_);
}

std::string TraceText(std::u16string_view line) {
  static constexpr const char* kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                             "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                             "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                             "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string visible;
  visible.reserve(line.size() + 16);
  auto append = [&](std::string_view ascii) { visible.append(ascii.begin(), ascii.end()); };
  for (const char16_t c : line) {
    if (c < 0x20) {
      append("<");
      append(kNames[c]);
      append(">");
    } else if (c == 0x7F) {
      append("<DEL>");
    } else if (c >= 0x80 && c <= 0x9F) {
      const char code[] = {'<', kHex[c >> 4], kHex[c & 0xF], '>'};
      append(std::string_view(code, sizeof code));
    } else {
      visible.push_back(c);
    }
  }
  return ToUtf8(visible);
}

}  // namespace kelvane::cli
