/*
 * Reads and writes INI-style configuration text, held as UTF-16 sections of raw key=value lines,
 * and provides the text conversions it needs. Parse decodes the file bytes (UTF-8 or UTF-16 by
 * byte-order mark, otherwise Windows-1252) and splits them into lines. It drops comments, lines
 * before the first header and whole repeated sections. Serialize writes the store back as
 * Windows-1252 with CRLF. Section and key lookups compare case-insensitively through SameText and
 * take the first match, and writes replace a matching line in place or append a new one.
 */
#include "app/inistore.h"

#include <algorithm>

#include "app/atomicfile.h"

namespace kelvane {
namespace {

// Windows-1252 codes 0x80..0x9F; the five undefined codes map to themselves.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Upper-cases ASCII letters and the Latin-1 range 0xE0..0xFE except 0xF7; everything else,
// including 0xFF, is left as is. Example: 0xE9 gives 0xC9.
char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

// Trims every code unit up to and including the space, so tabs and other control characters go
// too.
std::u16string_view TrimWhite(std::u16string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

// Removes only spaces, not tabs, before and after the first '=': "Key = Val" becomes "Key=Val". A
// line without '=' is kept whole.
std::u16string NormaliseLine(std::u16string_view line) {
  const std::size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos) return std::u16string(line);
  std::u16string_view key = line.substr(0, eq);
  std::u16string_view value = line.substr(eq + 1);
  while (!key.empty() && key.back() == u' ') key.remove_suffix(1);
  while (!value.empty() && value.front() == u' ') value.remove_prefix(1);
  std::u16string out(key);
  out += u'=';
  out += value;
  return out;
}

// An odd trailing byte is dropped.
std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
  }
  return out;
}

// The byte-order mark is removed before decoding; without one the bytes are taken as Windows-1252.
std::u16string DecodeFileText(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return FromUtf8(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return DecodeUtf16(bytes.substr(2), false);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return DecodeUtf16(bytes.substr(2), true);
  return DecodeCp1252(bytes);
}

}  // namespace

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// A line without '=' is its own key, so such a line is found, and replaced, by its whole text.
std::u16string_view LineKey(std::u16string_view line) {
  const std::size_t eq = line.find(u'=');
  return eq == std::u16string_view::npos ? line : line.substr(0, eq);
}

// Only 0x80..0x9F go through the table; every other byte keeps its value as its code point.
std::u16string DecodeCp1252(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
  }
  return out;
}

// Output has one byte per UTF-16 unit. A character with no Windows-1252 code, including each half
// of a surrogate pair, becomes '?'. Units 0x80..0x9F are kept only where the table holds them
// unchanged.
std::string EncodeCp1252(std::u16string_view text) {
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

// A malformed or truncated sequence gives U+FFFD and advances one byte, as does a value above
// U+10FFFF. Code points above U+FFFF become surrogate pairs. Example: U+1F600 less 0x10000 is
// 0xF600, which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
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
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp));
    }
  }
  return out;
}

// A high surrogate followed by a low one is joined into one code point first. A surrogate without
// its partner is encoded on its own value as three bytes.
std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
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

// Accepts an optional sign, then a '$' or 0x prefix for hexadecimal. Missing digits, any other
// character, or a magnitude above 2^62 give nullopt. Example: "-$1A" gives -26.
std::optional<long long> ParseInteger(std::u16string_view t) {
  if (t.empty()) return std::nullopt;
  bool negative = false;
  std::size_t i = 0;
  if (t[0] == u'-' || t[0] == u'+') {
    negative = t[0] == u'-';
    i = 1;
  }
  int base = 10;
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
    if (v > (1ULL << 62)) return std::nullopt;  // far outside any stored value
  }
  const auto value = static_cast<long long>(v);
  return negative ? -value : value;
}

IniStore IniStore::Parse(std::string_view bytes) {
  IniStore store;
  const std::u16string text = DecodeFileText(bytes);
  Section* current = nullptr;
  bool skipping = true;  // lines before the first header, or under a repeated one
  std::size_t pos = 0;
  // Lines end at CR or LF, with a CRLF pair counting once. The loop runs while pos is at most the
  // text's length, so a last line without a terminator is still read.
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view line = TrimWhite(std::u16string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (end < text.size() && text[end] == u'\r' && pos < text.size() && text[pos] == u'\n') ++pos;

    // Blank lines and ';' comments are dropped here, so Serialize never writes them back.
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[' && line.back() == u']' && line.size() >= 2) {
      const std::u16string_view name = TrimWhite(line.substr(1, line.size() - 2));
      // A header whose name already exists, in any letter case, starts skipping: that section's
      // lines are discarded, not merged.
      if (store.FindSection(name) != nullptr) {
        skipping = true;
      } else {
        store.sections_.push_back(Section{std::u16string(name), {}});
        current = &store.sections_.back();
        skipping = false;
      }
      continue;
    }
    if (skipping || current == nullptr) continue;
    current->lines.push_back(NormaliseLine(line));
  }
  return store;
}

