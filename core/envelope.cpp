#include "core/envelope.h"

#include <algorithm>
#include <vector>

#include "core/conversie.h"
#include "core/text.h"

namespace kelvane {
namespace {

// Character classes of the sorting rule, in their order.
int CharClass(char16_t c) {
  if (c >= u'0' && c <= u'9') return 1;
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return 2;
  if (c >= 0xC0 && c != 0xD7 && c != 0xF7) return 2;  // letters beyond ASCII
  return 0;                                           // punctuation, symbols, spaces
}

char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

std::u16string SectionText(const IniStore::Section& section, bool dropCode) {
  std::vector<std::u16string> lines = section.lines;
  if (dropCode) {
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [](const std::u16string& l) { return SameText(LineKey(l), kKeyCode); });
    if (it != lines.end()) lines.erase(it);
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const std::u16string& a, const std::u16string& b) { return SortCompare(a, b) < 0; });
  std::u16string text;
  for (const std::u16string& line : lines) {
    text += line;
    text += u"\r\n";
  }
  return text;
}

std::u16string Hex4(std::uint32_t value) { return Widen(IntToHexWidth(value, kHex4)); }

// Why the file cannot be written as its sealed text: a configuration file
// is 8-bit text, and a character its code page lacks would be written as
// "?", so the file would fail its own code when it is opened.  nullopt when
// every section and line fits.
std::optional<std::string> BeyondCodePage(const IniStore& file, const std::filesystem::path& path) {
  for (const IniStore::Section& s : file.Sections()) {
    std::u16string where;
    if (!FitsCp1252(s.name)) where = u"the section name [" + s.name + u"]";
    for (const std::u16string& line : s.lines)
      if (where.empty() && !FitsCp1252(line)) where = u"the line \"" + line + u"\" of [" + s.name + u"]";
    if (!where.empty())
      return "cannot write " + path.string() + ": " + ToUtf8(where) +
             " holds a character the file's code page (Windows-1252) cannot hold";
  }
  return std::nullopt;
}

}  // namespace

int SortCompare(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = Fold(a[i]);
    const char16_t y = Fold(b[i]);
    if (x == y) continue;
    const int cx = CharClass(x);
    const int cy = CharClass(y);
    if (cx != cy) return cx < cy ? -1 : 1;
    return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::u16string IntegrityCode(const IniStore& file, bool legacyRule) {
  std::vector<const IniStore::Section*> sections;
  for (const IniStore::Section& s : file.Sections()) sections.push_back(&s);
  std::stable_sort(sections.begin(), sections.end(), [](const IniStore::Section* a, const IniStore::Section* b) {
    return SortCompare(a->name, b->name) < 0;
  });
  std::u16string code;
  for (const IniStore::Section* s : sections) {
    const bool dropCode = SameText(s->name, kSecFile) || (legacyRule && SameText(s->name, kSecLegacy));
    code += Hex4(Crc16(SectionText(*s, dropCode), 0, kCrcPolySections) & 0xFFFF);
  }
  code += Hex4(Checksum16(code, 0, 0));
  return code;
}

LegalityResult TestLegality(IniStore& file, std::u16string_view expectedName, EnvelopeKind kind,
                            const std::filesystem::path* writeBackPath) {
  LegalityResult r;
  const bool config = kind == EnvelopeKind::ConfigurationFile;
  r.name = file.ReadString(kSecFile, kKeyName);
  if (config && r.name.empty()) {
    r.name = file.ReadString(kSecLegacy, kKeyName);
    r.legacy = true;
  }
  std::u16string stored = file.ReadString(kSecFile, kKeyCode);
  if (config && stored.empty()) stored = file.ReadString(kSecLegacy, kKeyCode);
  r.computed = IntegrityCode(file, config);

  if (stored == kMagicCode) {
    stored = r.computed;
    file.WriteString(kSecFile, kKeyCode, r.computed);
    r.magicApplied = true;
    if (writeBackPath != nullptr) {
      r.writeBackError = BeyondCodePage(file, *writeBackPath);
      if (!r.writeBackError) r.writeBackError = file.Save(*writeBackPath);
    }
  }
  r.legal = r.name == expectedName && stored == r.computed;
  return r;
}

void Seal(IniStore& file, std::u16string_view fileName) {
  // A file of the old layout is sealed in the new one: its old envelope
  // would otherwise stay with a code that the legacy rule leaves out of the
  // new code and the sealing rule does not, and the file just written would
  // be refused when it is opened.
  file.EraseSection(kSecLegacy);
  file.WriteString(kSecFile, kKeyName, fileName);
  file.WriteString(kSecFile, kKeyEdit, u"1");
  file.DeleteKey(kSecFile, kKeyCode);
  const std::u16string code = IntegrityCode(file, false);
  file.WriteString(kSecFile, kKeyCode, code);
}

std::optional<std::string> SealAndWrite(IniStore& file, const std::filesystem::path& path) {
  Seal(file, FileNamePart(path));
  if (auto refused = BeyondCodePage(file, path)) return refused;
  return file.Save(path);
}

std::u16string FileNamePart(const std::filesystem::path& path) {
  return PathText(path.filename());
}

}  // namespace kelvane
