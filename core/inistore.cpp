/*
 * Reads INI text into ordered sections of normalised lines and writes them back. Parse picks the
 * encoding by byte-order mark, falling back to Windows-1252, splits on CR, LF or CR LF and fills
 * sections_. Every read and write finds sections through FindSection and lines through FindLine,
 * both compared with SameText, so the first match wins. Load and Save wrap Parse and Serialize
 * with a size-limited read and an atomic write, and Check inspects a path with std::filesystem
 * before it is opened.
 */
#include "core/inistore.h"

#include <algorithm>
#include <unordered_set>

#include "core/atomicfile.h"
#include "core/text.h"

namespace kelvane {
namespace {

// Every code up to 32 counts as white space, so tabs and control characters at either end are
// removed as well.
std::u16string_view TrimWhite(std::u16string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

// Only spaces are stripped, and only around the first "=". "a = b = c" becomes "a=b = c"; later
// "=" signs stay in the value.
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

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  // An odd trailing byte is dropped, because each step needs two bytes.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    // Code units are stored as read; surrogate pairs pass through as two units without any check.
    out.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
  }
  return out;
}

std::u16string DecodeFileText(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return FromUtf8(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return DecodeUtf16(bytes.substr(2), false);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return DecodeUtf16(bytes.substr(2), true);
  return DecodeCp1252(bytes);
}

}  // namespace

std::u16string_view LineKey(std::u16string_view line) {
  const std::size_t eq = line.find(u'=');
  return eq == std::u16string_view::npos ? line : line.substr(0, eq);
}

IniStore IniStore::Parse(std::string_view bytes) {
  IniStore store;
  const std::u16string text = DecodeFileText(bytes);
  Section* current = nullptr;
  bool skipping = true;  // lines before the first header, or under a repeated one
  // The section names so far, folded: a repeated header is found by hashing,
  // so that loading stays linear in the number of sections.
  std::unordered_set<std::u16string> names;
  std::size_t pos = 0;
  // The "<=" lets a last line without a line break be read; at pos == size the empty line is
  // skipped and the loop ends.
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view line = TrimWhite(std::u16string_view(text).substr(pos, end - pos));
    pos = end + 1;
    // CR LF counts as one break. LF CR gives two breaks, and the empty line between them is
    // skipped.
    if (end < text.size() && text[end] == u'\r' && pos < text.size() && text[pos] == u'\n') ++pos;

    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[' && line.back() == u']' && line.size() >= 2) {
      const std::u16string_view name = TrimWhite(line.substr(1, line.size() - 2));
      // A name repeating an earlier one, in any case, switches skipping on so its lines are
      // dropped. After each push_back, current is pointed at the new back element, since the
      // vector may have moved its sections.
      if (!names.insert(CaseFolded(name)).second) {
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

std::string IniStore::Serialize(Encoding encoding) const {
  std::u16string text;
  for (const Section& s : sections_) {
    text += u'[';
    text += s.name;
    text += u"]\r\n";
    for (const std::u16string& line : s.lines) {
      text += line;
      text += u"\r\n";
    }
    // The closing empty line lets a section with no lines still write its header, which Parse
    // reads back as an empty section.
    text += u"\r\n";
  }
  // This prefix is the mark DecodeFileText tests first, so Parse reads the UTF-8 form back.
  if (encoding == Encoding::Utf8Bom) return "\xEF\xBB\xBF" + ToUtf8(text);
  return EncodeCp1252(text);
}

bool IniStore::FitsCp1252() const {
  for (const Section& s : sections_) {
    if (!kelvane::FitsCp1252(s.name)) return false;
    for (const std::u16string& line : s.lines)
      if (!kelvane::FitsCp1252(line)) return false;
  }
  return true;
}

IniStore::FileTrouble IniStore::Check(const std::filesystem::path& path, std::string* reason) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return FileTrouble::Denied;
  // A missing path is recognised either by its error code or by the not_found type of the returned
  // status.
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
      status.type() == fs::file_type::not_found)
    return FileTrouble::Missing;
  if (ec) {
    if (reason != nullptr) *reason = ec.message();
    return FileTrouble::Other;
  }
  if (fs::is_directory(status)) return FileTrouble::Folder;
  if (!fs::is_regular_file(status)) return FileTrouble::NotRegular;
  const std::uintmax_t size = fs::file_size(path, ec);
  // If the size cannot be read, the file is not reported as TooLarge; Load's limited read still
  // applies.
  if (!ec && size > kMaxFileBytes) return FileTrouble::TooLarge;
  return FileTrouble::None;
}

IniStore IniStore::Load(const std::filesystem::path& path, bool* readable) {
  const std::optional<std::string> bytes = ReadWholeFile(path, kMaxFileBytes);
  // readable tells only whether the bytes could be read; a readable file without any section
  // header also yields an empty store.
  if (readable != nullptr) *readable = bytes.has_value();
  return bytes ? Parse(*bytes) : IniStore{};
}

std::optional<std::string> IniStore::Save(const std::filesystem::path& path, Encoding encoding) const {
  return WriteFileAtomically(path, Serialize(encoding));
}

const IniStore::Section* IniStore::FindSection(std::u16string_view name) const {
  for (const Section& s : sections_)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

IniStore::Section* IniStore::FindSectionMutable(std::u16string_view name) {
  // The search is shared with FindSection; the cast removes only the const that the call added,
  // since this store is itself non-const here.
  return const_cast<Section*>(FindSection(name));
}

IniStore::Section& IniStore::SectionFor(std::u16string_view name) {
  if (Section* s = FindSectionMutable(name)) return *s;
  // New sections go at the end, so they are serialized after all existing ones.
  sections_.push_back(Section{std::u16string(name), {}});
  return sections_.back();
}

namespace {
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
  // A matching bare-key line reads as an empty string, not as def.
  return eq == std::u16string::npos ? std::u16string() : it->substr(eq + 1);
}

long long IniStore::ReadInteger(std::u16string_view section, std::u16string_view key, long long def) const {
  // A missing key gives def, and so does a present value such as "x" when ParseInteger yields
  // nothing.
  if (!ValueExists(section, key)) return def;
  return ParseInteger(ReadString(section, key)).value_or(def);
}

bool IniStore::ReadBool(std::u16string_view section, std::u16string_view key, bool def) const {
  // def is passed as 1 or 0; any nonzero stored number, for example "2", reads true.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniStore::WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  Section& s = SectionFor(section);
  std::u16string line(key);
  line += u'=';
  line += value;
  const auto it = FindLine(s.lines, key);
  // A missing section is created. Only the first matching line is replaced, so later repeats of
  // the key stay shadowed.
  if (it == s.lines.end()) s.lines.push_back(std::move(line));
  else *it = std::move(line);
}

void IniStore::WriteInteger(std::u16string_view section, std::u16string_view key, long long value) {
  // to_string yields only ASCII, so widening each char is exact: -42 becomes u"-42".
  const std::string digits = std::to_string(value);
  WriteString(section, key, std::u16string(digits.begin(), digits.end()));
}

void IniStore::WriteBool(std::u16string_view section, std::u16string_view key, bool value) {
  WriteString(section, key, value ? u"1" : u"0");
}

bool IniStore::SectionExists(std::u16string_view section) const { return FindSection(section) != nullptr; }

void IniStore::EraseSection(std::u16string_view section) {
  // Every section whose name matches, ignoring case, is removed.
  sections_.erase(std::remove_if(sections_.begin(), sections_.end(),
                                 [&](const Section& s) { return SameText(s.name, section); }),
                  sections_.end());
}

void IniStore::DeleteKey(std::u16string_view section, std::u16string_view key) {
  if (Section* s = FindSectionMutable(section)) {
    const auto it = FindLine(s->lines, key);
    // Only the first matching line is erased; a repeated key's next line then becomes the one
    // lookups find.
    if (it != s->lines.end()) s->lines.erase(it);
  }
}

}  // namespace kelvane
