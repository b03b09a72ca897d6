/*
 * Converts between 16-bit texts and the two byte encodings the program stores or exchanges,
 * Windows-1252 and UTF-8, and parses integers typed by users or read from stored values. The
 * code-page functions share one 32-entry table for bytes 0x80..0x9F and treat every other byte as
 * the Latin-1 character of the same value. Case folding covers only ASCII and Latin-1 letters, so
 * SameText and CaseFolded agree by sharing FoldCase.
 */
#include "core/text.h"

namespace kelvane {
namespace {

// Windows-1252 codes 0x80..0x9F; the five undefined codes map to themselves.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Moves lower-case letters down by 32: 'a' (0x61) becomes 'A' (0x41) and 0xE9 becomes 0xC9. 0xF7
// is skipped because it is not a letter, and 0xFF is outside the range and stays unchanged.
char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}


}  // namespace

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

std::u16string CaseFolded(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = FoldCase(c);
  return out;
}

std::u16string DecodeCp1252(std::string_view bytes) {
  // One output character per input byte, so no byte is ever rejected.
  std::u16string out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
  }
  return out;
}

std::string EncodeCp1252(std::u16string_view text) {
  // Pre-filled with '?', so a character found neither in Latin-1 nor in the table keeps the '?'.
  // Each half of a surrogate pair becomes its own '?'.
  std::string out(text.size(), '?');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out[i] = static_cast<char>(c);
      continue;
    }
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == c) {
        out[i] = static_cast<char>(0x80 + k);
        break;
      }
  }
  return out;
}

bool FitsCp1252(std::u16string_view text) {
  for (const char16_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) continue;
    bool found = false;
    // Applies the same test as EncodeCp1252, so a true result means no '?' is introduced.
    for (const char16_t high : kCp1252High) found = found || high == c;
    if (!found) return false;
  }
  return true;
}

std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Starts as U+FFFD with a length of 1: a bad lead byte or a missing continuation byte costs
    // one replacement character and moves on by one byte.
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && cont(1)) {
      cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      len = 4;
    }
    i += len;
    // Code points above the 16-bit range are split into a surrogate pair: U+1F600 gives 0xF600
    // after the subtraction, then D83D and DE00.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      // A four-byte sequence decoding past U+10FFFF becomes U+FFFD.
      out.push_back(static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp));
    }
  }
  return out;
}

std::u16string PathText(const std::filesystem::path& path) {
#ifdef _WIN32
  return path.u16string();
#else
  // The native bytes go through FromUtf8, so bytes that are not valid UTF-8 show as U+FFFD.
  return FromUtf8(path.native());
#endif
}

std::filesystem::path PathFromUtf8(std::string_view text) {
#ifdef _WIN32
  return std::filesystem::path(FromUtf8(text));
#else
  return std::filesystem::path(std::string(text));
#endif
}

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A high surrogate is combined only when a low surrogate follows it; an unpaired half is
    // written as a three-byte sequence of its own.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::optional<long long> ParseInteger(std::u16string_view t) {
  if (t.empty()) return std::nullopt;
  bool negative = false;
  std::size_t i = 0;
  if (t[0] == u'-' || t[0] == u'+') {
    negative = t[0] == u'-';
    i = 1;
  }
  int base = 10;
  // "$" is checked before "0x"; after either prefix at least one digit is still required, so "-0x"
  // and "$" yield nothing.
  if (i < t.size() && t[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return std::nullopt;
  unsigned long long v = 0;
  for (; i < t.size(); ++i) {
    const char16_t c = t[i];
    int d = -1;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    if (d < 0) return std::nullopt;
    v = v * base + d;
    // Stops with nothing once the accumulated value exceeds 2^62, which keeps the later cast and
    // negation within long long.
    if (v > (1ULL << 62)) return std::nullopt;  // far outside any stored value
  }
  const auto value = static_cast<long long>(v);
  return negative ? -value : value;
}

bool IsHexText(std::string_view text) {
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

ParsedNumber ParseNumber(std::string_view text, std::uint64_t max) {
  using Status = ParsedNumber::Status;
  // The prefix counts only when digits follow it, so "0x" alone is scanned as decimal and fails on
  // 'x', giving NotANumber.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string_view digits = hex ? text.substr(2) : text;
  if (digits.empty()) return {};
  std::uint64_t v = 0;
  bool overflow = false;
  for (const char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return {};
    const std::uint64_t base = hex ? 16 : 10;
    // The bound is tested before multiplying, so v never wraps. Scanning continues after an
    // overflow, so a later non-digit still yields NotANumber rather than OutOfRange.
    if (v > (UINT64_MAX - static_cast<std::uint64_t>(d)) / base) overflow = true;
    else v = v * base + static_cast<std::uint64_t>(d);
  }
  // Example: with max 255, "0x100" gives 256 and therefore OutOfRange with value 0.
  if (overflow || v > max) return {Status::OutOfRange, 0};
  return {Status::Ok, v};
}

}  // namespace kelvane