std::string IniStore::Serialize() const {
  std::u16string text;
  for (const Section& s : sections_) {
    text += u'[';
    text += s.name;
    text += u"]\r\n";
    for (const std::u16string& line : s.lines) {
      text += line;
      text += u"\r\n";
    }
    text += u"\r\n";
  }
  // The text is built with CRLF line ends and a blank line after each section, then encoded;
  // characters outside Windows-1252 are saved as '?'.
  return EncodeCp1252(text);
}

// An unreadable file gives an empty store. readable, when given, tells the two cases apart, since
// an empty file also gives an empty store.
IniStore IniStore::Load(const std::filesystem::path& path, bool* readable) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (readable != nullptr) *readable = bytes.has_value();
  return bytes ? Parse(*bytes) : IniStore{};
}

std::optional<std::string> IniStore::Save(const std::filesystem::path& path) const {
  return WriteFileAtomically(path, Serialize());
}

const IniStore::Section* IniStore::FindSection(std::u16string_view name) const {
  for (const Section& s : sections_)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

IniStore::Section* IniStore::FindSectionMutable(std::u16string_view name) {
  return const_cast<Section*>(FindSection(name));
}

// A missing section is appended at the end, with its name spelled as given.
IniStore::Section& IniStore::SectionFor(std::u16string_view name) {
  if (Section* s = FindSectionMutable(name)) return *s;
  sections_.push_back(Section{std::u16string(name), {}});
  return sections_.back();
}

namespace {
// Finds the first line whose text before the first '=' matches key case-insensitively.
template <typename Lines>
auto FindLine(Lines& lines, std::u16string_view key) -> decltype(lines.begin()) {
  return std::find_if(lines.begin(), lines.end(),
                      [&](const std::u16string& line) { return SameText(LineKey(line), key); });
}
}  // namespace

bool IniStore::ValueExists(std::u16string_view section, std::u16string_view key) const {
  const Section* s = FindSection(section);
  return s != nullptr && FindLine(s->lines, key) != s->lines.end();
}

std::u16string IniStore::ReadString(std::u16string_view section, std::u16string_view key,
                                    std::u16string_view def) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return std::u16string(def);
  const auto it = FindLine(s->lines, key);
  if (it == s->lines.end()) return std::u16string(def);
  const std::size_t eq = it->find(u'=');
  // A matching line without '=' yields an empty string, not def.
  return eq == std::u16string::npos ? std::u16string() : it->substr(eq + 1);
}

// def is returned both for a missing key and for text that ParseInteger rejects.
long long IniStore::ReadInteger(std::u16string_view section, std::u16string_view key, long long def) const {
  if (!ValueExists(section, key)) return def;
  return ParseInteger(ReadString(section, key)).value_or(def);
}

// Any nonzero integer is true; an unparsable value gives def.
bool IniStore::ReadBool(std::u16string_view section, std::u16string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

// Replaces the first matching line in place, keeping its position but taking the key's spelling
// from this call. Otherwise it appends the line, creating the section if needed.
void IniStore::WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  Section& s = SectionFor(section);
  std::u16string line(key);
  line += u'=';
  line += value;
  const auto it = FindLine(s.lines, key);
  if (it == s.lines.end()) s.lines.push_back(std::move(line));
  else *it = std::move(line);
}

void IniStore::WriteInteger(std::u16string_view section, std::u16string_view key, long long value) {
  const std::string digits = std::to_string(value);
  WriteString(section, key, std::u16string(digits.begin(), digits.end()));
}

void IniStore::WriteBool(std::u16string_view section, std::u16string_view key, bool value) {
  WriteString(section, key, value ? u"1" : u"0");
}

bool IniStore::SectionExists(std::u16string_view section) const { return FindSection(section) != nullptr; }

// Removes every section with a matching name, not just the first.
void IniStore::EraseSection(std::u16string_view section) {
  sections_.erase(std::remove_if(sections_.begin(), sections_.end(),
                                 [&](const Section& s) { return SameText(s.name, section); }),
                  sections_.end());
}

// Only the first matching line is removed.
void IniStore::DeleteKey(std::u16string_view section, std::u16string_view key) {
  if (Section* s = FindSectionMutable(section)) {
    const auto it = FindLine(s->lines, key);
    if (it != s->lines.end()) s->lines.erase(it);
  }
}

}  // namespace kelvane
